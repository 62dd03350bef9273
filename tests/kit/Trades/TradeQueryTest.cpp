// The trade search: how typed text becomes terms, and which trades each term keeps.
#include <gtest/gtest.h>

#include "kit/Trades/TradeQuery.h"
#include "kit/Trades/TradeRuns.h"

using namespace qm;
using namespace qm::kit;
using Term = TradeQuery::Term;
using Kind = TradeQuery::Kind;
using C = RunFilter::Comparison;

// Each row pairs typed text with the full list of terms it should become. Text that fits no known
// form is not an error: the piece comes back as a plain word with its text unchanged. That is why
// "held > 20" gives one comparison across its spaces, while "held = 20", whose sign is not among
// the comparisons, gives three words.
TEST(TradeQuery, ParsesPiecesIntoTerms) {
    struct Case { const char* text; std::vector<Term> terms; };
    const std::vector<Case> cases{
        {"", {}},
        {"  \t ", {}},
        {"held > 20", {Term::compare(Kind::held, C::above, 20)}},
        {"held>20", {Term::compare(Kind::held, C::above, 20)}},
        {"bars<=5", {Term::compare(Kind::held, C::atMost, 5)}},
        {"held>=20", {Term::compare(Kind::held, C::atLeast, 20)}},
        {"held = 20", {Term::words("held"), Term::words("="), Term::words("20")}},
        {"pnl>1,000", {Term::compare(Kind::pnl, C::above, 1000)}},
        {"pnl>1k pnl>$500 pnl>5%", {Term::words("pnl>1k"), Term::words("pnl>$500"), Term::words("pnl>5%")}},
        {"pnl>=-250", {Term::compare(Kind::pnl, C::atLeast, -250)}},
        {"profit<0", {Term::compare(Kind::pnl, C::below, 0)}},
        {"p&l<0", {Term::compare(Kind::pnl, C::below, 0)}},
        {"PnL>0 HELD<5", {Term::compare(Kind::pnl, C::above, 0), Term::compare(Kind::held, C::below, 5)}},
        {"OPEN Flagged doubtful", {Term::keyword(Kind::open), Term::keyword(Kind::flagged), Term::keyword(Kind::doubtful)}},
        {"exit:", {Term::words("exit:")}},
        {"exit: stop", {Term::words("exit:"), Term::words("stop")}},
        {"Exit:Stop", {Term::exitTerm("Stop")}},
        {"2021", {Term::yearTerm(2021)}},
        {"1899 2201", {Term::words("1899"), Term::words("2201")}},
        {"2021-3 2021-03", {Term::monthTerm(2021, 3), Term::monthTerm(2021, 3)}},
        {"2021-13 2021-03-15 abcd-12", {Term::words("2021-13"), Term::words("2021-03-15"), Term::words("abcd-12")}},
        {"2021 pnl<0", {Term::yearTerm(2021), Term::compare(Kind::pnl, C::below, 0)}},
        {"AB\u00a0cd", {Term::words("AB"), Term::words("cd")}},  // any whitespace splits
    };
    // Comparing whole vectors checks the number and order of terms as well as their content. The
    // typed text is printed on failure because all the rows share this one line.
    for (const auto& c : cases) EXPECT_EQ(TradeQuery(c.text).terms(), c.terms) << c.text;
    EXPECT_TRUE(TradeQuery("  ").isEmpty());
}

