// The Edit commands' path: the nearest view up from the focus that can take a command now, text
// fields and lists by what they hold, and Undo and Redo that no view takes on the window's stack.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QUndoStack>
#include <QVBoxLayout>

#include "app/Design/EditCommands.h"
#include "app/Design/ViewCommands.h"

using namespace qm::app;

namespace {

// A step that counts how often it was taken back and done again.
struct CountedStep : QUndoCommand {
    // The counter belongs to the test; the step writes through this pointer each time the stack
    // undoes it.
    int* undone;
    // The text given to QUndoCommand is what the stack reports as the step's name, which the
    // stepName checks below read back.
    explicit CountedStep(int* counter) : QUndoCommand(QStringLiteral("Move to Trash")), undone(counter) {}
    void undo() override { ++*undone; }
    // QUndoStack::push calls redo() once at the push, so a count kept here would start at 1 before
    // anyone asked for a redo.
    void redo() override {}
};

}  // namespace

// The widgets nest as field, inner, outer, window, and the focus passed in is the field. Each
// command starts there and climbs through the parents until one can take it, so inner and outer
// each take a different command to show where the climb stops.
TEST(EditRoute, TheNearestViewThatCanTakeTheCommandTakesIt) {
    QWidget window;
    auto* outer = new QWidget(&window);
    auto* inner = new QWidget(outer);
    auto* field = new QLineEdit(inner);
    int outerCopies = 0, innerDeletes = 0;
    bool innerHasSomething = false;
    // Taken without a condition, so outer can copy whenever the climb reaches it.
    EditCommands::of(outer).take(EditCommand::copy, [&] { ++outerCopies; });
    // The last callback is the condition. It reads innerHasSomething by reference each time it is
    // asked, so changing the flag later changes the answer without taking the command again.
    EditCommands::of(inner).take(EditCommand::deleteSelection, [&] { ++innerDeletes; }, [&] { return innerHasSomething; });

    // The field holds nothing to copy: its view's view takes Copy.
    EXPECT_TRUE(EditRoute::canPerform(EditCommand::copy, field, nullptr));
    EXPECT_TRUE(EditRoute::perform(EditCommand::copy, field, nullptr));
    EXPECT_EQ(outerCopies, 1);
    // Delete: the inner view says it can't now, and nothing else can.
    EXPECT_FALSE(EditRoute::canPerform(EditCommand::deleteSelection, field, nullptr));
    // A refused command returns false and runs no handler: innerDeletes is still 0 here, which is
    // why it reads 1 after the next perform.
    EXPECT_FALSE(EditRoute::perform(EditCommand::deleteSelection, field, nullptr));
    innerHasSomething = true;
    EXPECT_TRUE(EditRoute::perform(EditCommand::deleteSelection, field, nullptr));
    EXPECT_EQ(innerDeletes, 1);
    // Selected text in the field: the field copies it, not the view around it.
    field->setText(QStringLiteral("entry_level"));
    field->selectAll();
    // Other text is put on the clipboard first, so that finding entry_level there proves this Copy
    // wrote it.
    QGuiApplication::clipboard()->setText(QStringLiteral("held before"));
    EXPECT_TRUE(EditRoute::perform(EditCommand::copy, field, nullptr));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("entry_level"));
    // Still 1 from the first Copy: the field took this one before the climb got to outer.
    EXPECT_EQ(outerCopies, 1);
    // Nothing outside the focus's window is asked.
    QWidget other;
    int otherCopies = 0;
    EditCommands::of(&other).take(EditCommand::copy, [&] { ++otherCopies; });
    EXPECT_FALSE(EditRoute::canPerform(EditCommand::selectAll, &window, nullptr));
    EXPECT_EQ(otherCopies, 0);
}

TEST(EditRoute, TextFieldsTakeWhatTheirTextAllows) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    struct Case {
        QString text;
        bool selectAll;  // the whole text selected first
        bool readOnly;
        EditCommand command;
        bool takes;
    };
    // With "abc" wholly selected, Select All is refused because it would change nothing, and so it
    // is for an empty field. Copy needs a selection and works read-only; Cut and Delete need a
    // selection and a writable field.
    const Case cases[] = {
        {"", false, false, EditCommand::selectAll, false},      {"abc", false, false, EditCommand::selectAll, true},
        {"abc", true, false, EditCommand::selectAll, false},    {"abc", false, false, EditCommand::copy, false},
        {"abc", true, false, EditCommand::copy, true},          {"abc", true, true, EditCommand::copy, true},
        {"abc", true, true, EditCommand::cut, false},           {"abc", true, false, EditCommand::cut, true},
        {"abc", true, true, EditCommand::deleteSelection, false}, {"abc", true, false, EditCommand::deleteSelection, true},
    };
    for (const auto& c : cases) {
        field->setReadOnly(c.readOnly);
        // QLineEdit::setText clears the selection, so the text has to be set before the case's
        // selection is made.
        field->setText(c.text);
        if (c.selectAll) field->selectAll();
        else field->deselect();
        EXPECT_EQ(EditRoute::canPerform(c.command, field, nullptr), c.takes)
            << c.text.toStdString() << " command " << int(c.command) << (c.readOnly ? " read-only" : "");
    }
    field->setReadOnly(false);
    // Setting the text also clears the field's undo history, so the Undo below has the deletion
    // alone to take back.
    field->setText("abc");
    field->selectAll();
    ASSERT_TRUE(EditRoute::perform(EditCommand::deleteSelection, field, nullptr));
    EXPECT_EQ(field->text(), QString());
    // Its own undo first.
    ASSERT_TRUE(EditRoute::canPerform(EditCommand::undo, field, nullptr));
    // No stack is passed, so the step taken back can come from nowhere but the field's own
    // history.
    ASSERT_TRUE(EditRoute::perform(EditCommand::undo, field, nullptr));
    EXPECT_EQ(field->text(), QStringLiteral("abc"));

    auto* text = new QPlainTextEdit(&window);
    text->setPlainText(QStringLiteral("one\ntwo"));
    EXPECT_FALSE(EditRoute::canPerform(EditCommand::copy, text, nullptr));
    ASSERT_TRUE(EditRoute::perform(EditCommand::selectAll, text, nullptr));
    EXPECT_FALSE(EditRoute::canPerform(EditCommand::selectAll, text, nullptr));
    // Cut leaves both lines on the clipboard, and the Paste below depends on finding them there.
    ASSERT_TRUE(EditRoute::perform(EditCommand::cut, text, nullptr));
    EXPECT_EQ(text->toPlainText(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one\ntwo"));
    ASSERT_TRUE(EditRoute::perform(EditCommand::paste, text, nullptr));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("one\ntwo"));
}

