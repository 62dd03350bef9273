#pragma once
// Puts the areas' views into a project window's places: the navigator as the sidebar, the run
// panel as the inspector, the script and portfolio editors, the Chart and Orders tabs, the runs
// history, a live account's page, a scan script's pane, and the reproduce sheet. It also carries
// out the Editor menu's commands on the script editor that shows.
#include <QPointer>

#include "kit/App/Command.h"

class QUndoStack;
class QWidget;

namespace qm::kit {
class ProjectModel;
}

namespace qm::app {

class EditorPane;
class ProjectView;
class QuillmarApp;

struct ProjectWindowHosting {
    // Plugs the views into `view`; `undo` is the window's undo stack, `window` the parent of alerts.
    static void host(ProjectView& view, kit::ProjectModel& model, QuillmarApp& app, QUndoStack& undo,
                     QWidget* window);
    // The script editor showing in the window, if any.
    static EditorPane* editorPane(QWidget* window);
    // Whether the command is one of the Editor menu's and the window's editor can carry it out.
    static bool canPerform(QWidget* window, kit::Command command);
    // Carries it out; false when it is not an editor command or no editor shows.
    static bool perform(QWidget* window, kit::Command command);
};

}  // namespace qm::app
