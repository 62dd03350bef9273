// Completions, call tips, quick help and jump to definition against the real engine on the sample
// project, and the completion list's rules as values.
#include "EditorFlowsSupport.h"
#include "kit/Editor/CompletionModel.h"
#include "kit/Editor/EditorAssist.h"
#include "kit/Editor/QuickHelpController.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

// Checks the completion rules on hand-built answers, with no engine, then drives a script editor
// on the sample project, with the engine answering. A typed character goes first to the assist and
// then into the plain surface, which tells the editor that its text changed. Answers come back
// asynchronously, so the tests spin until the list's text equals the surface's content; a list
// left from an earlier keystroke does not pass that wait. The last test puts its own function in
// place of the assist's request to see what is sent.
core::CompletionItem item(std::string label, core::CompletionKind kind) {
    return {label, kind, "", label, ""};
}

// `start` and `end` are offsets into the script, end exclusive. The model turns them into a
// location and a length, so 4 and 6 become {4, 2}.
core::ScriptCompletion answer(std::string prefix, std::vector<core::CompletionItem> items, int64_t start = 0,
                              int64_t end = 0) {
    core::ScriptCompletion c;
    c.prefix = std::move(prefix);
    c.items = std::move(items);
    c.replace = {start, end};
    return c;
}

TEST(CompletionModel, OneTypedWordCharacterOrOpenerAsksAndNothingElse) {
    for (const char* yes : {"a", "Z", "7", "_", "(", "\""}) EXPECT_TRUE(CompletionModel::triggers(yes)) << yes;
    // Two characters at once do not ask, nor does a letter outside ASCII such as the accented e,
    // nor the closing bracket, though the opening one does.
    for (const char* no : {"ab", " ", ".", "", "\u00e9", ")"}) EXPECT_FALSE(CompletionModel::triggers(QString::fromUtf8(no))) << no;
}

TEST(CompletionModel, ACharacterThatCannotBePartOfANameEndsTheWord) {
    for (const char* yes : {" ", ")", "]", "}", ",", "(", "\"", "+", ".", "\n"}) EXPECT_TRUE(CompletionModel::endsWord(yes)) << yes;
    // Only a single character can end a word: "," does, but ", " and the empty string do not. "("
    // and the quote both end a word and ask for a new list.
    for (const char* no : {"a", "_", "7", "", ", "}) EXPECT_FALSE(CompletionModel::endsWord(no)) << no;
}

TEST(CompletionModel, TheOpenerQuoteOrSpaceAnItemEndsWithMayBeTypedOver) {
    const std::pair<const char*, const char*> cases[] = {
        {"sma(", "("}, {"members(\"", "(\""}, {"SPY\"", "\""}, {"when ", " "}, {"next_open", ""},
        {"strategy \"\" {", ""}, {"language 1", ""},
    };
    // The tail is the whole run of such characters at the very end, so `members("` gives both of
    // its last two. Spaces and quotes further in do not count: `language 1` ends in a digit and
    // gives nothing.
    for (auto [insert, tail] : cases) EXPECT_EQ(CompletionModel::typedOverTail(insert), tail) << insert;
}

TEST(CompletionModel, AnAnswerIsShownByItsPrefixItsKindsOrTheWayItWasAskedFor) {
    using K = core::CompletionKind;
    const auto functions = answer("", {item("sma", K::function)});
    EXPECT_FALSE(CompletionModel::shows(functions, false, false));  // "(" typed, no prefix
    EXPECT_TRUE(CompletionModel::shows(functions, true, false));    // after Esc
    EXPECT_TRUE(CompletionModel::shows(functions, false, true));    // a list was shown
    EXPECT_TRUE(CompletionModel::shows(answer("s", {item("sma", K::function)}), false, false));
    EXPECT_TRUE(CompletionModel::shows(answer("", {item("SPY", K::ticker), item("SYN500", K::index)}), false, false));
    // With no prefix typed, one item of another kind is enough to hold the list back: the exchange
    // beside the ticker does it here.
    EXPECT_FALSE(CompletionModel::shows(answer("", {item("SPY", K::ticker), item("NYSE", K::exchange)}), false, false));
    // An empty answer is not shown, even with a prefix and both flags set.
    EXPECT_FALSE(CompletionModel::shows(answer("s", {}), true, true));
}

