// The Trades tab's state: rows from filters, query and sort; the selection that follows them; the
// recent models; the doubtful trades and the breakdown loaded through an analysis.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPromise>

#include "kit/Trades/TradesModel.h"
#include "kit/Trades/TradeRuns.h"

using namespace qm;
using namespace qm::kit;
using V = std::vector<int64_t>;

namespace {

V rowIDs(const TradesModel& m) {
    V out;
    for (const auto* i : m.rows()) out.push_back(i->tradeID());
    return out;
}

// Trades 3, 1, 2 (file order), 4 open; 2 is short.
core::RunFolder threeAndOpen(std::string url) {
    return test::tradeRun({
        test::trade({.id = 3, .security = 10, .entry = "2021-03-01", .exit = "2021-03-05", .pnl = -20, .barsHeld = 4,
                     .reason = core::FillReason::stop}),
        test::trade({.id = 1, .security = 20, .entry = "2021-01-04", .exit = "2021-01-20", .pnl = 80, .barsHeld = 12}),
        test::trade({.id = 2, .security = 10, .entry = "2021-02-01", .exit = "2021-02-03", .pnl = 5, .barsHeld = 2,
                     .direction = core::Direction::short_}),
        test::trade({.id = 4, .security = 20, .entry = "2021-04-01", .pnl = 7, .barsHeld = 9}),
    }, std::move(url));
}

core::RunBreakdown withDoubtful(std::vector<std::pair<int64_t, const char*>> trades) {
    core::RunBreakdown b;
    b.doubtful = core::RunBreakdown::Doubtful{};
    for (auto [id, code] : trades) {
        core::RunBreakdown::DoubtfulTrade t;
        t.tradeID = id;
        t.findings.push_back({code, test::day("2021-03-02")});
        b.doubtful->trades.push_back(t);
    }
    return b;
}

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

TEST(TradesModel, StartsInFileOrderAndSortsOnTheFirstChange) {
    auto m = TradesModel::model(threeAndOpen("/runs/start"));
    EXPECT_EQ(rowIDs(*m), (V{3, 1, 2, 4}));
    EXPECT_EQ(m->selection(), 3);
    EXPECT_EQ(m->summary().count, 4);
    m->setFilter(TradeFilter::all);  // the same value still refreshes
    EXPECT_EQ(rowIDs(*m), (V{1, 2, 3, 4}));
    EXPECT_EQ(m->selection(), 3);  // still among the rows
}

TEST(TradesModel, ARunWithoutTrades) {
    auto m = TradesModel::model(test::tradeRun({}, "/runs/empty"));
    EXPECT_TRUE(m->rows().empty());
    EXPECT_FALSE(m->selection());
    EXPECT_EQ(m->summary().count, 0);
    EXPECT_EQ(m->item(std::nullopt), nullptr);
    EXPECT_EQ(m->item(5), nullptr);
}

TEST(TradesModel, SortingByExitPutsOpenTradesLastBothWaysByReturnMissingLast) {
    auto m = TradesModel::model(threeAndOpen("/runs/sort"));
    m->setSortOrder({{TradeSort::Column::exit, true}});
    EXPECT_EQ(rowIDs(*m), (V{1, 2, 3, 4}));
    m->setSortOrder({{TradeSort::Column::pnl, false}});
    EXPECT_EQ(rowIDs(*m), (V{1, 4, 2, 3}));
    m->setSortOrder({{TradeSort::Column::ticker, true}, {TradeSort::Column::barsHeld, false}});
    EXPECT_EQ(rowIDs(*m), (V{3, 2, 1, 4}));
    m->setSortOrder({{TradeSort::Column::exitReason, false}});
    EXPECT_EQ(rowIDs(*m).front(), 3);  // "Stop loss" after "Exit signal"
    EXPECT_EQ(rowIDs(*m).back(), 4);   // an open trade has no reason: the empty text
}

TEST(TradesModel, FiltersQueryAndTheSelectionThatFollows) {
    auto m = TradesModel::model(threeAndOpen("/runs/filter"));
    int rowChanges = 0;
    QObject::connect(m.get(), &TradesModel::rowsChanged, [&] { ++rowChanges; });
    m->setSelection(2);
    m->setFilter(TradeFilter::short_);
    EXPECT_EQ(rowIDs(*m), (V{2}));
    EXPECT_EQ(m->summary().count, 1);
    EXPECT_EQ(m->selection(), 2);
    m->setFilter(TradeFilter::winners);
    EXPECT_EQ(rowIDs(*m), (V{1, 2, 4}));
    m->setQuery("open");
    EXPECT_EQ(rowIDs(*m), (V{4}));
    EXPECT_EQ(m->selection(), 4);  // the selected trade left: the first row is selected
    EXPECT_EQ(m->summary().open, 1);
    const int before = rowChanges;
    m->setQuery("open");  // the same text does nothing
    EXPECT_EQ(rowChanges, before);
    m->setQuery("exit:stop");
    EXPECT_TRUE(m->rows().empty());
    EXPECT_FALSE(m->selection());
    m->setQuery("");
    m->setFilter(TradeFilter::all);
    EXPECT_FALSE(m->selection());  // a cleared selection stays cleared
    EXPECT_EQ(m->rows().size(), 4u);
}

TEST(TradesModel, StrategyFilterHidesTradesWithoutOne) {
    auto run = test::tradeRun({test::trade({.id = 1}), test::trade({.id = 1, .strategy = 1}), test::trade({.id = 2, .strategy = 0})},
                              "/runs/strategies");
    auto m = TradesModel::model(run);
    m->setStrategyFilter(0);
    ASSERT_EQ(m->rows().size(), 1u);
    EXPECT_EQ(m->rows()[0]->tradeID(), 2);
    m->setView(TradesView::bySecurity);
    EXPECT_EQ(m->headerSummary().count, 1);
    m->setView(TradesView::distribution);
    EXPECT_EQ(m->headerSummary().count, 3);
}

TEST(TradesModel, ARepeatedKeyListsEveryRowAndFindsTheFirst) {
    auto run = test::tradeRun({test::trade({.id = 5, .pnl = 1}), test::trade({.id = 5, .pnl = 2}),
                               test::trade({.id = 5, .pnl = 3, .strategy = 0})},
                              "/runs/repeated");
    auto m = TradesModel::model(run);
    EXPECT_EQ(m->items().size(), 3u);
    ASSERT_NE(m->item(5), nullptr);
    EXPECT_EQ(m->item(5)->trade.pnl.micros, 1'000'000);
    m->setSortOrder({{TradeSort::Column::pnl, false}});
    EXPECT_EQ(m->rows().size(), 3u);
    EXPECT_EQ(m->rows()[0]->trade.pnl.micros, 3'000'000);
    EXPECT_EQ(m->summary().pnl.micros, 6'000'000);
}

TEST(TradesModel, KeepsTheFourMostRecentRuns) {
    std::vector<std::shared_ptr<TradesModel>> made;
    for (int i = 0; i < 5; ++i) made.push_back(TradesModel::model(threeAndOpen("/runs/recent" + std::to_string(i))));
    made[1]->setQuery("open");
    EXPECT_EQ(TradesModel::recentCount(), 4u);
    EXPECT_EQ(TradesModel::model(threeAndOpen("/runs/recent1")), made[1]);
    EXPECT_EQ(TradesModel::model(threeAndOpen("/runs/recent1"))->query(), "open");
    auto again = TradesModel::model(threeAndOpen("/runs/recent0"));
    EXPECT_NE(again, made[0]);
    EXPECT_EQ(again->query(), "");
    EXPECT_EQ(TradesModel::recentCount(), 4u);
}

TEST(TradesModel, DoubtfulTradesArriveOncePerDataAndRefreshTheirQuery) {
    auto m = TradesModel::model(threeAndOpen("/runs/doubtful"));
    m->setQuery("doubtful");
    EXPECT_TRUE(m->rows().empty());
    int asked = 0;
    QPromise<core::RunBreakdown> reply;
    reply.start();
    TradesModel::Analyze analyze = [&](const std::optional<std::string>& store) {
        ++asked;
        EXPECT_EQ(store, "store");
        return reply.future();
    };
    m->loadDoubtful(analyze, "store", std::nullopt);  // no data: nothing asked
    EXPECT_EQ(asked, 0);
    m->loadDoubtful(analyze, "store", "fp1");
    EXPECT_EQ(asked, 1);
    auto b = withDoubtful({{2, "GAP"}, {3, "SPIKE"}, {2, "LATER"}});
    reply.addResult(b);
    reply.finish();
    settle();
    EXPECT_EQ(rowIDs(*m), (V{2, 3}));
    ASSERT_EQ(m->doubtful().at(2).size(), 1u);
    EXPECT_EQ(m->doubtful().at(2)[0].code, "GAP");  // the first entry of a pair wins
    m->loadDoubtful(analyze, "store", "fp1");
    EXPECT_EQ(asked, 1);
}

TEST(TradesModel, AFailedAnalysisIsTriedAgain) {
    auto m = TradesModel::model(threeAndOpen("/runs/doubtfulFail"));
    int asked = 0;
    TradesModel::Analyze failing = [&](const std::optional<std::string>&) {
        ++asked;
        return QtFuture::makeExceptionalFuture<core::RunBreakdown>(std::make_exception_ptr(std::runtime_error("busy")));
    };
    m->loadDoubtful(failing, "store", "fp");
    settle();
    EXPECT_TRUE(m->doubtful().empty());
    m->loadDoubtful(failing, "store", "fp");
    settle();
    EXPECT_EQ(asked, 2);
}

TEST(TradesModel, AFailedBreakdownShowsItsSentenceAndRetries) {
    auto m = TradesModel::model(threeAndOpen("/runs/breakdown"));
    int asked = 0;
    m->loadBreakdown([&](const std::optional<std::string>&) {
        ++asked;
        return QtFuture::makeExceptionalFuture<core::RunBreakdown>(std::make_exception_ptr(std::runtime_error("the run folder is missing")));
    }, std::nullopt);
    settle();
    EXPECT_FALSE(m->breakdownLoading());
    EXPECT_EQ(m->breakdownProblem(), "The run folder is missing.");
    EXPECT_FALSE(m->breakdown());
    m->loadBreakdown([&](const std::optional<std::string>&) {
        ++asked;
        return QtFuture::makeReadyFuture(core::RunBreakdown{});
    }, std::nullopt);
    EXPECT_FALSE(m->breakdownProblem());
    settle();
    EXPECT_TRUE(m->breakdown());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(TradesModel::sentence("Already a sentence."), "Already a sentence.");
}
