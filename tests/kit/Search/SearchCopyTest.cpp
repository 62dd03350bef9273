// The sentences of a search's verdict tab, built from small luck records and folders.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "core/io/Files.h"
#include "core/run/SecurityInfo.h"
#include "kit/Search/EvidenceText.h"
#include "kit/Search/SearchCopy.h"
#include "kit/Search/StudyFolderLoad.h"
#include "support/ScratchDir.h"
#include "support/TestLocales.h"

using namespace qm;
using kit::Neighbourhood;
using kit::SearchCopy;

namespace {

using qmtest::english;

// Puts the same fitness in the luck record and in the spec, so a sentence names the same fitness
// whichever of the two it reads. The rest keeps its defaults, and a test then fills in just the
// statistics it is about.
core::SearchFolder folderWith(int64_t trials, core::SearchFitness fitness = core::SearchFitness::preset(core::SearchFitness::Preset::sharpe)) {
    core::SearchFolder f;
    f.luck.trials = trials;
    f.luck.fitness = fitness;
    f.spec.fitness = fitness;
    return f;
}

// sr0 is the Sharpe of one period, not of a year: findings scales it by the square root of
// periodsPerYear before printing it. The label is the trial count already put into words, which
// the sentences quote.
core::DeflatedSharpe dsrOf(double dsr, double sr0, std::string label) {
    core::DeflatedSharpe d;
    d.dsr = dsr;
    d.expectedMaxSharpe = sr0;
    d.trialsLabel = std::move(label);
    return d;
}

}  // namespace

TEST(SearchCopy, JudgedNamesTrialsFitnessGenerationsAndLeftOut) {
    auto grid = folderWith(1200);
    EXPECT_EQ(SearchCopy::judged(grid, english), "The best of 1,200 trials, by Sharpe");
    // One trial still takes the plural here, and a formula is quoted as written where a preset
    // shows its name.
    EXPECT_EQ(SearchCopy::judged(folderWith(1, core::SearchFitness::formula("cagr / max_dd")), english),
              "The best of 1 trials, by cagr / max_dd");

    auto genetic = folderWith(300, core::SearchFitness::preset(core::SearchFitness::Preset::totalReturn));
    genetic.spec.method = core::SearchMethod::genetic(300, 1);
    // The sentence prints just the number of generations, so twelve default ones are enough.
    genetic.spec.generations = std::vector<core::SearchSpec::Generation>(12);
    // Stopping on the budget adds no clause to the sentence. The stalled and exhausted cases below
    // each add their own.
    genetic.spec.stopped = core::SearchSpec::Stopped::budget;
    EXPECT_EQ(SearchCopy::judged(genetic, english), "The best of 300 trials, by Total return, from genetic search over 12 generations");
    genetic.spec.method = core::SearchMethod::cmaes(300, 1);
    genetic.spec.stopped = core::SearchSpec::Stopped::stalled;
    EXPECT_EQ(SearchCopy::judged(genetic, english),
              "The best of 300 trials, by Total return, from cma-es search over 12 generations, stopped when it stopped improving");
    genetic.spec.stopped = core::SearchSpec::Stopped::exhausted;
    // Only the closing clause is looked for, since the rest of the sentence has been compared in
    // full above.
    EXPECT_NE(SearchCopy::judged(genetic, english).find(", stopped when it found nothing new"), std::string::npos);

    // The left-out clause depends on the count: 12 adds it after a semicolon, and setting the
    // count back to 0 below gives the plain sentence again.
    grid.spec.leftOut = 12;
    EXPECT_EQ(SearchCopy::judged(grid, english), "The best of 1,200 trials, by Sharpe; 12 more left out, their weights over 100%");
    grid.spec.leftOut = 0;
    EXPECT_EQ(SearchCopy::judged(grid, english), "The best of 1,200 trials, by Sharpe");
}

