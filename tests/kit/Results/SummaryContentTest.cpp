/*
 * Checks the texts, groups and sizes a run's summary is built from: the benchmark group, the
 * legend and growth title, and the exposure lines with their note. The tests fill a run, its
 * metrics and its curve by hand, adding one thing at a time and comparing what changes. Some of
 * the texts follow the default locale, which is shared by the whole process, so tests that set it
 * put the system's back at the end.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "core/run/RunFolder.h"
#include "kit/Results/SummaryContent.h"

using namespace qm::kit;
using qm::core::RunFolder;

namespace {

std::vector<std::string> groupTitles(const std::vector<MetricListContent>& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups) out.push_back(g.title);
    return out;
}

// Short exposure is given as zero or negative, so long minus short is the gross figure and long
// plus short the net: 0.2 and -0.3 give 0.5 and -0.1. The samples share one date because the
// choice of lines depends on the exposures only.
ExposureSeries exposureOf(std::vector<std::pair<double, double>> longShort) {
    ExposureSeries s;
    for (auto [l, sh] : longShort) s.samples.push_back({{2024, 1, 2}, l, sh, l - sh, l + sh});
    return s;
}

}  // namespace

TEST(SummaryContentTest, BenchmarkGroupTakesOneOfThreeForms) {
    RunFolder run;
    qm::core::Metrics m;
    EquityCurve curve;
    // Nothing is set yet: no benchmark in the config, no benchmark samples and no breakdown. The
    // group is still listed, with a text in place of its metrics.
    auto none = SummaryContent::metricGroups(run, m, curve, std::nullopt, std::nullopt);
    EXPECT_EQ(groupTitles(none), (std::vector<std::string>{"Activity", "Trade quality", "vs Benchmark"}));
    EXPECT_TRUE(none[2].metrics.empty());
    EXPECT_FALSE(none[2].subtitle);
    EXPECT_EQ(none[2].empty, "This run has no benchmark. Choose one in the inspector to compare the strategy with the market.");

    // From here a benchmark is chosen but the curve has no samples of it, so the group gets its
    // name as subtitle and another text.
    run.config.run.benchmark = qm::core::SecurityID{5};
    auto noData = SummaryContent::metricGroups(run, m, curve, std::nullopt, std::string("SPY"));
    EXPECT_EQ(noData[2].subtitle, "SPY");
    EXPECT_EQ(noData[2].empty, "The benchmark had no data for this run, so there is nothing to compare.");
    // Of the three warnings only the first with the benchmark's code is quoted. The one before it
    // has another code, and the later one with the same code is left out. The ISO date inside the
    // message is rewritten the way dates are shown.
    run.warnings.push_back({"SYMBOL_STARTS_LATE", std::nullopt, std::nullopt, "late"});
    run.warnings.push_back({"BENCHMARK_UNAVAILABLE", std::nullopt, std::nullopt, "no bars for SPY before 2015-06-01"});
    run.warnings.push_back({"BENCHMARK_UNAVAILABLE", std::nullopt, std::nullopt, "second"});
    EXPECT_EQ(SummaryContent::metricGroups(run, m, curve, std::nullopt, std::string("SPY"))[2].empty,
              "The benchmark had no data for this run, so there is nothing to compare. (no bars for SPY before Jun 1, 2015)");

    // A single sample is enough to leave the empty forms. The curve alone gives four metrics, and
    // the breakdown's relation adds five more.
    curve.benchmarkSamples = {{0, 100, 0}};
    EXPECT_EQ(SummaryContent::metricGroups(run, m, curve, std::nullopt, std::string("SPY"))[2].metrics.size(), 4u);
    qm::core::RunBreakdown breakdown;
    breakdown.benchmark = qm::core::RunBreakdown::Relation{};
    auto with = SummaryContent::metricGroups(run, m, curve, breakdown, std::string("SPY"));
    EXPECT_EQ(with[2].metrics.size(), 9u);
    EXPECT_FALSE(with[2].empty);

    // One closed short trade is enough to add the group, and it goes last, so the index of the
    // benchmark group stays the same.
    m.shortSide.closedTrades = 1;
    EXPECT_EQ(groupTitles(SummaryContent::metricGroups(run, m, curve, std::nullopt, std::nullopt)).back(), "Long / Short");
}

TEST(SummaryContentTest, LegendTitleAndWidths) {
    using C = SummaryContent::LegendKey::Color;
    EXPECT_EQ(SummaryContent::equityKeys(std::nullopt, false, std::nullopt),
              (std::vector<SummaryContent::LegendKey>{{"Strategy", C::accent, false}}));
    // The order is strategy, compared run, benchmark. A benchmark without a name falls back to the
    // plain word.
    EXPECT_EQ(SummaryContent::equityKeys(std::string("Run 3"), true, std::nullopt),
              (std::vector<SummaryContent::LegendKey>{
                  {"Strategy", C::accent, false}, {"Run 3", C::secondary, true}, {"Benchmark", C::benchmark, false}}));
    qm::core::Metrics m;
    // 100,000 in millionths of a unit.
    m.startEquity = qm::core::Money{100'000'000'000};
    // The locale isn't set yet at this point, so only the opening words and the digits 100 are
    // checked, not the separators.
    EXPECT_EQ(SummaryContent::growthTitle(m, qm::core::Currency::usd()).rfind("Growth of ", 0), 0u);
    EXPECT_NE(SummaryContent::growthTitle(m, qm::core::Currency::usd()).find("100"), std::string::npos);
    {
        const qm::core::Currency usd = qm::core::Currency::usd();
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        QLocale::setDefault(us);
        qm::core::Metrics after;
        after.startEquity = qm::core::Money{99'830'400'000};
        // A start the first close kept says so; one that rounds to the starting cash reads plainly.
        EXPECT_EQ(SummaryContent::growthTitle(after, usd, qm::core::Money{100'000'000'000}),
                  "Growth of $99,830 from the first close");
        EXPECT_EQ(SummaryContent::growthTitle(m, usd, qm::core::Money{100'000'000'000}), "Growth of $100,000");
        EXPECT_EQ(SummaryContent::growthTitle(after, usd), "Growth of $99,830");
        // The default locale outlives the test, so it is set back for those that run after it.
        QLocale::setDefault(QLocale::system());
    }
    EXPECT_EQ(SummaryContent::figuresWidth(false, false), 320);
    EXPECT_EQ(SummaryContent::figuresWidth(true, true), 388);
    EXPECT_EQ(SummaryContent::tableHeight(12), 320);
}

// The benchmark is bought with the starting cash while the strategy's line starts at its first
// close: where the two amounts read differently, the benchmark's key says what it starts from.
TEST(SummaryContentTest, ABenchmarkStartingFromAnotherAmountSaysSo) {
    using C = SummaryContent::LegendKey::Color;
    const qm::core::Currency usd = qm::core::Currency::usd();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The strategy's start is in millionths and the benchmark's in whole units: 100'000'000'000
    // and 100,000.0 are the same amount.
    struct Case {
        const char* name;
        int64_t startMicros;            // the strategy's first close
        std::optional<double> benchFirst;  // the benchmark's first value, in units
        std::optional<std::string> want;
    };
    // The amounts are compared as they read, not as numbers: 100,000.4 and 99,999.8 both round to
    // $100,000, so nothing is said, although they differ. The text returned is the benchmark's
    // amount, whether the strategy starts below or above it.
    const std::vector<Case> cases = {
        {"a replayed account's first close below the cash", 99'830'400'000, 100'000.0, "$100,000"},
        {"a one-day account above it", 101'620'000'000, 100'000.0, "$100,000"},
        {"the same start", 100'000'000'000, 100'000.0, std::nullopt},
        {"a start that rounds alike", 100'000'400'000, 99'999.8, std::nullopt},
        {"no benchmark", 99'830'400'000, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qm::core::Metrics m;
        m.startEquity = qm::core::Money{c.startMicros};
        EquityCurve curve;
        // The second sample is 10% higher, so taking any value but the first would give $110,000
        // and fail.
        if (c.benchFirst) curve.benchmarkSamples = {{0, *c.benchFirst, 0}, {1, *c.benchFirst * 1.1, 0}};
        EXPECT_EQ(SummaryContent::benchmarkStart(curve, m, usd), c.want);
    }
    // The amount from benchmarkStart is joined to the benchmark's key only; the strategy's key
    // stays as it is.
    EXPECT_EQ(SummaryContent::equityKeys(std::nullopt, true, std::string("SYNSPY"), std::string("$100,000")),
              (std::vector<SummaryContent::LegendKey>{{"Strategy", C::accent, false},
                                                      {"SYNSPY from $100,000", C::benchmark, false}}));
    EXPECT_EQ(SummaryContent::equityKeys(std::nullopt, true, std::nullopt, std::string("$100,000")).back().name,
              "Benchmark from $100,000");
    EXPECT_EQ(SummaryContent::equityKeys(std::nullopt, true, std::string("SYNSPY")).back().name, "SYNSPY");
    QLocale::setDefault(QLocale::system());
}

TEST(SummaryContentTest, ExposureLinesFollowTheSides) {
    using L = ExposureLine;
    EXPECT_EQ(ExposureLines::lines(exposureOf({{0.5, 0}, {0, 0}})), std::vector<L>{L::long_});
    EXPECT_EQ(ExposureLines::lines(exposureOf({{0, -0.3}})), std::vector<L>{L::short_});
    // Sides are judged over the whole series: long on one sample and short on another is enough
    // for all four lines, even though no sample holds both.
    EXPECT_EQ(ExposureLines::lines(exposureOf({{0.2, 0}, {0, -0.3}})),
              (std::vector<L>{L::long_, L::short_, L::gross, L::net}));
    // A series with no exposure, or with no samples, still gets the long line, so the list is
    // never empty here.
    EXPECT_EQ(ExposureLines::lines(exposureOf({{0, 0}})), std::vector<L>{L::long_});
    EXPECT_EQ(ExposureLines::lines(ExposureSeries()), std::vector<L>{L::long_});
    EXPECT_EQ(SummaryContent::exposureNote({L::short_}),
              "Short positions only: gross exposure is the short side, and net is its negative.");
    EXPECT_EQ(SummaryContent::exposureNote({L::long_}), "Long positions only: gross and net exposure equal the long side.");
    // With both sides present gross and net have lines of their own, so there is nothing to
    // explain.
    EXPECT_FALSE(SummaryContent::exposureNote({L::long_, L::short_, L::gross, L::net}));
    auto s = exposureOf({{0.2, -0.3}}).samples[0];
    EXPECT_DOUBLE_EQ(ExposureLines::value(L::gross, s), 0.5);
    EXPECT_DOUBLE_EQ(ExposureLines::value(L::net, s), -0.1);
}
