// What changed between two runs, as the app reads and words it: a script diff cut into context
// and folded stretches, a matched trade's identity, quantity and days, the one-line summary's
// parts, and the texts of the What Changed blocks (script titles, setting values, group tallies,
// strategy names and the cells that show a change).
#include <gtest/gtest.h>

#include <QLocale>
#include <set>

#include "kit/Design/Format.h"
#include "kit/History/ChangePart.h"
#include "kit/History/ChangeWords.h"
#include "support/TestLocales.h"

using namespace qm;
using namespace qm::kit;
using core::RunChanges;
using Kind = RunChanges::Script::Line::Kind;
using Piece = RunChanges::Script::Piece;

namespace {

// A script of these kinds, numbered as the engine numbers them.
RunChanges::Script scriptOf(const std::string& kinds) {
    RunChanges::Script s;
    s.same = false;
    int64_t a = 0, b = 0;
    for (char k : kinds) {
        RunChanges::Script::Line l;
        // Any character other than + and - makes an unchanged line; the tables below write it as
        // =.
        l.kind = k == '+' ? Kind::added : k == '-' ? Kind::removed : Kind::same;
        // Each counter moves just for the lines its side contains, so an added line has no number
        // in the first run and a removed one has none in the second.
        if (l.kind != Kind::added) l.a = ++a;
        if (l.kind != Kind::removed) l.b = ++b;
        // Every line raises at least one of the two counters, so no two lines of a script share a
        // text and a mix-up between them would show.
        l.text = "line " + std::to_string(a) + "/" + std::to_string(b);
        s.lines.push_back(l);
    }
    return s;
}

// The pieces as a short text: "=" a shown unchanged line, "+"/"-" a change, "(n)" a fold.
std::string shape(const std::vector<Piece>& pieces) {
    std::string out;
    for (const auto& p : pieces) {
        // A fold is described by its count; the line is read just for the other pieces.
        if (p.kind == Piece::Kind::folded)
            out += "(" + std::to_string(p.folded) + ")";
        else
            out += p.line.kind == Kind::added ? '+' : p.line.kind == Kind::removed ? '-' : '=';
    }
    return out;
}

// No exit means the side is still open. The quantity is in steps, which the trade's decimals
// scale, and the P&L is in millionths, so 1'500'000 is 1.5.
RunChanges::Side side(int64_t trade, std::optional<std::string> exit, int64_t quantity, int64_t pnlMicros) {
    RunChanges::Side s;
    s.trade = trade;
    if (exit) s.exit = core::Moment::fromIso(*exit);
    s.quantity = quantity;
    s.pnl = core::Money{pnlMicros};
    return s;
}

// Either side may be missing, for a trade that one run alone made. Ticker and entry day are the
// same for every trade built here, so what tells two of them apart is their sides, and the
// strategy and decimals a test sets afterwards.
RunChanges::Trade trade(std::optional<RunChanges::Side> a, std::optional<RunChanges::Side> b,
                        std::vector<RunChanges::Trade::Change> changed = {}) {
    RunChanges::Trade t;
    t.ticker = "AAA";
    // The result is dereferenced unchecked, which holds because the literal is a valid date.
    t.entry = *core::Day::fromIso("2024-03-04");
    t.a = std::move(a);
    t.b = std::move(b);
    t.changed = std::move(changed);
    return t;
}

using qmtest::english;

}  // namespace

