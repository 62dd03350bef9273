#include "app/App/AppDelegate.h"

#include <QApplication>

#include "app/App/QuillmarApp.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/WelcomeWindow.h"
#include "kit/Run/JobKind.h"

namespace qm::app {

namespace {

// The application comes to the front on one of its windows: the last project window shown, else
// the welcome window. Nothing changes when the application is in front already.
void bringApplicationForward(QuillmarApp& app) {
    if (QApplication::activeWindow()) return;
    QWidget* front = nullptr;
    for (auto* window : app.projectWindows())
        if (window->isVisible()) front = window;
    if (auto* welcome = app.welcomeWindow(); !front && welcome && welcome->isVisible()) front = welcome;
    if (!front) return;
    if (front->isMinimized()) front->showNormal();
    front->raise();
    front->activateWindow();
}

}  // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent), projectFolder(kit::AppModel::projectFolder) {}

void AppDelegate::attach(QuillmarApp& app) {
    app_ = &app;
    showPendingNotice();
    std::vector<std::filesystem::path> held;
    held.swap(pendingOpened_);
    take(held);
}

void AppDelegate::take(const std::vector<std::filesystem::path>& items) {
    if (items.empty()) return;
    if (!app_) {
        pendingOpened_.insert(pendingOpened_.end(), items.begin(), items.end());
        return;
    }
    if (auto refusal = app_->model().take(items, *app_)) app_->showDataLibrary()->setFailure(QString::fromStdString(*refusal));
}

void AppDelegate::showPendingNotice() {
    if (!pendingNotice_) return;
    auto target = *pendingNotice_;
    pendingNotice_.reset();
    show(target);
}

void AppDelegate::show(const kit::NoticeTarget& target) {
    if (!app_) {
        pendingNotice_ = target;
        return;
    }
    auto& model = app_->model();
    // A notice whose project can no longer be found shows nothing but the application.
    std::filesystem::path folder;
    try {
        folder = projectFolder(target.project);
    } catch (...) {
        bringApplicationForward(*app_);
        return;
    }
    if (target.job && target.kind) {
        if (auto kind = kit::jobKindNamed(*target.kind)) {
            kit::FinishedJob job;
            auto jobFolder = *target.job;
            if (!jobFolder.has_filename()) jobFolder = jobFolder.parent_path();
            job.name = jobFolder.filename().string();
            job.kind = *kind;
            job.folder = *target.job;
            model.requestShow(job, folder);
        }
    }
    // Opening the window finds the project again: one gone meanwhile takes its job back and says why.
    std::filesystem::path opened;
    try {
        opened = projectFolder(folder);
    } catch (const std::exception& e) {
        model.takeShowRequest(folder);
        bringApplicationForward(*app_);
        QuillmarApp::showError(nullptr, QuillmarApp::openFailedTitle, QString::fromStdString(e.what()));
        return;
    }
    model.noteOpened(opened);
    app_->showProject(opened);
}

}  // namespace qm::app