TEST(SearchCopy, FindingsOfBothStatistics) {
    auto f = folderWith(1000);
    // With neither a statistic nor a reason for skipping one, the list is empty rather than
    // holding blank sentences.
    EXPECT_TRUE(SearchCopy::findings(f, english).empty());

    // periodsPerYear is left alone here, so the yearly figure expected below also pins its default
    // to 252.
    f.luck.deflatedSharpe = dsrOf(0.934, 0.1, "1,000 trials");
    core::BacktestOverfitting pbo;
    pbo.pbo = 0.25;
    pbo.splits = 12870;
    f.luck.overfitting = pbo;
    auto both = SearchCopy::findings(f, english);
    // Stops the test if a sentence is missing, because both[0] and both[1] are read next. The
    // order is fixed too: Deflated Sharpe first, PBO second.
    ASSERT_EQ(both.size(), 2u);
    // sr0 0.1 a day × √252 = 1.587… a year.
    EXPECT_EQ(both[0],
              "Deflated Sharpe 93.4%: after allowing for 1,000 trials, that is the chance the best setting\u2019s true Sharpe beats "
              "1.59 a year, what luck alone would give the best of that many tries.");
    // The one pbo value fills both percentages, at the start and at the end of the sentence.
    EXPECT_EQ(both[1],
              "PBO 25%: in 12,870 ways of splitting the history in half, the setting that looked best in one half ranked "
              "below the median in the other 25% of the time.");

    // Earlier tries follow the engine's label; weekly returns scale by √52.
    f.luck.priorTrials = 200;
    f.luck.periodsPerYear = 52;
    f.luck.deflatedSharpe->expectedMaxSharpe = 0.5;  // × √52 = 3.6055…
    // The label still reads 1,000 trials although 200 earlier ones are now recorded. So the
    // leading count is quoted from the label, while the split after it comes from trials and
    // priorTrials; findings doesn't add the two up itself.
    EXPECT_NE(SearchCopy::findings(f, english)[0].find("allowing for 1,000 trials, 1,000 in this search and 200 tried before, "
                                                         "that is the chance the best setting\u2019s true Sharpe beats 3.61 a year"),
              std::string::npos);
}

