// The trade chart's words: the facts line, a hovered bar, the no-bars sentence, the markers' words
// and sides, the date axis, the hovered candle under the pointer and the data mismatch note.
#include <gtest/gtest.h>

#include "kit/Trades/TradeChartText.h"
#include "kit/Trades/TradeRuns.h"
#include "support/TestLocales.h"

using namespace qm;
namespace text = kit::TradeChartText;

namespace {

using qmtest::english;

// Checks the chart's sentences and labels word for word, on charts and candles that carry only the
// fields the wording reads. Trade rows supply direction, quantity and holding time; the chart
// supplies average prices and fills, and a label may need both. Numbers and dates go through the
// English test locale, so grouping and month names are fixed in the expected text. Words for exit
// reasons are taken from the shared function, so a change of wording there does not break these
// tests.
kit::TradeChartData chart(double entry, std::optional<double> exit, std::vector<bool> fillsOpen = {}) {
    kit::TradeChartData d;
    d.entryPrice = entry;
    d.exitPrice = exit;
    for (size_t i = 0; i < fillsOpen.size(); ++i) {
        kit::TradeChartData::Fill f;
        f.row.seq = int64_t(i + 1);
        f.row.side = fillsOpen[i] ? core::Side::buy : core::Side::sell;
        d.fills.push_back(f);
    }
    return d;
}

// Without a minute the candle stands for a whole day, which decides between dates and times on the
// axis. Prices are left for the test to set.
kit::TradeChartData::Candle candle(const char* day, std::optional<int> minute = std::nullopt) {
    kit::TradeChartData::Candle c;
    c.moment = core::Moment{test::day(day), minute};
    return c;
}

}  // namespace

TEST(TradeChartText, FactsSayWhatWasDoneHowLongAndHowItEnded) {
    // 100 shares that gain 20 gain 0.20 each, which is why the sale is expected at $10.20.
    auto closed = test::trade({.entry = "2021-03-01", .exit = "2021-03-05", .pnl = 20, .barsHeld = 4,
                               .reason = core::FillReason::stop, .entryPrice = 10, .qty = 100});
    EXPECT_EQ(text::facts(closed, english), "Bought 100 at $10.00, sold at $10.20 \u00b7 4 bars \u00b7 " +
                                                std::string(kit::exitWords(core::FillReason::stop)));
    // No exit, so the sentence ends with how the trade is valued. One bar also checks the
    // singular.
    auto shortOpen = test::trade({.entry = "2021-03-01", .barsHeld = 1, .direction = core::Direction::short_,
                                  .entryPrice = 10, .qty = 1500});
    EXPECT_EQ(text::facts(shortOpen, english), "Shorted 1,500 at $10.00 \u00b7 1 bar \u00b7 marked at the last close");
    // Zero bars takes the plural, and a short is covered, not sold.
    auto sameBar = test::trade({.entry = "2021-03-01", .exit = "2021-03-01", .barsHeld = 0, .direction = core::Direction::short_});
    EXPECT_NE(text::facts(sameBar, english).find(", covered at "), std::string::npos);
    EXPECT_NE(text::facts(sameBar, english).find(" \u00b7 0 bars \u00b7 "), std::string::npos);
    // A long hold, as minute bars give, is a count like any other: grouped as the trade table's Bars.
    auto longHold = test::trade({.entry = "2021-03-01", .exit = "2021-06-01", .barsHeld = 12345, .entryPrice = 10, .qty = 100});
    EXPECT_NE(text::facts(longHold, english).find(" \u00b7 12,345 bars"), std::string::npos) << text::facts(longHold, english);
}

TEST(TradeChartText, HoveredBarWritesTwoToFourDigits) {
    auto c = candle("2021-03-05");
    c.open = 10;
    c.high = 10.12345;
    c.low = 9.5;
    c.close = 1234.5;
    const auto bar = text::hovered(c, english);
    EXPECT_EQ(bar.moment, "Mar 5, 2021");
    EXPECT_EQ(bar.prices[0], (std::pair<std::string, std::string>{"O", "10.00"}));
    // The fifth decimal is dropped, while whole prices such as 10 are filled up to two decimals.
    EXPECT_EQ(bar.prices[1].second, "10.1234");  // at most four
    EXPECT_EQ(bar.prices[2].second, "9.50");
    EXPECT_EQ(bar.prices[3], (std::pair<std::string, std::string>{"C", "1,234.50"}));
}

