/*
 * Puts the results of random-entry and stress runs into words: offers, progress, headlines, table
 * rows, help and axis labels. Small private helpers fix the decimals of the figures, and whether a
 * figure moved is judged by its printed text, so values that read alike count as unchanged. A
 * stress sentence is built from the test's run or summary when there is one, else from its reason,
 * else left out. No function keeps state.
 */
#include "kit/Results/RobustnessTexts.h"

#include <QLocale>
#include <cmath>

#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Results/SpreadScale.h"

namespace qm::kit::RobustnessTexts {

namespace {

std::string robustCount(int64_t n) { return QLocale().toString(static_cast<qlonglong>(n)).toStdString(); }
std::string robustPct(std::optional<double> v) { return Format::signedPercent(v, 1); }
std::string robustTwo(std::optional<double> v) { return Format::ratio(v, 2); }

std::optional<std::string> robustMoved(const std::string& name, std::optional<double> from, std::optional<double> to,
                                       std::string (*form)(std::optional<double>)) {
    if (!from && !to) return std::nullopt;
    const std::string f = form(from), t = form(to);
    // Comparing the printed texts, not the numbers, avoids a sentence that falls from a figure to
    // the same figure: 0.1234 and 0.1231 both print as 12.3% and read as staying.
    if (f == t) return name + " stays at " + f;
    // With one side missing there is no direction to name, and the values can't be dereferenced as
    // the next line does.
    if (!from || !to) return name + " goes from " + f + " to " + t;
    return name + " " + (*to < *from ? "falls" : "rises") + " from " + f + " to " + t;
}

std::string robustChanged(const std::string& name, const core::RandomEntries::Figures& from,
                          const core::RandomEntries::Figures& to) {
    std::vector<std::string> clauses;
    if (auto c = robustMoved("growth per year", from.cagr, to.cagr, robustPct)) clauses.push_back(*c);
    if (auto c = robustMoved("the Sharpe ratio", from.sharpe, to.sharpe, robustTwo)) clauses.push_back(*c);
    if (clauses.empty()) return name + ", neither run has a growth rate or a Sharpe ratio.";
    std::string out = name + ", " + clauses[0];
    for (size_t i = 1; i < clauses.size(); ++i) out += " and " + clauses[i];
    return out + ".";
}

// The date goes through its ISO text and back; text that doesn't parse is shown as it stands.
std::string robustStartDay(const core::Day& d) {
    if (auto back = core::Day::fromIso(d.iso())) return DateText::day(*back);
    return d.iso();
}

}  // namespace

// The last verdict leaves the switch for the shared return below. There is no default label, which
// lets a compiler warn when a verdict is added but not handled.
VerdictLook verdict(RandomVerdict v) {
    switch (v) {
    case RandomVerdict::better: return {"Better than random entries", "checkmark.seal.fill"};
    case RandomVerdict::noBetter: return {"No better than random entries", "exclamationmark.triangle.fill"};
    case RandomVerdict::cantTell: return {"Can\u2019t tell", "questionmark.diamond.fill"};
    case RandomVerdict::notEnough: break;
    }
    return {"Not enough to tell", "circle.dashed"};
}

std::string randomOffer() {
    return "Quillmar runs this strategy " + robustCount(randomRuns) +
           " more times, entering at random at its own rate: on each day, every security its universe and filter "
           "allow has the same chance of an entry as the strategy\u2019s own rule had on average. The exits, stops, "
           "sizing, slots and costs stay its own. If most random runs do as well, the entry rule isn\u2019t what made "
           "the result.";
}

std::string stressOffer() {
    return "Quillmar runs this strategy again under the frictions of trading it: with its commission and slippage "
           "doubled; acting on every signal a day late; " +
           robustCount(missedRuns) + " times missing each entry at a 1-in-" + std::to_string(missOneIn) +
           " chance; and started on each of its next " + std::to_string(laterStarts) +
           " days. Its stops, sizing, slots and other costs stay its own.";
}

std::string randomHeadline(const core::RandomEntries& r) {
    if (r.notEnough) return "Not enough to tell: " + *r.notEnough + ".";
    // The share beaten becomes a count: 0.95 of 200 runs is 190. Rounding, not truncating, keeps a
    // product such as 189.9999 at 190. Converting NaN or infinity to an integer is undefined, so
    // those give 0, as does a missing share.
    const double share = r.beaten.value_or(0) * double(r.runs);
    const int64_t beaten = std::isfinite(share) ? int64_t(share < 0 ? -std::round(-share) : std::round(share)) : 0;
    return "This run\u2019s Sharpe ratio, " + Format::ratio(r.run.sharpe, 2) + ", beat " + robustCount(beaten) +
           " of the " + robustCount(r.runs) + " random runs (p = " + Format::ratio(r.p, 3) + ").";
}

std::string randomProgress(std::optional<int64_t> done, std::optional<int64_t> total) {
    if (!done || !total) return "Evaluating the script\u2026";
    return "Random run " + robustCount(*done) + " of " + robustCount(*total);
}

std::string randomSubtitle(const core::RandomEntries& r) {
    return robustCount(r.runs) +
           " runs whose entries were drawn at random, at this strategy\u2019s own rate, with its exits, sizing and costs";
}

// Each test tries its result first, then its reason, and gives nothing when it has neither. A
// reason is embedded as a clause, with the label put before it and the full stop after, so its
// text should come without one.
std::optional<std::string> stressSentence(StressMove::Test test, const core::StressTests& r) {
    switch (test) {
    case StressMove::Test::costs:
        if (r.costs.run) return robustChanged("With costs doubled", r.run, *r.costs.run);
        if (r.costs.reason) return "Costs \u00D72: " + *r.costs.reason + ".";
        return std::nullopt;
    case StressMove::Test::late:
        if (r.late.run) return robustChanged("A day late", r.run, *r.late.run);
        if (r.late.reason) return "A day late: " + *r.late.reason + ".";
        return std::nullopt;
    case StressMove::Test::missed:
        // A summary can exist without a distribution, so both are checked before the quantiles are
        // read. The 5% and 95% points bound the middle nine in ten runs.
        if (r.missed.summary && r.missed.summary->cagr.dist) {
            const auto& d = *r.missed.summary->cagr.dist;
            return "Missing 1 in 5 entries, " + robustCount(r.runs) + " times, the median run grows " + robustPct(d.q50) +
                   " a year; nine in ten grow between " + robustPct(d.q05) + " and " + robustPct(d.q95) + ".";
        }
        if (r.missed.reason) return "Missing entries: " + *r.missed.reason + ".";
        return std::nullopt;
    case StressMove::Test::starts:
        if (r.starts.summary && r.starts.summary->cagr.dist && r.starts.common) {
            const auto& d = *r.starts.summary->cagr.dist;
            // Ends that print alike are worded as one figure: 0.0811 and 0.0813 both read as 8.1%.
            const std::string spread = robustPct(d.q05) == robustPct(d.q95)
                                           ? "is " + robustPct(d.q50) + " every time"
                                           : "runs from " + robustPct(d.q05) + " to " + robustPct(d.q95);
            // 20 is used when the result gives no shift count, and a missing run is passed on as a
            // missing figure, not dereferenced.
            return "Started on any of its next " + std::to_string(r.starts.shifts.value_or(20)) +
                   " days and measured from " + robustStartDay(*r.starts.common) + ", growth per year " + spread +
                   "; this run\u2019s over the same days is " +
                   robustPct(r.starts.run ? r.starts.run->cagr : std::nullopt) + ".";
        }
        if (r.starts.reason) return "Started later: " + *r.starts.reason + ".";
        return std::nullopt;
    }
    return std::nullopt;
}

// The run itself is always the first row; the tests add rows only when they have figures.
// Summaries of many runs show medians taken figure by figure, so such a row needn't match any
// single run.
std::vector<StressRow> stressRows(const core::StressTests& r) {
    auto of = [](std::string test, const core::RandomEntries::Figures& f) {
        return StressRow{std::move(test), f.cagr, f.sharpe, f.maxDrawdown, f.exposure, f.trades};
    };
    auto median = [](const core::RandomEntries::Summary& s) -> std::optional<double> {
        return s.dist ? std::optional<double>(s.dist->q50) : std::nullopt;
    };
    std::vector<StressRow> rows{of("This run", r.run)};
    if (r.costs.run) rows.push_back(of("Costs \u00D72", *r.costs.run));
    if (r.late.run) rows.push_back(of("A day late", *r.late.run));
    if (r.missed.summary) {
        const auto& s = *r.missed.summary;
        rows.push_back({"Missing entries \u00B7 median", median(s.cagr), median(s.sharpe), median(s.maxDrawdown),
                        median(s.exposure), median(s.trades)});
    }
    // Both are needed because the two rows are read together: the median of the later starts
    // stands next to this run measured from the common day. Trades are left empty in both rows.
    if (r.starts.summary && r.starts.run) {
        const auto& s = *r.starts.summary;
        rows.push_back({"Started later \u00B7 median", median(s.cagr), median(s.sharpe), median(s.maxDrawdown),
                        median(s.exposure), std::nullopt});
        const auto& w = *r.starts.run;
        rows.push_back({"This run from " + (r.starts.common ? robustStartDay(*r.starts.common) : std::string()), w.cagr,
                        w.sharpe, w.maxDrawdown, w.exposure, std::nullopt});
    }
    return rows;
}

// Sharpe is a plain ratio with two decimals; the other metrics are fractions shown as percent with
// one, so 0.1234 reads as 12.3%. stressTone and stressHelp compare these texts, so a change of
// decimals here also changes what they treat as equal.
std::string metricText(StressMetric metric, std::optional<double> value) {
    if (metric == StressMetric::sharpe) return Format::ratio(value, 2);
    return robustPct(value);
}

std::vector<std::string> stressAxisLabels(StressMetric metric, const std::vector<double>& ticks) {
    return SpreadScale::tickLabels(ticks, metric != StressMetric::sharpe);
}

// Columns are split by tabs and rows by newlines, with no newline at the end. The header and the
// row below must keep the same column order.
std::string stressTable(const std::vector<StressRow>& rows) {
    std::string out = "Test\tCAGR\tSharpe\tMax drawdown\tExposure\tTrades";
    for (const auto& r : rows)
        out += "\n" + r.test + "\t" + robustPct(r.cagr) + "\t" + robustTwo(r.sharpe) + "\t" + robustPct(r.maxDrawdown) +
               "\t" + Format::percent(r.exposure, 1) + "\t" + Format::ratio(r.trades, 0);
    return out;
}

std::string stressName(StressMove::Test test) {
    switch (test) {
        case StressMove::Test::costs: return "Costs \u00D72";
        case StressMove::Test::late: return "A day late";
        case StressMove::Test::missed: return "Missing 1 in 5 entries";
        case StressMove::Test::starts: break;
    }
    return "Started later";
}

std::optional<std::string> stressCount(StressMove::Test test, const core::StressTests& r) {
    if (test == StressMove::Test::missed) return robustCount(r.runs) + " runs";
    if (test == StressMove::Test::starts) return robustCount(r.starts.shifts.value_or(20)) + " starts";
    return std::nullopt;
}

std::string stressChange(const StressMove& m, StressMetric metric) {
    if (!m.value || !m.base) return {};
    const double d = *m.value - *m.base;
    if (!std::isfinite(d)) return {};
    const bool sharpe = metric == StressMetric::sharpe;
    const QLocale locale;
    // Fractions become percentage points: 0.013 shows as +1.3 pts, while a Sharpe difference of
    // 0.25 stays +0.25.
    const double shown = sharpe ? d : d * 100;
    std::string text = locale.toString(shown, 'f', sharpe ? 2 : 1).toStdString();
    // The locale writes its own minus; a plus is added to a change up.
    std::string digits = text;
    // Signs are stripped from a copy, at both ends, as a locale may write its sign after the
    // number. The copy serves only the test for zero below.
    for (const std::string mark : {"+", "-", "\u2212"}) {
        while (digits.rfind(mark, 0) == 0) digits.erase(0, mark.size());
        while (digits.size() >= mark.size() && digits.compare(digits.size() - mark.size(), mark.size(), mark) == 0)
            digits.erase(digits.size() - mark.size());
    }
    // When only zeros and the decimal point are left, the change is too small to show: -0.0003 is
    // -0.03 points, prints as zero with a minus, and becomes "same".
    const std::string zeros = "0" + locale.decimalPoint().toStdString();
    if (digits.find_first_not_of(zeros) == std::string::npos) return "same";
    if (shown > 0) text = locale.positiveSign().toStdString() + text;
    return sharpe ? text : text + " pts";
}

StressTone stressTone(const StressMove& m, StressMetric metric) {
    if (!m.value || !m.base) return StressTone::secondary;
    // Judged by the printed figures, so 0.1231 and 0.1234 are neither gain nor loss. Past this
    // test a higher value is a gain for every metric, drawdown included.
    if (metricText(metric, m.value) == metricText(metric, m.base)) return StressTone::secondary;
    return *m.value > *m.base ? StressTone::gain : StressTone::loss;
}

std::string stressHelp(const StressMove& m, const core::StressTests& r, StressMetric metric) {
    std::string help = stressSentence(m.test, r).value_or("");
    // Costs and late hold one run each, so their help ends with that run's figures; the other
    // tests leave the pointer null and go on to the spread.
    const core::StressTests::Single* single = m.test == StressMove::Test::costs  ? &r.costs
                                              : m.test == StressMove::Test::late ? &r.late
                                                                                 : nullptr;
    if (single && single->run) {
        const auto& f = *single->run;
        return help + " Max drawdown " + robustPct(f.maxDrawdown) + ", exposure " + Format::percent(f.exposure, 1) + ", " +
               Format::ratio(f.trades, 0) + " trades.";
    }
    if (m.spread) {
        const auto& d = *m.spread;
        // Growth per year is left out here because the sentence from stressSentence already covers
        // it.
        if (metric != StressMetric::cagr)
            help += std::string(" ") + (metric == StressMetric::sharpe ? "Sharpe" : "Max drawdown") + ": the median run " +
                    metricText(metric, d.q50) + "; nine in ten between " + metricText(metric, d.q05) + " and " +
                    metricText(metric, d.q95) + ".";
        if (metricText(metric, d.q05) != metricText(metric, d.q95))
            help += " The larger dot is the median; the shaded band holds nine runs in ten.";
    }
    return help;
}

std::string monteCarloUnavailable(const core::RunFolder& run) {
    // A run with no metrics or with 19 returns gets this answer; with 20 or more it gets the one
    // below.
    if (!run.metrics || run.metrics->returns < 20) return "This run has too few days to replay.";
    return "This run was made before Quillmar replayed runs. Run it again to see how its results spread.";
}

std::vector<FigureText> likeForLike(const core::RandomEntries& r) {
    // The member pointer picks which figure's summary to read. A missing spread or distribution
    // gives no value, and the row still appears with whatever Format writes for a missing number.
    auto median = [](const std::optional<core::RandomEntries::Spread>& s,
                     core::RandomEntries::Summary core::RandomEntries::Spread::*field) -> std::optional<double> {
        if (!s || !((*s).*field).dist) return std::nullopt;
        return ((*s).*field).dist->q50;
    };
    return {
        {"Trades",
         Format::ratio(r.run.trades, 0) + " here, " +
             Format::ratio(median(r.random, &core::RandomEntries::Spread::trades), 0) + " at random",
         "Closed and open trades: this run\u2019s, and the random runs\u2019 median"},
        {"Exposure",
         Format::percent(r.run.exposure, 1) + " here, " +
             Format::percent(median(r.random, &core::RandomEntries::Spread::exposure), 1) + " at random",
         "Days with a position open: this run\u2019s, and the random runs\u2019 median. Random entries that don\u2019t "
         "bunch as the rule\u2019s do spend more days in the market."},
        {"Entry rate", Format::percent(r.rate(), 1),
         "How often the rule entered where it could have: its entries over the days a security was in its universe, "
         "met its filter and had its inputs known"},
        {"Runs", robustCount(r.runs), ""},
        {"Seed", std::to_string(r.seed), "The same seed draws the same entries every time"},
    };
}

// Follows the wording of randomProgress with the noun chosen by the caller, so a change to one
// text should be made in both.
std::string checkProgress(const std::string& noun, std::optional<int64_t> done, std::optional<int64_t> total) {
    if (!done || !total) return "Evaluating the script\u2026";
    return noun + " run " + robustCount(*done) + " of " + robustCount(*total);
}

}  // namespace qm::kit::RobustnessTexts
