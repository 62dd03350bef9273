// The capacity test in words, rows and chart geometry; every try behind a run; the like-for-like
// figures of random entries; a check's progress line.
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>

#include "kit/Results/CapacityResult.h"
#include "kit/Results/EveryTryCopy.h"
#include "kit/Results/MetricGroups.h"
#include "kit/Results/RobustnessTexts.h"

using namespace qm;
using namespace qm::kit;

namespace {

// Passed to the calls that take a locale, so separators and decimal points don't follow the
// machine's settings. RobustnessTexts takes no locale and reads the default one instead, which is
// why its test below sets kUS as the default.
const QLocale kUS(QLocale::English, QLocale::UnitedStates);

// Builds one scaled run. Sharpe, drawdown and trades are the same at each scale, so a difference
// between two rows comes from the arguments alone: CAGR, the share cut by the cap and the number
// of fills over volume.
core::CapacityTest::Scale capacityScale(int64_t scale, std::optional<double> cagr, std::optional<double> cut,
                                        int64_t over = 0) {
    core::CapacityTest::Scale s;
    s.scale = scale;
    // Money counts millionths, so scale 3 gives 300,000,000,000, printed as $300,000. The int64_t
    // scale has to come first: it makes the product 64-bit from the start, while 100'000 *
    // 1'000'000 alone would overflow an int.
    s.initialCash = core::Money{scale * 100'000 * 1'000'000};
    s.run.cagr = cagr;
    s.run.sharpe = 1.5;
    s.run.maxDrawdown = -0.2;
    s.run.trades = 120;
    s.cut = cut;
    s.overVolume = over;
    return s;
}

// Wraps the scales with a saved run that has a CAGR and a Sharpe ratio but no drawdown and no
// trades. Those gaps are what the uncapped row prints as dashes. It sets no cash of its own
// either.
core::CapacityTest capacityOf(core::CapacityCap cap, std::vector<core::CapacityTest::Scale> scales) {
    core::CapacityTest t;
    t.cap = cap;
    // Parts per million: 10'000 is the 1% that the sentences quote.
    t.volumeCap = core::Ppm{10'000};
    t.run.cagr = 0.12;
    t.run.sharpe = 1.1;
    t.scales = std::move(scales);
    return t;
}

// CAGR falls and the cut grows with scale, so the highest CAGR (0.10) is at the first scale and
// the largest cut (0.5) at the last. Only 30× and 100× have fills over volume, which makes the
// sentence join two items with "and".
std::vector<core::CapacityTest::Scale> fiveScales() {
    return {capacityScale(1, 0.10, 0.0), capacityScale(3, 0.09, 0.001), capacityScale(10, 0.08, 0.004),
            capacityScale(30, 0.05, 0.02, 3), capacityScale(100, 0.01, 0.5, 12)};
}

// Builds the tries behind one run. Without a dsr the whole deflatedSharpe stays unset, which is
// the case where no figures can be listed. The Sharpe values are per return, not per year; the
// texts scale them by the periods a year the caller passes.
core::EveryTry everyTry(int64_t tries, std::optional<double> dsr, double sr0 = 0.1) {
    core::EveryTry t;
    t.script = "rsi2_pullback";
    t.tries = tries;
    t.status = core::TriesStatus::ok;
    if (dsr) {
        core::DeflatedSharpe d;
        d.dsr = *dsr;
        d.expectedMaxSharpe = sr0;
        d.sharpe = 0.08;
        // The label stays at 12 whatever tries is, so a test that checks the count line has to
        // pass 12 tries, as FiguresAreYearly does.
        d.trialsLabel = "12 trials";
        t.deflatedSharpe = d;
    }
    return t;
}

}  // namespace

TEST(CapacityResult, SharesKeepOneOrTwoSignificantDigits) {
    const std::pair<std::optional<double>, const char*> cases[] = {
        {0.003, "0.3%"}, {0.01, "1%"}, {0.25, "25%"}, {0.125, "13%"}, {0.0123, "1.2%"},
        {0.0, "0%"},     {std::nullopt, "\u2014"}, {INFINITY, "\u2014"}, {NAN, "\u2014"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(CapacityResult::share(value, kUS), text);
}

// The cap's origin picks the wording: a cap of the run's own is named as such in the subtitle,
// while one imposed by the test gets the sentence that the run has no volume cap.
TEST(CapacityResult, SentencesFollowTheCapAndTheFillsOverVolume) {
    const auto own = capacityOf(core::CapacityCap::run, fiveScales());
    EXPECT_EQ(CapacityResult::subtitle(own, kUS),
              "1\u00D7 to 100\u00D7 the cash, each order capped at 1% of its bar\u2019s volume, this run\u2019s own cap");
    EXPECT_EQ(CapacityResult::capSentence(own, kUS),
              "Every run keeps to this run\u2019s own volume cap: no order fills more than 1% of its bar\u2019s volume.");
    EXPECT_EQ(CapacityResult::overVolumeSentence(own, kUS),
              "Fills larger than all their bar traded: 3 at 30\u00D7 and 12 at 100\u00D7.");

    // One scale is both the first and the last, so the range reads 30× to 30×, and the list of
    // oversized fills ends without an "and".
    const auto imposed = capacityOf(core::CapacityCap::test, {capacityScale(30, 0.05, 0.02, 3)});
    EXPECT_EQ(CapacityResult::subtitle(imposed, kUS),
              "30\u00D7 to 30\u00D7 the cash, each order capped at 1% of its bar\u2019s volume");
    EXPECT_TRUE(CapacityResult::capSentence(imposed, kUS).starts_with("This run has no volume cap"));
    EXPECT_EQ(CapacityResult::overVolumeSentence(imposed, kUS), "Fills larger than all their bar traded: 3 at 30\u00D7.");

    // With no scales the subtitle falls back to the range 1× to 100×. There are no rows at all,
    // since the saved run gets a row only when the test imposed the cap.
    const auto none = capacityOf(core::CapacityCap::run, {});
    EXPECT_TRUE(CapacityResult::subtitle(none, kUS).starts_with("1\u00D7 to 100\u00D7 the cash, each order capped at"));
    EXPECT_EQ(CapacityResult::overVolumeSentence(none, kUS), "No fill was larger than all its bar traded.");
    EXPECT_TRUE(CapacityResult::rows(none, core::Currency::usd(), kUS).empty());
}

// The saved run takes row 0, so scales[i] is found at rows[i + 1], and at lines[i + 2] once the
// header line is counted. The 3× run is therefore scales[1], rows[2] and lines[3].
TEST(CapacityResult, RowsAndCopyTextStartWithTheUncappedRunWhenTheTestImposedTheCap) {
    auto test = capacityOf(core::CapacityCap::test, fiveScales());
    // Only the 3× run gets order sizes; they appear in its last column as median, then 90th
    // percentile.
    test.scales[1].volume.median = 0.003;
    test.scales[1].volume.p90 = 0.01;
    const auto rows = CapacityResult::rows(test, core::Currency::usd(), kUS);
    // An ASSERT, because the lines below index into rows and would read past its end if the count
    // were wrong.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].scale, std::nullopt);
    EXPECT_EQ(rows[0].cash, "$100,000, no cap");
    EXPECT_EQ(rows[0].figures.cagr, 0.12);
    EXPECT_EQ(rows[0].cut, std::nullopt);
    EXPECT_EQ(rows[2].scale, 3);
    EXPECT_EQ(rows[2].cash, "$300,000");

    const std::string text = CapacityResult::copyText(test, core::Currency::usd(), kUS);
    std::vector<std::string> lines;
    // Splits at line feeds and keeps empty pieces. Because at may equal the size, a line feed at
    // the end of the text would add an eighth, empty line and fail the count below.
    for (size_t at = 0, next; at <= text.size(); at = next + 1) {
        next = text.find('\n', at);
        if (next == std::string::npos) next = text.size();
        lines.push_back(text.substr(at, next - at));
    }
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Starting cash\tCAGR\tSharpe\tMax drawdown\tTrades\tCut by the cap\tOrder size");
    EXPECT_EQ(lines[1], "$100,000, no cap\t+12.0%\t1.10\t\u2014\t\u2014\t\u2014\t\u2014");
    EXPECT_EQ(lines[3], "$300,000\t+9.0%\t1.50\t-20.0%\t120\t0.1%\t0.3% \u00B7 1%");
    EXPECT_NE(text.back(), '\n');

    // No scales: the header alone, or with the saved run's row when the test imposed the cap.
    EXPECT_EQ(CapacityResult::copyText(capacityOf(core::CapacityCap::run, {}), core::Currency::usd(), kUS),
              "Starting cash\tCAGR\tSharpe\tMax drawdown\tTrades\tCut by the cap\tOrder size");
    // The uncapped row takes its cash from the scales, so without them it shows a dash but keeps
    // its "no cap" note.
    EXPECT_EQ(CapacityResult::rows(capacityOf(core::CapacityCap::test, {}), core::Currency::usd(), kUS)[0].cash,
              "\u2014, no cap");
}

// The help is built from parts that drop out on their own: the order sizes need volume figures,
// and the last sentence needs at least one fill over volume.
TEST(CapacityResult, HelpTellsOneScaledRun) {
    auto s = capacityScale(30, 0.05, 0.02, 3);
    s.volume.median = 0.003;
    s.volume.p90 = 0.01;
    EXPECT_EQ(CapacityResult::help(s, core::Currency::usd(), kUS),
              "$3,000,000 (30\u00D7): CAGR +5.0%, Sharpe 1.50, max drawdown -20.0%, 120 trades; the cap cut 2.0%. "
              "Median order 0.3% of its bar\u2019s volume, 90th percentile 1%. 3 fills larger than all their bar traded.");
    // With both cleared, the text must end at the cut, with no empty sentence after it.
    s.volume = {};
    s.overVolume = 0;
    EXPECT_TRUE(CapacityResult::help(s, core::Currency::usd(), kUS).ends_with("the cap cut 2.0%."));
    // 3,000,000,000,000 millionths are $3,000,000, the same cash that the help above writes in
    // full.
    EXPECT_EQ(CapacityResult::compactCash(core::Money{3'000'000'000'000}, core::Currency::usd(), kUS), "$3M");
}

// Checks the chart's coordinates without drawing. The width is shared equally among the scales,
// and y grows downward in a band from 12 to 98, which is 86 tall.
TEST(CapacityResult, ChartGeometry) {
    using G = CapacityResult::Geometry;
    const auto test = capacityOf(core::CapacityCap::run, fiveScales());
    const G wide = G::of(test, 500);
    // 500 / 5 scales = 100 a slot, with each point in the middle of its slot: 50, 150, up to 450.
    for (size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(wide.x(i), 50 + 100 * double(i));
    EXPECT_DOUBLE_EQ(wide.barWidth(), 34);
    const G narrow = G::of(test, 40);
    // 40 / 5 = 8 a slot. The bar narrows from 34 to 4, so neighbouring bars still leave a gap.
    EXPECT_DOUBLE_EQ(narrow.x(1) - narrow.x(0), 8);
    EXPECT_DOUBLE_EQ(narrow.barWidth(), 4);

    // All CAGRs positive: zero on the band's floor, the highest a quarter below the top.
    EXPECT_DOUBLE_EQ(wide.y(0), 98);
    // The axis ends at 0.125, a quarter more than the highest CAGR. 0.10 is 0.8 of that, so it
    // stands at 98 - 86 × 0.8 = 29.2, which is the same as 12 + 86 × 0.2.
    EXPECT_NEAR(wide.y(0.10), 12 + 86 * 0.2, 1e-9);
    EXPECT_EQ(wide.baseline, std::nullopt);  // the saved run's own cap: no dashed line, no widening

    // All negative: zero on the band's top.
    const G down = G::of(capacityOf(core::CapacityCap::run, {capacityScale(1, -0.1, 0.0), capacityScale(3, -0.2, 0.0)}), 200);
    EXPECT_DOUBLE_EQ(down.y(0), 12);
    // All exactly zero: -1...1, every dot at 55.
    const G flat = G::of(capacityOf(core::CapacityCap::run, {capacityScale(1, 0.0, 0.0)}), 200);
    // The middle of the band: (12 + 98) / 2. Without the -1...1 range the span would be zero and
    // the position a division by zero.
    EXPECT_DOUBLE_EQ(flat.y(0), 55);
    // The imposed cap's baseline is the saved run's CAGR.
    EXPECT_EQ(G::of(capacityOf(core::CapacityCap::test, fiveScales()), 500).baseline, 0.12);

    // Bars: the largest cut (raised to 1%) stands 40 tall; a tiny cut 2; zero and missing none.
    const G small = G::of(capacityOf(core::CapacityCap::run, {capacityScale(1, 0.1, 0.004)}), 200);
    // The scale of the bars never ends below 1%, so a run that was hardly cut doesn't get a full
    // bar: 0.004 / 0.01 × 40 = 16.
    EXPECT_DOUBLE_EQ(small.topCut, 0.01);
    EXPECT_DOUBLE_EQ(small.barHeight(0.004), 16);
    // 0.00001 / 0.01 × 40 would be 0.04, too thin to see, so any cut above zero gets at least 2.
    EXPECT_DOUBLE_EQ(small.barHeight(0.00001), 2);
    EXPECT_DOUBLE_EQ(small.barHeight(0.0), 0);
    EXPECT_DOUBLE_EQ(small.barHeight(std::nullopt), 0);
    EXPECT_DOUBLE_EQ(wide.topCut, 0.5);
    EXPECT_DOUBLE_EQ(wide.barHeight(0.5), 40);
}

// One try gets its own sentence, as there is nothing to deflate. From there the count and the
// Deflated Sharpe work separately: the count gives the first half of the strip, the Deflated
// Sharpe the verdict in the second half.
TEST(EveryTryCopy, HeadlinesAndStrips) {
    const auto first = everyTry(1, 0.62);
    EXPECT_EQ(EveryTryCopy::headline(first, 252, kUS),
              "This is the first try of rsi2_pullback on this data, so nothing is deflated: a 62.0% chance its true Sharpe "
              "is above zero.");
    EXPECT_EQ(EveryTryCopy::strip(first, kUS), "First try \u00B7 Can\u2019t tell");

    // The hurdle is given per year: 0.1 × √252 = 1.587, written 1.59. The verdict follows the
    // Deflated Sharpe: 0.4 reads as luck, 0.95 as not luck, and 0.5 and 0.62 can't tell.
    const auto forty = everyTry(40, 0.4);
    EXPECT_EQ(EveryTryCopy::headline(forty, 252, kUS),
              "Counting 40 tries of rsi2_pullback, the Deflated Sharpe is 40.0%: the chance its true Sharpe beats 1.59 a "
              "year, what luck alone would give the best of that many tries.");
    EXPECT_EQ(EveryTryCopy::strip(forty, kUS), "Tried 40 ways \u00B7 Probably luck");
    EXPECT_EQ(EveryTryCopy::strip(everyTry(1234, 0.95), kUS), "Tried 1,234 ways \u00B7 Probably not luck");
    EXPECT_EQ(EveryTryCopy::strip(everyTry(0, 0.5), kUS), "Tried 0 ways \u00B7 Can\u2019t tell");

    // No Deflated Sharpe: the strip still counts the tries, the figures are empty, and the
    // headline gives a general reason unless deflatedSharpeSkipped holds a specific one.
    const auto none = everyTry(3, std::nullopt);
    EXPECT_EQ(EveryTryCopy::headline(none, 252, kUS), "No Deflated Sharpe: this run\u2019s returns can\u2019t give one.");
    EXPECT_EQ(EveryTryCopy::strip(none, kUS), "Tried 3 ways \u00B7 Not enough to tell");
    EXPECT_TRUE(EveryTryCopy::figures(none, 252, kUS).empty());
    auto skipped = none;
    skipped.deflatedSharpeSkipped = "fewer than 30 daily returns";
    EXPECT_EQ(EveryTryCopy::headline(skipped, 252, kUS), "No Deflated Sharpe: fewer than 30 daily returns.");
}

// The headline's Deflated Sharpe is the figure the list under it shows, rounded the same way: never
// "46%" over "45.8%", nor a certainty ("100%") over "99.6%".
TEST(EveryTryCopy, TheHeadlineWritesTheDeflatedSharpeAsTheListDoes) {
    // At whole percents 0.458 would read 46% and 0.9964 would read 100%. The last two values lie
    // just short of certainty and just above zero.
    for (const double dsr : {0.458, 0.657, 0.918, 0.9964, 0.99996, 0.00002}) {
        SCOPED_TRACE(dsr);
        // One try and many tries use different sentences, so the figure has to agree with the list
        // in both.
        for (const int64_t tries : {int64_t{1}, int64_t{25}}) {
            const auto t = everyTry(tries, dsr);
            const auto figures = EveryTryCopy::figures(t, 252, kUS);
            ASSERT_FALSE(figures.empty());
            const std::string listed = figures.back().value;
            EXPECT_EQ(figures.back().label, "Deflated Sharpe");
            const std::string headline = EveryTryCopy::headline(t, 252, kUS);
            // The space before the figure and the words after it make the whole number match; a
            // bare search for "5.8%" would also succeed inside "45.8%".
            EXPECT_NE(headline.find(" " + listed + (tries == 1 ? " chance" : ":")), std::string::npos) << headline;
            EXPECT_EQ(headline.find("100%"), std::string::npos) << headline;
        }
    }
}

// A search among the tries whose folder is gone: the headline says why the tries count as
// independent, or where the correlation comes from while other searches are still there.
TEST(EveryTryCopy, HeadlinesSayWhenASearchAmongTheTriesIsGone) {
    const std::string counted =
        "Counting 40 tries of rsi2_pullback, the Deflated Sharpe is 40.0%: the chance its true Sharpe beats 1.59 a "
        "year, what luck alone would give the best of that many tries.";
    auto gone = everyTry(40, 0.4);
    // No averageCorrelation is set, so nothing tells how alike the tries are, and the text says
    // they count as independent.
    gone.searchesGone = 1;
    EXPECT_EQ(EveryTryCopy::headline(gone, 252, kUS),
              counted + " A search among these tries is no longer in the project, so how alike their returns are is "
                        "unknown: the tries count as independent, which can judge this run more harshly than the search did.");
    // The count switches the sentence to the plural, and the correlation set on the next line
    // switches its ending. Writing through deflatedSharpe is valid because everyTry was given a
    // dsr.
    gone.searchesGone = 2;
    gone.deflatedSharpe->averageCorrelation = 0.4;
    EXPECT_EQ(EveryTryCopy::headline(gone, 252, kUS),
              counted + " 2 searches among these tries are no longer in the project: how alike the tries\u2019 returns "
                        "are comes from the searches still here.");
}

// 52 stands for weekly returns: the yearly figures use the number of periods passed in, not a
// fixed 252. The Deflated Sharpe is a probability, so it isn't scaled.
TEST(EveryTryCopy, FiguresAreYearly) {
    const auto figures = EveryTryCopy::figures(everyTry(12, 0.9731, 0.1), 52, kUS);
    ASSERT_EQ(figures.size(), 8u);
    EXPECT_EQ(figures[0].label, "Tries counted");
    EXPECT_EQ(figures[0].value, "12 tries");
    EXPECT_EQ(figures[2].value, EveryTryCopy::figures(everyTry(12, 0.9731, 0.1), 52, kUS)[2].value);
    EXPECT_EQ(figures[2].value, "0.58 a year");  // 0.08 × √52
    EXPECT_EQ(figures[3].value, "0.72 a year");  // 0.1 × √52
    EXPECT_EQ(figures[7].value, "97.3%");
    // The kinds count each setting once, which can make a search's trials fewer than it ran: the help says so.
    EXPECT_EQ(figures[1].label, "Of which");
    EXPECT_NE(figures[1].help.find("a search can count fewer trials here than it ran"), std::string::npos);
    // Only the noun changes, in the singular and the plural; the words and the number around it
    // stay.
    EXPECT_EQ(EveryTryCopy::triesLabel("1 trial"), "1 try");
    EXPECT_EQ(EveryTryCopy::triesLabel("one of 12 trials"), "one of 12 tries");
}

// The comparison puts the run's own figure beside the median of the random runs, here 80 trades
// against a q50 of 95. A spread that is missing leaves a dash on the random side only.
TEST(RobustnessTexts, LikeForLikeAndProgress) {
    QLocale::setDefault(kUS);
    core::RandomEntries r;
    r.runs = 500;
    r.seed = 1234567;
    r.run.trades = 80;
    r.run.exposure = 0.31;
    core::RandomEntries::Spread spread;
    core::Distribution trades;
    trades.q50 = 95;
    spread.trades.dist = trades;
    r.random = spread;
    const auto figures = RobustnessTexts::likeForLike(r);
    ASSERT_EQ(figures.size(), 5u);
    EXPECT_EQ(figures[0].value, "80 here, 95 at random");
    EXPECT_EQ(figures[1].value, "31.0% here, \u2014 at random");  // no exposure spread
    // The run's exposure reads as the Summary's Exposure row writes it, not rounded to whole percents.
    r.run.exposure = 0.918;
    core::Metrics m;
    m.exposure = 0.918;
    const auto summary = MetricGroups::activity(m);
    ASSERT_EQ(summary[0].label, "Exposure");
    // Compared with the Summary's own text rather than a literal, so the two places can't drift
    // apart. Whole percents would give 92% here instead of 91.8%.
    EXPECT_EQ(RobustnessTexts::likeForLike(r)[1].value, summary[0].value + " here, \u2014 at random");
    EXPECT_EQ(figures[3].value, "500");
    // The seed is an identifier to be used again, so it prints without thousands separators.
    EXPECT_EQ(figures[4].value, "1234567");
    EXPECT_EQ(RobustnessTexts::checkProgress("Capacity", 3, 5), "Capacity run 3 of 5");
    EXPECT_EQ(RobustnessTexts::checkProgress("Stress", 0, 0), "Stress run 0 of 0");
    // Only missing numbers mean that the runs haven't started; zeros, as in the line above, still
    // print as a count.
    EXPECT_EQ(RobustnessTexts::checkProgress("Random", std::nullopt, std::nullopt), "Evaluating the script\u2026");
}
