// A script another program changes while its editor shows it, and the user comes back to the
// window: without edits of their own the new text shows and Undo brings the old one back; with
// unsaved edits the window asks through its bar, "Use Disk Version" shows the new text and Undo
// brings the edits back, "Keep Mine" writes the edits over the other program's version.
#include <QPushButton>
#include <fstream>

#include "app/Editor/EditorBars.h"
#include "app/Editor/EditorPane.h"
#include "app/Editor/ScriptTextView.h"
#include "core/io/Files.h"
#include "drive/DriveFixture.h"
#include "kit/Editor/ScriptEditor.h"

namespace qm::drive {
namespace {

namespace fs = std::filesystem;

class DiskChange : public DriveTest {
protected:
    app::EditorPane* editor = nullptr;
    fs::path file;
    std::unique_ptr<OtherWindow> other;

    // The sample's rsi2_pullback in its editor, checked, the text view holding the keys.
    void openScript() {
        ASSERT_TRUE(sampleOnScreen());
        file = project().folder() / "rsi2_pullback.qlm";
        ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
        ASSERT_TRUE(waitUntil(
            [&] {
                for (auto* e : window->findChildren<app::EditorPane*>())
                    if (e->isVisible() && e->editor().check()) editor = e;
                return editor != nullptr;
            },
            60000))
            << "the script's editor never showed";
        clickAt(editor->textView()->viewport()->mapToGlobal(QPoint(60, 10)));
        ASSERT_TRUE(waitUntil([&] { return editor->textView()->hasFocus(); }, 5000));
    }
    // Another application takes the focus; `change` runs while it has it; then the user clicks
    // back into the project window.
    void elsewhere(const std::function<void()>& change) {
        other = std::make_unique<OtherWindow>(QRect(1300, 700, 240, 200));
        ASSERT_TRUE(other->show());
        clickAt(other->rect().center());
        ASSERT_TRUE(waitUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 10000))
            << "the other window never took the focus";
        change();
        ASSERT_TRUE(activate(window));
    }
    QString shownText() const { return editor->textView()->toPlainText(); }
    // Written in place, as another editor saves.
    static void writeInPlace(const fs::path& to, const std::string& text) {
        std::ofstream(to, std::ios::trunc | std::ios::binary) << text;
    }
    bool barShown() const { return editor->diskBar() && editor->diskBar()->isVisible(); }
    // The user types a line at the top, then another program writes its own version while the
    // window is in the background; the bar asks once the window is back.
    void editedThenChangedOnDisk(QString& mine, std::string& theirs) {
        ASSERT_NO_FATAL_FAILURE(openScript());
        // The edits stay unsaved while the other program writes: a loaded machine may take longer
        // than the editor's pause before it saves to get the other window in front.
        editor->editor().saveDelay = std::chrono::hours(1);
        press("Ctrl+Home");
        type(QStringLiteral("// mine\n"));
        ASSERT_TRUE(waitUntil([&] { return shownText().startsWith(QStringLiteral("// mine\n")); }, 10000));
        mine = shownText();
        theirs = "// theirs\n" + core::readFile(file);
        ASSERT_NO_FATAL_FAILURE(elsewhere([&] { writeInPlace(file, theirs); }));
        ASSERT_TRUE(waitUntil([&] { return barShown(); }, 15000)) << "the change on disk was not told";
    }
};

TEST_F(DiskChange, WithoutEditsTheNewTextShowsAndUndoBringsBackTheOld) {
    ASSERT_NO_FATAL_FAILURE(openScript());
    const QString before = shownText();
    const std::string theirs = "// Changed in another editor\n" + core::readFile(file);
    ASSERT_NO_FATAL_FAILURE(elsewhere([&] { writeInPlace(file, theirs); }));

    EXPECT_TRUE(waitUntil([&] { return shownText() == QString::fromStdString(theirs); }, 15000))
        << "the editor shows:\n" << shownText().left(80).toStdString();
    EXPECT_FALSE(barShown()) << "nothing of the user's was at stake, yet the window asks";
    // Undo, from the keyboard in the text, brings back what showed before.
    clickAt(editor->textView()->viewport()->mapToGlobal(QPoint(60, 10)));
    press("Ctrl+z");
    EXPECT_TRUE(waitUntil([&] { return shownText() == before; }, 10000))
        << "after Undo the editor shows:\n" << shownText().left(80).toStdString();
    press("Ctrl+Shift+z");
    EXPECT_TRUE(waitUntil([&] { return shownText() == QString::fromStdString(theirs); }, 10000)) << "Redo lost the new text";
}

TEST_F(DiskChange, WithEditsUseDiskVersionShowsTheNewTextAndUndoBringsBackTheEdits) {
    QString mine;
    std::string theirs;
    ASSERT_NO_FATAL_FAILURE(editedThenChangedOnDisk(mine, theirs));
    EXPECT_EQ(shownText(), mine) << "the user's edits went without a question";
    ASSERT_TRUE(click(QStringLiteral("Use Disk Version"), QAccessible::Button, editor));
    EXPECT_TRUE(waitUntil([&] { return shownText() == QString::fromStdString(theirs); }, 10000))
        << "the editor shows:\n" << shownText().left(80).toStdString();
    EXPECT_TRUE(waitUntil([&] { return !barShown(); }, 5000)) << "the bar stayed up";
    clickAt(editor->textView()->viewport()->mapToGlobal(QPoint(60, 10)));
    press("Ctrl+z");
    EXPECT_TRUE(waitUntil([&] { return shownText() == mine; }, 10000))
        << "after Undo the editor shows:\n" << shownText().left(80).toStdString();
}

TEST_F(DiskChange, WithEditsKeepMineWritesTheEditsOverTheOtherVersion) {
    QString mine;
    std::string theirs;
    ASSERT_NO_FATAL_FAILURE(editedThenChangedOnDisk(mine, theirs));
    ASSERT_TRUE(click(QStringLiteral("Keep Mine"), QAccessible::Button, editor));
    EXPECT_TRUE(waitUntil([&] { return !barShown(); }, 5000)) << "the bar stayed up";
    EXPECT_EQ(shownText(), mine);
    EXPECT_TRUE(waitUntil([&] { return QString::fromStdString(core::readFile(file)) == mine; }, 10000))
        << "on disk:\n" << core::readFile(file).substr(0, 80);
}

}  // namespace
}  // namespace qm::drive
