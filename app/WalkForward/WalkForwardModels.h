#pragma once
// What a finished walk-forward's page and its tabs read and act on in a project window: the
// window's tabs, its studies, its selection, its open data and engine, the data library, the
// project's file and lists, the late-start callout's run settings, and the joined out-of-sample
// run's tabs made by other areas.
#include <QWidget>
#include <functional>
#include <memory>

#include "app/Results/LateStartCallout.h"
#include "core/run/RunFolder.h"
#include "kit/Model/RunTab.h"

namespace qm::kit {
struct DataLibrary;
class EngineClient;
class ProjectContents;
class ProjectData;
class ProjectSelection;
class ProjectStudies;
class ProjectTabs;
}

namespace qm::app {

struct WalkForwardModels {
    // The run tab, the walk-forward's tab and the study pages.
    kit::ProjectTabs& tabs;
    // The study's subject.
    kit::ProjectStudies& studies;
    // Showing the subject.
    kit::ProjectSelection& selection;
    // The data the window has open ("openData").
    kit::ProjectData& data;
    kit::EngineClient& engine;
    const kit::DataLibrary& library;
    // The project's file and its lists ("file", "scripts", "portfolios").
    kit::ProjectContents& contents;
    // The start of the project's run period and moving it, for the late-start callouts.
    LateStartCallout::Settings lateStart;
    // A tab of the joined out-of-sample run made by another area (the Chart, the Orders); null, or
    // a null answer, keeps the placeholder.
    std::function<QWidget*(kit::RunTab, std::shared_ptr<const core::RunFolder>)> runTab;
};

}  // namespace qm::app