TEST(CompletionModel, TheHighlightStaysOnAnItemOfferedAgainAndMovesAround) {
    using K = core::CompletionKind;
    const QString text = "x = sm";
    ShownList first = CompletionModel::make(answer("sm", {item("sma", K::function), item("smooth", K::binding)}, 4, 6), text, std::nullopt);
    EXPECT_EQ(first.replace, (TextRange{4, 2}));
    first.selected = 1;
    // The highlight follows the item, not its index: `smooth` was at 1 in the first list and is at
    // 0 in this one.
    ShownList again = CompletionModel::make(answer("smo", {item("smooth", K::binding)}, 4, 7), "x = smo", first);
    EXPECT_EQ(again.selected, 0);
    ShownList other = CompletionModel::make(answer("sm", {item("sma", K::function), item("smooth", K::binding)}, 4, 6), text, first);
    EXPECT_EQ(other.selected, 1);
    // Stepping on from the last shown item wraps to the first; stepping back from the first,
    // below, wraps to the last.
    EXPECT_EQ(CompletionModel::moved(other, {0, 1}, 1), 0);
    EXPECT_EQ(CompletionModel::moved(first, {0, 1}, -1), 0);
    other.selected = 0;
    EXPECT_EQ(CompletionModel::moved(other, {0, 1}, -1), 1);
    // Moves go through the items still shown; from one no longer shown, to the first or last.
    EXPECT_EQ(CompletionModel::moved(other, {1}, 1), 1);
    // Item 0 is selected but narrowed away, so the highlight falls to the first item still shown.
    // With nothing shown it is -1.
    EXPECT_EQ(CompletionModel::highlighted(other, {1}), 1);
    EXPECT_EQ(CompletionModel::highlighted(other, {0, 1}), 0);
    EXPECT_EQ(CompletionModel::highlighted(other, {}), -1);
    // Whether the person moved to the highlighted item goes with it into the next answer.
    other.highlightMoved = true;
    EXPECT_TRUE(CompletionModel::make(answer("sm", {item("smooth", K::binding), item("sma", K::function)}, 4, 6), text, other)
                    .highlightMoved);
    other.selected = 1;
    // The selected item is now `smooth`, which this answer lacks, so the flag is dropped along
    // with the highlight.
    EXPECT_FALSE(CompletionModel::make(answer("sma", {item("sma", K::function)}, 4, 7), "x = sma", other).highlightMoved);
    // Typing on narrows the list before the next answer; accepting then covers the whole word.
    EXPECT_EQ(CompletionModel::narrowed(other, "x = smo", 7), (std::vector<int64_t>{1}));
    // The caret at 8 stands inside `smoo_1`. The range runs on to the word's end at 10, giving
    // length 6, so accepting leaves no `_1` behind.
    EXPECT_EQ(CompletionModel::acceptRange(other, "x = smoo_1 + 2", 8), (TextRange{4, 6}));
    EXPECT_EQ(CompletionModel::acceptRange(other, text, 6), (TextRange{4, 2}));
    // The caret may be up to 200 characters past the start of the replaced range. One more closes
    // the list, and so does any place before the start.
    EXPECT_TRUE(CompletionModel::keepsOpen(other, 4 + 200));
    EXPECT_FALSE(CompletionModel::keepsOpen(other, 4 + 201));
    EXPECT_FALSE(CompletionModel::keepsOpen(other, 3));
}

