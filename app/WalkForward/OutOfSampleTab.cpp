#include "app/WalkForward/OutOfSampleTab.h"
#include "app/Results/LateStartCallout.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/Chart/ChartTab.h"
#include "app/Orders/OrdersTab.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/RunTabPicker.h"
#include "app/Results/ResultsPane.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Results/ResultsCache.h"

namespace qm::app {

OutOfSampleTab::OutOfSampleTab(std::shared_ptr<const core::RunFolder> run, kit::ProjectModel& project, QWidget* parent)
    : QWidget(parent), run_(std::move(run)), project_(project), cache_(std::make_unique<kit::ResultsCache>(2)) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->addStretch(1);
    picker_ = new RunTabPicker(bar);
    picker_->setTab(project_.tabs().runTab());
    row->addWidget(picker_);
    row->addStretch(1);
    v->addWidget(bar);

    ResultsSource source;
    source.engine = &project_.engine();
    source.cache = cache_.get();
    source.openData = [this] { return project_.projectData().openData(); };
    // A late start in the joined run moves the project's run period, as on any run.
    const auto late = LateStartCallout::Settings::of(project_);
    source.summary.settingsStart = late.start;
    source.summary.startOn = late.startOn;
    source.summary.project = &project_;
    source.tabSlot = [this](RunTab tab, const std::filesystem::path&) -> QWidget* {
        if (tab == RunTab::chart) return new ChartTab(*run_, project_);
        if (tab == RunTab::orders) {
            auto* orders = new OrdersTab(project_, run_->url, run_->currency());
            orders->load();
            return orders;
        }
        return nullptr;
    };
    pane_ = new ResultsPane(std::move(source), this);
    v->addWidget(pane_, 1);
    pane_->show(run_->url, project_.tabs().runTab());
    connect(picker_, &RunTabPicker::tabChosen, this, [this](RunTab tab) { project_.tabs().setRunTab(tab); });
    connect(&project_, &kit::ProjectModel::changed, this, [this](const QString& member) {
        if (member != QStringLiteral("runTab")) return;
        picker_->setTab(project_.tabs().runTab());
        pane_->show(run_->url, project_.tabs().runTab());
    });
}

OutOfSampleTab::~OutOfSampleTab() { delete pane_; }  // before the cache it reads

}  // namespace qm::app