TEST(ScriptPieces, KeepContextAroundChangesAndFoldTheRest) {
    struct Case {
        std::string kinds;
        int64_t context;
        std::string pieces;
    };
    // In the first row, five lines stand before the +: three fold and two show as context. The gap
    // of six shows two after the +, folds two and shows two before the -. Of the five at the end,
    // two show and three fold. A script with no change has nothing to give context to, so it folds
    // whole whatever the context, even when it is a single line.
    const std::vector<Case> cases = {
        {"=====+======-=====", 2, "(3)==+==(2)==-==(3)"},
        {"===+", 2, "(1)==+"},
        {"==+", 2, "==+"},
        {"+==", 2, "+=="},
        {"+===", 2, "+==(1)"},
        {"+=====-", 2, "+==(1)==-"},  // a gap of 2c + 1 lines folds one
        {"+====-", 2, "+====-"},      // a gap of 2c lines is shown whole
        {"==+==-==", 0, "(2)+(2)-(2)"},
        {"=====", 2, "(5)"},
        {"=====", 0, "(5)"},
        {"=", 3, "(1)"},
        {"", 2, ""},
        {"+-+", 2, "+-+"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shape(scriptOf(c.kinds).pieces(c.context)), c.pieces) << c.kinds << " with context " << c.context;
}

TEST(ScriptPieces, LinesKeepTheirTextAndNumbers) {
    // A twenty-line script whose tenth line was replaced.
    const auto script = scriptOf("=========-+==========");
    // Nine unchanged lines, the removed one, the added one and ten unchanged lines: two lines of
    // context on each side leave seven folded before the change and eight after it.
    const auto pieces = script.pieces(2);
    ASSERT_EQ(shape(pieces), "(7)==-+==(8)");
    EXPECT_EQ(pieces[1].line.a, 8);
    EXPECT_EQ(pieces[1].line.b, 8);
    EXPECT_EQ(pieces[3].line.kind, Kind::removed);
    EXPECT_EQ(pieces[3].line.a, 10);
    EXPECT_FALSE(pieces[3].line.b);
    EXPECT_EQ(pieces[4].line.kind, Kind::added);
    EXPECT_FALSE(pieces[4].line.a);
    EXPECT_EQ(pieces[4].line.b, 10);
    // Index 10 is the eleventh line of the diff: nine unchanged lines and the removed one come
    // before the added one.
    EXPECT_EQ(pieces[4].line.text, script.lines[10].text);
}

TEST(ChangedTrade, IdentityQuantityDaysAndChange) {
    auto pair = trade(side(7, "2024-03-08", 150, 1'500'000), side(9, "2024-03-11 15:30", 200, 2'000'000));
    pair.strategy = 1;
    pair.decimals = 2;
    // The identity joins the strategy with the trade number of each side.
    EXPECT_EQ(pair.id(), (RunChanges::Trade::ID{1, 7, 9}));
    // The change is the second run less the first: 2'000'000 - 1'500'000 = 500'000.
    EXPECT_EQ(pair.pnlChange()->micros, 500'000);
    EXPECT_EQ(pair.quantity(*pair.b).steps, 200);
    EXPECT_EQ(pair.quantity(*pair.b).decimals, 2);
    // 200 steps at two decimals are 2.00, and the trailing zeros are not written.
    EXPECT_EQ(pair.quantity(*pair.b).formatted(), "2");
    EXPECT_EQ(pair.days(*pair.a).first.iso(), "2024-03-04");
    EXPECT_EQ(pair.days(*pair.a).last.iso(), "2024-03-08");
    // An exit with a time of day counts as its day.
    EXPECT_EQ(pair.days(*pair.b).last.iso(), "2024-03-11");

    // An open side spans its entry day alone; so does an exit that is not after the entry.
    const auto open = trade(side(3, std::nullopt, 10, 0), std::nullopt);
    EXPECT_EQ(open.days(*open.a).first, open.entry);
    EXPECT_EQ(open.days(*open.a).last, open.entry);
    // The exit on 1 March is before the entry on 4 March. The last day is held at the entry, so
    // the range does not run backwards.
    const auto backwards = trade(side(3, "2024-03-01", 10, 0), std::nullopt);
    EXPECT_EQ(backwards.days(*backwards.a).last, backwards.entry);
    // A change needs both sides, and this trade has one.
    EXPECT_FALSE(open.pnlChange());
    EXPECT_EQ(open.quantity(*open.a).formatted(), "10");

    // Trades of one strategy and security with other identifiers, and the two one-run kinds,
    // never share an identity.
    const auto onlyA = trade(side(4, std::nullopt, 1, 0), std::nullopt);
    // Both one-run trades carry the number 4, so they differ just in which run the number belongs
    // to, and the identity has to record that.
    const auto onlyB = trade(std::nullopt, side(4, std::nullopt, 1, 0));
    const auto other = trade(side(5, std::nullopt, 1, 0), std::nullopt);
    // A set drops equal entries, so a size of three shows that the identities all differ.
    const std::set<RunChanges::Trade::ID> ids = {onlyA.id(), onlyB.id(), other.id()};
    EXPECT_EQ(ids.size(), 3u);
}

TEST(ChangePartWords, SummaryOfParamsSettingsScriptAndData) {
    RunChanges c;
    EXPECT_TRUE(ChangePart::parts(c).empty());
    // Each entry holds the name, then the first run's value and the second's. A value the first
    // run lacks is written as none.
    c.params = {{"entry_level", 0.5, 2.0}, {"fresh", std::nullopt, 20.0}, {"big", 1234.5, 1234567.0}};
    auto parts = ChangePart::parts(c);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].words(), "entry_level 0.5 \u2192 2");
    EXPECT_EQ(parts[1].words(), "fresh none \u2192 20");
    // Written as every view writes a parameter's value (the test's locale is United States English).
    EXPECT_EQ(parts[2].words(), "big " + kit::Format::paramValue(1234.5) + " \u2192 " + kit::Format::paramValue(1234567.0));

    // With five parameters the first three still get a part each, and d and e are counted together
    // in a fourth.
    c.params.push_back({"d", 1.0, 2.0});
    c.params.push_back({"e", 1.0, 2.0});
    parts = ChangePart::parts(c);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[3].words(), "2 more params");

    // One parameter is kept, so it takes index 0, the settings index 1 and the scripts index 2.
    c.params.resize(1);
    // The first two keys both read as cash rate once the leading run. is dropped, and the summary
    // names that once. In a.b_c the dot and the underscore both become spaces.
    c.settings = {{"run.cash_rate", 1.0, 2.0}, {"cash_rate", 1.0, 2.0}, {"a.b_c", nullptr, true}};
    auto one = scriptOf("=+=");
    auto two = scriptOf("--");
    two.same = true;  // its lines still count
    c.scripts = {one, two};
    parts = ChangePart::parts(c);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1].kind, ChangePart::Kind::settings);
    EXPECT_EQ(parts[1].words(), "cash rate, a b c");
    // One added line in the first script and two removed in the second make three; unchanged lines
    // are not counted.
    EXPECT_EQ(parts[2].words(), "3 script lines");

    RunChanges dataOnly;
    // The data part comes after the script part and carries no count.
    dataOnly.sameData = false;
    dataOnly.scripts = {scriptOf("=-=")};
    parts = ChangePart::parts(dataOnly);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].words(), "1 script line");
    EXPECT_EQ(parts[1].kind, ChangePart::Kind::data);
    EXPECT_EQ(parts[1].words(), "other data");
}