TEST(TradeChartText, NoBarsNamesTheDaysHeld) {
    // An open trade has no end to name, so the sentence says since; the closed one below gives
    // both days.
    EXPECT_EQ(text::noBars(test::trade({.entry = "2021-03-01"}), english),
              "The open data has no bars for this security since the trade\u2019s entry on Mar 1, 2021.");
    EXPECT_EQ(text::noBars(test::trade({.entry = "2021-03-01", .exit = "2021-04-02"}), english),
              "The open data has no bars for this security from Mar 1, 2021 to Apr 2, 2021, while the trade was held.");
}

TEST(TradeChartText, MarkerWordsAndSides) {
    const auto longTrade = test::trade({.entry = "2021-03-01", .exit = "2021-03-05"});
    const auto shortTrade = test::trade({.entry = "2021-03-01", .exit = "2021-03-05", .direction = core::Direction::short_});
    struct Case {
        const char* what;
        kit::TradeChartData data;
        // A reference, so the two trades above must live as long as the table.
        const core::TradeRow& trade;
        const char* entryWord;
        const char* exitWord;
        // The cheaper marker has its label below and the dearer one above, which keeps the two
        // apart. At equal prices, or with no exit yet, direction decides: a long has its entry
        // label below, a short above.
        bool entryBelow;
        bool exitBelow;
    };
    const Case cases[] = {
        {"long that gained", chart(10, 12), longTrade, "Buy", "Sell", true, false},
        {"long that lost", chart(10, 8), longTrade, "Buy", "Sell", false, true},
        {"long out at its entry price", chart(10, 10), longTrade, "Buy", "Sell", true, false},
        {"short out at its entry price", chart(10, 10), shortTrade, "Short", "Cover", false, true},
        {"short still open", chart(10, std::nullopt), shortTrade, "Short", "Cover", false, true},
        {"two buys and one sell", chart(10, 12, {true, true, false}), longTrade, "Avg buy", "Sell", true, false},
        {"one short, two covers", chart(10, 8, {true, false, false}), shortTrade, "Short", "Avg cover", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The flag chooses the side: true asks for the entry's word, false for the exit's. Several
        // fills on that side make the price an average, and the word says so.
        EXPECT_EQ(text::markerWord(c.data, c.trade, true), c.entryWord);
        EXPECT_EQ(text::markerWord(c.data, c.trade, false), c.exitWord);
        EXPECT_EQ(text::labelBelow(c.data, c.trade, true), c.entryBelow);
        EXPECT_EQ(text::labelBelow(c.data, c.trade, false), c.exitBelow);
    }
}

TEST(TradeChartText, DateAxis) {
    // A width of 700 gives ten ticks, while 100 and even 0 give two, the floor.
    EXPECT_EQ(text::tickCount(100), 2);
    EXPECT_EQ(text::tickCount(700), 10);
    EXPECT_EQ(text::tickCount(0), 2);
    kit::TradeChartData days;
    days.candles = {candle("2021-12-31"), candle("2022-01-03"), candle("2022-02-01")};
    // The first candle of the new year is labelled with the year, the February one with its month.
    EXPECT_EQ(text::axisLabel(days, 1, english), "2022");
    EXPECT_EQ(text::axisLabel(days, 2, english), "Feb");
    EXPECT_EQ(text::axisLabel(days, 3, english), "");  // past the candles
    EXPECT_EQ(text::axisLabel(days, -1, english), "");
    kit::TradeChartData oneDay;
    oneDay.candles = {candle("2022-03-01", 570), candle("2022-03-01", 600)};
    // All candles fall on one day, so the label is the time: minute 600 is 10:00.
    EXPECT_EQ(text::axisLabel(oneDay, 1, english), "10:00");
    kit::TradeChartData twoDays;
    twoDays.candles = {candle("2022-03-01", 570), candle("2022-03-02", 570)};
    // Over two days the change of date is what the reader needs, so the label is the day and not
    // 09:30.
    EXPECT_EQ(text::axisLabel(twoDays, 1, english), "Mar 2");
}

TEST(TradeChartText, NearestCandleRoundsHalvesAwayAndClamps) {
    // A pointer left of the first candle gives index 0, and one far to the right gives 9, the last
    // of ten.
    EXPECT_EQ(text::nearestCandle(-3.2, 10), 0);
    EXPECT_EQ(text::nearestCandle(2.5, 10), 3);
    EXPECT_EQ(text::nearestCandle(2.49, 10), 2);
    EXPECT_EQ(text::nearestCandle(42, 10), 9);
    // With no candles there is no index to clamp to.
    EXPECT_EQ(text::nearestCandle(1, 0), std::nullopt);
}

TEST(TradeChartText, MismatchOnlyForOtherData) {
    core::OpenInfo open;
    open.fingerprint = "0123456789abcdef";
    // With no data open there is nothing to compare, so no note appears.
    EXPECT_EQ(text::mismatch(std::nullopt, "ffffffffffff"), std::nullopt);
    EXPECT_EQ(text::mismatch(open, "0123456789abcdef"), std::nullopt);
    const auto m = text::mismatch(open, "fedcba9876543210");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text(), "Prices come from other data than this run used, so fills may not sit on these bars.");
    // A copy, so the note without names can still be used for the tooltip below.
    auto named = *m;
    named.openName = "My Stocks";
    EXPECT_EQ(named.text(), "Prices come from other data than this run used (open: \u201cMy Stocks\u201d), so fills may not "
                            "sit on these bars.");
    // The run's name joins the open data's name inside the same brackets; without names the
    // brackets are left out.
    named.runName = "Old Stocks";
    EXPECT_EQ(named.text(), "Prices come from other data than this run used (open: \u201cMy Stocks\u201d, run: "
                            "\u201cOld Stocks\u201d), so fills may not sit on these bars.");
    EXPECT_EQ(m->tooltip(), "The run used data fedcba9876543210; the project has data 0123456789abcdef open.");
    // The open data now lists the run's fingerprint among those it extends. Differing fingerprints
    // are then no mismatch.
    open.extends = std::vector<core::LineageEntry>{{"fedcba9876543210", test::day("2021-12-31")}};
    EXPECT_EQ(text::mismatch(open, "fedcba9876543210"), std::nullopt);  // an update of the run's data
}

