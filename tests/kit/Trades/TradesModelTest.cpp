// The Trades tab's state: rows from filters, query and sort; the selection that follows them; the
// recent models; the doubtful trades and the breakdown loaded through an analysis.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPromise>
#include <QThread>
#include <map>
#include <set>

#include "kit/Engine/EngineError.h"
#include "kit/Trades/TradesModel.h"
#include "kit/Trades/TradeRuns.h"

using namespace qm;
using namespace qm::kit;
using V = std::vector<int64_t>;

namespace {

// Keeps the model's row order, so comparing the result with a list checks the sorting as well as
// which trades are present.
V rowIDs(const TradesModel& m) {
    V out;
    for (const auto* i : m.rows()) out.push_back(i->tradeID());
    return out;
}

// Trades 3, 1, 2 (file order), 4 open; 2 is short.
core::RunFolder threeAndOpen(std::string url) {
    // The file order 3, 1, 2, 4 differs on purpose from the order by entry date, which is also the
    // order by ID (1, 2, 3, 4), so a test can tell unsorted rows from sorted ones. Securities 10
    // and 20 each have two trades, which gives ties for a second sort column and lets two trades
    // share one price history.
    return test::tradeRun({
        test::trade({.id = 3, .security = 10, .entry = "2021-03-01", .exit = "2021-03-05", .pnl = -20, .barsHeld = 4,
                     .reason = core::FillReason::stop}),
        test::trade({.id = 1, .security = 20, .entry = "2021-01-04", .exit = "2021-01-20", .pnl = 80, .barsHeld = 12}),
        test::trade({.id = 2, .security = 10, .entry = "2021-02-01", .exit = "2021-02-03", .pnl = 5, .barsHeld = 2,
                     .direction = core::Direction::short_}),
        test::trade({.id = 4, .security = 20, .entry = "2021-04-01", .pnl = 7, .barsHeld = 9}),
    }, std::move(url));
}

// Each pair becomes its own entry, so an ID given twice yields two entries for the same trade
// rather than one with two findings. An empty list still sets `doubtful`, which then holds no
// trades.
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

// Futures hand their results to the model through the event loop, and one delivery can queue
// another, hence several passes. There is no waiting here: it suits replies that are already
// finished, while anything behind a timer needs `waitFor`.
void processEventsAFewTimes() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

TEST(TradesModel, StartsInFileOrderAndSortsOnTheFirstChange) {
    // Models are held by the run's URL across tests in the process, so each test takes a URL of
    // its own. A shared one could return an earlier test's model with its query, sort and
    // selection still set.
    auto m = TradesModel::model(threeAndOpen("/runs/start"));
    EXPECT_EQ(rowIDs(*m), (V{3, 1, 2, 4}));
    // The selection starts on the first row in file order, trade 3, not on the lowest ID.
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
    // Neither a missing ID nor an unknown one is an error: both lookups give a null pointer, which
    // callers have to check for.
    EXPECT_EQ(m->item(std::nullopt), nullptr);
    EXPECT_EQ(m->item(5), nullptr);
}

TEST(TradesModel, SortingByExitPutsOpenTradesLastBothWaysByReturnMissingLast) {
    auto m = TradesModel::model(threeAndOpen("/runs/sort"));
    m->setSortOrder({{TradeSort::Column::exit, true}});
    // The exits run 20 January (1), 3 February (2) and 5 March (3); trade 4 has none and comes
    // last.
    EXPECT_EQ(rowIDs(*m), (V{1, 2, 3, 4}));
    m->setSortOrder({{TradeSort::Column::pnl, false}});
    // Profits falling: 80, 7, 5, -20. The open trade 4 takes its place by its running profit of 7.
    EXPECT_EQ(rowIDs(*m), (V{1, 4, 2, 3}));
    m->setSortOrder({{TradeSort::Column::ticker, true}, {TradeSort::Column::barsHeld, false}});
    // The ticker decides first, so security 10's trades precede security 20's. Within each, bars
    // held fall: 4 then 2 gives 3, 2; 12 then 9 gives 1, 4.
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
    // Winners are the trades with a profit above zero: 80, 5 and 7. Trade 4 counts although it is
    // still open, and only trade 3, at -20, drops out.
    EXPECT_EQ(rowIDs(*m), (V{1, 2, 4}));
    m->setQuery("open");
    EXPECT_EQ(rowIDs(*m), (V{4}));
    EXPECT_EQ(m->selection(), 4);  // the selected trade left: the first row is selected
    EXPECT_EQ(m->summary().open, 1);
    // Setting an equal query emits no `rowsChanged`, unlike setting an equal filter, which
    // rebuilds the rows.
    const int before = rowChanges;
    m->setQuery("open");  // the same text does nothing
    EXPECT_EQ(rowChanges, before);
    m->setQuery("exit:stop");
    // No trade satisfies both the winners filter and the stop query: the only stopped trade, 3,
    // lost 20. With no rows there is no first row to fall back on, so the selection becomes empty.
    EXPECT_TRUE(m->rows().empty());
    EXPECT_FALSE(m->selection());
    m->setQuery("");
    m->setFilter(TradeFilter::all);
    EXPECT_FALSE(m->selection());  // a cleared selection stays cleared
    EXPECT_EQ(m->rows().size(), 4u);
}

TEST(TradesModel, StrategyFilterHidesTradesWithoutOne) {
    // Two trades share ID 1, one without a strategy and one with strategy 1. Filtering on strategy
    // 0 must hide both, so a missing strategy may not be taken for 0.
    auto run = test::tradeRun({test::trade({.id = 1}), test::trade({.id = 1, .strategy = 1}), test::trade({.id = 2, .strategy = 0})},
                              "/runs/strategies");
    auto m = TradesModel::model(run);
    m->setStrategyFilter(0);
    ASSERT_EQ(m->rows().size(), 1u);
    EXPECT_EQ(m->rows()[0]->tradeID(), 2);
    m->setView(TradesView::bySecurity);
    // The header's summary depends on the view: by security it follows the filtered rows (1
    // trade), while the distribution view counts the whole run (3 trades) although the strategy
    // filter is still set.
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
    // Lookup by ID returns the first trade in file order, whose profit of 1 is 1,000,000 micros.
    // The other two remain in the items and rows.
    EXPECT_EQ(m->item(5)->trade.pnl.micros, 1'000'000);
    m->setSortOrder({{TradeSort::Column::pnl, false}});
    EXPECT_EQ(m->rows().size(), 3u);
    EXPECT_EQ(m->rows()[0]->trade.pnl.micros, 3'000'000);
    // The summary adds up rows, not distinct IDs: 1 + 2 + 3 = 6, or 6,000,000 micros.
    EXPECT_EQ(m->summary().pnl.micros, 6'000'000);
}

TEST(TradesModel, PartsMadeOnAWorkerBecomeTheModelUnlessOneIsHeldMeanwhile) {
    auto run = std::make_shared<const core::RunFolder>(threeAndOpen("/runs/parts"));
    // `held` only looks a model up. Nothing has been made for this URL yet, and asking must not
    // make one.
    EXPECT_EQ(TradesModel::held(run->url), nullptr);
    TradesModel::Parts parts;
    // The thread writes to the local `parts` by reference, so nothing may read it until `wait`
    // returns. The run is captured by value, which shares its ownership with the thread. Deleting
    // the thread object is allowed only once it has finished, hence the order start, wait, delete.
    QThread* maker = QThread::create([&parts, run] { parts = TradesModel::parts(run); });
    maker->start();
    maker->wait();
    delete maker;
    ASSERT_EQ(parts.items.size(), 4u);
    EXPECT_EQ(parts.summary.count, 4);
    EXPECT_EQ(parts.summary.open, 1);
    auto m = TradesModel::model(std::move(parts));
    EXPECT_EQ(TradesModel::held(run->url), m);
    EXPECT_EQ(rowIDs(*m), (V{3, 1, 2, 4}));  // file order, as a model made at once
    EXPECT_EQ(m->selection(), 3);
    // Lookup by ID must still work after the parts have been moved into the model.
    ASSERT_NE(m->item(2), nullptr);
    EXPECT_EQ(m->item(2)->tradeID(), 2);
    m->setQuery("open");

    // A second set of parts for a run already held is dropped: the held model, its query kept, wins.
    auto later = TradesModel::model(TradesModel::parts(run));
    EXPECT_EQ(later, m);
    EXPECT_EQ(later->query(), "open");
}

TEST(TradesModel, KeepsTheFourMostRecentRuns) {
    // These pointers keep all five models alive, even the one the recent list drops. Without them
    // the dropped model's address could be reused, and comparing a new model with `made[0]` would
    // prove nothing.
    std::vector<std::shared_ptr<TradesModel>> made;
    for (int i = 0; i < 5; ++i) made.push_back(TradesModel::model(threeAndOpen("/runs/recent" + std::to_string(i))));
    // The query marks this model, so that getting it back later can be told from getting a fresh
    // one for the same run.
    made[1]->setQuery("open");
    EXPECT_EQ(TradesModel::recentCount(), 4u);
    EXPECT_EQ(TradesModel::model(threeAndOpen("/runs/recent1")), made[1]);
    EXPECT_EQ(TradesModel::model(threeAndOpen("/runs/recent1"))->query(), "open");
    // Run 0 was the oldest when the fifth model was made, so it was dropped. Asking for it again
    // makes a new model with an empty query and pushes out another, leaving the count at four.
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
    // A started but unfinished promise keeps the analysis pending, so the test decides when the
    // answer arrives.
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
    processEventsAFewTimes();
    // The query was set before the findings came and is not set again: their arrival alone must
    // rebuild the rows. Trade 2 is listed once although the answer names it twice.
    EXPECT_EQ(rowIDs(*m), (V{2, 3}));
    ASSERT_EQ(m->doubtful().at(2).size(), 1u);
    EXPECT_EQ(m->doubtful().at(2)[0].code, "GAP");  // the first entry of a pair wins
    m->loadDoubtful(analyze, "store", "fp1");
    EXPECT_EQ(asked, 1);
}

// The data changes while the doubtful trades of the old data are still being asked for: the old
// answer, arriving last, is of data no longer open and leaves the new data's findings in place.
TEST(TradesModel, ALateAnswerForDataNoLongerOpenIsDropped) {
    auto m = TradesModel::model(threeAndOpen("/runs/doubtfulLate"));
    std::map<std::string, QPromise<core::RunBreakdown>> replies;
    TradesModel::Analyze analyze = [&](const std::optional<std::string>& store) {
        // Each store gets its own promise, which lets the test answer the two requests in the
        // opposite order to the asking. References into a `std::map` stay valid as further entries
        // are added.
        auto& reply = replies[*store];
        reply.start();
        return reply.future();
    };
    m->loadDoubtful(analyze, "old", "fp1");
    m->loadDoubtful(analyze, "new", "fp2");
    ASSERT_EQ(replies.size(), 2u);
    replies["new"].addResult(withDoubtful({{3, "SPIKE"}}));
    replies["new"].finish();
    processEventsAFewTimes();
    replies["old"].addResult(withDoubtful({{2, "GAP"}}));
    replies["old"].finish();
    processEventsAFewTimes();
    ASSERT_EQ(m->doubtful().size(), 1u);
    ASSERT_TRUE(m->doubtful().count(3));
    EXPECT_EQ(m->doubtful().at(3)[0].code, "SPIKE");
    // The new data's findings are the loaded ones: asking again for it asks nothing.
    m->loadDoubtful(analyze, "new", "fp2");
    EXPECT_EQ(replies.size(), 2u);
}

TEST(TradesModel, AFailedAnalysisIsTriedAgain) {
    auto m = TradesModel::model(threeAndOpen("/runs/doubtfulFail"));
    int asked = 0;
    TradesModel::Analyze failing = [&](const std::optional<std::string>&) {
        ++asked;
        return QtFuture::makeExceptionalFuture<core::RunBreakdown>(std::make_exception_ptr(std::runtime_error("busy")));
    };
    m->loadDoubtful(failing, "store", "fp");
    processEventsAFewTimes();
    EXPECT_TRUE(m->doubtful().empty());
    // The same fingerprint is asked for again because a failure does not count as loaded; after a
    // success this call would ask nothing.
    m->loadDoubtful(failing, "store", "fp");
    processEventsAFewTimes();
    EXPECT_EQ(asked, 2);
}

TEST(TradesModel, AFailedBreakdownShowsItsSentenceAndRetries) {
    auto m = TradesModel::model(threeAndOpen("/runs/breakdown"));
    int asked = 0;
    // The breakdown is requested even with no store, whereas the doubtful trades are not asked for
    // without a fingerprint.
    m->loadBreakdown([&](const std::optional<std::string>&) {
        ++asked;
        return QtFuture::makeExceptionalFuture<core::RunBreakdown>(std::make_exception_ptr(std::runtime_error("the run folder is missing")));
    }, std::nullopt);
    processEventsAFewTimes();
    EXPECT_FALSE(m->breakdownLoading());
    // The error's text gets a capital first letter and a closing full stop; `sentence` leaves text
    // that already has both as it is.
    EXPECT_EQ(m->breakdownProblem(), "The run folder is missing.");
    EXPECT_FALSE(m->breakdown());
    m->loadBreakdown([&](const std::optional<std::string>&) {
        ++asked;
        return QtFuture::makeReadyFuture(core::RunBreakdown{});
    }, std::nullopt);
    // Checked before any events run: starting the retry clears the old problem at once, without
    // waiting for the new answer.
    EXPECT_FALSE(m->breakdownProblem());
    processEventsAFewTimes();
    EXPECT_TRUE(m->breakdown());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(TradesModel::sentence("Already a sentence."), "Already a sentence.");
}

namespace {

// Makes one flat bar for each calendar day, weekends included. 200 bars from 2020-12-01 reach
// 2021-06-18 and so cover the dates of all the trades in `threeAndOpen`.
core::Bars dailyBars(int64_t security, const char* first, int count) {
    core::Bars b;
    b.id = core::SecurityID{security};
    core::Day d = test::day(first);
    for (int i = 0; i < count; ++i, d = core::Day::fromDaysSinceEpoch(d.daysSinceEpoch() + 1)) {
        b.dates.push_back(d);
        for (auto* list : {&b.open, &b.high, &b.low, &b.close}) list->push_back(core::Money{100'000'000});
    }
    return b;
}

// The engine side of chart loading: the open data's fingerprint and counted bar requests.
struct FakeBars {
    std::string fingerprint = "fp";
    // Each bar request sets `fingerprint` to this value. Left equal, the data stays the same; set
    // to something else, it changes between the request and the model's handling of the reply.
    std::string fingerprintAfterFetch = "fp";
    std::optional<core::LockboxStamp> lockbox;
    std::vector<int64_t> asked;
    std::set<int64_t> notInData;  // securities the open data lacks: the engine answers NOT_FOUND
    // The callbacks capture `this`, so the `FakeBars` must outlive every load that uses the
    // source.
    TradesModel::BarSource source() {
        TradesModel::BarSource s;
        s.openStore = [this] {
            core::OpenInfo info;
            info.fingerprint = fingerprint;
            info.lockbox = lockbox;
            return std::optional<core::OpenInfo>(info);
        };
        // The requested dates are ignored, and only the security's ID is recorded, in the order of
        // asking. Requests are noted even when they fail.
        s.bars = [this](core::SecurityID id, std::optional<core::Day>, std::optional<core::Day>) {
            asked.push_back(id.rawValue);
            fingerprint = fingerprintAfterFetch;
            if (notInData.count(id.rawValue))
                return QtFuture::makeExceptionalFuture<core::Bars>(std::make_exception_ptr(EngineError::failure(core::EngineFailure{
                    core::EngineErrorCode::notFound, "The open data has no security " + std::to_string(id.rawValue) + ".", {}})));
            return QtFuture::makeReadyFuture(dailyBars(id.rawValue, "2020-12-01", 200));
        };
        return s;
    }
};

// Gives up silently after 400 rounds, so callers check the outcome themselves. The short sleep
// matters: with no events pending, `processEvents` returns at once, and the rounds could run out
// before a pause of 20 or 30 ms has passed.
void waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done()) QThread::msleep(1);
    }
}

}  // namespace