class EditorAssistTest : public ProjectFlowTest {
protected:
    // The editor and the surface hold on to each other's address, so both live on the heap and
    // stay put when this struct is returned by value. The model is only pointed to, not owned.
    struct Opened {
        ProjectModel* model;
        std::unique_ptr<ScriptEditor> editor;
        std::unique_ptr<PlainSurface> surface;
    };
    Opened open(const std::string& name = "rsi2_pullback") {
        ProjectModel& m = openSample(freshFolder());
        Opened o{&m, std::make_unique<ScriptEditor>(script(m, name), editorModels(m)), std::make_unique<PlainSurface>()};
        // An hour outlasts any test here, so no delayed save comes in between.
        o.editor->saveDelay = std::chrono::hours(1);
        o.surface->editor = o.editor.get();
        // Attaching loads the script into the surface; the tests read `content` right after this.
        o.editor->attach(o.surface.get());
        return o;
    }
    // The user types one character at the caret.
    static void typeChar(PlainSurface& s, const QString& c) {
        // This must come before the insertion: `type` calls the editor's textDidChange before it
        // returns, and by then the assist has to know which character was typed.
        s.editor->assist().noteEdit(c);
        s.type(s.sel.location, c);
    }
};

TEST_F(EditorAssistTest, TypingSmOffersSmaWhichInsertsItsCallAndShowsItsTip) {
    Opened o = open();
    PlainSurface& s = *o.surface;
    EditorAssist& a = o.editor->assist();
    const qsizetype line = s.content.indexOf("  rank by");
    s.sel = {line, 0};
    // Typed through the surface alone, so the assist is not told of a character. It also leaves
    // the caret after the spaces, where the next letters go.
    s.type(line, "  fast       ");
    typeChar(s, "s");
    typeChar(s, "m");
    ASSERT_TRUE(spinUntil([&] { return a.list() && a.list()->text == s.content; }));
    const auto& items = a.list()->completion.items;
    auto sma = std::find_if(items.begin(), items.end(), [](const core::CompletionItem& i) { return i.label == "sma"; });
    ASSERT_NE(sma, items.end());
    EXPECT_EQ(s.content.mid(a.list()->replace.location, a.list()->replace.length), "sm");
    // `accept` takes an index into the answer's items, not a position among the rows still shown.
    a.accept(sma - items.begin());
    EXPECT_FALSE(a.list());
    EXPECT_TRUE(s.content.contains("  fast       sma("));
    EXPECT_EQ(s.undoSteps.back().name, "Completion");
    // Inside the call the tip names the function, its first argument active.
    ASSERT_TRUE(spinUntil([&] { return a.tip().has_value(); }));
    EXPECT_EQ(a.tip()->active, 0);
    EXPECT_TRUE(a.tip()->usage.starts_with("sma(")) << a.tip()->usage;
    // The tip's range starts at the function's name, not at its bracket.
    EXPECT_EQ(s.content.mid(a.tipOpen().location, 4), "sma(");
    // A selection closes the list and the tip.
    s.sel = {0, 3};
    // Setting `sel` directly tells the editor nothing, so the test has to report the change
    // itself.
    o.editor->selectionDidChange();
    ASSERT_TRUE(spinUntil([&] { return !a.tip(); }));
}

TEST_F(EditorAssistTest, InsideMembersOnlyTheDataIndexesAreOffered) {
    Opened o = open();
    PlainSurface& s = *o.surface;
    EditorAssist& a = o.editor->assist();
    const qsizetype at = s.content.indexOf("stocks");
    s.content.replace(at, 6, "members(");
    // `members(` has eight characters, so the caret lands just after its bracket, where the quote
    // is typed next.
    s.sel = {at + 8, 0};
    // The content was replaced behind the editor's back; without this call it would still work
    // from the old text.
    o.editor->textDidChange();
    typeChar(s, "\"");
    ASSERT_TRUE(spinUntil([&] { return a.list() && a.list()->text == s.content; }));
    for (const auto& i : a.list()->completion.items) EXPECT_EQ(i.kind, core::CompletionKind::index) << i.label;
    const auto& items = a.list()->completion.items;
    // The loop above would also pass on an empty list; this makes sure that a known index is
    // really offered.
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const core::CompletionItem& i) { return i.label == "SYN500"; }));
}

