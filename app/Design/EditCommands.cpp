/*
 * Finds what takes an edit command from the keyboard focus, and sends the command there. The
 * search in find climbs from the focused widget to its window, asking takerAt at each step; the
 * first non-empty Taker wins, and the window's undo stack is tried last. All three EditRoute
 * functions go through find, so the answer, the step's name and the action agree while nothing
 * changes between calls. The built-in text paths work in pairs: lineCan and textCan check, then
 * lineEdit and textEdit act without checking again. Views add commands through EditCommands, which
 * takerAt asks before the widget's built-in behaviour.
 */
#include "app/Design/EditCommands.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUndoStack>
#include <optional>

namespace qm::app {

namespace {

// Whether the clipboard holds text, kept as the clipboard changes (asking the clipboard's owner at
// every menu refresh would be a round trip to another application each time).
bool clipboardHasText() {
    // The first call reads the clipboard and connects the same reader to its change signal; later
    // calls only return the kept flag. The application object must exist by the first call, since
    // the clipboard comes from it.
    static bool known = false;
    static bool hasText = false;
    if (!known) {
        known = true;
        QClipboard* board = QGuiApplication::clipboard();
        auto read = [board] {
            const QMimeData* data = board->mimeData();
            // Text that is present but empty counts as no text, so Paste is not offered for it.
            hasText = data && data->hasText() && !data->text().isEmpty();
        };
        read();
        QObject::connect(board, &QClipboard::dataChanged, board, read);
    }
    return hasText;
}

// A line edit: its own field or the one inside a spin box or an editable combo box.
QLineEdit* lineEditOf(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line;
    // QAbstractSpinBox keeps its lineEdit() accessor protected, so the field is looked up as a
    // direct child instead.
    if (qobject_cast<QAbstractSpinBox*>(w)) return w->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->isEditable() ? combo->lineEdit() : nullptr;
    return nullptr;
}

bool lineCan(const QLineEdit& line, EditCommand command) {
    const bool writable = !line.isReadOnly() && line.isEnabled();
    // Masked text, as in a password field, must not reach the clipboard, so Cut and Copy need the
    // normal echo mode. Delete does not, as it copies nothing.
    const bool shown = line.echoMode() == QLineEdit::Normal;
    switch (command) {
        case EditCommand::undo: return writable && line.isUndoAvailable();
        case EditCommand::redo: return writable && line.isRedoAvailable();
        case EditCommand::cut: return writable && shown && line.hasSelectedText();
        case EditCommand::copy: return shown && line.hasSelectedText();
        case EditCommand::paste: return writable && clipboardHasText();
        case EditCommand::deleteSelection: return writable && line.hasSelectedText();
        // With "abc" in the field, a selection of "ab" leaves something to select; once "abc" is
        // selected the command is no longer taken here.
        case EditCommand::selectAll: return !line.text().isEmpty() && line.selectedText() != line.text();
    }
    return false;
}

void lineEdit(QLineEdit& line, EditCommand command) {
    switch (command) {
        case EditCommand::undo: line.undo(); return;
        case EditCommand::redo: line.redo(); return;
        case EditCommand::cut: line.cut(); return;
        case EditCommand::copy: line.copy(); return;
        case EditCommand::paste: line.paste(); return;
        // Without a selection del() would remove the character right of the cursor; lineCan has
        // already required a selection, so only that goes.
        case EditCommand::deleteSelection: line.del(); return;
        case EditCommand::selectAll: line.selectAll(); return;
    }
}

// A text view (plain or rich): what its document and cursor allow.
struct TextView {
    QWidget* widget = nullptr;
    QTextDocument* document = nullptr;
    // A copy of the widget's cursor from when the view was looked up; moving it does not move the
    // widget's own.
    QTextCursor cursor;
    bool readOnly = true;
    bool undoEnabled = false;
};

std::optional<TextView> textViewOf(QWidget* w) {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return TextView{plain, plain->document(), plain->textCursor(), plain->isReadOnly(), plain->isUndoRedoEnabled()};
    if (auto* rich = qobject_cast<QTextEdit*>(w))
        return TextView{rich, rich->document(), rich->textCursor(), rich->isReadOnly(), rich->isUndoRedoEnabled()};
    return std::nullopt;
}

bool textCan(const TextView& view, EditCommand command) {
    const bool writable = !view.readOnly && view.widget->isEnabled();
    const bool selected = view.cursor.hasSelection();
    switch (command) {
        case EditCommand::undo: return writable && view.undoEnabled && view.document->isUndoAvailable();
        case EditCommand::redo: return writable && view.undoEnabled && view.document->isRedoAvailable();
        case EditCommand::cut: return writable && selected;
        case EditCommand::copy: return selected;
        case EditCommand::paste: return writable && clipboardHasText();
        case EditCommand::deleteSelection: return writable && selected;
        case EditCommand::selectAll: {
            if (view.document->isEmpty()) return false;
            // characterCount() includes the closing paragraph separator, which a selection cannot
            // cover. For "abc" it is 4, so a selection from 0 to 3 is complete and one from 0 to 2
            // is not.
            return view.cursor.selectionStart() > 0 || view.cursor.selectionEnd() < view.document->characterCount() - 1;
        }
    }
    return false;
}

void textEdit(const TextView& view, EditCommand command) {
    // textViewOf builds views from these two classes only, so exactly one of the pointers is set
    // and each fallback to rich below is valid.
    auto* plain = qobject_cast<QPlainTextEdit*>(view.widget);
    auto* rich = qobject_cast<QTextEdit*>(view.widget);
    switch (command) {
        case EditCommand::undo: plain ? plain->undo() : rich->undo(); return;
        case EditCommand::redo: plain ? plain->redo() : rich->redo(); return;
        case EditCommand::cut: plain ? plain->cut() : rich->cut(); return;
        case EditCommand::copy: plain ? plain->copy() : rich->copy(); return;
        case EditCommand::paste: plain ? plain->paste() : rich->paste(); return;
        case EditCommand::deleteSelection: {
            // textCursor() returns a copy. Removing text through it changes the shared document,
            // and setting it back gives the widget the resulting position.
            QTextCursor c = plain ? plain->textCursor() : rich->textCursor();
            c.removeSelectedText();
            plain ? plain->setTextCursor(c) : rich->setTextCursor(c);
            return;
        }
        case EditCommand::selectAll: plain ? plain->selectAll() : rich->selectAll(); return;
    }
}

// A list or table that lets several rows be chosen takes Select All.
bool listCanSelectAll(const QAbstractItemView& view) {
    const auto mode = view.selectionMode();
    if (mode != QAbstractItemView::ExtendedSelection && mode != QAbstractItemView::MultiSelection &&
        mode != QAbstractItemView::ContiguousSelection)
        return false;
    const QAbstractItemModel* model = view.model();
    if (!model || model->rowCount(view.rootIndex()) == 0 || !view.isEnabled()) return false;
    const QItemSelectionModel* selection = view.selectionModel();
    // selectedRows() counts only rows selected across all their columns. In a flat table of 5
    // rows, 4 full rows and one partly selected row give 4 < 5, so Select All stays available.
    return !selection || selection->selectedRows().size() < model->rowCount(view.rootIndex());
}

EditTarget* ownTarget(QWidget* w) {
    // The widget's own EditTarget wins over commands attached to it. The lookup below stays at
    // direct children, so commands attached to a nested widget are not taken for this one's.
    if (auto* target = dynamic_cast<EditTarget*>(w)) return target;
    return w->findChild<EditCommands*>(QString(), Qt::FindDirectChildrenOnly);
}

// One widget's answer: what it takes of the command now.
struct Taker {
    EditTarget* target = nullptr;
    QLineEdit* line = nullptr;
    std::optional<TextView> text;
    QAbstractItemView* list = nullptr;
    QUndoStack* stack = nullptr;
    // At most one field is set. With none set, the search moves on to the parent.
    explicit operator bool() const { return target || line || text || list || stack; }
};

// A widget's own commands come before its built-in ones. If they cannot take Cut, say, the
// built-in text handling still may; for Undo and Redo it is skipped, and the search continues with
// the parent.
Taker takerAt(QWidget* w, EditCommand command) {
    Taker t;
    if (auto* own = ownTarget(w); own && own->canEdit(command)) {
        t.target = own;
        return t;
    }
    // A view with commands of its own keeps its undo to itself (its own stack, say).
    if ((command == EditCommand::undo || command == EditCommand::redo) && ownTarget(w)) return t;
    if (auto* line = lineEditOf(w); line && lineCan(*line, command)) {
        t.line = line;
        return t;
    }
    if (auto view = textViewOf(w); view && textCan(*view, command)) {
        t.text = view;
        return t;
    }
    if (auto* list = qobject_cast<QAbstractItemView*>(w); list && command == EditCommand::selectAll && listCanSelectAll(*list))
        t.list = list;
    return t;
}

Taker find(EditCommand command, QWidget* focus, const QUndoStack* windowStack) {
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        if (Taker t = takerAt(w, command)) return t;
        // The window itself has been asked by now. Stopping here keeps a dialog's commands from
        // reaching the views of the window that owns it.
        if (w->isWindow()) break;
    }
    Taker t;
    // Reached also when there is no focus widget. The const_cast lets the const queries share this
    // search; only perform changes the stack, and it was given a non-const one.
    if (windowStack && ((command == EditCommand::undo && windowStack->canUndo()) ||
                        (command == EditCommand::redo && windowStack->canRedo())))
        t.stack = const_cast<QUndoStack*>(windowStack);
    return t;
}

}  // namespace

