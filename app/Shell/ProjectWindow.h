#pragma once
// One project folder's window: it loads the project, starts the project's own engine, joins the
// register of open windows and the recent projects, and asks before closing on a job worth keeping.
#include <QLabel>
#include <QMainWindow>
#include <filesystem>
#include <optional>

#include "kit/App/OpenProject.h"

namespace qm::app {

class ProjectSession;
class QuillmarApp;

class ProjectWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1280;
    static constexpr int defaultHeight = 800;

    ProjectWindow(QuillmarApp& app, std::filesystem::path folder, QWidget* parent = nullptr);
    ~ProjectWindow() override;

    // Loads the project and registers the window; false when it failed (the failure was shown)
    // or the folder's window is open already.
    bool load();
    const std::filesystem::path& folder() const { return folder_; }
    // The window's project model.
    kit::OpenProject* project() const;
    ProjectSession* session() const { return session_; }
    // Stands in a fuller model for the window's project (it must be for the same folder).
    void setProject(kit::OpenProject* project);

    // The folder's name, and the progress of the window's job while it shows: "Sample — 42%".
    static QString titleFor(const std::filesystem::path& folder, std::optional<double> progress);

    void saveLanguageReference();
    // Closes without asking (the quit steps have already dealt with the jobs).
    void closeForQuit();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void started();
    void updateTitle();

    QuillmarApp& app_;
    std::filesystem::path folder_;
    ProjectSession* session_ = nullptr;
    kit::OpenProject* external_ = nullptr;
    QLabel* status_ = nullptr;
    std::optional<double> progress_;
    bool registered_ = false;
    bool closingForQuit_ = false;
};

}  // namespace qm::app
