// The words of the navigator's study rows, of a walk-forward's folds and verdict, and of a search's
// best setting and evidence, on small studies made to show each case.
#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

#include "kit/Design/DateText.h"
#include "kit/Results/Series.h"
#include "kit/Search/EvidenceText.h"
#include "kit/Search/SearchRowText.h"
#include "kit/Search/WalkForwardCopy.h"
#include "kit/Search/WalkForwardText.h"
#include "support/TestLocales.h"

using namespace qm;

namespace {

using qmtest::english;

// Checks the words and figures that the study texts make from search and walk-forward folders,
// mostly in English. The small builders here fill in only a few fields, and a test sets the others
// it needs before asking for a text, often changing one field and asking again. Captions, icons
// and verdict marks take either kind of folder through core::StudyFolder, while the fold,
// findings, setting and evidence texts take their own types directly. Missing values matter as
// much as present ones: depending on the text, they become a dash, are left out, or leave no
// sentence at all.
core::Day day(int y, int m, int d) { return core::Day{y, m, d}; }

// The axis has a name but no values: a fold's or trial's own params supply the numbers shown.
core::SearchSpec::Axis namedAxis(const std::string& name) {
    core::SearchSpec::Axis a;
    a.name = name;
    return a;
}

// The in-sample window is the 400 days that end on the day before trading starts. For a fold
// traded from Jan 1, 2021 it runs from Nov 28, 2019 to Dec 31, 2020, both days included.
core::FoldRow fold(int64_t n, core::Day oosStart, core::Day oosEnd, std::map<std::string, double> params = {}) {
    core::FoldRow f;
    f.fold = n;
    f.inSampleStart = core::Day::fromDaysSinceEpoch(oosStart.daysSinceEpoch() - 400);
    f.inSampleEnd = core::Day::fromDaysSinceEpoch(oosStart.daysSinceEpoch() - 1);
    f.outOfSampleStart = oosStart;
    f.outOfSampleEnd = oosEnd;
    f.params = std::move(params);
    return f;
}

core::WalkForwardFolder walkForward(std::vector<core::FoldRow> folds, std::vector<std::string> axes = {"a", "b"}) {
    core::WalkForwardFolder w;
    for (const auto& name : axes) w.spec.space.push_back(namedAxis(name));
    w.folds = std::move(folds);
    // The count is taken from w.folds because the folds argument has already been moved from. It
    // keeps the two in step, as luck carries a fold count of its own.
    w.luck.folds = int64_t(w.folds.size());
    return w;
}

// The trials are default rows, enough for texts that only count them. No best trial is set.
core::SearchFolder search(size_t trials, core::SearchMethod::Kind kind = core::SearchMethod::Kind::grid) {
    core::SearchFolder s;
    s.spec.method.kind = kind;
    s.trials.resize(trials);
    return s;
}

// One strategy has a name and the other has none. An axis name that starts with 0. refers to the
// first, so its settings are shown under Trend.
core::StudyPortfolio twoStrategies() {
    core::StudyPortfolio p;
    p.strategies = {{std::string("Trend"), 500000}, {std::nullopt, 500000}};
    return p;
}

const kit::TimePoint noon = std::chrono::system_clock::from_time_t(1710000000);  // Mar 9, 2024

}  // namespace