TEST(TradeChartText, FactsOfAMergedTradeGiveItsPnL) {
    // Bought 244 at $90.39; the cash merger closed it at the last trade of $90.28 and paid
    // $3,350.12 beyond it: 244 × ($104.01 − $90.39) = $3,323.28, the trade's P&L.
    auto row = test::trade({.id = 1, .security = 10, .entry = "2021-03-01", .exit = "2021-03-09", .pnl = 3323.28,
                            .barsHeld = 6, .reason = core::FillReason::corporateAction, .entryPrice = 90.39, .qty = 244});
    // The row keeps the last trade as its exit price. The sentence gets to $104.01 by adding the
    // cash per share: 3,350.12 / 244 = 13.73, and 90.28 + 13.73 = 104.01.
    row.exitPrice = core::Money{90'280'000};
    auto run = test::tradeRun({row});
    core::EventRow close;
    close.moment = core::Moment{test::day("2021-03-09"), std::nullopt};
    close.kind = core::EventKind::corporateActionClose;
    close.security = core::SecurityID{10};
    close.amount = core::Money{3'350'120'000};
    close.qty = core::Quantity{244, 0};
    // The event must be in the run before the item is made, because the item takes its cash from
    // the run.
    run.events = {close};
    const kit::TradeItem item(run.trades[0], run);
    EXPECT_EQ(text::facts(item, core::Currency::usd(), english),
              "Bought 244 at $90.39, sold at $104.01, the deal\u2019s value (last trade $90.28) \u00b7 6 bars \u00b7 " +
                  std::string(kit::exitWords(core::FillReason::corporateAction)));
    // In another currency than the account's, the cash follows the last trade.
    run.trades[0].foreign = true;
    run.trades[0].currency = *core::Currency::fromRaw("EUR");
    // A new item is made because the row has changed. The cash is in dollars and the price in
    // euros, so no deal price per share is formed and the two amounts are written apart.
    EXPECT_EQ(text::facts(kit::TradeItem(run.trades[0], run), core::Currency::usd(), english),
              "Bought 244 at \u20ac90.39, sold at \u20ac90.28 and +$3,350.12 of the deal\u2019s cash \u00b7 6 bars \u00b7 " +
                  std::string(kit::exitWords(core::FillReason::corporateAction)));
    // A trade without such cash reads as before.
    auto plain = test::tradeRun({test::trade({.entry = "2021-03-01", .exit = "2021-03-05", .pnl = 20, .entryPrice = 10, .qty = 100})});
    // With no merger cash, the form that takes an item must give the same sentence as the form
    // that takes a row.
    EXPECT_EQ(text::facts(kit::TradeItem(plain.trades[0], plain), core::Currency::usd(), english),
              text::facts(plain.trades[0], english));
}
