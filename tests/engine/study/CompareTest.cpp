// What differs between two finished runs: scripts, settings, params and matched trades.
#include <gtest/gtest.h>

#include "core/run/RunFolder.h"
#include "engine/study/Compare.h"
#include "support/RunFixture.h"

using namespace qm::engine::study;
using qm::core::RunChanges;
using qm::core::RunFolder;
using Kind = RunChanges::Script::Line::Kind;
using Change = RunChanges::Trade::Change;

namespace {

// Squeezes a diff into one character per line, so a case can state its expected result as a short
// string: = for a line in both, + for one added in the second, - for whatever kind is left, which
// is removed.
std::string kinds(const std::vector<RunChanges::Script::Line>& lines) {
    std::string s;
    for (const auto& l : lines) s += l.kind == Kind::same ? '=' : l.kind == Kind::added ? '+' : '-';
    return s;
}

// The alpha run made again with another lookback and more slippage: trade 1 alike, trade 2 exits
// later with another P&L, trade 3 (the BB short) not made, a new DD trade, and the open trade
// still open with a bigger quantity.
qm::test::RunFiles changedRun() {
    // Starts from the alpha run's files and replaces five of them, so whatever isn't replaced
    // below is the same in both runs.
    auto f = qm::test::alphaRun();
    f["manifest.json"] =
        R"({"engine_version":"0.1.0","protocol_version":1,"language_version":1,"config_hash":"cfg-b","data_fingerprint":"fp-other-0002"})";
    f["config.json"] =
        R"({"strategy":{"name":"pullback","markets":"both"},"run":{"initial_cash":1000000000,"slippage":1000}})";
    // The param line still says 20. The 30 that the test expects comes from params.json, so script
    // lines and param values can differ independently.
    f["script.qlm"] = "param lookback = 20\nlong when close < sma(close, lookback) - 1\nexit when close > sma(close, 5)\n";
    f["params.json"] = R"({"lookback":30,"width":2})";
    // Money is in micros. Trade 2 gains (21 - 20) × 5 = 5, less the 1 in the next column, which
    // gives 4. Trade 3 is open, so its exit day and price are empty. Here number 3 is the CC
    // trade, while in the alpha run it is the BB short, so matching by trade number would pair the
    // wrong trades.
    f["trades.csv"] = std::string(qm::test::kTradesHeader) +
                      "1,10,LONG,2024-01-02,10000000,10,2024-01-04,12000000,19000000,1000000,0,2000000,2,0,20000000,TARGET,0\n"
                      "2,10,LONG,2024-01-05,20000000,5,2024-01-10,21000000,4000000,1000000,0,0,3,0,5000000,EXIT_SIGNAL,0\n"
                      "3,30,LONG,2024-01-09,100000000,3,,,15000000,1000000,0,0,1,0,15000000,,0\n"
                      "4,20,LONG,2024-01-04,40000000,1,2024-01-05,41000000,1000000,0,0,0,1,0,1000000,EXIT_SIGNAL,0\n";
    return f;
}

}  // namespace

