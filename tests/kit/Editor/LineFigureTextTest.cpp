// The words of line cells, in US English.
#include <gtest/gtest.h>

#include <cmath>

#include "EditorPrint.h"
#include "kit/Editor/LineFigureText.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::LineFigures;
using S = core::LineResults::Statement;

namespace {

// A fixed locale keeps separators and dates independent of the machine's settings.
const QLocale kUS(QLocale::English, QLocale::UnitedStates);

QString shortOf(const LineFigure& f) { return LineFigureText::shortText(f, kUS); }
// The statement is passed because one figure can read differently by statement: a share is "passed
// 46%" on a filter and "true 46% of the time" on a binding.
QString textOf(const LineFigure& f, S s = S::binding) { return LineFigureText::text(f, s, kUS); }
QString helpOf(const LineFigure& f) { return LineFigureText::help(f, kUS); }
QString u8(const char* s) { return QString::fromUtf8(s); }

// Only the median varies. The outer percentiles are fixed at values that need a minus sign and a
// thousands separator, so one help text covers both.
Values valuesWith(std::optional<double> p50) {
    Values v;
    v.values.p50 = p50;
    v.values.p10 = -0.5;
    v.values.p90 = 1234.5;
    return v;
}

ExitTally tally(std::vector<core::FillReason> reasons, int64_t count, std::optional<double> average) {
    ExitTally t;
    t.reasons = std::move(reasons);
    t.count = count;
    t.averageReturn = average;
    return t;
}

}  // namespace

TEST(LineFigureText, ValuesAndDashes) {
    // The number of decimals falls as the size grows: three below 1, two for 1.5, one for 12.34
    // and none for 1234.6. Negative values use the true minus sign U+2212, not a hyphen.
    EXPECT_EQ(valueText(-0.0421, kUS), u8("\u22120.042"));
    EXPECT_EQ(valueText(-1234.6, kUS), u8("\u22121,235"));
    EXPECT_EQ(valueText(12.34, kUS), "12.3");
    EXPECT_EQ(valueText(0.5, kUS), "0.500");
    EXPECT_EQ(valueText(1.5, kUS), "1.50");
    // A missing median is shown as an en dash, while the share below, which isn't a number, is
    // shown as an em dash. The two characters look alike in an editor but are compared exactly.
    EXPECT_EQ(textOf(valuesWith(std::nullopt)), u8("median \u2013"));
    EXPECT_EQ(shortOf(Share{std::nan("")}), u8("\u2014"));
    EXPECT_EQ(helpOf(valuesWith(12.34)),
              u8("On the days each security was in the universe: median 12.3, 10th to 90th percentile \u22120.500 "
                 "to 1,235."));
}

TEST(LineFigureText, FiguresByCase) {
    // The statement is part of a case because the long text depends on it, while the short text is
    // made from the figure alone.
    struct Case {
        LineFigure figure;
        S statement;
        QString shortWant, textWant;
    };
    // Rounding is part of the wording: 36.5 members become 37, and a gap of 0.0012 becomes +0.12%.
    // A gap of zero keeps its plus sign, and a negative one uses a plain hyphen, unlike
    // valueText(). An empty short text means the figure has no short form, as for scale-outs,
    // rebalances and late tickers.
    const std::vector<Case> cases = {
        {Members{{36.5, 30, 41}, 1512}, S::universe, "37 of 1,512", "37 a day, 1,512 in all"},
        {Share{0.456}, S::filter, "46%", "passed 46%"},
        {Share{0.456}, S::binding, "46%", "true 46% of the time"},
        {Signals{1, 1}, S::enterLong, "1", "1 signal"},
        {Signals{0, std::nullopt}, S::enterLong, "0", "0 signals"},
        {Signals{1234, 3}, S::add, "1,234", "1,234 signals"},
        {Crowded{1}, S::rank, "1 crowded", "1 crowded day"},
        {Crowded{7}, S::rank, "7 crowded", "7 crowded days"},
        {Positions{{3.21, 5}}, S::size, "3.2 open", "3.2 open on average"},
        {FillGap{{0.0012, 40}}, S::fill, "+0.12%", u8("+0.12% from the signal\u2019s close")},
        {FillGap{{0.0, 40}}, S::fill, "+0.00%", u8("+0.00% from the signal\u2019s close")},
        {FillGap{{-0.0012, 40}}, S::fill, "-0.12%", u8("-0.12% from the signal\u2019s close")},
        {FillGap{{std::nullopt, 0}}, S::fill, "no entries", "no entries"},
        {Exits{tally({core::FillReason::stop}, 12, 0.013)}, S::stop, "12 avg +1.3%", "12 closed, avg +1.3%"},
        {Exits{tally({core::FillReason::stop}, 0, std::nullopt)}, S::stop, u8("0 avg \u2014"), "closed no trades"},
        {ScaleOuts{1}, S::scaleOut, "", "1 scale-out"},
        {ScaleOuts{2}, S::scaleOut, "", "2 scale-outs"},
        {Rebalances{1}, S::rebalance, "", "rebalanced on 1 days"},
        {LateTicker{"XYZ", core::Day::fromIso("2005-01-03")}, S::binding, "", "No XYZ bars before Jan 3, 2005"},
        {LateTicker{"XYZ", std::nullopt}, S::binding, "", "No XYZ bars in the data"},
    };
    for (const Case& c : cases) {
        // The long text labels a failure because several cases expect an empty short text, which
        // would not tell which row failed.
        EXPECT_EQ(shortOf(c.figure), c.shortWant) << c.textWant.toStdString();
        EXPECT_EQ(textOf(c.figure, c.statement), c.textWant);
    }
}

