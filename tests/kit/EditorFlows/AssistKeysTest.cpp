// What a person's keys make of the script while completions come and go, against the real engine
// on the sample project: each row types its keys one by one at the caret (waiting for every
// answer, so the list is up whenever the engine would put it up) and compares the text, and
// whether a list is up, afterwards. Keys: ⏎ Return, ⇥ Tab, ⎋ Esc, ↓ ↑ Down and Up, ⌫ Backspace,
// ⌃ Ctrl+Space; every other character is typed as it is.
#include "EditorFlowsSupport.h"
#include "kit/Editor/EditorAssist.h"
#include "kit/Editor/LineEdits.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

// Where the caret starts in a row's text.
const QString caretMark = QStringLiteral("\u2038");
const QString inBlock = QStringLiteral("language 1\nstrategy \"Typed\" {\n\u2038\n}\n");

struct Row {
    const char* what;
    QString start;      // the text before, the caret at ‸
    const char* keys;   // what the person presses
    const char* typed;  // the text that ends up where the caret was
    bool listAfter;     // a completion list is up at the end
};

class AssistKeysTest : public ProjectFlowTest {
protected:
    void SetUp() override {
        ProjectFlowTest::SetUp();
        ProjectModel& m = openSample(freshFolder());
        editor_ = std::make_unique<ScriptEditor>(script(m, "rsi2_pullback"), editorModels(m));
        editor_->saveDelay = std::chrono::hours(1);
        surface_.editor = editor_.get();
        editor_->attach(&surface_);
        editor_->assist().tipDelay = std::chrono::hours(1);  // tips change no text
    }
    void TearDown() override {
        surface_.editor = nullptr;
        editor_.reset();
        ProjectFlowTest::TearDown();
    }

    void startWith(const QString& marked) {
        EditorAssist& a = editor_->assist();
        a.hideList();
        const qsizetype at = marked.indexOf(caretMark);
        surface_.content = QString(marked).remove(caretMark);
        surface_.sel = {at, 0};
        editor_->textDidChange();
        editor_->selectionDidChange();
        settle();
    }
    void settle() { ASSERT_TRUE(spinUntil([&] { return !editor_->assist().asking(); })) << "an answer never came"; }

    // Text the view would insert at the caret, told to the editor as the view tells it.
    void insert(const QString& s) {
        const TextRange sel = surface_.sel;
        surface_.content.replace(sel.location, sel.length, s);
        surface_.sel = {sel.location + s.size(), 0};
        editor_->assist().noteEdit(s.left(2));
        editor_->textDidChange();
        editor_->selectionDidChange();
    }

    // One key as the text view handles it: the assist first, then the view's own typing.
    void press(QChar key) {
        EditorAssist& a = editor_->assist();
        using C = EditorAssist::Command;
        switch (key.unicode()) {
            case u'\u23ce':
                if (!a.handle(C::insertNewline)) insert(QStringLiteral("\n"));
                break;
            case u'\u21e5':
                if (!a.handle(C::insertTab)) insert(LineEdits::softTab(surface_.content, surface_.sel.location));
                break;
            case u'\u238b': a.handle(C::cancel); break;
            case u'\u2193': a.handle(C::moveDown); break;
            case u'\u2191': a.handle(C::moveUp); break;
            case u'\u2303': a.handle(C::complete); break;
            case u'\u232b':
                if (!a.handle(C::deleteBackward) && surface_.sel.location > 0) {
                    surface_.sel = {surface_.sel.location - 1, 1};
                    insert(QString());
                }
                break;
            default:
                if (!a.typeOver(QString(key))) insert(QString(key));
        }
        settle();
    }

    std::unique_ptr<ScriptEditor> editor_;
    PlainSurface surface_;
};