// The verdict's "The best of N trials" counts the search's own; the Deflated Sharpe allows for the
// script's earlier tries as well. Wherever the larger count stands, it says how it splits into the
// search's trials and the earlier tries, and the finding and the evidence's "Trials" say the same.
TEST(SearchCopy, EveryTrialCountSaysWhatItCounts) {
    // trials and prior are recorded apart, label is the total as the Deflated Sharpe words it, and
    // allowance is the phrase expected once the split has been worked in.
    struct Case {
        int64_t trials, prior;
        std::string label, allowance;
    };
    // With no earlier tries the label passes through unchanged. With 24 and 1 the split goes in
    // after "25 trials" and before the bracket, so the note on independent trials still ends the
    // phrase.
    const std::vector<Case> cases = {
        {24, 0, "24 trials (about 3 independent)", "24 trials (about 3 independent)"},
        {24, 1, "25 trials (about 3 independent)", "25 trials, 24 in this search and 1 tried before (about 3 independent)"},
        {1000, 200, "1,200 trials", "1,200 trials, 1,000 in this search and 200 tried before"},
        {1, 0, "1 trial", "1 trial"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto f = folderWith(c.trials);
        f.luck.priorTrials = c.prior;
        // This has to come before the next line: the allowance is empty only as long as the record
        // holds no Deflated Sharpe.
        EXPECT_EQ(SearchCopy::trialsAllowance(f.luck, english), "") << "no Deflated Sharpe, nothing allowed for";
        f.luck.deflatedSharpe = dsrOf(0.5, 0.1, c.label);
        EXPECT_EQ(SearchCopy::trialsAllowance(f.luck, english), c.allowance);
        const std::string judged = SearchCopy::judged(f, english);
        // rfind with position 0 can match only at the start, which makes this a prefix test. The
        // count is formatted with the same locale as the sentence, so 1000 is looked for as
        // "1,000", and earlier tries must not be in it.
        EXPECT_EQ(judged.rfind("The best of " + english.toString(qlonglong(c.trials)).toStdString() + " trials, ", 0), 0u)
            << judged;
        // Including ", that is" in the search shows that nothing stands between the allowance and
        // the rest of the sentence.
        EXPECT_NE(SearchCopy::findings(f, english)[0].find("after allowing for " + c.allowance + ", that is"), std::string::npos);
        const auto figures = kit::EvidenceText::deflatedSharpe(f.luck, english);
        // An ASSERT that fails leaves the whole test, not just this round of the loop, so later
        // cases wouldn't run. It guards the reads of figures[0] below.
        ASSERT_FALSE(figures.empty());
        EXPECT_EQ(figures[0].label, "Trials");
        EXPECT_EQ(figures[0].value, c.allowance);
    }
}

// The reason becomes a sentence of its own: its first letter is raised and a full stop is added
// only where it is missing. "too few trades" gains one, while "fewer than 8 periods." keeps the
// one it has.
TEST(SearchCopy, SkippedStatisticsGiveOneSentenceEach) {
    auto f = folderWith(3);
    f.luck.deflatedSharpeSkipped = "too few trades";
    f.luck.overfittingSkipped = "fewer than 8 periods.";
    EXPECT_EQ(SearchCopy::findings(f, english),
              (std::vector<std::string>{"No Deflated Sharpe. Too few trades.", "No PBO. Fewer than 8 periods."}));
}

// Both bounds belong to the outer verdicts: a share of exactly 0.8 is already a plateau and
// exactly 0.5 already a lone spike, with 0.65 between them as neither. The first number of the
// Neighbourhood doesn't appear in the sentence.
TEST(SearchCopy, NeighbourhoodLineAtTheShapeBounds) {
    const auto f = folderWith(50, core::SearchFitness::preset(core::SearchFitness::Preset::mar));
    EXPECT_EQ(SearchCopy::neighbourhoodLine(Neighbourhood{4, 0.8}, f, english),
              "The settings next to the best keep 80% of its MAR on average: a plateau, not a lone spike.");
    EXPECT_EQ(SearchCopy::neighbourhoodLine(Neighbourhood{2, 0.5}, f, english),
              "The settings next to the best keep 50% of its MAR on average: a lone spike: small changes lose most of the result.");
    EXPECT_EQ(SearchCopy::neighbourhoodLine(Neighbourhood{3, 0.65}, f, english),
              "The settings next to the best keep 65% of its MAR on average: neither a clear plateau nor a lone spike.");
}

TEST(SearchCopy, CaveatCountsEarlierTries) {
    core::Luck luck;
    // This sentence stands alone or closes the longer forms below, so it is written once and
    // appended to them.
    const std::string minimum =
        "The trial count is a minimum: tries made outside Quillmar, by hand or in other tools, can\u2019t be counted.";
    // A fresh record has no earlier tries, and then the sentence about them is left out instead of
    // counting 0.
    EXPECT_EQ(SearchCopy::dsrCaveat(luck, english), minimum);
    luck.priorTrials = 1500;
    EXPECT_EQ(SearchCopy::dsrCaveat(luck, english),
              "The count includes 1,500 earlier tries of this script in this project that the search didn\u2019t run itself. " + minimum);
    // A single earlier try takes the singular "try", so the noun has to follow the count.
    luck.priorTrials = 1;
    EXPECT_EQ(SearchCopy::dsrCaveat(luck, english),
              "The count includes 1 earlier try of this script in this project that the search didn\u2019t run itself. " + minimum);
}

TEST(SearchCopy, RealityExplanationCutsTheBlockOrDashesItWhenOutOfRange) {
    core::RealityCheck check;
    check.trials = 2500;
    // The share prints as a whole percent here, so 0.031 reads as 3%.
    check.p = 0.031;
    check.resamples = 1000;
    // The mean block length is cut, not rounded, so 21.9 reads as 21 days.
    check.meanBlock = 21.9;
    check.benchmark.ticker = "SPY";
    EXPECT_EQ(SearchCopy::realityExplanation(check, english),
              "Luck alone would put the best of the 2,500 settings this far ahead of SPY in 3% of 1,000 resamples of the "
              "history, in blocks of about 21 days. Better: at most a 5% chance. Tries made before this search can\u2019t be counted.");
    // No resample as good is rarer than one in a thousand, not impossible.
    check.p = 0;
    EXPECT_EQ(SearchCopy::realityExplanation(check, english),
              "Luck alone would put the best of the 2,500 settings this far ahead of SPY in none of the 1,000 resamples of the "
              "history, in blocks of about 21 days. Better: at most a 5% chance. Tries made before this search can\u2019t be counted.");
    // The sentence gives the share as the figure beside it does, never rounded to a certainty.
    check.resamples = 1000;
    // The expected share is read from the third figure instead of being written out, so the
    // sentence and the figure can't drift apart. The two values lie either side of a rounding
    // edge: to a tenth of a percent 99.92 gives 99.9, but 99.96 would give 100.0.
    for (double p : {0.9992, 0.9996}) {
        check.p = p;
        const std::string shown = SearchCopy::realityFigures(check, english)[2].value;
        EXPECT_NE(SearchCopy::realityExplanation(check, english).find(" in " + shown + " of 1,000 resamples"), std::string::npos)
            << p;
    }
    check.p = 0.9996;
    EXPECT_NE(SearchCopy::realityExplanation(check, english).find("in more than 99.9% of 1,000"), std::string::npos);
    // NaN, infinity and lengths beyond the 64-bit integer range, about 9.22e18 either way, show a
    // dash. C++ leaves converting such a double to an integer undefined, so they have to be caught
    // before any cast.
    for (double bad : {1e300, -1e19, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_EQ(SearchCopy::blockDays(bad), "\u2014") << bad;
    // Cutting goes toward zero, so -3.7 gives -3 where rounding down would give -4.
    EXPECT_EQ(SearchCopy::blockDays(-3.7), "-3");
    // A large length still in range is written out in full, with no exponent and no thousands
    // separators; blockDays takes no locale.
    EXPECT_EQ(SearchCopy::blockDays(1e15), "1000000000000000");
}

TEST(SearchCopy, BenchmarkSectionFollowsTheRealityCheckOrWhyItWasSkipped) {
    core::Luck luck;
    EXPECT_FALSE(SearchCopy::benchmarkSection(luck).has_value());  // neither a check nor a reason
    // Both this reason and the next mean that no check was made, and just their text differs. So
    // the text decides whether the section is hidden or explains itself, and a reworded reason can
    // change which of the two happens.
    luck.realityCheckSkipped = "no benchmark is set for this project";
    EXPECT_FALSE(SearchCopy::benchmarkSection(luck).has_value());
    luck.realityCheckSkipped = "the benchmark has no prices over the searched days";
    // An optional equals a plain value only if it holds one, so this also checks that the section
    // is there. Its subtitle stays empty because no comparison was made.
    EXPECT_EQ(SearchCopy::benchmarkSection(luck),
              (SearchCopy::BenchmarkSection{"Against the benchmark", "",
                                            "No comparison with the benchmark: the benchmark has no prices over the "
                                            "searched days."}));
    luck.realityCheckSkipped = "too few days.";  // the full stop is added whatever the reason ends with
    EXPECT_EQ(SearchCopy::benchmarkSection(luck)->skipped, "No comparison with the benchmark: too few days..");

    // A check made: titled by the benchmark's ticker, or by its id when the engine sent none.
    core::RealityCheck check;
    check.benchmark.id = core::SecurityID{1};
    // The skip reason set above is still in the record. A check that was made takes precedence
    // over it, which is why skipped is expected to be empty below.
    luck.realityCheck = check;
    const auto byId = SearchCopy::benchmarkSection(luck);
    ASSERT_TRUE(byId.has_value());
    EXPECT_EQ(byId->title, "Against id 1");
    EXPECT_EQ(byId->subtitle,
              "The Reality Check: the best setting\u2019s Sharpe ratio against id 1\u2019s, after counting every try");
    EXPECT_FALSE(byId->skipped.has_value());
    luck.realityCheck->benchmark.ticker = "SYNSPY";
    EXPECT_EQ(SearchCopy::benchmarkSection(luck)->title, "Against SYNSPY");
}

TEST(SearchCopy, RealityFiguresNameTheBenchmarkAndTheTrialFromOne) {
    core::RealityCheck check;
    check.p = 0.051;
    // Trials are stored counting from zero and shown counting from one, so 1233 is named as trial
    // 1234.
    check.bestTrial = 1233;
    check.bestSharpe = 1.237;
    check.benchmarkSharpe = 0.6;
    check.benchmark.id = core::SecurityID{7};
    const auto figures = SearchCopy::realityFigures(check, english);
    ASSERT_EQ(figures.size(), 3u);
    // Both Sharpe ratios are already yearly and are printed unscaled with two decimals: 1.237 as
    // 1.24 and 0.6 as 0.60.
    EXPECT_EQ(figures[0], (SearchCopy::Figure{"Best Sharpe", "1.24 a year",
                                              "The highest Sharpe ratio of the settings, trial 1234"}));
    EXPECT_EQ(figures[1], (SearchCopy::Figure{"id 7\u2019s Sharpe", "0.60 a year", "The benchmark held over the same days"}));
    EXPECT_EQ(figures[2].label, "Luck alone");
    EXPECT_EQ(figures[2].value, "5%");
    // The share never reads as a certainty: none of the resamples is less than one of them.
    const std::vector<std::tuple<double, int64_t, std::string>> shares{
        {0.0, 1000, "less than 0.1%"}, {0.0, 200, "less than 0.5%"}, {0.0004, 1000, "less than 0.1%"},
        {0.996, 1000, "99.6%"}, {0.9996, 1000, "more than 99.9%"}, {0.0, 0, "0%"}};
    // The limit is one resample's share: 1 / 1,000 is 0.1% and 1 / 200 is 0.5%, and 0.0004 falls
    // under the first. At the top, 0.996 stays below 1 - 1 / 1,000 and prints as it is, while
    // 0.9996 passes it. With no resamples there is no such share, so 0 prints as 0%.
    for (const auto& [p, resamples, text] : shares) {
        check.p = p;
        check.resamples = resamples;
        EXPECT_EQ(SearchCopy::realityFigures(check, english)[2].value, text) << p << " of " << resamples;
    }
    check.p = 0.051;
    // A Sharpe that isn't a number turns into a dash, but the unit after it stays.
    check.bestSharpe = std::nan("");
    EXPECT_EQ(SearchCopy::realityFigures(check, english)[0].value, "\u2014 a year");
}

// nameStudyBenchmark looks up the benchmark's id in the symbols.json of the given run folders and
// fills in the ticker. benchmarkSection then titles the section with that ticker instead of the
// id.
TEST(SearchCopy, AnOlderSearchNamesItsBenchmarkFromTheProjectsRuns) {
    test::ScratchDir dir("searchbench");
    std::filesystem::create_directories(dir / "unreadable");
    std::filesystem::create_directories(dir / "run");
    // This folder comes first in runs, so the lookup has to get past a file it can't parse and go
    // on to the next one.
    core::writeFileAtomically(dir / "unreadable" / "symbols.json", "not json");
    core::SecurityInfo fund;
    fund.id = core::SecurityID{1};
    fund.name = "Synthetic Index";
    // The first ticker ends on the day the second begins, and the second has no end. A day in 2015
    // therefore belongs to OLDSPY, and the current name is SYNSPY.
    fund.tickers = {{"OLDSPY", core::Day{2010, 1, 4}, core::Day{2018, 1, 2}}, {"SYNSPY", core::Day{2018, 1, 2}, std::nullopt}};
    core::Json list = core::Json::array();
    list.push_back(fund.toJson());
    core::writeFileAtomically(dir / "run" / "symbols.json", core::dumpCompact(list));
    const std::vector<std::filesystem::path> runs{dir / "unreadable", dir / "run"};

    core::SearchFolder older = folderWith(12);
    older.luck.realityCheck = core::RealityCheck{};
    older.luck.realityCheck->benchmark.id = core::SecurityID{1};
    // Before any lookup the title falls back to the id, which gives the cases below something to
    // differ from.
    EXPECT_EQ(SearchCopy::benchmarkSection(older.luck)->title, "Against id 1");

    struct Case {
        std::optional<core::Day> end;
        std::optional<std::string> given;
        std::string title;
    };
    // Without an end day the latest ticker is used. An end on 1 June 2015 falls within OLDSPY's
    // span, so the search shows the name of its own time. A ticker already in the record is kept:
    // SPY stays although the run lists other names for that id.
    for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt, "Against SYNSPY"},
                                           {core::Day{2015, 6, 1}, std::nullopt, "Against OLDSPY"},
                                           {std::nullopt, "SPY", "Against SPY"}}) {
        // A fresh copy for each case keeps one case's end day and ticker out of the next.
        core::SearchFolder f = older;
        f.settings.end = c.end;
        f.luck.realityCheck->benchmark.ticker = c.given;
        const core::StudyFolder named = kit::nameStudyBenchmark(core::StudyFolder(f), runs);
        ASSERT_TRUE(named.search());
        EXPECT_EQ(SearchCopy::benchmarkSection(named.search()->luck)->title, c.title);
    }
    // A security no run records keeps its id.
    core::SearchFolder other = older;
    // Neither run folder lists id 9, so the lookup ends without a match and the ticker stays
    // unset.
    other.luck.realityCheck->benchmark.id = core::SecurityID{9};
    EXPECT_EQ(SearchCopy::benchmarkSection(kit::nameStudyBenchmark(core::StudyFolder(other), runs).search()->luck)->title,
              "Against id 9");
}
