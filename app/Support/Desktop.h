#pragma once
// Small pieces of the desktop: the trash, showing a file in the file manager, opening addresses,
// notices about finished jobs, the launcher entry's progress and whether the application is active.
#include <QString>
#include <filesystem>
#include <optional>

#include "kit/Support/JobNotice.h"

namespace qm::app {

struct Desktop {
    // The application is the active one (one of its windows has the focus).
    static bool isActive();
    // Moves the item to the desktop's trash and returns where it went; throws the reason.
    static std::filesystem::path moveToTrash(const std::filesystem::path& item);
    // Selects the file in the file manager (org.freedesktop.FileManager1), else opens its folder.
    static void showInFiles(const std::filesystem::path& file);
    // Posts the notice when the application is not active and the job ran at least 10 seconds
    // (or no duration is given).
    static void notify(const kit::JobNotice& notice, std::optional<double> seconds);
    // Whether a finished job's notice is worth posting.
    static bool worthNotifying(bool applicationActive, std::optional<double> seconds);
    // The folder an open or save panel starts in: the folder of the last item a panel chose while
    // the application runs, else the home folder; never the folder the program was started from.
    static QString panelFolder();
    // Remembers the folder of an item a panel chose, for the next panel.
    static void notePanelChoice(const QString& chosen);
};

}  // namespace qm::app