TEST(TradesModel, ChartLoadsAfterAPauseThenFromTheCache) {
    auto m = TradesModel::model(threeAndOpen("/runs/chart"));
    BarHistoryCache cache(8);
    FakeBars engine;
    m->setSelection(3);  // security 10
    m->loadChart(engine.source(), "fp", cache, 20);
    // `loading` names the trade as soon as the load is asked for, while the engine hears nothing
    // until the pause is over.
    EXPECT_EQ(m->loading(), 3);
    EXPECT_TRUE(engine.asked.empty());
    waitFor([&] { return m->chart().has_value(); });
    ASSERT_TRUE(m->chart());
    EXPECT_FALSE(m->loading());
    EXPECT_EQ(m->chart()->tradeID, 3);
    EXPECT_EQ(engine.asked, (V{10}));

    // Trade 2 is on the same security: shown at once, no loading, no fetch.
    m->setSelection(2);
    // Records the loading state at every change, so even a brief loading state on the way to the
    // cached chart would be caught, not just a wrong final one.
    std::vector<std::optional<int64_t>> loadings;
    auto c = QObject::connect(m.get(), &TradesModel::chartChanged, [&] { loadings.push_back(m->loading()); });
    m->loadChart(engine.source(), "fp", cache, 20);
    EXPECT_EQ(m->chart()->tradeID, 2);
    EXPECT_FALSE(m->loading());
    EXPECT_TRUE(std::none_of(loadings.begin(), loadings.end(), [](auto l) { return l.has_value(); }));
    EXPECT_EQ(engine.asked.size(), 1u);
    // The handler writes to the local `loadings`, and the recent list can keep the model alive
    // after this test ends.
    QObject::disconnect(c);
}

