#pragma once
// What the application needs of an open project window's model: its folder, whether it has
// started, its running job and the commands the menus reach. The project window's model
// implements it; every command is unavailable until that model offers it.
#include <QFuture>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/App/Command.h"
#include "kit/Run/ActiveRun.h"
#include "kit/Run/JobKind.h"

namespace qm::kit {

// A job a project window runs now.
struct RunningJob {
    JobKind kind = JobKind::run;
    std::chrono::system_clock::time_point started;
    std::string name;                     // the script's, else the portfolio's name, else empty
    std::optional<std::string> timeLeft;  // the time-left words when there is an estimate
    std::filesystem::path folder;         // the folder the job writes
};


// Where showing a finished job takes the window: the run or search named after the job's folder,
// and for checks that write into a run, that run's robustness tab.
struct ShowSelection {
    enum class Item { run, search };
    Item item = Item::run;
    std::string name;
    bool robustnessTab = false;
    static ShowSelection of(const FinishedJob& job);
    friend bool operator==(const ShowSelection&, const ShowSelection&) = default;
};

// A script whose edits could not be written to its file.
struct UnsavedScript {
    std::string relativePath;  // the script's path in the project
    std::string reason;        // why the last write failed ("Read-only file system")
    friend bool operator==(const UnsavedScript&, const UnsavedScript&) = default;
};

class OpenProject {
public:
    virtual ~OpenProject() = default;

    virtual std::filesystem::path folder() const = 0;
    virtual bool hasStarted() const = 0;
    // The data entry the project file names.
    virtual std::optional<std::string> dataName() const { return std::nullopt; }

    virtual std::optional<RunningJob> activeRun() const { return std::nullopt; }
    virtual void cancelActiveRun() {}
    // Trashed scripts whose tries are still to be retired; a finished future when there are none.
    virtual bool hasPendingTries() const { return false; }
    virtual QFuture<void> retirePendingTries();

    // Writes every script text not yet saved once more; the scripts whose write failed again.
    virtual std::vector<UnsavedScript> saveUnsavedText() { return {}; }
    // Keeps a copy of a script's unsaved text in the home folder, offered back when the project
    // opens next; answers where it lies, or throws why it couldn't be kept.
    virtual std::filesystem::path keepRecoveryCopy(const std::string& relativePath);
    // The text not yet saved of a script, if any.
    virtual std::optional<std::string> unsavedText(const std::string& /*relativePath*/) const { return std::nullopt; }

    // Whether the job's folder is still among the project's runs or searches, and selecting it.
    virtual bool canShowFinished(const FinishedJob&) const { return false; }
    virtual void select(const ShowSelection&) {}
    virtual void runScheduledEvening(bool /*quitting*/) {}
    virtual void openProjectData() {}
    // The data library's entries changed (one made, updated, removed or renamed): the names the
    // project's views give its runs' data may read otherwise now.
    virtual void dataLibraryChanged() {}

    // Menu commands of the window in front.
    virtual bool canPerform(Command) const { return false; }
    virtual void perform(Command) {}
    virtual bool isChecked(Command) const { return false; }
    virtual bool editorHidden() const { return false; }
};

}  // namespace qm::kit
