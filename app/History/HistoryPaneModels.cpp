// The Runs pane's models, taken from the project window's model.
#include "app/History/HistoryPane.h"
#include "kit/Model/ProjectModel.h"

namespace qm::app {

HistoryPaneModels HistoryPaneModels::of(kit::ProjectModel& model) {
    return {model.runsView(), model.runLibrary(),  model.contents(),    model.folders(),     model.selectionState(),
            model.running(),  model.jobs(),        model.reproChecks(), model.comparisons(), model.startup(),
            model.undo(),     model.figureLinks(), model.projectData(), model.library(),     model.engine()};
}

}  // namespace qm::app
