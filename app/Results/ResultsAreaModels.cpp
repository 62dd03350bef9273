// The results area's parts, taken from the project window's model.
#include "app/Results/ResultsAreaModels.h"

#include "kit/Model/ProjectModel.h"

namespace qm::app {

// The struct is filled by position, so these values must stay in the order ResultsAreaModels
// declares its fields. Its fields up to the library are references, so what the model hands out
// here has to outlive the returned struct.
ResultsAreaModels resultsAreaModels(kit::ProjectModel& model) {
    return {model.selectionState(), model.tabs(),        model.contents(),     model.folders(),   model.projectData(),
            model.jobs(),           model.comparisons(), model.scriptChecks(), model.scans(),     model.previews(),
            model.tries(),          model.reproChecks(), model.runChecks(),    model.figureLinks(), model.params(),
            model.undo(),           model.runCommand(),  model.runPanel(),     model.runsView(),  model.engine(),
            model.library(),        StudyPageModels::of(model)};
}

}  // namespace qm::app