TEST(SearchRowText, CaptionsCountTrialsWithGroupingAndFoldsInPlainDigits) {
    const kit::SearchEntry undated{"/p/searches/s", std::nullopt, "s"};
    const kit::SearchEntry dated{"/p/searches/s", noon, "s"};
    // The expected time comes from the same formatter as the caption, so the cases hold in
    // whatever time zone the tests run.
    const std::string when = kit::SearchRowText::created(noon, english);
    const std::string dot = " \u00b7 ";

    core::WalkForwardFolder portfolioWalk = walkForward(std::vector<core::FoldRow>(6));
    portfolioWalk.spec.portfolio = twoStrategies();
    core::SearchFolder portfolioSearch = search(3);
    portfolioSearch.spec.portfolio = twoStrategies();

    struct Case {
        core::StudyFolder study;
        // This points at one of the two entries above, which have to outlive the table.
        const kit::SearchEntry* entry;
        std::string caption;
    };
    // Trials are grouped, as in 12,500, but 1200 folds are not. A portfolio puts its own word
    // first, and its walk-forward is named as such since the icon and word no longer tell. The
    // time is added only where the entry has one.
    const std::vector<Case> cases = {
        {search(1), &undated, "1 trials"},
        {search(12500), &undated, "12,500 trials"},
        {walkForward(std::vector<core::FoldRow>(1)), &undated, "1 folds"},
        {walkForward(std::vector<core::FoldRow>(1200)), &undated, "1200 folds"},
        {portfolioWalk, &dated, "Portfolio" + dot + "walk-forward, 6 folds" + dot + when},
        {walkForward(std::vector<core::FoldRow>(6)), &dated, "6 folds" + dot + when},
        {portfolioSearch, &undated, "Portfolio" + dot + "3 trials"},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::SearchRowText::caption(*c.entry, &c.study, english), c.caption);

    // Until the study is read, or when it can't be: the time alone, or nothing.
    EXPECT_EQ(kit::SearchRowText::caption(dated, nullptr, english), when);
    // With neither a study nor a time there is nothing to say, and the caption is empty rather
    // than a placeholder.
    EXPECT_EQ(kit::SearchRowText::caption(undated, nullptr, english), "");
    // The captions above were compared with this same text, so an empty one would have passed
    // unseen. These checks make sure that it holds a month and a clock time.
    EXPECT_NE(when.find("Mar"), std::string::npos);
    EXPECT_NE(when.find(':'), std::string::npos);
}

// The creation time reads as the runs table writes a run's time: month and day, then hour and
// minute of the local clock on 24 hours, never seconds, in every locale.
TEST(SearchRowText, CreationTimesReadAsTheRunsTableWritesThem) {
    // The moment is 16:00 UTC on Mar 9, and the local clock decides the day and hour shown, so the
    // pattern fixes the form and lets the day vary.
    const QRegularExpression english24(QStringLiteral("^Mar (8|9|10), \\d\\d:\\d\\d$"));
    for (const QLocale& locale : {QLocale::c(), english, QLocale(QLocale::German, QLocale::Germany)}) {
        const std::string text = kit::SearchRowText::created(noon, locale);
        EXPECT_EQ(text, kit::DateText::compact(noon, locale));
        // Exactly one colon means hour and minute, with no seconds after them.
        EXPECT_EQ(QString::fromStdString(text).count(QLatin1Char(':')), 1) << text;
        EXPECT_EQ(text.find("AM"), std::string::npos) << text;
        EXPECT_EQ(text.find("PM"), std::string::npos) << text;
    }
    EXPECT_TRUE(english24.match(QString::fromStdString(kit::SearchRowText::created(noon, english))).hasMatch());
}

TEST(SearchRowText, IconsFollowTheKindOfStudy) {
    core::SearchFolder portfolio = search(2, core::SearchMethod::Kind::random);
    portfolio.spec.portfolio = twoStrategies();
    core::WalkForwardFolder portfolioWalk = walkForward({});
    portfolioWalk.spec.portfolio = twoStrategies();
    // Being a portfolio outranks the method: the random search gets the dice alone, but the stack
    // when it has strategies. The same stack stands for a portfolio's walk-forward.
    const std::vector<std::pair<core::StudyFolder, std::string>> cases = {
        {search(2, core::SearchMethod::Kind::grid), "square.grid.3x3"},
        {search(2, core::SearchMethod::Kind::random), "dice"},
        {search(2, core::SearchMethod::Kind::genetic), "arrow.triangle.branch"},
        {search(2, core::SearchMethod::Kind::cmaes), "scope"},
        {portfolio, "square.stack.3d.up"},
        {walkForward({}), "calendar.day.timeline.right"},
        {portfolioWalk, "square.stack.3d.up"},
    };
    for (const auto& [study, icon] : cases) EXPECT_EQ(kit::SearchRowText::icon(&study), icon);
    // A study that has not been read gets the grid search's icon.
    EXPECT_EQ(kit::SearchRowText::icon(nullptr), "square.grid.3x3");
}

