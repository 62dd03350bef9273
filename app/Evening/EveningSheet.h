#pragma once
// The evening routine sheet: the routine's data, live accounts, orders, scans and schedule in a
// scrolling form, what the last run did, the problem of a failed Save, and Close, Save and Run
// Now. It edits its EveningSheetModel and reads the window's routine for the running flag, its
// open data for the data entry, its job for what the routine waits behind, and its folder.
#include <QDialog>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "kit/Model/EveningSheetModel.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qm::kit {
class ProjectData;
class ProjectEvening;
class ProjectJobs;
class ProjectStartup;
}

namespace qm::app {

class EveningSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int formWidth = 560;
    static constexpr int formHeight = 470;

    // The window's models the sheet reads and edits: the routine's runs, the data entry the routine
    // updates unless it names its own data, the window's job the routine waits behind, and the
    // project's folder, where Save writes the routine.
    struct Project {
        kit::ProjectEvening& evening;
        const kit::ProjectData& data;
        const kit::ProjectJobs& jobs;
        const std::filesystem::path& folder;
    };

    EveningSheet(std::shared_ptr<kit::EveningSheetModel> model, Project project, QWidget* parent = nullptr);

    kit::EveningSheetModel& model() const { return *model_; }
    QPushButton* closeButton() const { return close_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* runNowButton() const { return runNow_; }
    QScrollArea* form() const { return form_; }
    // The words beside the spinner while the routine runs.
    QLabel* runningNote() const { return runningNote_; }

    // What the routine is doing while it runs: "Running the routine…", or, while a job of the
    // window holds the engine, that it waits for it ("Waiting for the search to finish…").
    static QString runningText(const kit::ProjectJobs& jobs);

    // The folder chooser (a modal folder panel); replaceable for tests. None when cancelled.
    std::function<std::optional<QString>(const QString& title)> chooseFolder;
    // Runs systemctl for Save; replaceable for tests.
    kit::EveningAgent::Systemctl systemctl = kit::EveningAgent::runSystemctl;
    // Reads whether notices can be posted; replaceable for tests.
    std::function<kit::EveningSheetModel::Permission()> readPermission;

    bool save();
    void runNow();

    // Shows the sheet over `window` while the project's routine holds one and clears the routine's
    // sheet when it closes; once the window has started with no routine running, shows a stopped
    // result not yet seen.
    static void follow(Project project, kit::ProjectStartup& startup, QWidget* window);

private:
    void rebuildForm();
    void refreshResult();
    void refreshFoot();
    void refreshNotifications();
    QWidget* dataSection();
    QWidget* accountsSection();
    QWidget* ordersSection();
    QWidget* scansSection();
    QWidget* scheduleSection();

    std::shared_ptr<kit::EveningSheetModel> model_;
    const Project project_;
    QScrollArea* form_ = nullptr;
    QWidget* resultBlock_ = nullptr;
    QVBoxLayout* resultLines_ = nullptr;
    QLabel* problem_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QLabel* runningNote_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* runNow_ = nullptr;
    bool runNowHadFocus_ = false;  // Run Now had the focus when the routine started
    bool typing_ = false;  // an edit of a text or time field: the form is not rebuilt under it
};

}  // namespace qm::app