std::optional<EditCommand> editCommandOf(kit::Command command) {
    switch (command) {
        case kit::Command::undo: return EditCommand::undo;
        case kit::Command::redo: return EditCommand::redo;
        case kit::Command::cut: return EditCommand::cut;
        case kit::Command::copy: return EditCommand::copy;
        case kit::Command::paste: return EditCommand::paste;
        case kit::Command::deleteSelection: return EditCommand::deleteSelection;
        case kit::Command::selectAll: return EditCommand::selectAll;
        default: return std::nullopt;
    }
}

// Being a child of the view does two jobs: Qt deletes this object with the view, and the
// direct-child lookups in of and ownTarget find it.
EditCommands::EditCommands(QWidget* view) : QObject(view) {}

EditCommands& EditCommands::of(QWidget* view) {
    if (auto* made = view->findChild<EditCommands*>(QString(), Qt::FindDirectChildrenOnly)) return *made;
    return *new EditCommands(view);
}

EditCommands& EditCommands::take(EditCommand command, std::function<void()> act, std::function<bool()> can) {
    // The pair holds the check first and the action second, the reverse of the parameters. Taking
    // the same command again replaces both.
    commands_[command] = {std::move(can), std::move(act)};
    return *this;
}

EditCommands& EditCommands::named(EditCommand command, std::function<QString()> name) {
    names_[command] = std::move(name);
    return *this;
}