TEST(VerdictMark, EachVerdictHasItsSymbolColourAndTitle) {
    core::WalkForwardFolder noTest = walkForward({});
    noTest.luck.efficiency = 0.9;  // kept plenty, but without a Sharpe test nothing can be told
    EXPECT_EQ(kit::VerdictMark::of(core::StudyFolder(noTest)),
              (kit::VerdictMark{"circle.dashed", kit::VerdictInk::secondary, "Not enough to tell"}));

    // The Sharpe test is what makes the difference: a dsr of 0.97 with an efficiency of 0.62
    // counts as held up, while the higher efficiency of 0.9 above, without the test, did not.
    core::WalkForwardFolder held = walkForward({});
    held.luck.deflatedSharpe = core::DeflatedSharpe{};
    held.luck.deflatedSharpe->dsr = 0.97;
    held.luck.efficiency = 0.62;
    EXPECT_EQ(kit::VerdictMark::of(core::StudyFolder(held)),
              (kit::VerdictMark{"checkmark.seal.fill", kit::VerdictInk::gain, "Held up out of sample"}));

    core::SearchFolder lucky = search(40);
    lucky.luck.overfitting = core::BacktestOverfitting{};
    // For a search, an overfitting figure of 0.6 is enough for this verdict, although no deflated
    // Sharpe is set.
    lucky.luck.overfitting->pbo = 0.6;
    EXPECT_EQ(kit::VerdictMark::of(core::StudyFolder(lucky)),
              (kit::VerdictMark{"exclamationmark.triangle.fill", kit::VerdictInk::loss, "Probably luck"}));
    // The mark can also be made straight from a verdict, with no folder, for both kinds of study.
    EXPECT_EQ(kit::VerdictMark::of(core::LuckVerdict::cantTell).symbol, "questionmark.diamond.fill");
    EXPECT_EQ(kit::VerdictMark::of(kit::WalkForwardVerdict(kit::WalkForwardVerdict::mixed)).ink, kit::VerdictInk::warning);
}

TEST(FoldText, SharesFollowEachFoldsStretchOfTheSpan) {
    // Contiguous folds share the span by their lengths.
    const auto w = walkForward({fold(0, day(2021, 1, 1), day(2021, 1, 10)), fold(1, day(2021, 1, 11), day(2021, 1, 21)),
                                fold(2, day(2021, 1, 21), day(2021, 1, 31))});
    const auto shares = kit::FoldText::shares(w);
    ASSERT_EQ(shares.size(), 3u);
    // A fold's width runs from its start to the next fold's start, and the last one's to its own
    // end: Jan 1 to 11, 11 to 21 and 21 to 31, each 10 of 30 days. The second fold's own end, Jan
    // 21, is not added as an extra day.
    EXPECT_DOUBLE_EQ(shares[0], 10.0 / 30);
    EXPECT_DOUBLE_EQ(shares[1], 10.0 / 30);
    EXPECT_DOUBLE_EQ(shares[2], 10.0 / 30);

    // One fold takes the whole width; no folds, nothing.
    EXPECT_EQ(kit::FoldText::shares(walkForward({fold(0, day(2021, 1, 1), day(2021, 6, 1))})), std::vector<double>{1.0});
    EXPECT_TRUE(kit::FoldText::shares(walkForward({})).empty());

    // A fold whose successor starts before it gets no width; the order is kept.
    const auto unordered = walkForward({fold(0, day(2021, 3, 1), day(2021, 4, 1)), fold(1, day(2021, 1, 1), day(2021, 5, 1))});
    const auto s = kit::FoldText::shares(unordered);
    ASSERT_EQ(s.size(), 2u);
    // From Mar 1 back to Jan 1 would be a negative stretch, so the share stops at 0. The last fold
    // still has its stretch from Jan 1 to May 1.
    EXPECT_EQ(s[0], 0.0);
    EXPECT_GT(s[1], 0.0);

    // The charts' span runs from the first fold's start to the last one's end, in file order.
    const auto firstToLast = kit::FoldText::domain(unordered);
    ASSERT_TRUE(firstToLast);
    EXPECT_EQ(firstToLast->first, kit::instantOf(day(2021, 3, 1)));
    EXPECT_EQ(firstToLast->second, kit::instantOf(day(2021, 5, 1)));
    const auto d = kit::FoldText::domain(w);
    ASSERT_TRUE(d);
    // Instants count in seconds, so Jan 1 to Jan 31 is 30 days of 86400.
    EXPECT_EQ(d->second - d->first, 30 * 86400);
    // Boundaries lie only between neighbouring folds: two for three folds, and none for a single
    // one.
    EXPECT_EQ(kit::FoldText::boundaries(w).size(), 2u);
    EXPECT_TRUE(kit::FoldText::boundaries(walkForward({fold(0, day(2021, 1, 1), day(2021, 6, 1))})).empty());
    // A start and end on the same day make a span of no length, and that gives no domain, so a
    // chart is never handed an axis without width.
    const auto backwards = walkForward({fold(0, day(2021, 6, 1), day(2021, 6, 1))});
    EXPECT_EQ(kit::FoldText::domain(backwards), std::nullopt);
}