TEST(ChangeWordsText, ScriptTitlesFoldsAndSettingValues) {
    RunChanges::Script s;
    // The index counts from zero and the title from one, so 1 reads as Strategy 2.
    s.strategy = 1;
    s.a = "momentum";
    s.b = "momentum2";
    EXPECT_EQ(ChangeWords::scriptName(s), "Strategy 2: momentum, then momentum2");
    s.b = "momentum";
    EXPECT_EQ(ChangeWords::scriptName(s), "Strategy 2: momentum");
    s.a.reset();
    s.b = "fresh";
    // Without an index the title falls back to Strategy 1, and a script that one run has goes by
    // that run's name.
    s.strategy.reset();
    EXPECT_EQ(ChangeWords::scriptName(s), "Strategy 1: fresh");
    s.b.reset();
    // With no name on either side the prefix stays, with its trailing space.
    EXPECT_EQ(ChangeWords::scriptName(s), "Strategy 1: ");

    // The summary reads its amounts and counts as the rest of the section does.
    RunChanges summary;
    summary.headline = "Closed P&L 287,039.86 USD → 313,815.80 USD; 1 param and 2 script lines differ; 4994 trades in "
                       "both (246 alike), 1060 only in the first, 1750 only in the second.";
    // Amounts lose their currency code and gain the locale's sign, then bare counts are grouped:
    // 4994 becomes 4,994, while 246 is too short to change.
    EXPECT_EQ(ChangeWords::headline(summary, english),
              "Closed P&L $287,039.86 → $313,815.80; 1 param and 2 script lines differ; 4,994 trades in both (246 "
              "alike), 1,060 only in the first, 1,750 only in the second.");
    // The expected text is built from the same two formatting steps, so this fixes their order,
    // amounts first and counts after, and not the French spelling itself.
    EXPECT_EQ(ChangeWords::headline(summary, qmtest::french),
              Format::groupedCounts(Format::currencyAmounts(summary.headline, qmtest::french), qmtest::french));
    // The comparison above would also hold if neither side grouped anything; this makes sure the
    // count was rewritten.
    EXPECT_EQ(ChangeWords::headline(summary, qmtest::french).find("4994"), std::string::npos);

    EXPECT_EQ(ChangeWords::folded(1, english), "1 unchanged line");
    EXPECT_EQ(ChangeWords::folded(7, english), "7 unchanged lines");
    EXPECT_EQ(ChangeWords::folded(1204, english), "1,204 unchanged lines");

    struct Case {
        core::Json value;
        std::string text;
    };
    // 0.1234567 is rounded to 0.123457 while 1234567 keeps all seven digits, so rounding touches
    // the fraction alone. A whole number drops its .0, inside an array too, and an object's keys
    // come out sorted, a before z.
    const std::vector<Case> cases = {
        {true, "true"},
        {false, "false"},
        {0.1234567, "0.123457"},
        {1234567.0, "1234567"},
        {-2.5, "-2.5"},
        {"SPY", "SPY"},
        {nullptr, "\u2014"},
        {core::Json::parse("[1,2,3]"), "[1,2,3]"},
        {core::Json::parse("[1.0,2.5]"), "[1,2.5]"},
        {core::Json::parse(R"({"z":1,"a":{"y":"a/b","b":null}})"), R"({"a":{"b":null,"y":"a/b"},"z":1})"},
        {core::Json::parse("[0.1]"), "[0.1]"},
    };
    for (const auto& c : cases) EXPECT_EQ(ChangeWords::settingValue(c.value, english), c.text) << c.value.dump();
    // A number that can't be written leaves the cell empty.
    core::Json bad = core::Json::array({std::numeric_limits<double>::infinity()});
    // JSON has no form for infinity, and one such element empties the whole text, not just its own
    // place.
    EXPECT_EQ(ChangeWords::settingValue(bad, english), "");
    // The locale's decimal mark, never a grouping mark.
    EXPECT_EQ(ChangeWords::settingValue(1234.5, QLocale(QLocale::German, QLocale::Germany)), "1234,5");
    // A missing parameter is a dash here, where the summary's part says none. Parameter values are
    // grouped, unlike setting values.
    EXPECT_EQ(ChangeWords::paramValue(std::nullopt, english), "\u2014");
    EXPECT_EQ(ChangeWords::paramValue(1234.5, english), "1,234.5");
}