TEST_F(EditorAssistTest, QuickHelpExplainsRsiAndDefinitionsAreFound) {
    Opened o = open();
    PlainSurface& s = *o.surface;
    QuickHelpController& q = o.editor->quickHelp();
    const qsizetype rsi = s.content.indexOf("rsi(close");
    q.pointerRested(rsi + 1);
    ASSERT_TRUE(spinUntil([&] { return q.shown().has_value(); }));
    ASSERT_TRUE(q.shown()->info.help);
    EXPECT_FALSE(q.shown()->info.help->title.empty());
    EXPECT_FALSE(q.shown()->info.help->summary.empty());
    EXPECT_EQ(q.shown()->word, (TextRange{rsi, 3}));
    // Moving within the word keeps it, and resting there again asks nothing: the panel is not
    // shown anew. Moving off hides it.
    int showings = 0;
    // Connected after the first showing, so only later ones are counted.
    QObject::connect(&q, &QuickHelpController::shownChanged, [&] { ++showings; });
    q.pointerMoved(rsi + 2);
    q.pointerRested(rsi + 2);
    // This wait is meant to run out: for the full 1500 ms no new showing may come.
    EXPECT_FALSE(spinUntil([&] { return showings > 0; }, 1500));
    EXPECT_TRUE(q.shown());
    // Offset 10 is well past the three letters of `rsi`, so the panel hides at once, with no wait.
    q.pointerMoved(rsi + 10);
    EXPECT_FALSE(q.shown());
    std::string opened;
    o.editor->openHelp = [&](const std::string& anchor) { opened = anchor; };
    q.show(rsi);
    ASSERT_TRUE(spinUntil([&] { return q.shown().has_value(); }));
    ASSERT_TRUE(q.openHelp());
    EXPECT_FALSE(opened.empty());
    EXPECT_FALSE(q.shown());

    // Ctrl+click on a use of `trend` selects its definition; on `sma` opens its help.
    s.focused = false;
    // Three characters on from ">" is the "r" of `trend`: any place inside the word will do, not
    // just its start.
    o.editor->jumpToDefinition(s.content.indexOf("> trend") + 3);
    ASSERT_TRUE(spinUntil([&] { return s.sel.length > 0; }));
    EXPECT_EQ(s.content.mid(s.sel.location, s.sel.length), "trend");
    EXPECT_EQ(s.sel.location, s.content.indexOf("trend      sma"));
    // The text takes the keyboard, and the name jumped to is marked briefly.
    EXPECT_TRUE(s.focused);
    EXPECT_EQ(s.indicated, std::vector<TextRange>{s.sel});
    // The earlier openHelp left its anchor here; uncleared, the wait below would end before the
    // jump had done anything.
    opened.clear();
    o.editor->jumpToDefinition(s.content.indexOf("sma(close, 200)") + 1);
    ASSERT_TRUE(spinUntil([&] { return !opened.empty(); }));
}

TEST_F(EditorAssistTest, QuickHelpOnAMisspeltWordListsTheProblemWithItsFix) {
    Opened o = open();
    PlainSurface& s = *o.surface;
    ScriptEditor& e = *o.editor;
    e.checkDelay = std::chrono::milliseconds(10);
    s.type(s.content.indexOf("close > trend"), "clsoe + ");
    // The second condition makes sure the editor has taken in the typed text before the issue's
    // offsets are used on it.
    ASSERT_TRUE(spinUntil([&] { return e.errorCount() == 1 && e.text() == s.content; }));
    const qsizetype at = e.issues().front().range.location;
    e.quickHelp().show(at + 1);
    ASSERT_TRUE(spinUntil([&] { return e.quickHelp().shown().has_value(); }));
    ASSERT_EQ(e.quickHelp().shown()->problems.size(), 1u);
    // A copy, because fixing hides the panel that holds the original.
    const core::Diagnostic d = e.quickHelp().shown()->problems.front();
    EXPECT_TRUE(e.quickHelp().canFix(d));
    // Only the misspelt word is replaced, so `clsoe + close > trend` becomes `close + close >
    // trend`.
    ASSERT_TRUE(e.quickHelp().fix(d));
    EXPECT_TRUE(s.content.contains("close + close > trend"));
    EXPECT_FALSE(e.quickHelp().shown());
}

}  // namespace