// The four trades sit on the edges of the queries below: trade 4 was held exactly 5 bars and made
// exactly 0, trade 3 lost exactly 5 and has no exit, and only trade 2 carries flags.
TEST(TradeQuery, MatchesTermByTerm) {
    auto run = test::tradeRun({
        test::trade({.id = 1, .security = 10, .entry = "2021-03-01", .exit = "2021-03-09", .pnl = -120, .barsHeld = 6,
                     .reason = core::FillReason::trailingStop}),
        test::trade({.id = 2, .security = 20, .entry = "2021-07-02", .exit = "2021-07-03", .pnl = 1500, .barsHeld = 1,
                     .reason = core::FillReason::scaleOut, .flags = 4}),
        test::trade({.id = 3, .security = 10, .entry = "2022-02-01", .pnl = -5, .barsHeld = 30}),
        test::trade({.id = 4, .security = 20, .entry = "2020-01-01", .exit = "2020-01-09", .pnl = 0, .barsHeld = 5,
                     .reason = core::FillReason::stop}),
    });
    const auto items = TradeItem::all(run);
    // Runs a query over the items in run order and returns the trade numbers it keeps. Doubt is
    // not read from the trade: the caller passes the doubtful ids, and matches() gets the answer
    // as a bool, so with the default empty set "doubtful" keeps nothing.
    auto ids = [&](const char* text, std::set<int64_t> doubtful = {}) {
        std::vector<int64_t> out;
        TradeQuery q(text);
        for (const auto& i : items)
            if (q.matches(i, doubtful.count(i.id()) > 0)) out.push_back(i.tradeID());
        return out;
    };
    using V = std::vector<int64_t>;
    // A query without terms keeps every trade.
    EXPECT_EQ(ids(""), (V{1, 2, 3, 4}));
    // A trade must satisfy all terms: the year alone would keep 1 and 2, the loss alone 1 and 3,
    // and only 1 passes both.
    EXPECT_EQ(ids("2021 pnl<0"), (V{1}));
    EXPECT_EQ(ids("exit:stop"), (V{1, 4}));  // "Trailing stop" and "Stop loss"
    // The text after "exit:" is looked for in the label a reader sees, so a spelling with an
    // underscore finds nothing.
    EXPECT_EQ(ids("exit:trailing_stop"), V{});
    EXPECT_EQ(ids("exit:TRAILING"), (V{1}));
    EXPECT_EQ(ids("exit:scale-out"), (V{2}));
    EXPECT_EQ(ids("exit:scale out"), V{});  // "out" is then a word, which no ticker holds
    EXPECT_EQ(ids("held>5"), (V{1, 3}));
    // Trade 4, with exactly 5 bars, is what separates this from the strict comparison above.
    EXPECT_EQ(ids("held>=5"), (V{1, 3, 4}));
    EXPECT_EQ(ids("open"), (V{3}));
    EXPECT_EQ(ids("flagged"), (V{2}));
    EXPECT_EQ(ids("2021-7"), (V{2}));
    EXPECT_EQ(ids("pnl>1,000"), (V{2}));
    // Both bounds are inclusive: trade 3 sits on -5 and trade 4 on 0.
    EXPECT_EQ(ids("pnl>=-5 pnl<=0"), (V{3, 4}));
    // Words: ticker of the entry day or name, case-blind.
    EXPECT_EQ(ids("bb"), (V{2, 4}));
    EXPECT_EQ(ids("beta"), (V{2, 4}));
    // Trade 3 was entered as "AAX", so it is found here because a word may match just a part of
    // the ticker.
    EXPECT_EQ(ids("AA"), (V{1, 3}));
    EXPECT_EQ(ids("AAX"), (V{3}));  // entered after the rename only
    EXPECT_EQ(ids("held = 20"), V{});
    EXPECT_EQ(ids("doubtful"), V{});
    EXPECT_EQ(ids("doubtful", {2, 4}), (V{2, 4}));
}

TEST(TradeQuery, WordsFoldBeyondAscii) {
    auto run = test::tradeRun({test::trade({.id = 1, .security = 10})});
    // Security 10 is the first symbol of tradeRun. The name is changed before the item is built,
    // so the item is made from a run that already holds it.
    run.symbols[0].name = "Stra\u00dfe Holdings";
    auto item = TradeItem(run.trades[0], run);
    EXPECT_TRUE(TradeQuery("STRASSE").matches(item, false));
    EXPECT_TRUE(TradeQuery("stra\u00dfe").matches(item, false));
    // The sharp s folds to two letters, so a spelling with a single s must not match.
    EXPECT_FALSE(TradeQuery("strase").matches(item, false));
}