TEST(TradesModel, PricesFetchedWithoutALockboxAreNotShownWhileItIsSealed) {
    auto m = TradesModel::model(threeAndOpen("/runs/chartSealed"));
    BarHistoryCache cache(8);
    FakeBars engine;
    m->setSelection(3);  // security 10
    m->loadChart(engine.source(), "fp", cache, 0);
    waitFor([&] { return m->chart().has_value(); });
    ASSERT_EQ(engine.asked, (V{10}));

    // The same data with its lockbox sealed: the stored history is not reused.
    core::LockboxStamp sealed;
    sealed.state = core::LockboxState::sealed;
    sealed.start = test::day("2021-01-04");
    sealed.dataThrough = test::day("2020-12-31");
    engine.lockbox = sealed;
    m->setSelection(2);  // also security 10
    m->loadChart(engine.source(), "fp", cache, 0);
    // The fingerprint and security match the stored history, yet the load starts over: the
    // lockbox's state also decides whether a history may be reused.
    EXPECT_EQ(m->loading(), 2);
    waitFor([&] { return !m->loading().has_value(); });
    EXPECT_EQ(engine.asked, (V{10, 10}));

    // Revealed, the data is whole again: the first history serves at once.
    engine.lockbox->state = core::LockboxState::revealed;
    m->setSelection(3);
    m->loadChart(engine.source(), "fp", cache, 0);
    EXPECT_FALSE(m->loading());
    ASSERT_TRUE(m->chart());
    EXPECT_EQ(m->chart()->tradeID, 3);
    EXPECT_EQ(engine.asked.size(), 2u);
}