TEST(FoldText, SettingsTakeSlotsInFileOrderAndMissingValuesShowAsDashes) {
    // The third fold repeats the first one's setting, and the last has no value for a. Four folds
    // therefore give three different settings.
    const auto w = walkForward({fold(0, day(2021, 1, 1), day(2021, 2, 1), {{"a", 10}, {"b", 0.5}}),
                                fold(1, day(2021, 2, 1), day(2021, 3, 1), {{"a", 20}, {"b", 0.5}}),
                                fold(2, day(2021, 3, 1), day(2021, 4, 1), {{"a", 10}, {"b", 0.5}}),
                                fold(3, day(2021, 4, 1), day(2021, 5, 1), {{"b", 1.0 / 3}})});
    EXPECT_EQ(kit::FoldText::setting(w.folds[0], w, english), "10 \u00b7 0.5");
    // The dash keeps the place of the missing a, so the value of b cannot be taken for it. A third
    // is written to six digits.
    EXPECT_EQ(kit::FoldText::setting(w.folds[3], w, english), "\u2013 \u00b7 0.333333");
    const auto bySetting = kit::FoldText::settingSlots(w, english);
    EXPECT_EQ(bySetting.size(), 3u);
    // Slots count from 1 and are keyed by the setting's text. The third fold finds its text
    // already there and shares slot 1, so the last fold gets 3, not 4.
    EXPECT_EQ(bySetting.at("10 \u00b7 0.5"), 1);
    EXPECT_EQ(bySetting.at("20 \u00b7 0.5"), 2);
    EXPECT_EQ(bySetting.at("\u2013 \u00b7 0.333333"), 3);

    // The fold table's winner leaves a missing axis out of both the cell and its tooltip.
    EXPECT_EQ(kit::FoldText::winner(w.folds[3], w, english), "0.333333");
    // The tooltip pairs each value with its axis name, while the cell relies on the header for the
    // names.
    EXPECT_EQ(kit::FoldText::winnerHelp(w.folds[0], w, english), "a 10, b 0.5");
    EXPECT_EQ(kit::FoldText::winnerHeader(w), "Winner: a, b");
    EXPECT_EQ(kit::FoldText::winning(w), "Winning a \u00b7 b");
}

TEST(FoldText, DateLabelsAreMonthsWhenAnyFoldIsShortElseMiddleYears) {
    // The first fold lasts about three months and the second more than two years. One short fold
    // is enough to give both of them month labels, so the labels along a chart stay alike.
    const auto shortFolds = walkForward({fold(0, day(2021, 1, 4), day(2021, 3, 31)), fold(1, day(2021, 4, 1), day(2023, 6, 30))});
    EXPECT_EQ(kit::FoldText::start(shortFolds.folds[0], shortFolds, english), "Jan 21");
    EXPECT_EQ(kit::FoldText::start(shortFolds.folds[1], shortFolds, english), "Apr 21");
    const auto longFolds = walkForward({fold(0, day(2020, 11, 1), day(2021, 12, 31)), fold(1, day(2022, 1, 1), day(2022, 12, 31))});
    // This fold starts in November 2020, but its middle falls about June 2021, and the label takes
    // the year of the middle.
    EXPECT_EQ(kit::FoldText::start(longFolds.folds[0], longFolds, english), "2021");
    EXPECT_EQ(kit::FoldText::start(longFolds.folds[1], longFolds, english), "2022");
    EXPECT_EQ(kit::FoldText::span(day(2021, 3, 1), day(2022, 3, 31), english), "Mar 1, 2021 \u2013 Mar 31, 2022");
}

TEST(FoldText, TheTooltipTellsTheFoldFromOne) {
    // The fold is numbered 0 in the data and told as Fold 1. It has no value for axis a, so only b
    // is named.
    auto w = walkForward({fold(0, day(2021, 1, 4), day(2021, 3, 31), {{"b", 2}})});
    w.spec.fitness = core::SearchFitness::preset(core::SearchFitness::Preset::cagr);
    // As the fitness is CAGR, 0.1234 is written as a percentage. The out-of-sample fitness and the
    // worst fall are left unset, and each gets a dash in the sentence.
    w.folds[0].inSampleFitness = 0.1234;
    w.folds[0].outOfSampleReturn = -0.05;
    EXPECT_EQ(kit::FoldText::help(w.folds[0], w, english),
              "Fold 1: traded Jan 4, 2021 to Mar 31, 2021 with b 2. CAGR +12.3% in sample, \u2014 out of sample; return "
              "-5.0%, worst fall \u2014.");
    w.folds[0].params.clear();
    EXPECT_NE(kit::FoldText::help(w.folds[0], w, english).find(" with . "), std::string::npos);
}

