/*
 * Checks the sentences, tables and axis labels that explain random entries and stress tests. The
 * cases fill StressTests or RandomEntries by hand and remove figures step by step, which shows
 * what each text does when a value, a whole run or its reason is missing. Changes are judged by
 * what is printed, so two values that round alike count as the same. The texts use the
 * process-wide default QLocale, so tests with formatted numbers set it first, and the last test
 * sets it to the C locale.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "kit/Results/RobustnessTexts.h"
#include "kit/Results/SpreadScale.h"

using namespace qm::kit;
using qm::core::RandomEntries;
using qm::core::StressTests;

namespace {

// Sets only the two figures that the stress sentences compare. Drawdown, exposure and trades stay
// unset unless a test adds them.
RandomEntries::Figures figures(std::optional<double> cagr, std::optional<double> sharpe) {
    RandomEntries::Figures f;
    f.cagr = cagr;
    f.sharpe = sharpe;
    return f;
}

}  // namespace

TEST(RobustnessTexts, RandomEntries) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    RandomEntries r;
    r.runs = 500;
    r.run.sharpe = 1.234;
    r.beaten = 0.961;  // 480.5 rounds away from zero
    r.p = 0.04;
    EXPECT_EQ(RobustnessTexts::randomHeadline(r),
              "This run\u2019s Sharpe ratio, 1.23, beat 481 of the 500 random runs (p = 0.040).");
    // Without values the Sharpe ratio and p print dashes, but a missing beaten share counts as 0
    // runs.
    r.run.sharpe.reset();
    r.p.reset();
    r.beaten.reset();
    EXPECT_EQ(RobustnessTexts::randomHeadline(r), "This run\u2019s Sharpe ratio, \u2014, beat 0 of the 500 random runs (p = \u2014).");
    // A reason in notEnough replaces the whole headline, whatever the other fields hold.
    r.notEnough = "the strategy made no entries";
    EXPECT_EQ(RobustnessTexts::randomHeadline(r), "Not enough to tell: the strategy made no entries.");
    EXPECT_EQ(RobustnessTexts::randomProgress(37, 1500), "Random run 37 of 1,500");
    EXPECT_EQ(RobustnessTexts::randomProgress(std::nullopt, std::nullopt), "Evaluating the script\u2026");
    // A p of exactly 0.05 still counts as better than random. Without a p there is a verdict too,
    // marked by the dashed circle.
    EXPECT_EQ(RobustnessTexts::verdict(RandomVerdicts::of(0.05)).title, "Better than random entries");
    EXPECT_EQ(RobustnessTexts::verdict(RandomVerdicts::of(std::nullopt)).symbol, "circle.dashed");
}

// The verb comes from each pair of figures: "falls" or "rises" when the printed values differ,
// "stays at" when they print alike, and "goes" when one side is missing and no direction can be
// told.
TEST(RobustnessTexts, StressSentences) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    StressTests r;
    r.runs = 1000;
    r.run = figures(0.1234, 1.05);
    r.costs.run = figures(0.0987, 0.82);
    EXPECT_EQ(RobustnessTexts::stressSentence(StressMove::Test::costs, r),
              "With costs doubled, growth per year falls from +12.3% to +9.9% and the Sharpe ratio falls from 1.05 to 0.82.");
    r.run = figures(0.1234, 0.90);
    r.late.run = figures(std::nullopt, 0.95);
    EXPECT_EQ(RobustnessTexts::stressSentence(StressMove::Test::late, r),
              "A day late, growth per year goes from +12.3% to \u2014 and the Sharpe ratio rises from 0.90 to 0.95.");
    // 0.1234 and 0.12341 differ, but both print as +12.3%, so the sentence says the growth stays.
    r.late.run = figures(0.12341, 0.90);
    EXPECT_EQ(RobustnessTexts::stressSentence(StressMove::Test::late, r),
              "A day late, growth per year stays at +12.3% and the Sharpe ratio stays at 0.90.");
    r.late.run = figures(std::nullopt, std::nullopt);
    r.run = figures(std::nullopt, std::nullopt);
    EXPECT_EQ(RobustnessTexts::stressSentence(StressMove::Test::late, r),
              "A day late, neither run has a growth rate or a Sharpe ratio.");
    // With no run, the reason takes the place of the comparison. The missed entries checked below
    // have neither result nor reason, so they give no sentence at all.
    r.costs.run.reset();
    r.costs.reason = "no costs set";
    EXPECT_EQ(RobustnessTexts::stressSentence(StressMove::Test::costs, r), "Costs \u00D72: no costs set.");
    EXPECT_FALSE(RobustnessTexts::stressSentence(StressMove::Test::missed, r).has_value());

    // The saved run comes first, followed by the tests that have a run. A row stays in even when
    // its figures are all missing, as they are for both rows here.
    const auto rows = RobustnessTexts::stressRows(r);
    ASSERT_EQ(rows.size(), 2u);  // no costs row: the test was skipped
    EXPECT_EQ(rows[0].test, "This run");
    EXPECT_EQ(rows[1].test, "A day late");
    const std::string table = RobustnessTexts::stressTable(rows);
    EXPECT_EQ(table.substr(0, table.find('\n')), "Test\tCAGR\tSharpe\tMax drawdown\tExposure\tTrades");
    // A header and two rows need two line feeds between them.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 2);  // no line feed after the last line
    EXPECT_NE(table.back(), '\n');
}

// The number of daily returns decides the message. No metrics at all reads like too few days, and
// the limit lies between 19 and 20: from 20 on the run was long enough, so the cause must be its
// age.
TEST(RobustnessTexts, MonteCarloUnavailable) {
    qm::core::RunFolder run;
    EXPECT_EQ(RobustnessTexts::monteCarloUnavailable(run), "This run has too few days to replay.");
    qm::core::Metrics m;
    m.returns = 19;
    run.metrics = m;
    EXPECT_EQ(RobustnessTexts::monteCarloUnavailable(run), "This run has too few days to replay.");
    run.metrics->returns = 20;
    EXPECT_TRUE(RobustnessTexts::monteCarloUnavailable(run).starts_with("This run was made before Quillmar replayed runs."));
}

TEST(RobustnessTexts, StressRowChangeAndTone) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        StressMetric metric;
        std::optional<double> base, value;
        const char* change;
        RobustnessTexts::StressTone tone;
    };
    using T = RobustnessTexts::StressTone;
    // The change is value minus base: 0.132 - 0.10 = 0.032 is +3.2 points for percentages, while
    // the Sharpe ratio shows a plain difference with two decimals. The tone follows the printed
    // change, so "same" never gets a gain or loss colour. Without a base there is no change to
    // show, and the text is empty.
    const Case cases[] = {
        {StressMetric::cagr, 0.10, 0.132, "+3.2 pts", T::gain},
        {StressMetric::cagr, 0.12, 0.0987, "-2.1 pts", T::loss},
        {StressMetric::sharpe, 1.05, 0.90, "-0.15", T::loss},
        {StressMetric::sharpe, 0.90, 0.902, "same", T::secondary},     // prints alike both ways
        {StressMetric::cagr, 0.1234, 0.12339, "same", T::secondary},  // −0.00 pts reads "same"
        // A shallower drawdown is the larger value: a gain.
        {StressMetric::maxDrawdown, -0.25, -0.18, "+7.0 pts", T::gain},
        {StressMetric::maxDrawdown, -0.18, -0.25, "-7.0 pts", T::loss},
        {StressMetric::cagr, std::nullopt, 0.1, "", T::secondary},
    };
    for (const auto& c : cases) {
        StressMove m;
        m.base = c.base;
        m.value = c.value;
        EXPECT_EQ(RobustnessTexts::stressChange(m, c.metric), c.change) << c.change;
        EXPECT_EQ(RobustnessTexts::stressTone(m, c.metric), c.tone) << c.change;
    }
}

// The help is the stress sentence plus whatever else is known about that test: drawdown, exposure
// and trades for a single run, or the spread for a test with many runs.
TEST(RobustnessTexts, StressRowNamesCountsAndHelp) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    StressTests r;
    r.runs = 1000;
    r.run = figures(0.1234, 1.05);
    r.costs.run = figures(0.0987, 0.82);
    r.costs.run->maxDrawdown = -0.182;
    r.costs.run->exposure = 0.64;
    r.costs.run->trades = 412;
    EXPECT_EQ(RobustnessTexts::stressName(StressMove::Test::missed), "Missing 1 in 5 entries");
    EXPECT_EQ(RobustnessTexts::stressCount(StressMove::Test::missed, r), "1,000 runs");
    EXPECT_EQ(RobustnessTexts::stressCount(StressMove::Test::starts, r), "20 starts");  // no shifts recorded
    // Doubled costs are a single run, so there is no count to show.
    EXPECT_FALSE(RobustnessTexts::stressCount(StressMove::Test::costs, r).has_value());

    StressMove costs;
    costs.test = StressMove::Test::costs;
    EXPECT_EQ(RobustnessTexts::stressHelp(costs, r, StressMetric::cagr),
              "With costs doubled, growth per year falls from +12.3% to +9.9% and the Sharpe ratio falls from 1.05 to "
              "0.82. Max drawdown -18.2%, exposure 64.0%, 412 trades.");

    // The missed entries: the Sharpe ratio's spread is told only when the Sharpe ratio is shown; the
    // band note whenever the band shows.
    RandomEntries::Spread spread;
    // After the first value come the five percentiles in rising order. For the Sharpe ratio on the
    // next line, 0.61 and 1.02 are the bounds that the help quotes as nine in ten.
    spread.cagr.dist = qm::core::Distribution{0.08, 0.05, 0.07, 0.08, 0.09, 0.11};
    spread.sharpe.dist = qm::core::Distribution{0.85, 0.61, 0.75, 0.85, 0.95, 1.02};
    r.missed.summary = spread;
    StressMove missed;
    missed.test = StressMove::Test::missed;
    // The move's own spread decides on the band note, while the sentences read the summary in r.
    // They are set separately, so a test that changes the metric has to change this spread too.
    missed.spread = spread.sharpe.dist;
    // Taken from stressSentence itself, so the checks below pin only what the help adds to it.
    const std::string sentence = *RobustnessTexts::stressSentence(StressMove::Test::missed, r);
    const std::string band = " The larger dot is the median; the shaded band holds nine runs in ten.";
    EXPECT_EQ(RobustnessTexts::stressHelp(missed, r, StressMetric::sharpe),
              sentence + " Sharpe: the median run 0.85; nine in ten between 0.61 and 1.02." + band);
    missed.spread = spread.cagr.dist;
    EXPECT_EQ(RobustnessTexts::stressHelp(missed, r, StressMetric::cagr), sentence + band);
    // Every run printed alike: no band, so no note.
    missed.spread = qm::core::Distribution{0.07, 0.07, 0.07, 0.07, 0.07, 0.07};
    EXPECT_EQ(RobustnessTexts::stressHelp(missed, r, StressMetric::cagr), sentence);
}

// The stress plot's axis speaks as the replay and random-entry axes on the same page: a percentage
// or a ratio with the decimals its step needs and no sign, never "+10.0%" under a "10%".
TEST(RobustnessTexts, StressAxisLabelsMatchTheOtherAxesOfThePage) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        StressMetric metric;
        std::vector<double> ticks;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {StressMetric::cagr, {0.05, 0.075, 0.1, 0.125, 0.15}, {"5%", "7.5%", "10%", "12.5%", "15%"}},
        {StressMetric::cagr, {-0.1, 0, 0.1, 0.2}, {"-10%", "0%", "10%", "20%"}},
        {StressMetric::maxDrawdown, {-0.3, -0.25, -0.2, -0.15}, {"-30%", "-25%", "-20%", "-15%"}},
        {StressMetric::sharpe, {0.5, 1, 1.5}, {"0.5", "1", "1.5"}},
        {StressMetric::sharpe, {-0.25, 0, 0.25, 0.5}, {"-0.25", "0", "0.25", "0.5"}},
    };
    // The literal labels pin the format, and the comparison with SpreadScale ties this axis to the
    // others. The Sharpe ratio is the only metric here that isn't a percentage, hence the flag.
    for (const Case& c : cases) {
        EXPECT_EQ(RobustnessTexts::stressAxisLabels(c.metric, c.ticks), c.labels);
        EXPECT_EQ(RobustnessTexts::stressAxisLabels(c.metric, c.ticks),
                  SpreadScale::tickLabels(c.ticks, c.metric != StressMetric::sharpe));
    }
    // Tests that run later in the same process would otherwise inherit the US format.
    QLocale::setDefault(QLocale::c());
}
