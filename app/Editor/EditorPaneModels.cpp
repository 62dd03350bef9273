// The editor pane's models, taken from the project window's model.
#include "app/Editor/EditorPane.h"
#include "kit/Model/ProjectModel.h"

namespace qm::app {

EditorPaneModels EditorPaneModels::of(kit::ProjectModel& model) {
    return {{model, model.engine(), model.contents(), model.unsaved(), model.scriptChecks(), model.previews(),
             model.params(), model.runPanel(), model.editor(), model.projectData()},
            model.selectionState(),
            model.navigation(),
            model.tabs(),
            model.folders(),
            model.comparisons()};
}

}  // namespace qm::app