TEST(WalkForwardFindings, TheSentencesFollowWhatTheStudyAndRunHold) {
    // The folds are default rows. The sentences below draw on the fold count, the luck figures and
    // the run's metrics, so no dates or params are needed.
    auto w = walkForward(std::vector<core::FoldRow>(3));
    w.luck.distinctWinners = 2;
    w.luck.efficiency = 0.62;
    w.luck.deflatedSharpe = core::DeflatedSharpe{};
    w.luck.deflatedSharpe->dsr = 0.97;
    core::RunFolder run;
    run.metrics = core::Metrics{};
    run.metrics->cagr = 0.1;
    run.metrics->maxDrawdown = -0.2;
    run.metrics->years = 3;
    const auto f = kit::WalkForwardFindings::of(w, &run, english);
    ASSERT_TRUE(f.performance);
    // The yearly return, years and worst fall come from the run's metrics, while the count of
    // winners comes from the study's luck: 2 winners over 3 folds.
    EXPECT_EQ(*f.performance,
              "Trading only on windows its search never saw, it made +10.0% a year over 3.0 years, with a worst fall of "
              "-20.0%. 2 different settings won the 3 folds.");
    EXPECT_EQ(f.sharpeTest,
              "There is a 97.0% chance its true Sharpe is above zero. The whole walk-forward counts as one trial, so nothing is deflated.");
    // The efficiency of 0.62 is written without decimals, unlike the 97.0% of the Sharpe test, and
    // a fixed sentence on the mean of folds follows it.
    EXPECT_EQ(f.keptFitness, "Out of sample it kept 62% of its winners\u2019 in-sample Sharpe. " +
                                 std::string(qm::kit::WalkForwardCopy::kMeanOfFolds));

    // With a benchmark CAGR the benchmark is named, "The benchmark" when the run can't name it.
    run.metrics->benchmarkCagr = 0.05;
    // A single winner changes the closing words to the same setting winning every fold.
    w.luck.distinctWinners = 1;
    const auto withBenchmark = kit::WalkForwardFindings::of(w, &run, english);
    EXPECT_NE(withBenchmark.performance->find(" The benchmark made +5.0% a year over the same days. The same setting won every fold."),
              std::string::npos);

    // No run, no performance; no Sharpe test and no reason, no sentence.
    w.luck.deflatedSharpe.reset();
    w.luck.efficiency.reset();
    // The three sentences stand or fall apart from each other: performance needs the run, the
    // other two need their own luck figures, and each is left empty rather than filled with a
    // dash.
    const auto bare = kit::WalkForwardFindings::of(w, nullptr, english);
    EXPECT_FALSE(bare.performance);
    EXPECT_FALSE(bare.sharpeTest);
    EXPECT_FALSE(bare.keptFitness);
}

