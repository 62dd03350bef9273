// A long line typed into the editor and wrapped by narrowing the window, then walked with the keys
// a person uses: Home and End keep to the fragment the caret is on, Up and Down move straight up
// and down across the continuations' indent, Shift+Up selects, and a click on a continuation puts
// the caret on the character clicked.
#include <QTextBlock>

#include "app/Editor/EditorPane.h"
#include "app/Editor/ScriptLayout.h"
#include "app/Editor/ScriptTextView.h"
#include "app/Shell/ProjectWindow.h"
#include "drive/DriveFixture.h"
#include "kit/Editor/ScriptEditor.h"

namespace qm::drive {
namespace {

using WrappedLineWalk = DriveTest;

TEST_F(WrappedLineWalk, KeysAndClicksFollowTheFragmentsOfAWrappedLine) {
    ASSERT_TRUE(sampleOnScreen());
    app::EditorPane* editor = openScriptEditor(QStringLiteral("rsi2_pullback"));
    ASSERT_NE(editor, nullptr) << "the script's editor never showed checked";
    app::ScriptTextView* view = editor->textView();
    clickAt(view->viewport()->mapToGlobal(QPoint(60, 10)));
    press("Ctrl+End");
    const QString typed = QStringLiteral(
        "// held while the close stays above its long average and the short one keeps rising, "
        "for as many days as the trend lasts, then sold on the first weak close");
    type(typed);
    ASSERT_TRUE(waitUntil([&] { return view->text().endsWith(typed); }, 10000));

    // Narrowed to its least width, the window wraps the line over three fragments or more.
    window->resize(app::ProjectWindow::minimumWindowWidth, 800);
    const QTextBlock block = view->document()->lastBlock();
    ASSERT_TRUE(waitUntil([&] { return block.layout()->lineCount() >= 3 && view->width() < 500; }, 10000))
        << "the line never wrapped: " << block.layout()->lineCount() << " fragments at width " << view->width();
    settle(200);
    const QTextLayout* layout = block.layout();
    const int n = layout->lineCount();
    auto fragmentOf = [&](int position) { return layout->lineForTextPosition(position - block.position()).lineNumber(); };
    auto caret = [&] { return view->textCursor().position(); };
    const qreal indent = view->scriptLayout()->headIndent();

    // Home: the start of the last fragment, drawn one indent right of the line's start.
    press("Home", 100);
    EXPECT_EQ(caret(), block.position() + layout->lineAt(n - 1).textStart());
    const int homeX = view->cursorRect().left();
    EXPECT_NEAR(homeX - layout->lineAt(0).x(), indent, 1.5);

    // Up: straight up onto the fragment above, at the same x.
    press("Up", 100);
    EXPECT_EQ(fragmentOf(caret()), n - 2);
    EXPECT_NEAR(view->cursorRect().left(), homeX, 1.5);

    // End: the end of that fragment, still on its row.
    const int row = view->cursorRect().top();
    press("End", 100);
    EXPECT_EQ(view->cursorRect().top(), row) << "End went on to the next fragment";
    EXPECT_GT(caret(), block.position() + layout->lineAt(n - 2).textStart() + layout->lineAt(n - 2).textLength() - 2);

    // Shift+Up selects back to the fragment above; Down without Shift drops the selection.
    const int end = caret();
    press("Shift+Up", 100);
    EXPECT_TRUE(view->textCursor().hasSelection());
    EXPECT_EQ(view->textCursor().selectionEnd(), end);
    EXPECT_EQ(fragmentOf(view->textCursor().selectionStart()), n - 3);
    press("Down", 100);
    EXPECT_FALSE(view->textCursor().hasSelection());

    // A click on the third character of the last fragment, just above its text, lands there.
    const QTextLine last = layout->lineAt(n - 1);
    const QRectF fragment = view->fragmentRect(block.position() + last.textStart());
    const qreal advance = QFontMetricsF(view->font()).horizontalAdvance(QLatin1Char('0'));
    const QPoint at(int(last.x() + 2.25 * advance), int(fragment.top()) + 1);
    clickAt(view->viewport()->mapToGlobal(at));
    EXPECT_TRUE(waitUntil([&] { return caret() == block.position() + last.textStart() + 2; }, 5000))
        << "the click put the caret at " << caret() - block.position() << " in the line, not "
        << last.textStart() + 2;
    EXPECT_EQ(view->text().right(typed.size()), typed) << "walking changed the text";
}

}  // namespace
}  // namespace qm::drive
