#pragma once
// The run panel's parts, taken from the project window's model.
#include "app/Run/RunPanel.h"

namespace qm::kit {
class ProjectModel;
}

namespace qm::app {

// The parts of `model` the run panel reads and follows, and the window's own announcement of its
// kept studies.
RunPanelModels runPanelModelsOf(kit::ProjectModel& model);

}  // namespace qm::app
