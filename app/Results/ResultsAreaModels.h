#pragma once
// The results area's parts as a project window's model holds them.
#include "app/Results/ResultsArea.h"

namespace qm::kit {
class ProjectModel;
}

namespace qm::app {

ResultsAreaModels resultsAreaModels(kit::ProjectModel& model);

}  // namespace qm::app
