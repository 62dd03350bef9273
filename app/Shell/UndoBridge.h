#pragma once
// Connects a project model's undo registrations to a window's QUndoStack. The model registers an
// undo handler, and that handler registers the handler that does the action again; on the stack
// this is one command whose undo() runs the current handler and whose redo() runs the one the undo
// registered (the redo() that push runs does nothing). Registrations made while a command undoes
// or redoes become that command's next step instead of new commands.
#include <QUndoStack>

namespace qm::kit {
class ProjectModel;
}

namespace qm::app {

void bridgeUndo(kit::ProjectModel& model, QUndoStack& stack);

}  // namespace qm::app