TEST_F(AssistKeysTest, KeysTypedByHandGiveExactlyTheTextMeantAndTakeOnlyChosenCompletions) {
    const Row rows[] = {
        {"a script typed line by line with Return at each end", "\u2038",
         "language 1\u23ce"
         "strategy \"Typed\" {\u23ce"
         "  universe stocks\u23ce"
         "  enter long when close > sma(close, 150)\u23ce"
         "  add when close > high\u23ce"
         "  exit when bars_held > 5 or close < lowest(low, 10)\u23ce"
         "  max bars 20\u23ce"
         "}\u23ce",
         "language 1\nstrategy \"Typed\" {\n  universe stocks\n  enter long when close > sma(close, 150)\n"
         "  add when close > high\n  exit when bars_held > 5 or close < lowest(low, 10)\n  max bars 20\n}\n",
         false},
        {"Return after a closing bracket breaks the line", inBlock, "  rank by sma(close, 150)\u23ce",
         "  rank by sma(close, 150)\n", false},
        {"Return in the middle of a word with the list up breaks the line", inBlock, "  exit when clo\u23ce",
         "  exit when clo\n", false},
        {"Return after moving in the list takes the item moved to", inBlock, "  exit when crosses_\u2193\u23ce",
         "  exit when crosses_below(", false},
        {"moving down and back up still counts as choosing", inBlock, "  fill next\u2193\u2191\u23ce",
         "  fill next_close", false},
        {"Tab takes the highlighted item at once", inBlock, "  rank by sm\u21e5", "  rank by sma(", false},
        {"a ( typed right after an accepted call is the one already there", inBlock,
         "  rank by sm\u21e5(close, 20)\u23ce", "  rank by sma(close, 20)\n", false},
        {"calls accepted inside calls", inBlock, "  exit when crosses_\u2193\u23ce(close, sm\u21e5(close, 50))\u23ce",
         "  exit when crosses_below(close, sma(close, 50))\n", false},
        {"the quote and paren of an accepted name are typed over too", inBlock,
         "  universe mem\u21e5(\"SYN500\")\u23ce", "  universe members(\"SYN500\")\n", false},
        {"the space after an accepted word is typed over", inBlock, "  enter lo\u21e5 when close > open\u23ce",
         "  enter long when close > open\n", false},
        {"a second ( after the one typed over is typed", inBlock, "  rank by sm\u21e5((close))", "  rank by sma((close))",
         false},
        {"Esc closes the list, and Tab then indents", inBlock, "  fill next\u238b\u21e5", "  fill next ", false},
        {"Esc with no list opens none", inBlock, "  fill \u238b", "  fill ", false},
        {"Esc after a closing brace leaves Return a line break", QStringLiteral("language 1\n\u2038"),
         "strategy \"B\" {\u23ce}\u238b\u23ce", "strategy \"B\" {\n}\n", false},
        {"Ctrl+Space asks for the list, Tab takes its first item", inBlock, "  fill \u2303\u21e5", "  fill next_close",
         false},
        {"Ctrl+Space shows what fits even with nothing typed", inBlock, "  fill \u2303", "  fill ", true},
        {"typing on narrows the list and keeps it up", inBlock, "  exit when clos", "  exit when clos", true},
        {"a space closes the list", inBlock, "  exit when close ", "  exit when close ", false},
        {"a comma closes the list", inBlock, "  exit when min(close,", "  exit when min(close,", false},
        {"a closing paren closes the list", inBlock, "  exit when abs(close)", "  exit when abs(close)", false},
        {"a closing bracket closes the list", inBlock, "  exit when close[", "  exit when close[", false},
        {"an operator closes the list", inBlock, "  exit when close>", "  exit when close>", false},
        {"Backspace keeps the list up", inBlock, "  exit when close\u232b", "  exit when clos", true},
        {"Return after Backspace still breaks the line", inBlock, "  exit when close\u232b\u232b\u23ce",
         "  exit when clo\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        startWith(row.start);
        const qsizetype at = row.start.indexOf(caretMark);
        const QString before = QString(row.start).remove(caretMark);
        for (QChar key : QString::fromUtf8(row.keys)) press(key);
        const QString typed = QString::fromUtf8(row.typed);
        EXPECT_EQ(surface_.content.toStdString(),
                  (before.left(at) + typed + before.mid(at)).toStdString());
        EXPECT_EQ(surface_.sel, (TextRange{at + typed.size(), 0}));
        EXPECT_EQ(editor_->assist().list().has_value(), row.listAfter);
    }
}

// While the person types on before the answer to the last letter arrives, the list shows only
// what still fits, and Tab takes an item from those.
TEST_F(AssistKeysTest, TabTakesAnItemThatStillFitsWhatWasTypedSinceTheAnswer) {
    startWith(inBlock);
    for (QChar c : QStringLiteral("  exit when crosses_")) press(c);
    ASSERT_TRUE(editor_->assist().list());
    EditorAssist& a = editor_->assist();
    // "b" typed with the engine's answer still to come: the list narrows at once.
    insert(QStringLiteral("b"));
    const auto shown = a.visibleItems();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(a.list()->completion.items[size_t(shown[0])].label, "crosses_below");
    EXPECT_EQ(a.list()->selected, shown[0]);
    ASSERT_TRUE(a.handle(EditorAssist::Command::insertTab));
    EXPECT_TRUE(surface_.content.contains("  exit when crosses_below(\n}"));
    // A letter that fits nothing offered closes the list until an answer shows what fits.
    settle();
    for (QChar c : QStringLiteral(" or ") + QStringLiteral("clo")) press(c);
    ASSERT_TRUE(a.list());
    insert(QStringLiteral("x"));
    EXPECT_FALSE(a.list());
    EXPECT_FALSE(a.handle(EditorAssist::Command::insertTab));
}

}  // namespace
