#pragma once
// The Edit menu's commands (Undo, Redo, Cut, Copy, Paste, Delete, Select All) reach the view in
// front through one path: a view that can take a command says so, and the command goes to the
// nearest view up from the keyboard focus, within its window, that can take it now. Undo and Redo
// that no view takes go to the window's undo stack. The menu's items are enabled exactly when the
// path finds a taker, so a key whose item is disabled reaches the focused widget as it is.
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "kit/App/Command.h"

class QUndoStack;
class QWidget;

namespace qm::app {

enum class EditCommand { undo, redo, cut, copy, paste, deleteSelection, selectAll };

// The Edit command a menu command is, if it is one.
std::optional<EditCommand> editCommandOf(kit::Command command);

// A view that takes Edit commands: whether it can take each now (with something to act on), and
// taking it.
class EditTarget {
public:
    virtual ~EditTarget() = default;
    virtual bool canEdit(EditCommand command) const = 0;
    virtual void edit(EditCommand command) = 0;
    // The name of the step Undo or Redo would take back or do again ("Change entry_level"); empty
    // when unnamed.
    virtual QString stepName(EditCommand) const { return {}; }
};

// A view's commands given as functions, for views that take one or two: owned by the view and
// found by the path as the view's own.
class EditCommands : public QObject, public EditTarget {
    Q_OBJECT
public:
    // The view's commands, made on first use.
    static EditCommands& of(QWidget* view);
    // The command is taken by `act` while `can` holds (always, without one).
    EditCommands& take(EditCommand command, std::function<void()> act, std::function<bool()> can = {});
    // The name of the step Undo or Redo takes (the menu shows "Undo <name>").
    EditCommands& named(EditCommand command, std::function<QString()> name);

    bool canEdit(EditCommand command) const override;
    void edit(EditCommand command) override;
    QString stepName(EditCommand command) const override;

private:
    explicit EditCommands(QWidget* view);
    std::map<EditCommand, std::pair<std::function<bool()>, std::function<void()>>> commands_;
    std::map<EditCommand, std::function<QString()>> names_;
};

// The path from the focus to the view that takes a command.
struct EditRoute {
    // What takes the command from `focus` now: a view's own target, commands attached to it, a
    // Qt text field or list, or (Undo and Redo only) the window's stack.
    static bool canPerform(EditCommand command, QWidget* focus, const QUndoStack* windowStack);
    // Sends the command there; false when nothing took it.
    static bool perform(EditCommand command, QWidget* focus, QUndoStack* windowStack);
    // The name of the step Undo or Redo would take there ("" when unnamed or none).
    static QString stepName(EditCommand command, QWidget* focus, const QUndoStack* windowStack);
};

}  // namespace qm::app
