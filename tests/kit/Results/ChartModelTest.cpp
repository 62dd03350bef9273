// The Chart tab's model over a small run, loaded through a fake engine that writes the trace file
// the way the engine does: the recent models, showing, carrying and stepping through securities
// and trades, the focus margins, the lower line, the refused trace, and the failures.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <fstream>

#include "../Trades/TradeRuns.h"
#include "kit/Engine/EngineError.h"
#include "kit/Results/ChartModel.h"
#include "kit/Trades/BarHistoryCache.h"

using namespace qm;
using namespace qm::kit;
using qm::test::day;

namespace {

core::Money chartMoney(double v) { return core::Money{int64_t(v * 1e6)}; }

// 100 weekdays from 2021-01-04.
std::vector<core::Day> hundredDays() {
    std::vector<core::Day> days;
    // The loop walks calendar days and keeps Monday to Friday. The start is a Monday, so index 5
    // is 11 January, and the tests can name days by index.
    for (int64_t d = day("2021-01-04").daysSinceEpoch(); days.size() < 100; ++d) {
        const core::Day x = core::Day::fromDaysSinceEpoch(d);
        if (x.weekday() <= 5) days.push_back(x);
    }
    return days;
}

// The name becomes the run's path, by which ChartModel recognises a run it already has a model
// for. Tests use different names so that they do not pick up each other's state. Security 10 has
// three trades, 20 has two with the last still open, and 30 has none.
core::RunFolder smallRun(const std::string& name) {
    using qm::test::trade;
    core::RunFolder run;
    run.url = std::filesystem::path("/runs") / name;
    run.symbols = {qm::test::security(10, "Alpha", "AA"), qm::test::security(20, "Beta", "BB"),
                   qm::test::security(30, "Gamma", "GC")};
    const auto days = hundredDays();
    // Two rows mark the first and last day of the run; the chart's 100 days come from the trace
    // and the bars.
    for (const auto& d : {days[0], days[99]}) {
        core::DailyRow row;
        row.day = d;
        run.daily.push_back(row);
    }
    auto iso = [&](int i) { return days[size_t(i)].iso(); };
    static std::vector<std::string> keep;  // TradeSpec takes C strings
    // The nine strings go in before a pointer to one is taken. A growing vector moves its strings,
    // which would leave earlier pointers invalid. Clearing also ends the pointers from the
    // previous call.
    keep.clear();
    // The numbers are day indices in pairs of entry and exit. The last, 80, is the entry of the
    // open trade.
    for (int i : {10, 14, 40, 45, 70, 75, 20, 22, 80}) keep.push_back(iso(i));
    run.trades = {trade({.id = 1, .security = 10, .entry = keep[0].c_str(), .exit = keep[1].c_str()}),
                  trade({.id = 2, .security = 10, .entry = keep[2].c_str(), .exit = keep[3].c_str()}),
                  trade({.id = 3, .security = 10, .entry = keep[4].c_str(), .exit = keep[5].c_str()}),
                  trade({.id = 4, .security = 20, .entry = keep[6].c_str(), .exit = keep[7].c_str()}),
                  trade({.id = 5, .security = 20, .entry = keep[8].c_str()})};
    return run;
}

// Covers the same 100 days as the bars. "trend" is a price and is drawn on the prices, while
// "rsi2" and "slow" go below them, so "rsi2" is the first lower line.
core::RunTrace traceOf(int64_t security, const std::string& ticker) {
    core::RunTrace t;
    t.security = {core::SecurityID{security}, ticker, ticker + " Inc", "stock"};
    for (const auto& d : hundredDays()) {
        t.dates.push_back({d, std::nullopt});
        t.member.push_back(true);
    }
    std::vector<std::optional<double>> trend, rsi;
    for (size_t i = 0; i < t.dates.size(); ++i) {
        trend.push_back(100.0 + double(i) * 0.1);
        rsi.push_back(double(i % 50));
    }
    t.lines = {{"trend", 4, "Price", trend}, {"rsi2", 5, "Number", rsi}, {"slow", 6, "Number", rsi}};
    t.sides.long_ = true;
    // Day 3 is also the close that the fake engine's choices describe, so the two meet in the test
    // of the day's explanation.
    t.rows.entryLong = {t.dates[3]};
    return t;
}

// The same prices on each day, with open and close inside low and high.
core::Bars barsOf(int64_t security) {
    core::Bars b;
    b.id = core::SecurityID{security};
    for (const auto& d : hundredDays()) {
        b.dates.push_back(d);
        b.open.push_back(chartMoney(100));
        b.high.push_back(chartMoney(104));
        b.low.push_back(chartMoney(98));
        b.close.push_back(chartMoney(101));
        b.volume.push_back(1);
    }
    return b;
}

// An engine that answers from the tables above, and counts what it was asked.
struct FakeChartEngine {
    std::optional<std::string> refuseTrace;  // answer "run.trace" with BAD_REQUEST and this message
    std::optional<std::string> failBars;
    bool barsNotFound = false;  // answer "data.bars" as for a security the open data lacks
    std::vector<core::FoundSecurity> found;
    // The counts let a test show that a request was not made at all, and the paths let it look for
    // a trace file left behind.
    int traces = 0, choices = 0, finds = 0;
    std::vector<std::string> traceFiles;

