/*
 * Checks how results are put into words and axis labels, and that the shared view state signals
 * real changes only. Axis labels come in two steps: a set of ticks gives a label function, which
 * is then called for each tick, so the whole axis can decide the precision of one label. Tickers
 * and the benchmark's name are looked up in a run folder built in memory. ResultsState is one
 * object for the whole process, so its test works from whatever values it finds there.
 */
#include <gtest/gtest.h>


#include "kit/Design/Format.h"
#include "kit/Results/ResultsFormat.h"
#include "kit/Results/ResultsState.h"

using namespace qm::kit;

namespace {
const QLocale kUs(QLocale::English, QLocale::UnitedStates);
const auto kUsd = qm::core::Currency::usd();
// Calls a finished label function on chosen ticks. These may be fewer than the ticks it was built
// from, as in the dollar cases, which leave out zero.
std::vector<std::string> apply(const ResultsFormat::Labels& f, const std::vector<double>& ticks) {
    std::vector<std::string> out;
    for (double t : ticks) out.push_back(f(t));
    return out;
}
}  // namespace

TEST(ResultsFormatTest, CompactDollars) {
    struct Case {
        double amount;
        // The distance between ticks, if the amount stands on an axis. It can ask for more digits:
        // 1,250 with a step of 250 needs "$1.25K" to be told from its neighbours, while 12,345
        // without a step is cut to "$12.3K".
        std::optional<double> step;
        std::string text;
    };
    for (const auto& c : std::vector<Case>{{0, std::nullopt, "$0"},
                                           {-999, std::nullopt, "\u2212$999"},
                                           {-2'500'000, std::nullopt, "\u2212$2.5M"},
                                           {12'345, std::nullopt, "$12.3K"},
                                           {123'456, std::nullopt, "$123K"},
                                           {1'250, 250.0, "$1.25K"}})
        EXPECT_EQ(ResultsFormat::compactDollars(c.amount, kUsd, c.step, kUs), c.text) << c.amount;
    EXPECT_EQ(apply(ResultsFormat::dollarLabels({0, 250'000, 500'000, 750'000}, kUsd, kUs), {250'000, 500'000, 750'000}),
              (std::vector<std::string>{"$250K", "$500K", "$750K"}));
    // The unit and the decimals fit each tick, so "$1M" and "$1.5M" share an axis without a padded
    // "$1.0M".
    EXPECT_EQ(apply(ResultsFormat::dollarLabels({0, 500'000, 1'000'000, 1'500'000}, kUsd, kUs), {1'000'000, 1'500'000}),
              (std::vector<std::string>{"$1M", "$1.5M"}));
}

TEST(ResultsFormatTest, AxisLabelsAndLengths) {
    EXPECT_EQ(apply(ResultsFormat::percentLabels({0, 0.025, 0.05}, kUs), {0, 0.025, 0.05}),
              (std::vector<std::string>{"0%", "2.5%", "5%"}));
    // A single tick has no neighbour to take a step from, yet its label must still show the half.
    auto single = ResultsFormat::ratioLabels({1.5}, kUs);
    EXPECT_EQ(single(1.5), "1.5");
    EXPECT_EQ(single(std::numeric_limits<double>::infinity()), Format::dash);
    EXPECT_EQ(ResultsFormat::ratioLabels({0, 0.25, 0.5}, kUs)(0.25), "0.25");
    EXPECT_EQ(ResultsFormat::month({2024, 1}, kUs), "Jan 2024");

    qm::core::Metrics m;
    m.years = 1.0;
    EXPECT_EQ(ResultsFormat::length(m, kUs), "1.0 years");
    // A hundredth of a year would read as "0.0 years", so short runs are given in trading days,
    // with a singular for one.
    m.years = 0.01;
    m.days = 1;
    EXPECT_EQ(ResultsFormat::length(m, kUs), "1 trading day");
    m.days = 1234;
    EXPECT_EQ(ResultsFormat::length(m, kUs), "1,234 trading days");
}

TEST(ResultsFormatTest, TickersAndBenchmark) {
    qm::core::RunFolder run;
    qm::core::SecurityInfo info;
    info.id = qm::core::SecurityID{7};
    // The security changed its ticker on 2010-01-01; the second entry has no end and so is the
    // current one.
    info.tickers = {{"OLD", qm::core::Day{2000, 1, 1}, qm::core::Day{2010, 1, 1}},
                    {"NEW", qm::core::Day{2010, 1, 1}, std::nullopt}};
    run.symbols = {info};
    EXPECT_EQ(ResultsFormat::ticker({7}, qm::core::Day{2005, 6, 1}, run), "OLD");
    EXPECT_EQ(ResultsFormat::ticker({7}, std::nullopt, run), "NEW");
    // A day before the first ticker falls back to the current one, as does no day at all. An id
    // the run doesn't know gives its number behind "#", without a thousands separator.
    EXPECT_EQ(ResultsFormat::ticker({7}, qm::core::Day{1990, 1, 1}, run), "NEW");
    EXPECT_EQ(ResultsFormat::ticker({1042}, std::nullopt, run), "#1042");
    EXPECT_EQ(ResultsFormat::benchmarkName(run), std::nullopt);
    run.config.run.benchmark = qm::core::SecurityID{7};
    EXPECT_EQ(ResultsFormat::benchmarkName(run), "NEW");
}

TEST(ResultsStateTest, SignalsOnlyOnChange) {
    auto& s = ResultsState::shared();
    EXPECT_EQ(&s, &ResultsState::shared());
    int log = 0, warn = 0, script = 0;
    // The shared state outlives this test, while the lambdas hold references to local counters.
    // Tying the connections to guard ends them when it is destroyed, which happens before the
    // counters go.
    QObject guard;
    QObject::connect(&s, &ResultsState::logScaleChanged, &guard, [&] { ++log; });
    QObject::connect(&s, &ResultsState::expandedWarningsChanged, &guard, [&] { ++warn; });
    QObject::connect(&s, &ResultsState::showsScriptChanged, &guard, [&] { ++script; });
    const bool was = s.logScale();
    s.setLogScale(was);
    EXPECT_EQ(log, 0);
    s.setLogScale(!was);
    // Setting the same value a second time must stay silent, so the count is one after two calls.
    s.setLogScale(!was);
    EXPECT_EQ(log, 1);
    s.setExpandedWarnings({"a", "b"});
    // The same warnings in another order are no change.
    s.setExpandedWarnings({"b", "a"});
    EXPECT_EQ(warn, 1);
    s.setShowsScript(!s.showsScript());
    EXPECT_EQ(script, 1);
    s.setLogScale(was);
}

// A measured stretch's calendar span: years and months once it reaches a whole month, else days,
// singular for one, zero units left out.
TEST(ResultsFormatTest, CalendarSpan) {
    using D = qm::core::Day;
    // Days beyond the last whole month are dropped: from 2018-05-02, one year and seven months
    // reach 2019-12-02, and the 29 days left go unsaid. One day short of fourteen years still
    // reads as 13 years, 11 months.
    const struct {
        D from, to;
        const char* text;
    } cases[] = {
        {{2024, 3, 4}, {2024, 3, 5}, "1 day"},
        {{2024, 1, 31}, {2024, 2, 29}, "29 days"},          // a month not yet reached
        {{2024, 1, 31}, {2024, 3, 1}, "1 month"},
        {{2018, 5, 2}, {2019, 12, 31}, "1 year, 7 months"},
        {{2015, 1, 2}, {2017, 1, 2}, "2 years"},
        {{2015, 1, 2}, {2016, 4, 3}, "1 year, 3 months"},
        {{2010, 6, 15}, {2024, 6, 14}, "13 years, 11 months"},
        {{2024, 2, 1}, {2024, 7, 1}, "5 months"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultsFormat::calendarSpan(c.from, c.to, kUs), c.text) << c.text;
}