QString EditCommands::stepName(EditCommand command) const {
    auto found = names_.find(command);
    // Calling an empty std::function throws, so one is treated like a missing name.
    return found != names_.end() && found->second ? found->second() : QString();
}

bool EditCommands::canEdit(EditCommand command) const {
    auto found = commands_.find(command);
    if (found == commands_.end()) return false;
    return !found->second.first || found->second.first();
}

void EditCommands::edit(EditCommand command) {
    auto found = commands_.find(command);
    // The check is not asked again here; perform gets to this point only after canEdit has agreed.
    if (found != commands_.end() && found->second.second) found->second.second();
}

bool EditRoute::canPerform(EditCommand command, QWidget* focus, const QUndoStack* windowStack) {
    return bool(find(command, focus, windowStack));
}

bool EditRoute::perform(EditCommand command, QWidget* focus, QUndoStack* windowStack) {
    // The taker is looked up afresh, so the state at this moment decides, not the one when the
    // menu was last refreshed.
    Taker t = find(command, focus, windowStack);
    if (t.target) t.target->edit(command);
    else if (t.line) lineEdit(*t.line, command);
    else if (t.text) textEdit(*t.text, command);
    else if (t.list) t.list->selectAll();
    else if (t.stack) command == EditCommand::undo ? t.stack->undo() : t.stack->redo();
    else return false;
    return true;
}

QString EditRoute::stepName(EditCommand command, QWidget* focus, const QUndoStack* windowStack) {
    Taker t = find(command, focus, windowStack);
    // Text fields give no step names, so an Undo that one of them would take has an empty name,
    // even if the window's stack has a named step.
    if (t.target) return t.target->stepName(command);
    if (t.stack) return command == EditCommand::undo ? t.stack->undoText() : t.stack->redoText();
    return {};
}

}  // namespace qm::app