TEST(BestSettingText, ValuesAreWrittenAsTheyAreWithAPercentForWeights) {
    core::SearchFolder s = search(1);
    // The text follows this order, not the sorted order of the params map. An axis with 0. in
    // front is led by its strategy's name, slow has no such prefix and stands alone, and missing
    // has no value in the trial and is left out.
    s.spec.space = {namedAxis("0.weight"), namedAxis("0.fast"), namedAxis("slow"), namedAxis("missing")};
    s.spec.portfolio = twoStrategies();
    core::TrialRow best;
    best.params = {{"0.weight", 40}, {"0.fast", 0.125}, {"slow", 1.0 / 3}};
    EXPECT_EQ(kit::BestSettingText::params(s, best, english),
              "Trend \u00b7 weight 40% \u00b7 Trend \u00b7 fast 0.125 \u00b7 slow 0.333333");

    best.fitness = 1.5;
    best.maxDrawdown = -0.2;
    best.trades = 12345;
    // The trial has no CAGR, yet four figures come back: the missing one keeps its place with a
    // dash and a tone of its own, so the other figures do not shift.
    const auto figures = kit::BestSettingText::figures(s, best, english);
    ASSERT_EQ(figures.size(), 4u);
    // The tone follows the figure: a positive Sharpe is a gain, a drawdown below zero a loss, and
    // a count of trades is neutral.
    EXPECT_EQ(figures[0], (kit::LabelledFigure{"Sharpe", "1.50", kit::Tone::gain}));
    EXPECT_EQ(figures[1], (kit::LabelledFigure{"CAGR", "\u2014", kit::Tone::missing}));
    EXPECT_EQ(figures[2], (kit::LabelledFigure{"Max drawdown", "-20.0%", kit::Tone::loss}));
    EXPECT_EQ(figures[3], (kit::LabelledFigure{"Trades", "12,345", kit::Tone::neutral}));

    // The flag chooses the file ending that follows the entry's name: qlm when false, qlmp when
    // true.
    EXPECT_EQ(kit::BestSettingText::gone({"/x", std::nullopt, "Momentum"}, false), "Momentum.qlm is no longer in the project.");
    EXPECT_EQ(kit::BestSettingText::gone({"/x", std::nullopt, "Mix"}, true), "Mix.qlmp is no longer in the project.");
}

TEST(EvidenceText, FiguresOfBothStatisticsAndTheirAbsence) {
    core::BacktestOverfitting o;
    o.configurations = 1200;
    o.blocks = 16;
    o.periods = 2530;
    o.splits = 12870;
    o.outOfSampleLoss = 0.25;
    const auto pbo = kit::EvidenceText::overfitting(o, english);
    ASSERT_EQ(pbo.size(), 6u);
    EXPECT_EQ(pbo[0].value, "1,200");
    // The length of a block is the periods divided by the blocks and rounded: 2530 / 16 is
    // 158.125, written as about 158 days.
    EXPECT_EQ(pbo[1].value, "16 of about 158 days");
    EXPECT_EQ(pbo[2].value, "12,870");
    EXPECT_EQ(pbo[3].value, "Sharpe");
    EXPECT_EQ(pbo[4].value, "25%");
    // This figure was left unset above, and its row stays with a dash.
    EXPECT_EQ(pbo[5].value, "\u2014");
    o.blocks = 0;  // no division by nothing
    // With no blocks, all 2,530 periods are given as the length.
    EXPECT_EQ(kit::EvidenceText::overfitting(o, english)[1].value, "0 of about 2,530 days");

    core::DeflatedSharpe d;
    d.trialsLabel = "24 trials";
    d.observations = 2520;
    core::Luck counted;
    counted.trials = 24;
    // A count of trials alone gives no rows. The list is filled only once the statistic itself is
    // there.
    EXPECT_TRUE(kit::EvidenceText::deflatedSharpe(counted, english).empty());
    counted.deflatedSharpe = d;
    const auto dsr = kit::EvidenceText::deflatedSharpe(counted, english);
    ASSERT_EQ(dsr.size(), 9u);
    EXPECT_EQ(dsr[0].label, "Trials");
    // The label is shown as it was stored, not made again from the count in luck.
    EXPECT_EQ(dsr[0].value, "24 trials");
    // A figure that was not set is put in words here, not as a dash.
    EXPECT_EQ(dsr[2].value, "not measured");
    EXPECT_EQ(dsr[6].value, "2,520");

    core::Luck luck;
    // Neither a statistic nor a reason for skipping it is present, so both texts fall back to the
    // same short sentence.
    EXPECT_EQ(kit::EvidenceText::overfittingMissing(luck), "Not computed.");
    EXPECT_EQ(kit::EvidenceText::deflatedSharpeMissing(luck), "Not computed.");
    luck.overfittingSkipped = "the search has fewer than 30 trials";
    luck.deflatedSharpeSkipped = "too few days";
    // The reason for a skipped overfitting figure is made into a sentence, with a capital and a
    // full stop. The deflated Sharpe's reason is returned just as it was stored.
    EXPECT_EQ(kit::EvidenceText::overfittingMissing(luck), "The search has fewer than 30 trials.");
    EXPECT_EQ(kit::EvidenceText::deflatedSharpeMissing(luck), "too few days");
    luck.overfittingSkipped = "already a sentence.";
    // A reason that already ends in a full stop gets no second one, only the capital.
    EXPECT_EQ(kit::EvidenceText::overfittingMissing(luck), "Already a sentence.");
}
