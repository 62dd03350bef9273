// The words of a live account's Fills table: a row's ticker found in whichever folder lists its
// security, and the count of shown rows written as every other count is.
#include <gtest/gtest.h>

#include <QLocale>

#include "core/run/RunFolder.h"
#include "kit/Results/FillsTexts.h"
#include "support/TestLocales.h"

using namespace qm;
using namespace qm::kit;

namespace {

core::SecurityInfo listed(int64_t id, std::vector<core::SecurityInfo::TickerSpan> tickers) {
    core::SecurityInfo info;
    info.id = core::SecurityID{id};
    info.tickers = std::move(tickers);
    return info;
}

}  // namespace

TEST(FillsTexts, ATickerComesFromWhicheverFolderListsTheSecurity) {
    // The account's replay lists what the account traded; the backtest also what only the strategy did.
    core::RunFolder replay, backtest;
    replay.symbols = {listed(5, {{"OLD", core::Day{2020, 1, 2}, core::Day{2024, 6, 3}}, {"NEW", core::Day{2024, 6, 3}, {}}})};
    backtest.symbols = {replay.symbols.front(), listed(9, {{"MISS", core::Day{2024, 1, 2}, core::Day{2024, 3, 1}}})};
    core::MatchRow row;
    row.day = core::Day{2024, 12, 30};
    struct Case {
        int64_t id;
        const core::RunFolder* replay;
        const core::RunFolder* backtest;
        const char* ticker;
    };
    for (const auto& c : std::vector<Case>{
             {5, &replay, &backtest, "NEW"},
             {5, &replay, nullptr, "NEW"},
             // A missed order's security is only in the backtest; its ticker ended before the day.
             {9, &replay, &backtest, "MISS"},
             {9, &replay, nullptr, "#9"},
             {9, nullptr, nullptr, "#9"},
             {7, &replay, &backtest, "#7"},
         }) {
        row.security = core::SecurityID{c.id};
        EXPECT_EQ(FillsTexts::ticker(row, c.replay, c.backtest), c.ticker) << c.id;
    }
    row.security = core::SecurityID{5};
    row.day = core::Day{2023, 1, 3};
    EXPECT_EQ(FillsTexts::ticker(row, &replay, &backtest), "OLD");
}

TEST(FillsTexts, TheRowCountIsGroupedAsOtherCounts) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(FillsTexts::rowCount(0, us), "0 rows");
    EXPECT_EQ(FillsTexts::rowCount(1, us), "1 row");
    EXPECT_EQ(FillsTexts::rowCount(12, us), "12 rows");
    EXPECT_EQ(FillsTexts::rowCount(1204, us), "1,204 rows");
    EXPECT_EQ(FillsTexts::removeTitle(1, us), "Remove Your Fill");
    EXPECT_EQ(FillsTexts::removeTitle(1204, us), "Remove Your 1,204 Fills");
}

// Every figure of a fills row in the reader's locale: the shares of both sides, their prices, the
// removed fill's menu title and the counts, never a comma written in by hand.
TEST(FillsTexts, SharesAndCountsReadInTheReadersLocale) {
    const auto usd = core::Currency::usd();
    core::MatchRow row;
    row.modelQty = core::Quantity{1234567, 0};
    row.modelValue = core::Money{1234567LL * 12'340'000};
    row.qty = core::Quantity{12345, 1};  // 1,234.5 shares
    row.value = core::Money{12345LL * 1'230'000};
    core::RemovedFill removed;
    removed.date = "2025-03-03";
    removed.ticker = "AAPL";
    removed.side = "BUY";
    removed.qty = "1500";
    removed.price = core::Money{12'340'000};
    struct Row {
        const QLocale* locale;
        const char* strategy;
        const char* yours;
        const char* putBack;
        const char* rows;
        const char* remove;
    };
    const Row rows[] = {
        {&qmtest::english, "1,234,567 @ $12.34", "1,234.5 @ $12.30", "Put Back: Buy 1,500 AAPL at $12.34, Mar 3, 2025",
         "1,204 rows", "Remove Your 1,204 Fills"},
        {&qmtest::german, "1.234.567 @ 12,34\u00a0$", "1.234,5 @ 12,30\u00a0$",
         "Put Back: Buy 1.500 AAPL at 12,34\u00a0$, 3. M\u00e4rz 2025", "1.204 rows", "Remove Your 1.204 Fills"},
    };
    for (const auto& r : rows) {
        const std::string name = r.locale->name().toStdString();
        EXPECT_EQ(FillsTexts::strategy(row, usd, *r.locale), r.strategy) << name;
        EXPECT_EQ(FillsTexts::yours(row, usd, *r.locale), r.yours) << name;
        EXPECT_EQ(FillsTexts::putBack(removed, usd, *r.locale), r.putBack) << name;
        EXPECT_EQ(FillsTexts::rowCount(1204, *r.locale), r.rows) << name;
        EXPECT_EQ(FillsTexts::removeTitle(1204, *r.locale), r.remove) << name;
    }
    // A quantity the file writes other than as a number is shown as written.
    removed.qty = "all";
    EXPECT_EQ(FillsTexts::putBack(removed, usd, qmtest::english), "Put Back: Buy all AAPL at $12.34, Mar 3, 2025");
}