TEST(ChangeWordsText, GroupTalliesInTheSecondRunsCurrency) {
    const auto usd = core::Currency::usd();
    RunChanges::Group both;
    both.trades = 12;
    both.unchanged = 9;
    // A tally starts with the number of closed trades, their P&L in millionths and the number
    // still open: here five closed, 1,204.50 and none open.
    both.a = RunChanges::Tally{5, core::Money{1'204'500'000}, 0, {}};
    both.b = RunChanges::Tally{4, core::Money{980'000'000}, 1, {}};
    // The changed count is the trades less the unchanged ones, 12 - 9 = 3. The second run's open
    // trade is not mentioned in the shared group, though the one-run groups below do state theirs.
    EXPECT_EQ(ChangeWords::groupDetail(TradeGroup::both, both, usd, english),
              "12 trades, 3 changed \u00b7 $1,204.50 \u2192 $980.00 on closed trades");
    // The amounts are still set, but with no closed trade in either run they are left out.
    both.a->closed = 0;
    both.b->closed = 0;
    EXPECT_EQ(ChangeWords::groupDetail(TradeGroup::both, both, usd, english), "12 trades, 3 changed");
    both.a->closed = 3;
    // The arrow needs a tally from both runs; three closed trades in the first are not enough.
    both.b.reset();
    EXPECT_EQ(ChangeWords::groupDetail(TradeGroup::both, both, usd, english), "12 trades, 3 changed");
    RunChanges::Group same;
    same.trades = 5;
    same.unchanged = 5;
    EXPECT_EQ(ChangeWords::groupDetail(TradeGroup::both, same, usd, english), "5 trades, 0 changed");

    RunChanges::Group onlyA;
    onlyA.trades = 2;
    onlyA.a = RunChanges::Tally{1, core::Money{310'000'000}, 1, {}};
    EXPECT_EQ(ChangeWords::groupDetail(TradeGroup::onlyFirst, onlyA, usd, english),
              "2 trades \u00b7 $310.00 on closed trades \u00b7 1 open");
    // With nothing closed the amount is left out and the open count follows directly.
    onlyA.a = RunChanges::Tally{0, {}, 2, {}};
    EXPECT_EQ(ChangeWords::groupDetail(TradeGroup::onlyFirst, onlyA, usd, english), "2 trades \u00b7 2 open");
    RunChanges::Group onlyB;
    onlyB.trades = 1;
    // The minus sign goes before the currency sign.
    onlyB.b = RunChanges::Tally{1, core::Money{-12'000'000}, 0, {}};
    EXPECT_EQ(ChangeWords::groupDetail(TradeGroup::onlySecond, onlyB, usd, english),
              "1 trade \u00b7 -$12.00 on closed trades");
    // A group without a tally is described by its count alone, and zero takes the plural.
    RunChanges::Group none;
    EXPECT_EQ(ChangeWords::groupDetail(TradeGroup::onlySecond, none, usd, english), "0 trades");
    RunChanges::Group yen;
    yen.trades = 1;
    // 1'500'000'000 millionths are 1,500 yen, written without decimals as the currency has none.
    yen.b = RunChanges::Tally{1, core::Money{1'500'000'000}, 0, {}};
    EXPECT_EQ(ChangeWords::groupDetail(TradeGroup::onlySecond, yen, *core::Currency::fromRaw("JPY"), english),
              "1 trade \u00b7 \u00a51,500 on closed trades");

    // The shared group's text speaks of change because such a group can hold trades that are all
    // alike, as the five above.
    EXPECT_EQ(ChangeWords::emptyGroup(TradeGroup::both), "No shared trade changed.");
    EXPECT_EQ(ChangeWords::emptyGroup(TradeGroup::onlySecond), "None.");
    EXPECT_EQ(ChangeWords::truncated(50, english), "The 50 that moved most are listed.");
}

TEST(ChangeWordsText, StrategiesAndChangingCells) {
    RunChanges c;
    EXPECT_FALSE(ChangeWords::strategyNames(c));
    c.a.strategies = std::vector<std::string>{"first", "second"};
    // The first run's names serve until the second run has its own, which then take precedence.
    ASSERT_TRUE(ChangeWords::strategyNames(c));
    c.b.strategies = std::vector<std::string>{"left", "right"};
    EXPECT_EQ(ChangeWords::strategyNames(c)->front(), "left");
    auto t = trade(side(1, std::nullopt, 10, 0), std::nullopt);
    // A trade without a strategy index gets an empty text, even when names are known.
    EXPECT_EQ(ChangeWords::strategy(t, ChangeWords::strategyNames(c)), "");
    t.strategy = 1;
    EXPECT_EQ(ChangeWords::strategy(t, ChangeWords::strategyNames(c)), "right");
    // Index 4 is past the two names, so the text falls back to the number, counted from one.
    // Having no names at all gives the same text.
    t.strategy = 4;
    EXPECT_EQ(ChangeWords::strategy(t, ChangeWords::strategyNames(c)), "Strategy 5");
    EXPECT_EQ(ChangeWords::strategy(t, std::nullopt), "Strategy 5");

    const auto usd = core::Currency::usd();
    // Open in the first run, closed in the second: the exit changed.
    auto pair = trade(side(1, std::nullopt, 100, 5'000'000), side(2, "2024-03-08", 100, 5'000'000),
                      {RunChanges::Trade::Change::exit});
    auto exit = ChangeWords::exitCell(pair, english);
    EXPECT_TRUE(exit.changed);
    EXPECT_EQ(exit.text.substr(0, 4), "Open");
    EXPECT_NE(exit.text.find(" \u2192 "), std::string::npos);
    EXPECT_NE(exit.text.find("Mar 8"), std::string::npos);
    // An unchanged P&L shows the second run's alone, in the secondary style.
    auto pnl = ChangeWords::pnlCell(pair, usd, english);
    EXPECT_FALSE(pnl.changed);
    EXPECT_TRUE(pnl.secondary);
    EXPECT_EQ(pnl.text, "+$5.00");
    // The list of changes is stored beside the sides, so a test that edits a side adds the
    // matching entry too and keeps the pair consistent.
    pair.changed.push_back(RunChanges::Trade::Change::pnl);
    pair.b->pnl = core::Money{-2'000'000};
    EXPECT_EQ(ChangeWords::pnlCell(pair, usd, english).text, "+$5.00 \u2192 -$2.00");
    EXPECT_EQ(ChangeWords::quantityCell(pair, english).text, "100");
    // A trade of one run shows that run's side.
    const auto only = trade(std::nullopt, side(3, std::nullopt, 2500, 0));
    EXPECT_EQ(ChangeWords::quantityCell(only, english).text, "2,500");
    // The secondary style marks an unchanged value of a pair; a trade of one run has nothing to
    // compare with and keeps the normal style.
    EXPECT_FALSE(ChangeWords::quantityCell(only, english).secondary);
    EXPECT_EQ(ChangeWords::exitCell(only, english).text, "Open");
    // With neither side the cell is empty, not Open, which needs a side that has no exit.
    EXPECT_EQ(ChangeWords::exitCell(trade(std::nullopt, std::nullopt), english).text, "");
}
