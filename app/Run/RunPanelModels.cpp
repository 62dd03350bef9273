// The run panel's parts, taken from the project window's model.
#include "app/Run/RunPanelModels.h"

#include "kit/Model/ProjectModel.h"

namespace qm::app {

// Fills a RunPanelModels by position, so the entries below follow the order of the struct's
// fields, and a field added or moved there must be added or moved here too. The result holds
// references into `model` and one closure over its address, so `model` must outlive the result and
// whatever is made from it.
RunPanelModels runPanelModelsOf(kit::ProjectModel& model) {
    kit::ProjectModel* window = &model;
    return {model.selectionState(),
            model.tabs(),
            model.comparisons(),
            model.scriptChecks(),
            model.scans(),
            model.studies(),
            model.startup(),
            model.runCommand(),
            model.runPanel(),
            model.contents(),
            model.folders(),
            model.params(),
            model.projectData(),
            model.jobs(),
            model.unsaved(),
            model.portfolioActions(),
            model.running(),
            model.previews(),
            model.reproChecks(),
            model.figureLinks(),
            model.tries(),
            model.runsView(),
            model.library(),
            model.engine(),
            model.home,
            model.navigation(),
            model.undo(),
            model.editor(),
            model.runChecks(),
            model.runLibrary(),
            model.live(),
            // The window itself announces "studyCache" when it forgets studies no longer listed.
            [window](QObject* receiver, std::function<void()> then) {
                // `receiver` is the connection's context, so Qt drops the connection when it is
                // destroyed and `then` may capture it. Following twice makes two connections, and
                // `then` runs twice for one announcement.
                QObject::connect(window, &kit::ProjectModel::changed, receiver, [then = std::move(then)](const QString& member) {
                    if (member == QLatin1String("studyCache")) then();
                });
            }};
}

}  // namespace qm::app
