#pragma once
// What the page of a finished search or walk-forward reads and acts on in a project window: the
// study folders, the search's tab, the open data, the project's lists, the window's job, the
// search pages' actions and what a walk-forward's page takes.
#include <memory>

#include "app/WalkForward/WalkForwardModels.h"

namespace qm::kit {
class ProjectContents;
class ProjectData;
class ProjectFolders;
class ProjectJobs;
class ProjectModel;
class ProjectTabs;
class StudyActions;
}

namespace qm::app {

struct StudyPageModels {
    // Reading a study's folder.
    kit::ProjectFolders& folders;
    // The search's tab ("searchTab").
    kit::ProjectTabs& tabs;
    // The data the window has open ("openData"), for the data banner.
    kit::ProjectData& data;
    // The scripts and portfolios ("scripts", "portfolios") the best setting follows.
    kit::ProjectContents& contents;
    // The window's job ("activeRun"), which the best setting follows.
    kit::ProjectJobs& jobs;
    // What the search's pages do.
    std::shared_ptr<kit::StudyActions> actions;
    WalkForwardModels walkForward;

    // Those of a project window's model (app/Results/StudyPageModels.cpp).
    static StudyPageModels of(kit::ProjectModel& model);
};

}  // namespace qm::app