TEST_F(EditorAssistTest, AfterTheFirstAnswerCompletionsSendOnlyTheEditAndStillFollowTheText) {
    Opened o = open();
    PlainSurface& s = *o.surface;
    EditorAssist& a = o.editor->assist();
    EngineClient& engine = o.model->engine();
    a.tipDelay = std::chrono::hours(1);  // only completions ask here
    std::vector<core::PlaceParams> sent;
    // Records each request and passes it on to the engine, so the lists are still real answers.
    a.complete = [&](const core::PlaceParams& p) {
        sent.push_back(p);
        return engine.call<core::ScriptCompletion>(QStringLiteral("script.complete"), p.toJson(), Route::direct);
    };
    // A new line inside the strategy; each typed letter asks for what fits.
    const qsizetype line = s.content.indexOf("  rank by");
    s.sel = {line, 0};
    s.type(line, "  fast = \n");
    // The inserted line has nine characters before its newline; this moves the caret back from the
    // next line to the end of this one.
    s.sel = {line + 9, 0};
    auto typeAndWait = [&](const QString& c) {
        typeChar(s, c);
        // A failed ASSERT leaves only this lambda, not the test; the size checks after each call
        // stop the test if no request was sent.
        ASSERT_TRUE(spinUntil([&] { return a.list() && a.list()->text == s.content; })) << c.toStdString();
    };
    typeAndWait("s");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].edit);  // the first request brings the whole text
    EXPECT_EQ(QString::fromStdString(sent[0].source), s.content);
    typeAndWait("m");
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_TRUE(sent[1].edit);
    EXPECT_TRUE(sent[1].source.empty());
    EXPECT_EQ(sent[1].edit->text, "m");
    // The edit names the version it builds on, which must be the one the request before it
    // carried.
    EXPECT_EQ(sent[1].edit->base, *sent[0].version);
    const auto labels = [&] {
        std::vector<std::string> out;
        for (const auto& i : a.list()->completion.items) out.push_back(i.label);
        return out;
    };
    EXPECT_TRUE(std::ranges::count(labels(), "sma")) << "the edit reached the engine's copy";
    // The engine lets the document go (here: many other documents came since): the next letter
    // sends the whole text again and the list still follows it.
    for (int i = 0; i < 20; ++i) {
        // Each request brings a whole text under a different document name, so twenty of them
        // crowd out the script's own copy.
        core::PlaceParams other{"x", 0, "other-" + std::to_string(i), 1, std::nullopt};
        auto answered = engine.call<core::ScriptCompletion>(QStringLiteral("script.complete"), other.toJson(), Route::direct);
        // Waiting for each answer makes sure the engine has dealt with all twenty before the next
        // letter is typed.
        ASSERT_TRUE(spinUntil([&] { return answered.isFinished(); }));
    }
    typeAndWait("a");
    // One letter, two requests: the third sends an edit to a copy that is gone, and the fourth
    // follows it with the whole text, without another keystroke.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(sent[2].edit);
    EXPECT_FALSE(sent[3].edit);
    EXPECT_EQ(QString::fromStdString(sent[3].source), s.content);
    EXPECT_EQ(a.list()->completion.prefix, "sma");
    EXPECT_TRUE(std::ranges::count(labels(), "sma"));
}
