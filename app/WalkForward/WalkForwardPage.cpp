/*
 * Swaps between the tabs of a finished walk-forward and rebuilds the shown one when something it
 * depends on changes. The constructor shows a tab at once and then starts loading the joined run;
 * when the load ends, the run or the failure text is kept and the tab is built again. Tab
 * switches, data changes and the load's end all lead to present(), which replaces the content
 * widget and emits shown().
 */
#include "app/WalkForward/WalkForwardPage.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Unavailable.h"
#include "app/Results/ResultSection.h"
#include "app/WalkForward/FoldsTab.h"
#include "app/WalkForward/OutOfSampleTab.h"
#include "app/WalkForward/WalkForwardVerdictTab.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Results/RunAnalysis.h"

namespace qm::app {

WalkForwardPage::WalkForwardPage(core::WalkForwardFolder folder, kit::SearchEntry entry, WalkForwardModels models,
                                 QWidget* parent)
    : QWidget(parent), folder_(std::make_shared<const core::WalkForwardFolder>(std::move(folder))), entry_(std::move(entry)),
      models_(std::move(models)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    connect(&models_.tabs, &kit::ProjectTabs::changed, this, [this](const QString& member) {
        if (member == QStringLiteral("walkForwardTab")) present();
    });
    // The data banner and the subject's link follow the project; the run's own tabs do not.
    const auto follow = [this] {
        // Skipping here loses nothing: a later switch to another tab builds it afresh from the
        // current data and project lists.
        if (models_.tabs.walkForwardTab() != kit::ProjectTabs::WalkForwardTab::outOfSample) present();
    };
    connect(&models_.data, &kit::ProjectData::changed, this, [follow](const QString& member) {
        if (member == QStringLiteral("openData")) follow();
    });
    connect(&models_.contents, &kit::ProjectContents::changed, this, [follow](const QString& member) {
        if (member == QStringLiteral("scripts") || member == QStringLiteral("portfolios")) follow();
    });
    // Shown before the run is read, so the verdict tab first gets a null run and the out-of-sample
    // tab a busy sign.
    present();
    auto* watcher = new QFutureWatcher<core::RunFolder>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // Deleted later because this code runs inside the watcher's own signal.
        watcher->deleteLater();
        try {
            // result() rethrows an exception from the load, so a failed read ends in the catch
            // below and leaves run_ null.
            run_ = std::make_shared<const core::RunFolder>(watcher->future().result());
        } catch (const std::exception& e) {
            failure_ = QString::fromStdString(e.what());
        }
        present();
    });
    // Set after connecting, so that the finished signal of a quick load isn't missed.
    watcher->setFuture(kit::loadRunFolder(folder_->outOfSampleRun()));
}

std::optional<kit::DataMismatch> WalkForwardPage::mismatch() const {
    // Worked out anew on each call, so a tab rebuilt after the open data changes shows or drops
    // its banner correctly.
    return kit::DataMismatch::of(folder_->manifest.dataFingerprint, folder_->manifest.lockbox,
                                 models_.data.openData());
}

void WalkForwardPage::present() {
    using Tab = kit::ProjectTabs::WalkForwardTab;
    QWidget* next = nullptr;
    switch (models_.tabs.walkForwardTab()) {
    case Tab::verdict: next = new WalkForwardVerdictTab(*folder_, run_.get(), mismatch(), models_, entry_); break;
    case Tab::folds: next = new FoldsTab(*folder_, mismatch()); break;
    case Tab::outOfSample:
        // Returns before anything is built, so the tab on show keeps its state and its cache.
        if (run_ && content_ && qobject_cast<OutOfSampleTab*>(content_)) return;  // already showing the run
        if (run_) next = new OutOfSampleTab(run_, models_);
        else if (failure_) next = new Unavailable(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Can\u2019t Read the Out-of-Sample Run"), *failure_);
        else next = centredBusy();
        break;
    }
    if (content_) {
        layout_->removeWidget(content_);
        content_->hide();
        // The old tab's own button may have led here through the tab change, so it must outlive
        // its click handler.
        content_->deleteLater();
    }
    content_ = next;
    layout_->addWidget(content_);
    emit shown();
}

}  // namespace qm::app