TEST(LineFigureText, Explanations) {
    using core::FillReason;
    // The help keeps one decimal of the average, 36.5 from 36.46, where the cell itself rounds to
    // a whole number.
    EXPECT_EQ(helpOf(Members{{36.46, 30, 1041}, 1512}),
              "Securities in the universe each day: 30 to 1,041, 36.5 on average. 1,512 were in it on some day.");
    EXPECT_EQ(helpOf(Exits{tally({FillReason::trailingStop}, 1, 0.1)}), "Trades closed by trailing stop.");
    // A reason without a phrase of its own falls back to its stored name, underscore included, so
    // the sentence is never left without a reason.
    EXPECT_EQ(helpOf(Exits{tally({FillReason::entrySignal}, 1, 0.1)}), "Trades closed by entry_signal.");
    // Two reasons are joined by "or" alone. Three, as in the next check, take commas with one
    // before the "or".
    EXPECT_EQ(helpOf(Exits{tally({FillReason::exitSignal, FillReason::timeExit}, 1, 0.1)}),
              "Trades closed by exit rule or max bars.");
    EXPECT_EQ(helpOf(Exits{tally({FillReason::stop, FillReason::target, FillReason::trailingStop}, 1, 0.1)}),
              "Trades closed by stop, target, or trailing stop.");
    // When the number of days is unknown the closing part about days is dropped, not filled with a
    // zero.
    EXPECT_EQ(helpOf(Signals{3, std::nullopt}), "Candidates the engine could place, before rank by picks among them.");
    EXPECT_EQ(helpOf(Signals{3, 1200}),
              "Candidates the engine could place, before rank by picks among them, on 1,200 days.");
    EXPECT_EQ(helpOf(Positions{{2.0, 4}}), u8("Positions open at each day\u2019s close: 2.0 on average, at most 4."));
    EXPECT_EQ(helpOf(FillGap{{0.01, 1500}}),
              "The median of 1,500 entry fills against the close of the day the signal came.");
    // With no first day the ticker is missing for the whole run. With one, as below, the sentence
    // ends at that day.
    EXPECT_EQ(helpOf(LateTicker{"XYZ", std::nullopt}),
              "XYZ has no bars in the data, so whatever reads it is missing every day.");
    EXPECT_EQ(helpOf(LateTicker{"XYZ", core::Day::fromIso("2005-01-03")}),
              "XYZ has no bars before Jan 3, 2005, so whatever reads it is missing until then.");
    // The line's dates read as the rest of the application's, the C locale's too.
    EXPECT_EQ(abbreviatedDate(core::Day{2005, 1, 3}, QLocale::c()).toStdString(), "Jan 3, 2005");
    EXPECT_EQ(abbreviatedDate(core::Day{2005, 1, 3}, QLocale(QLocale::German, QLocale::Germany)).toStdString(),
              "3. Jan. 2005");
    EXPECT_EQ(reasonName(FillReason::partialTarget), "partial_target");
    EXPECT_EQ(reasonName(FillReason::sessionClose), "flat at close");
    EXPECT_EQ(reasonName(FillReason::trim), "sold to rebalance");
}
