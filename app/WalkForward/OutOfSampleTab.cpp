/*
 * Puts a tab picker above a results pane and keeps both in step with the window's run tab. A
 * choice in the picker is just written to the project's tab state; the change notice for "runTab"
 * then updates the picker and the pane together, so a change made elsewhere takes the same path.
 * The pane reads through a results cache owned here and fetches the open data and other areas'
 * tabs through callbacks.
 */
#include "app/WalkForward/OutOfSampleTab.h"
#include "app/Results/LateStartCallout.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/Results/ResultsArea.h"
#include "app/Results/RunTabPicker.h"
#include "app/Results/ResultsPane.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Results/ResultsCache.h"

namespace qm::app {

OutOfSampleTab::OutOfSampleTab(std::shared_ptr<const core::RunFolder> run, WalkForwardModels models, QWidget* parent)
    : QWidget(parent), run_(std::move(run)), models_(std::move(models)), cache_(std::make_unique<kit::ResultsCache>(2)) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->addStretch(1);
    picker_ = new RunTabPicker(bar);
    picker_->setTab(models_.tabs.runTab());
    row->addWidget(picker_);
    row->addStretch(1);
    v->addWidget(bar);

    ResultsSource source;
    source.engine = &models_.engine;
    source.cache = cache_.get();
    // A callback rather than a value, so a call gets the data open at that moment, not what was
    // open when the tab was built.
    source.openData = [this] { return models_.data.openData(); };
    // A late start in the joined run moves the project's run period, as on any run.
    source.summary.settingsStart = models_.lateStart.start;
    source.summary.startOn = models_.lateStart.startOn;
    source.summary.projectFile = &models_.contents;
    source.summary.library = &models_.library;
    source.tabSlot = [this](RunTab tab, const std::filesystem::path&) -> QWidget* {
        return models_.runTab ? models_.runTab(tab, run_) : nullptr;
    };
    pane_ = new ResultsPane(std::move(source), this);
    v->addWidget(pane_, 1);
    pane_->show(run_->url, models_.tabs.runTab());
    connect(picker_, &RunTabPicker::tabChosen, this, [this](RunTab tab) { models_.tabs.setRunTab(tab); });
    connect(&models_.tabs, &kit::ProjectTabs::changed, this, [this](const QString& member) {
        if (member != QStringLiteral("runTab")) return;
        picker_->setTab(models_.tabs.runTab());
        pane_->show(run_->url, models_.tabs.runTab());
    });
}

// Left to QWidget's destructor, the pane would be deleted as a child after the members, cache_
// among them, were already gone.
OutOfSampleTab::~OutOfSampleTab() { delete pane_; }  // before the cache it reads

}  // namespace qm::app