    // The functions refer to this engine, so it must outlive the loads that use them.
    ChartModel::Source source() {
        ChartModel::Source s;
        s.find = [this](const std::string&, int64_t) {
            ++finds;
            return QtFuture::makeReadyFuture(core::FoundSecurities{found, false});
        };
        s.bars = [this](core::SecurityID id) {
            // A plain error and a "not found" from the engine take different ways through the
            // model: the first becomes a failure, the second a security without prices.
            if (failBars)
                return QtFuture::makeExceptionalFuture<core::Bars>(std::make_exception_ptr(std::runtime_error(*failBars)));
            if (barsNotFound)
                return QtFuture::makeExceptionalFuture<core::Bars>(std::make_exception_ptr(EngineError::failure(core::EngineFailure{
                    core::EngineErrorCode::notFound, "The open data has no security " + std::to_string(id.rawValue) + ".", {}})));
            return QtFuture::makeReadyFuture(barsOf(id.rawValue));
        };
        s.trace = [this](const QString&, core::SecurityID id, std::optional<int64_t>, const QString& to) {
            // Counted and noted before the refusal, so a refused request is seen by the tests as
            // well.
            ++traces;
            traceFiles.push_back(to.toStdString());
            if (refuseTrace)
                return QtFuture::makeExceptionalFuture<core::TraceWritten>(std::make_exception_ptr(
                    EngineError::failure(core::EngineFailure{core::EngineErrorCode::badRequest, *refuseTrace, {}})));
            // An output stream does not create folders, so the parent has to be there first.
            std::filesystem::create_directories(std::filesystem::path(to.toStdString()).parent_path());
            // The stream is a temporary and closes at the end of this statement. The file is
            // therefore complete before the future below reports it ready.
            std::ofstream(to.toStdString()) << core::dumpCompact(traceOf(id.rawValue, id.rawValue == 10 ? "AA" : "BB").toJson());
            return QtFuture::makeReadyFuture(core::TraceWritten{to.toStdString(), 1, 100});
        };
        // The answer is the same whichever day is asked for: security 10, ranked second of 14,
        // found no free slot at the close of day 3.
        s.choices = [this](const QString&, const core::ChoicesPick&, std::optional<int64_t>) {
            ++choices;
            core::DayChoices answer;
            answer.strategies = 1;
            core::DayChoices::Close close;
            close.date = {hundredDays()[3], std::nullopt};
            close.ranked = 14;
            close.freeSlots = 1;
            core::DayChoices::Candidate c;
            c.id = core::SecurityID{10};
            c.position = 2;
            c.outcome = core::ChoiceOutcome::noSlot;
            close.candidates.push_back(c);
            answer.closes.push_back(close);
            return QtFuture::makeReadyFuture(answer);
        };
        return s;
    }
};

// Runs the event loop while it waits, because a load's continuations may need it to proceed. The
// condition is checked once more at the end, so a load that finishes just at the limit still
// counts.
bool settle(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class ChartModelTest : public ::testing::Test {
protected:
    // A fatal assertion can leave a void function only, so the check sits in load(). If it fails
    // there, the model is returned all the same.
    std::shared_ptr<ChartModel> loaded(const std::string& name) {
        auto model = ChartModel::model(smallRun(name));
        load(*model);
        return model;
    }
    // Passing nullopt for the fingerprint stands for no data being open.
    void load(ChartModel& model, std::optional<std::string> fingerprint = std::string("fp")) {
        model.load(engine.source(), fingerprint, cache, traces.path().toStdString());
        ASSERT_TRUE(settle([&] { return !model.loading(); }));
    }
    // Engine, cache and folder are new for each test, whereas the list of recent models belongs to
    // ChartModel and carries over from one test to the next.
    FakeChartEngine engine;
    BarHistoryCache cache{8};
    QTemporaryDir traces;
};

}  // namespace

TEST_F(ChartModelTest, RecentModelsKeepFourAndReuseARunsModel) {
    auto first = ChartModel::model(smallRun("recent-1"));
    // Run 1 is now the one visited longest ago. Asking for it again below moves it to the front,
    // so the fifth run pushes out run 2.
    for (int i = 2; i <= 4; ++i) ChartModel::model(smallRun("recent-" + std::to_string(i)));
    EXPECT_EQ(ChartModel::model(smallRun("recent-1")), first);  // now the most recent
    ChartModel::model(smallRun("recent-5"));
    EXPECT_EQ(ChartModel::recent().size(), ChartModel::recentCount);
    EXPECT_FALSE(ChartModel::existing("/runs/recent-2"));  // visited longest ago
    EXPECT_EQ(ChartModel::existing("/runs/recent-1"), first);
}

TEST_F(ChartModelTest, NewModelChartsTheMostTradedSecurityOrTheFirstSymbol) {
    auto model = ChartModel::model(smallRun("first"));
    // Security 10 has three trades against two for security 20.
    EXPECT_EQ(model->security(), core::SecurityID{10});
    EXPECT_FALSE(model->strategy());
    auto noTrades = smallRun("no-trades");
    noTrades.trades.clear();
    // With no trades to count, the first symbol in the run's list is taken.
    EXPECT_EQ(ChartModel::model(noTrades)->security(), core::SecurityID{10});
    noTrades.symbols.clear();
    // Needs a path of its own: under the old one the existing model would come back, with its
    // security already chosen.
    noTrades.url = "/runs/nothing";
    EXPECT_FALSE(ChartModel::model(noTrades)->security());
}

TEST_F(ChartModelTest, LoadBuildsTheChartRemovesTheTraceFileAndAsksForChoices) {
    auto model = loaded("load");
    ASSERT_TRUE(model->chart());
    EXPECT_FALSE(model->problem());
    EXPECT_EQ(model->label()->ticker, "AA");
    EXPECT_EQ(model->chart()->days.size(), 100u);
    EXPECT_EQ(model->lower()->name, "rsi2");
    // The choices are asked for as part of the load, without a call from outside.
    EXPECT_EQ(engine.choices, 1);
    ASSERT_EQ(engine.traceFiles.size(), 1u);
    // The trace file exists just for the handover and is removed once it has been read.
    EXPECT_FALSE(std::filesystem::exists(engine.traceFiles[0]));
    // The day the security was ranked second explains itself beside "Entry possible, long".
    const auto said = model->choices(3);
    ASSERT_EQ(said.count("possible_long"), 1u);
    EXPECT_NE(said.at("possible_long").find("2nd of 14"), std::string::npos) << said.at("possible_long");
    // Day 4 is inside the chart but has no choices, and day 500 is beyond it. Both give an empty
    // answer.
    EXPECT_TRUE(model->choices(4).empty());
    EXPECT_TRUE(model->choices(500).empty());

    model->setLowerLine("slow");
    EXPECT_EQ(model->lower()->name, "slow");
    model->setLowerLine("trend");  // on the prices: the first lower line instead
    EXPECT_EQ(model->lower()->name, "rsi2");
}

TEST_F(ChartModelTest, ASealedLockboxKeepsItsOwnPriceHistory) {
    auto model = loaded("sealed");
    ASSERT_TRUE(model->chart());
    const core::SecurityID security = *model->security();
    // The two keys differ in their last field, the cut-off day. A history that stops at the
    // cut-off must not stand in for the whole one, or the other way round.
    const BarHistoryCache::Key whole{"fp", security, std::nullopt};
    const BarHistoryCache::Key sealed{"fp", security, std::nullopt, day("2020-12-31")};
    EXPECT_EQ(cache.fetches(whole), 1);
    EXPECT_EQ(cache.fetches(sealed), 0);

    model->load(engine.source(), std::string("fp"), cache, traces.path().toStdString(), day("2020-12-31"));
    ASSERT_TRUE(settle([&] { return !model->loading(); }));
    EXPECT_EQ(cache.fetches(sealed), 1);
    // The count stays at 1, so this load was served from the cache.
    load(*model);  // no lockbox again: the whole history is still stored
    EXPECT_EQ(cache.fetches(whole), 1);
}

TEST_F(ChartModelTest, NoDataAndNoSecurityEndWithoutARequest) {
    auto model = ChartModel::model(smallRun("no-data"));
    // Ends before the engine is asked, with the reason kept as the problem.
    load(*model, std::nullopt);
    ASSERT_TRUE(model->problem());
    EXPECT_EQ(model->problem()->kind, ChartModel::Problem::Kind::noData);
    EXPECT_EQ(engine.traces, 0);

    auto bare = smallRun("look-once");
    bare.trades.clear();
    bare.symbols.clear();
    auto looking = ChartModel::model(bare);
    // The index is listed first, so taking the first hit blindly would chart the wrong security.
    engine.found = {{core::SecurityID{5}, "IDX", "Index", "index", day("2000-01-01"), day("2021-01-01")},
                    {core::SecurityID{20}, "BB", "Beta", "stock", day("2000-01-01"), day("2021-01-01")}};
    load(*looking);
    EXPECT_EQ(looking->security(), core::SecurityID{20});  // the first that is not an index
    EXPECT_TRUE(looking->chart());
    EXPECT_EQ(engine.finds, 1);

    // The other path gives a new model; the one above has found its security by now.
    auto twice = ChartModel::model([&] { auto r = bare; r.url = "/runs/look-twice"; return r; }());
    // Leaves the index as the one hit, so the search finds nothing to chart.
    engine.found = {engine.found[0]};
    load(*twice);
    // The second load does not search again. Finding nothing is not reported as a problem.
    load(*twice);
    EXPECT_FALSE(twice->security());
    EXPECT_FALSE(twice->chart());
    EXPECT_FALSE(twice->problem());
    // One search by the earlier model and one by this one, in spite of its two loads.
    EXPECT_EQ(engine.finds, 2);  // once for this model
}

TEST_F(ChartModelTest, RefusedTraceChartsThePricesWithTheEnginesSentence) {
    engine.refuseTrace = "this run was made from a signals folder, so it has no script to trace";
    auto model = loaded("signals");
    ASSERT_TRUE(model->chart());
    // Lines and lanes come from the trace, while the days and prices come from the bars and are
    // still there.
    EXPECT_TRUE(model->chart()->lines.empty());
    EXPECT_TRUE(model->chart()->lanes.empty());
    EXPECT_EQ(model->chart()->days.size(), 100u);
    EXPECT_EQ(model->noLines(), "This run was made from a signals folder, so it has no script to trace.");
    EXPECT_EQ(model->label()->ticker, "AA");
    // Without a trace there are no choices to ask for.
    EXPECT_EQ(engine.choices, 0);
    EXPECT_FALSE(std::filesystem::exists(engine.traceFiles[0]));
}

TEST_F(ChartModelTest, FailedBarsKeepTheErrorAsTheProblem) {
    // The message reaches the problem word for word.
    engine.failBars = "The open data has no security 10.";
    auto model = loaded("bars-fail");
    ASSERT_TRUE(model->problem());
    EXPECT_EQ(model->problem()->kind, ChartModel::Problem::Kind::failed);
    EXPECT_EQ(model->problem()->text, "The open data has no security 10.");
    EXPECT_FALSE(model->loading());
}

TEST_F(ChartModelTest, ASecurityTheOpenDataLacksHasNoPricesRatherThanAFailure) {
    engine.barsNotFound = true;
    auto model = loaded("bars-missing");
    ASSERT_TRUE(model->problem());
    EXPECT_EQ(model->problem()->kind, ChartModel::Problem::Kind::noBars);
    // The text holds the ticker and not the engine's sentence, and the ticker is known here
    // although no chart was built.
    EXPECT_EQ(model->problem()->text, model->label()->ticker);
    EXPECT_FALSE(model->problem()->text.empty());
    EXPECT_FALSE(model->chart());
    EXPECT_FALSE(model->loading());
    // The missing bars end the load before a trace is requested.
    EXPECT_EQ(engine.traces, 0);
}

TEST_F(ChartModelTest, ANewerLoadDropsTheOlderOne) {
    auto model = ChartModel::model(smallRun("newer"));
    model->load(engine.source(), std::string("fp"), cache, traces.path().toStdString());
    // The first load has not been waited for. If its answer for security 10 were still accepted,
    // it could replace the chart of security 20.
    model->show(core::SecurityID{20});
    load(*model);
    ASSERT_TRUE(model->chart());
    EXPECT_EQ(model->chart()->security.id, core::SecurityID{20});
    EXPECT_EQ(model->label()->ticker, "BB");
}

TEST(ChartModelWords, SentenceUpperCasesAndEndsWithAFullStop) {
    // An empty text stays empty, and a full stop already there is not doubled.
    EXPECT_EQ(ChartModel::sentence(""), "");
    EXPECT_EQ(ChartModel::sentence("no trace"), "No trace.");
    EXPECT_EQ(ChartModel::sentence("Done."), "Done.");
}

TEST_F(ChartModelTest, SteppingSecuritiesCarriesTheCalendarDays) {
    auto model = loaded("step-securities");
    // The place counts traded securities, so this is the first of two; security 30 is left out.
    EXPECT_EQ(model->tradedPlace(), (ChartModel::Place{0, 2}));
    EXPECT_FALSE(model->canStepSecurity(-1));
    EXPECT_TRUE(model->canStepSecurity(1));
    model->setZoom(DayWindow{30, 59});
    // The window is put away as calendar days, since an index may mean another day on another
    // security. It comes back when the new chart is loaded.
    model->stepSecurity(1);
    EXPECT_EQ(model->security(), core::SecurityID{20});
    EXPECT_FALSE(model->zoom());
    ASSERT_TRUE(model->keep());
    load(*model);
    // Both securities have bars on the same 100 days, so the same dates give the same indices.
    EXPECT_EQ(model->zoom(), (DayWindow{30, 59}));  // the same days on the new security
    EXPECT_FALSE(model->keep());
    EXPECT_FALSE(model->canStepSecurity(1));

    model->show(core::SecurityID{30});  // not traded: 1 goes to the first, -1 to the last
    EXPECT_FALSE(model->tradedPlace());
    model->stepSecurity(-1);
    EXPECT_EQ(model->security(), core::SecurityID{20});
}

TEST_F(ChartModelTest, SteppingTradesFocusesWithMarginsAroundTheTrade) {
    auto model = loaded("step-trades");
    ASSERT_EQ(model->securityTrades().size(), 3u);  // entries on days 10, 40, 70
    // The middle of the whole run is day 49: forward finds the trade of day 70, back the one of day 40.
    EXPECT_EQ(model->tradeIndex(1), 2);
    EXPECT_EQ(model->tradeIndex(-1), 1);
    ASSERT_TRUE(model->stepTrade(-1));
    EXPECT_EQ(model->shownTrade(), 1);
    // Entry: 40 − 60 = −20, clipped to 0. Exit: 45 + 20 = 65.
    EXPECT_EQ(model->zoom(), (DayWindow{0, 65}));  // 60 before day 40 (clipped), 20 after day 45
    ASSERT_TRUE(model->stepTrade(-1));
    // The exit on day 14 plus 20 would end the window at 34, so the minimum applies.
    EXPECT_EQ(model->zoom(), (DayWindow{0, 40}));  // entry on day 10: at least up to day 40
    EXPECT_FALSE(model->tradeIndex(-1));
    // There is no earlier trade, so the step is refused and the shown trade stays the first.
    EXPECT_FALSE(model->stepTrade(-1));
    EXPECT_EQ(model->shownTrade(), 0);
}

TEST_F(ChartModelTest, AnOpenTradeEnteredAfterTheChartEndsFocusesTheLastDays) {
    auto run = smallRun("late-open");
    run.trades = {qm::test::trade({.id = 9, .security = 10, .entry = "2030-01-02"})};
    auto model = ChartModel::model(run);
    load(*model);
    // The entry in 2030 has no day in the chart and is placed on the last one, index 99: 99 − 60 =
    // 39, and the 20 days after it are clipped.
    ASSERT_TRUE(model->stepTrade(1));
    EXPECT_EQ(model->zoom(), (DayWindow{39, 99}));  // the chart's last day, with 60 days before it
    // The focus has been used up by the zoom and does not wait for a later chart.
    EXPECT_FALSE(model->focus());
}

TEST_F(ChartModelTest, ShowZoomsAtOnceOnTheChartedSecurityAndCarryKeepsExactDays) {
    auto model = loaded("show");
    const auto days = hundredDays();
    model->show(core::SecurityID{10}, std::nullopt, ChartModel::Days{days[50], days[52]});
    // The days get the same margins as a trade: 50 − 60 is clipped to 0, and 52 + 20 = 72.
    EXPECT_EQ(model->zoom(), (DayWindow{0, 72}));
    model->carry(core::SecurityID{10}, std::nullopt, ChartModel::Days{days[20], days[30]});
    // Carrying takes the days as they are, without margins.
    EXPECT_EQ(model->zoom(), (DayWindow{20, 30}));
    model->carry(core::SecurityID{10}, std::nullopt, ChartModel::Days{days[20], days[20]});
    EXPECT_FALSE(model->zoom());  // one day is no window
    model->show(core::SecurityID{20}, std::nullopt, ChartModel::Days{days[50], days[52]});
    EXPECT_FALSE(model->zoom());  // waits for the chart of that security
    EXPECT_TRUE(model->focus());
    // The label of the former security is dropped at once, so it does not stand beside the new
    // one.
    EXPECT_FALSE(model->label());
}

TEST_F(ChartModelTest, GoingBackRestoresTheSecurityAndItsWindow) {
    auto model = loaded("restore");
    // Takes a window of day indices and applies it without margins.
    model->restore(core::SecurityID{10}, std::nullopt, DayWindow{10, 40});
    EXPECT_EQ(model->zoom(), (DayWindow{10, 40}));  // the charted security: at once
    model->restore(core::SecurityID{20}, std::nullopt, DayWindow{5, 30});
    EXPECT_FALSE(model->zoom());  // waits for that security's chart
    load(*model);
    EXPECT_EQ(model->security(), core::SecurityID{20});
    EXPECT_EQ(model->zoom(), (DayWindow{5, 30}));
    // The start, 90, is inside the chart but the end, 400, is past its last index of 99. The
    // window is given up as a whole and not cut to fit.
    model->restore(core::SecurityID{10}, std::nullopt, DayWindow{90, 400});  // beyond the chart: the whole run
    load(*model);
    EXPECT_FALSE(model->zoom());
}
