#pragma once
// One project folder's window: it loads the project, starts the project's own engine, joins the
// register of open windows and the recent projects, and asks before closing on a job worth keeping.
#include <vector>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <optional>

#include "kit/App/OpenProject.h"
#include "kit/Model/ScriptRecovery.h"

class QUndoStack;

namespace qm::app {

class LiveRegion;
class ProjectSession;
class ReproSheet;
class ProjectToolbar;
class ProjectView;
class QuillmarApp;

class ProjectWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1280;
    static constexpr int defaultHeight = 800;
    static constexpr int minimumWindowWidth = 900;
    static constexpr int minimumWindowHeight = 560;

    ProjectWindow(QuillmarApp& app, std::filesystem::path folder, QWidget* parent = nullptr);
    ~ProjectWindow() override;

    // Loads the project and registers the window; false when it failed (the window then shows
    // "Can’t Open Project" with the reason) or the folder's window is open already.
    bool load();
    // A window without a project (loading or failed) takes another folder and loads it.
    bool load(const std::filesystem::path& folder);
    const std::filesystem::path& folder() const { return folder_; }
    // The window's project model.
    kit::OpenProject* project() const;
    ProjectSession* session() const { return session_; }
    // Stands in a fuller model for the window's project (it must be for the same folder).
    void setProject(kit::OpenProject* project);

    // The folder's name, and the progress of the window's job while it shows: "Sample — 42%".
    static QString titleFor(const std::filesystem::path& folder, std::optional<double> progress);

    // The project view once the project is loaded; null before and after a failure.
    ProjectView* view() const { return view_; }
    // Where finished jobs are announced to assistive technology.
    LiveRegion* liveRegion() const { return liveRegion_; }
    // The window's undo stack (the runs history's deletions and tags register on it).
    QUndoStack* undoStack() const { return undo_; }
    // The reproduce sheet while one shows.
    ReproSheet* reproSheet() const;
    // Shows "Can’t Open Project" with the reason in place of the content.
    void showFailure(const QString& reason);
    std::optional<QString> failure() const { return failure_; }

    void saveLanguageReference();
    // Closes without asking (the quit steps have already dealt with the jobs).
    void closeForQuit();

    // The controls Tab visits, in the order a person reads the window: the toolbar, then the
    // navigator, the main pane and the inspector, each in its own order.
    std::vector<QWidget*> tabStops();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;

private:
    void started();
    // Copies of edits kept when the project was last closed: offered back one by one.
    void offerRecovered();
    void updateTitle();
    // Opens the reproduce sheet while the model has a check on screen, and closes it after.
    void followRepro();

    QuillmarApp& app_;
    std::filesystem::path folder_;
    ProjectSession* session_ = nullptr;
    kit::OpenProject* external_ = nullptr;
    QLabel* status_ = nullptr;
    ProjectView* view_ = nullptr;
    ProjectToolbar* toolbar_ = nullptr;
    LiveRegion* liveRegion_ = nullptr;
    QUndoStack* undo_ = nullptr;
    QPointer<ReproSheet> reproSheet_;
    std::optional<QString> failure_;
    // The copies of unsaved edits there were when the project opened; only those are offered, not
    // ones this window keeps itself before its engine has started.
    std::vector<kit::RecoveredScript> recoveredAtOpen_;
    std::optional<double> progress_;
    bool registered_ = false;
    bool closingForQuit_ = false;
};

}  // namespace qm::app