TEST(TradesModel, MovingOnDuringThePauseFetchesOnlyTheLast) {
    auto m = TradesModel::model(threeAndOpen("/runs/chartMove"));
    BarHistoryCache cache(8);
    FakeBars engine;
    m->setSelection(3);  // security 10
    m->loadChart(engine.source(), "fp", cache, 30);
    m->setSelection(1);  // security 20
    m->loadChart(engine.source(), "fp", cache, 30);
    waitFor([&] { return m->chart().has_value(); });
    // The second load replaces the first while it is still pausing, so security 10 is never
    // requested.
    EXPECT_EQ(engine.asked, (V{20}));
    EXPECT_EQ(m->chart()->tradeID, 1);
}

TEST(TradesModel, ASecurityTheOpenDataLacksHasNoPricesRatherThanAFailure) {
    auto m = TradesModel::model(threeAndOpen("/runs/chartNotInData"));
    BarHistoryCache cache(8);
    FakeBars engine;
    engine.notInData = {10};
    m->setSelection(3);  // security 10
    m->loadChart(engine.source(), "fp", cache, 0);
    waitFor([&] { return !m->loading(); });
    ASSERT_TRUE(m->chartProblem());
    // The engine's not-found error becomes `noBars`, tied to the trade, instead of the general
    // `failed`.
    EXPECT_EQ(m->chartProblem()->kind, TradesModel::ChartProblem::Kind::noBars);
    EXPECT_EQ(m->chartProblem()->trade, 3);
    EXPECT_FALSE(m->chart());
    // A security the data holds charts as before.
    m->setSelection(1);  // security 20
    m->loadChart(engine.source(), "fp", cache, 0);
    waitFor([&] { return m->chart().has_value(); });
    EXPECT_FALSE(m->chartProblem());
}