TEST(Compare, LineDifferences) {
    // The cases fix the edge rules: a changed line is a removal followed by an addition, a missing
    // newline at the end makes no difference, an empty text has no lines rather than one empty
    // line, and CRLF equals LF.
    const struct {
        const char* a;
        const char* b;
        const char* kinds;
    } cases[] = {
        {"x\ny\nz\n", "x\ny\nz\n", "==="},
        {"x\ny\nz\n", "x\nY\nz\n", "=-+="},
        {"x\nz\n", "x\ny\nz", "=+="},
        {"a\nb\nc\nd\n", "b\nd\ne\n", "-=-=+"},
        {"", "one\n", "+"},
        {"one\r\ntwo\r\n", "one\ntwo\n", "=="},
    };
    for (const auto& c : cases) EXPECT_EQ(kinds(diffLines(c.a, c.b)), c.kinds) << c.a << " | " << c.b;
    // Line numbers are 1-based in each script.
    const auto lines = diffLines("a\nb\nc\n", "a\nc\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].kind, Kind::removed);
    EXPECT_EQ(lines[1].a, 2);
    EXPECT_FALSE(lines[1].b.has_value());
    EXPECT_EQ(lines[2].a, 3);
    EXPECT_EQ(lines[2].b, 2);
}

TEST(Compare, TwoRunsOfOneScriptMatchedTradeByTrade) {
    qm::test::RunTempDir dir;
    qm::test::writeRunFiles(dir / "a", qm::test::alphaRun());
    qm::test::writeRunFiles(dir / "b", changedRun());
    const auto c = compareRuns(RunFolder::read(dir / "a"), RunFolder::read(dir / "b"));

    EXPECT_EQ(c.a.name, "a");
    EXPECT_EQ(c.a.title, "pullback");
    EXPECT_EQ(c.a.fingerprint, "fp-alpha-0001");
    EXPECT_EQ(c.a.closedPnL.micros, 17'000'000);  // 19 - 11 + 9
    // CC's 15 is left out because that trade is still open; it counts as open P&L further down.
    EXPECT_EQ(c.b.closedPnL.micros, 24'000'000);  // 19 + 4 + 1
    EXPECT_FALSE(c.sameData);

    ASSERT_EQ(c.scripts.size(), 1u);
    EXPECT_FALSE(c.scripts[0].same);
    EXPECT_EQ(kinds(c.scripts[0].lines), "=-+=");
    // The initial cash and the strategy block are equal in both configs, so slippage is the one
    // setting listed, under its dotted path from the config's root.
    ASSERT_EQ(c.settings.size(), 1u);
    EXPECT_EQ(c.settings[0].path, "run.slippage");
    EXPECT_EQ(c.settings[0].a, 500);
    EXPECT_EQ(c.settings[0].b, 1000);
    ASSERT_EQ(c.params.size(), 2u);
    EXPECT_EQ(c.params[0].name, "lookback");
    EXPECT_EQ(c.params[0].a, 20.0);
    EXPECT_EQ(c.params[0].b, 30.0);
    EXPECT_EQ(c.params[1].name, "width");
    // A param that one run lacks has no value on that side, which keeps it distinct from a param
    // set to 0.
    EXPECT_FALSE(c.params[1].a.has_value());

    const auto& both = c.trades.both;
    EXPECT_EQ(both.trades, 3);  // AA on 01-02, AA on 01-05, CC on 01-09
    EXPECT_EQ(both.unchanged, 1);
    ASSERT_EQ(both.rows.size(), 3u);
    // The biggest change first: AA of 01-05 went from -11 to +4.
    EXPECT_EQ(both.rows[0].entry, *qm::core::Day::fromIso("2024-01-05"));
    // The vectors are compared whole, so the order of the changes counts as well as their
    // presence.
    EXPECT_EQ(both.rows[0].changed, (std::vector<Change>{Change::exit, Change::pnl}));
    EXPECT_EQ(both.rows[0].pnlChange()->micros, 15'000'000);
    // CC comes second because its P&L moved by 10, from 5 to 15, against 15 for the row above and
    // 0 for the row below.
    EXPECT_EQ(both.rows[1].ticker, "CC");
    EXPECT_EQ(both.rows[1].changed, (std::vector<Change>{Change::quantity, Change::pnl}));
    EXPECT_EQ(both.rows[1].a->quantity, 1);
    EXPECT_EQ(both.rows[1].b->quantity, 3);
    // A trade that is alike in both runs is still listed, after the changed ones and with no
    // changes named.
    EXPECT_TRUE(both.rows[2].changed.empty());
    EXPECT_EQ(both.a->closed, 2);
    // The tallies cover this group's trades alone: 19 - 11 = 8 for the first run. BB's 9 belongs
    // to the group found only in that run, and 8 + 9 gives the 17 of the whole run.
    EXPECT_EQ(both.a->closedPnL.micros, 8'000'000);
    EXPECT_EQ(both.a->open, 1);
    EXPECT_EQ(both.b->openPnL.micros, 15'000'000);
    EXPECT_FALSE(both.truncated);

    ASSERT_EQ(c.trades.onlyA.rows.size(), 1u);
    EXPECT_EQ(c.trades.onlyA.rows[0].ticker, "BB");
    EXPECT_EQ(c.trades.onlyA.rows[0].side, qm::core::Direction::short_);
    EXPECT_EQ(c.trades.onlyA.a->closedPnL.micros, 9'000'000);
    ASSERT_EQ(c.trades.onlyB.rows.size(), 1u);
    EXPECT_EQ(c.trades.onlyB.rows[0].b->trade, 4);
    EXPECT_FALSE(c.trades.onlyB.rows[0].a.has_value());

    EXPECT_NE(c.headline.find("17.00 USD → 24.00 USD"), std::string::npos) << c.headline;
    // The one replaced script line counts as 2, once removed and once added. The unchanged lines
    // around it don't count.
    EXPECT_NE(c.headline.find("2 params, 1 setting and 2 script lines differ"), std::string::npos) << c.headline;
    EXPECT_NE(c.headline.find("3 trades in both (1 alike), 1 only in the first, 1 only in the second"),
              std::string::npos)
        << c.headline;

    // The wire form reads back whole, each only-group with its tally beside its rows.
    const auto json = c.toJson();
    EXPECT_TRUE(json["trades"]["only_a"].contains("closed_pnl"));
    EXPECT_TRUE(json["trades"]["only_a"]["rows"][0].contains("trade"));
    // Equality over the whole structure means that a field lost or altered on the way through JSON
    // fails here.
    EXPECT_EQ(RunChanges::fromJson(qm::core::JsonIn(json)), c);
}

// A run whose strategy has no name of its own is titled by its script, as the windows list it,
// never by its folder's name.
TEST(Compare, ARunIsTitledByItsStrategyOrScriptNeverItsFolder) {
    struct Case {
        const char* folder;
        bool named;
        const char* title;
    };
    // In a name of the form date-time-title-suffix only the title part is used, and it may contain
    // spaces. A name without that form, such as b, is taken as it stands.
    const Case cases[] = {
        {"20261216-180605-untitled-0bba", true, "pullback"},
        {"20261216-180605-untitled-0bba", false, "untitled"},
        {"20261216-180605-rsi2 pullback-1f2e", false, "rsi2 pullback"},
        {"b", false, "b"},
    };
    qm::test::RunTempDir dir;
    for (const auto& c : cases) {
        auto files = qm::test::alphaRun();
        // Leaves out the strategy block, and with it the name that would otherwise be the title.
        if (!c.named) files["config.json"] = R"({"run":{"initial_cash":1000000000,"slippage":500}})";
        qm::test::writeRunFiles(dir / c.folder, files);
        const auto run = RunFolder::read(dir / c.folder);
        const auto changes = compareRuns(run, run);
        EXPECT_EQ(changes.a.title, c.title) << c.folder;
        EXPECT_EQ(changes.a.name, c.folder);  // the folder's own name stays in its field
        ASSERT_EQ(changes.scripts.size(), 1u);
        EXPECT_EQ(changes.scripts[0].a, c.title) << c.folder;
        // The first two cases share a folder name, so each folder is removed before the next case
        // writes its files.
        std::filesystem::remove_all(dir / c.folder);
    }
}

TEST(Compare, ARunAgainstItselfHasNothingToShowButItsTrades) {
    qm::test::RunTempDir dir;
    qm::test::writeRunFiles(dir / "a", qm::test::alphaRun());
    const auto run = RunFolder::read(dir / "a");
    // The last argument limits how many rows a group lists, here to 2 of the 4 matched trades.
    const auto c = compareRuns(run, run, 2);
    EXPECT_TRUE(c.sameData);
    EXPECT_TRUE(c.settings.empty());
    EXPECT_TRUE(c.params.empty());
    ASSERT_EQ(c.scripts.size(), 1u);
    EXPECT_TRUE(c.scripts[0].same);
    EXPECT_EQ(c.trades.both.trades, 4);
    EXPECT_EQ(c.trades.both.unchanged, 4);
    // Only two rows are listed; the counts cover all four.
    EXPECT_EQ(c.trades.both.rows.size(), 2u);
    EXPECT_TRUE(c.trades.both.truncated);
    EXPECT_EQ(c.trades.onlyA.trades, 0);
    // An empty group isn't marked as truncated, even with a limit set.
    EXPECT_FALSE(c.trades.onlyA.truncated);
}