TEST(EditRoute, UndoNoViewTakesGoesToTheWindowsStack) {
    QWidget window;
    auto* list = new QListWidget(&window);
    QUndoStack stack;
    // An empty stack has nothing to undo, and having no stack at all gives the same refusal.
    EXPECT_FALSE(EditRoute::canPerform(EditCommand::undo, list, &stack));
    EXPECT_FALSE(EditRoute::canPerform(EditCommand::undo, list, nullptr));
    int undone = 0;
    // The stack owns the step from here on. Pushing it runs the empty redo(), so undone stays 0.
    stack.push(new CountedStep(&undone));
    ASSERT_TRUE(EditRoute::canPerform(EditCommand::undo, list, &stack));
    EXPECT_EQ(EditRoute::stepName(EditCommand::undo, list, &stack), QStringLiteral("Move to Trash"));
    // Nothing has been taken back yet, so there is no step to redo until the Undo below.
    EXPECT_FALSE(EditRoute::canPerform(EditCommand::redo, list, &stack));
    ASSERT_TRUE(EditRoute::perform(EditCommand::undo, list, &stack));
    EXPECT_EQ(undone, 1);
    EXPECT_TRUE(EditRoute::canPerform(EditCommand::redo, list, &stack));
    EXPECT_EQ(EditRoute::stepName(EditCommand::redo, list, &stack), QStringLiteral("Move to Trash"));
    // A view that keeps its own undo answers for it, and the stack takes what it doesn't.
    int ownUndos = 0;
    bool ownHasStep = true;
    EditCommands::of(list)
        .take(EditCommand::undo, [&] { ++ownUndos; }, [&] { return ownHasStep; })
        .named(EditCommand::undo, [] { return QStringLiteral("Change entry_level"); });
    // Puts the stack's step back in place to be undone. Now both the list and the stack could
    // answer Undo, so the checks that follow show that the list comes first.
    stack.redo();
    EXPECT_EQ(EditRoute::stepName(EditCommand::undo, list, &stack), QStringLiteral("Change entry_level"));
    ASSERT_TRUE(EditRoute::perform(EditCommand::undo, list, &stack));
    EXPECT_EQ(ownUndos, 1);
    // The stack's step was left alone: the count is still the 1 from the earlier Undo.
    EXPECT_EQ(undone, 1);
    // With its condition false the list no longer takes Undo, so the same call falls through to
    // the stack and undone goes from 1 to 2.
    ownHasStep = false;
    ASSERT_TRUE(EditRoute::perform(EditCommand::undo, list, &stack));
    EXPECT_EQ(undone, 2);
}

TEST(EditRoute, ListsThatChooseSeveralRowsTakeSelectAll) {
    QWidget window;
    auto* list = new QListWidget(&window);
    list->addItems({"a", "b", "c"});
    // In single selection a list can't hold all its rows chosen, so Select All is refused even
    // with three rows present.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    EXPECT_FALSE(EditRoute::canPerform(EditCommand::selectAll, list, nullptr));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ASSERT_TRUE(EditRoute::perform(EditCommand::selectAll, list, nullptr));
    EXPECT_EQ(list->selectedItems().size(), 3);
    // All three rows are chosen by now, so a second Select All would change nothing and is
    // refused.
    EXPECT_FALSE(EditRoute::canPerform(EditCommand::selectAll, list, nullptr));
}

// A table that copies its rows copies the chosen rows as shown, under the shown columns' titles.
TEST(EditRoute, TablesCopyTheirChosenRowsAsShown) {
    QWidget window;
    auto* table = new QTableView(&window);
    QStandardItemModel model(3, 3);
    model.setHorizontalHeaderLabels({"Fold", "Setting", "Out of sample"});
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) model.setItem(r, c, new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
    // A tab inside a cell would read as a column break in the copied text; the expected text has a
    // space in its place.
    model.setItem(1, 1, new QStandardItem(QStringLiteral("entry\tlevel")));
    table->setModel(&model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    copiesSelectedRows(table);
    // No row is chosen yet, so the table has nothing to copy.
    EXPECT_FALSE(EditRoute::canPerform(EditCommand::copy, table, nullptr));
    table->setColumnHidden(2, true);
    table->selectRow(2);
    // Select without Clear adds row 1 to the chosen row 2, and Rows widens the one index to its
    // whole row. Choosing row 2 first shows that the copy follows the table's order, not the order
    // of choosing.
    table->selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(EditRoute::perform(EditCommand::copy, table, nullptr));
    // Column 2 is hidden, so its title and cells are missing. Tabs part the columns and each line
    // ends with a newline, the last one too: the titles, then row 1 with its tab replaced, then
    // row 2.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Fold\tSetting\nr1c0\tentry level\nr2c0\tr2c1\n"));
}