TEST(TradesModel, ChartProblems) {
    auto m = TradesModel::model(threeAndOpen("/runs/chartProblems"));
    BarHistoryCache cache(8);
    FakeBars engine;
    // Without a fingerprint the problem is set at once, with no pause and no request. The
    // selection is still the initial one, trade 3 on security 10, which the loads below rely on.
    m->loadChart(engine.source(), std::nullopt, cache, 0);
    ASSERT_TRUE(m->chartProblem());
    EXPECT_EQ(m->chartProblem()->kind, TradesModel::ChartProblem::Kind::noData);

    // The data is replaced while the prices load: a failure, and nothing kept.
    engine.fingerprintAfterFetch = "other";
    m->loadChart(engine.source(), "fp", cache, 0);
    waitFor([&] { return !m->loading(); });
    ASSERT_TRUE(m->chartProblem());
    EXPECT_EQ(m->chartProblem()->kind, TradesModel::ChartProblem::Kind::failed);
    EXPECT_EQ(m->chartProblem()->message, "The project\u2019s data changed while its prices were loading.");
    EXPECT_FALSE(cache.cached({"fp", core::SecurityID{10}, std::nullopt}));

    // Bars that end before the trade: no chart for it.
    cache.history({"fp2", core::SecurityID{10}, std::nullopt}, [] { return QtFuture::makeReadyFuture(dailyBars(10, "2019-01-01", 10)); });
    processEventsAFewTimes();
    m->loadChart(engine.source(), "fp2", cache, 0);
    ASSERT_TRUE(m->chartProblem());
    EXPECT_EQ(m->chartProblem()->kind, TradesModel::ChartProblem::Kind::noBars);
    EXPECT_EQ(m->chartProblem()->trade, 3);

    // With nothing selected, a load clears the previous trade's problem and leaves no chart.
    m->setSelection(std::nullopt);
    m->loadChart(engine.source(), "fp2", cache, 0);
    EXPECT_FALSE(m->chartProblem());
    EXPECT_FALSE(m->chart());
}
