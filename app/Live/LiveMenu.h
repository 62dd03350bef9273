#pragma once
// A live account's menu: Import Broker File…, Update, Show in Files and Move to Trash…. Moving to
// the Trash asks first; the account's folder goes with the fills imported into it, never the
// broker's own files.
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>

#include "kit/Model/LiveAccount.h"

class QMenu;
class QMessageBox;
class QPushButton;
class QWidget;

namespace qm::kit {
class ProjectLive;
class ProjectSelection;
}

namespace qm::app {

struct LiveMenu {
    // What the menu calls outside the model; each has the desktop's own form when left empty.
    struct Hooks {
        std::function<void()> chooseBrokerFiles;
        // Asks before the account goes; true to go on.
        std::function<bool(const QString& title, const QString& note)> confirm;
        // Moves a folder to the Trash; throws the reason.
        std::function<void(const std::filesystem::path&)> trash;
        std::function<void(const QString& title, const QString& text)> alert;
        std::function<void(const std::filesystem::path&)> showInFiles;
    };

    // `live` updates and deletes the account; `selection` selects it before its broker files are chosen.
    static void fill(QMenu& menu, const kit::LiveAccountEntry& account, kit::ProjectLive& live,
                     kit::ProjectSelection& selection, QWidget* parent, Hooks hooks = {});
    // The confirmation, then the move; a failed move is shown and leaves the account listed.
    static void moveToTrash(const kit::LiveAccountEntry& account, kit::ProjectLive& live, QWidget* parent,
                            const Hooks& hooks = {});
    static QString confirmTitle(const kit::LiveAccountEntry& account);
    // The question asked before the account goes, as the application asks before anything goes
    // to the Trash; `move` is set to its "Move to Trash" button.
    static std::unique_ptr<QMessageBox> question(const kit::LiveAccountEntry& account, QWidget* parent,
                                                 QPushButton** move = nullptr);
    static constexpr const char* confirmNote =
        "Its folder, with the fills you imported, moves to the Trash. Your broker\u2019s files aren\u2019t touched.";
};

}  // namespace qm::app
