/*
 * Turns a run's ready-made histograms and exit groups into spans, bars and texts to draw, without
 * keeping any state. The return spans and their titles are built by two separate methods that add
 * the open tails under the same conditions, so an index into one is valid in the other. Two
 * further helpers match a click to a drawn position and pick axis marks.
 */
#include "kit/Trades/TradeShapeBins.h"

#include <cmath>
#include <limits>

#include "core/run/FillReason.h"
#include "kit/Design/Format.h"
#include "kit/Design/IcuText.h"
#include "kit/Trades/TradeItem.h"

namespace qm::kit {

std::vector<ReturnSpan> TradeShapeBins::returns(const core::RunBreakdown::Histogram& h) {
    std::vector<ReturnSpan> out;
    if (h.edges.empty()) return out;
    // The first bin's width sizes both tails: edges −0.10 and −0.08 give w = 0.02, so the lower
    // tail runs from −0.12 to −0.10.
    const double w = h.edges.size() >= 2 ? h.edges[1] - h.edges[0] : 0.01;
    if (h.below > 0) out.push_back({h.edges.front() - w, h.edges.front(), h.below});
    // A count without its upper edge is outside what the engine sends: it is not drawn.
    for (size_t i = 0; i < h.binCount(); ++i) out.push_back({h.edges[i], h.edges[i + 1], h.counts[i]});
    if (h.above > 0) out.push_back({h.edges.back(), h.edges.back() + w, h.above});
    return out;
}

std::string TradeShapeBins::holdingLabel(size_t index) {
    static const char* const labels[] = {"1", "2", "3", "4", "5", "6\u201310", "11\u201320", "21\u201350", "51\u2013100",
                                         "101\u2013250", "251+"};
    return index < std::size(labels) ? std::string(labels[index]) : std::to_string(index);
}

std::vector<HoldingBar> TradeShapeBins::holding(const core::RunBreakdown::Histogram& h) {
    std::vector<HoldingBar> out;
    out.reserve(h.counts.size());
    for (size_t i = 0; i < h.counts.size(); ++i) out.push_back({holdingLabel(i), h.counts[i]});
    return out;
}

// Must keep the order and the tail conditions of `returns`, since title i describes span i.
std::vector<std::string> TradeShapeBins::returnTitles(const core::RunBreakdown::Histogram& h, const QLocale& locale) {
    std::vector<std::string> out;
    if (h.edges.empty()) return out;
    // As few fraction digits as tell neighbouring edges apart.
    const double w = h.edges.size() >= 2 ? std::abs(h.edges[1] - h.edges[0]) : 0.01;
    // The width in percent decides: 0.02 is 2, so no digits; 0.005 is 0.5, which one digit lifts
    // to 5. Comparing with 0.999 instead of 1 absorbs rounding in a width of 0.01.
    int digits = 0;
    while (digits < 2 && w * 100 * std::pow(10.0, digits) < 0.999) ++digits;
    // A rounding residue such as −1e-17 becomes a plain zero, so its sign can't reach the label.
    auto pct = [&](double v) { return Format::percent(std::abs(v) < 1e-12 ? 0.0 : v, digits, locale); };
    if (h.below > 0) out.push_back("Below " + pct(h.edges.front()));
    for (size_t i = 0; i < h.binCount(); ++i) out.push_back(pct(h.edges[i]) + " to " + pct(h.edges[i + 1]));
    if (h.above > 0) out.push_back(pct(h.edges.back()) + " and above");
    return out;
}

std::string TradeShapeBins::holdingTitle(const HoldingBar& bar) {
    return bar.label + (bar.label == "1" ? " bar held" : " bars held");
}

std::string TradeShapeBins::tradeCount(int64_t count, const QLocale& locale) {
    return IcuText::counted(count, "trade", "trades", locale);
}

std::vector<ExitLine> TradeShapeBins::exits(const std::vector<core::RunBreakdown::ExitGroup>& groups, const QLocale& locale) {
    std::vector<ExitLine> out;
    for (const auto& g : groups) {
        std::string label = g.reason;
        for (const auto& [reason, code] : core::EnumText<core::FillReason>::values)
            if (code == g.reason) label = std::string(exitWords(reason));
        // An empty group has no share of winners; leaving it absent avoids dividing by zero.
        const std::optional<double> won = g.count > 0 ? std::optional<double>(double(g.wins) / double(g.count)) : std::nullopt;
        std::string value = locale.toString(qlonglong(g.count)).toStdString() + " \u00b7 " + Format::percent(won, 1, locale) +
                            " won \u00b7 " + Format::signedPercent(g.avgReturn, 1, locale) + " avg";
        out.push_back({std::move(label), std::move(value)});
    }
    return out;
}

std::optional<size_t> TradeShapeBins::nearest(const std::vector<std::pair<double, double>>& positions,
                                              std::pair<double, double> click) {
    if (positions.empty()) return std::nullopt;
    if (positions.size() == 1) return 0;
    size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < positions.size(); ++i) {
        const auto [x, y] = positions[i];
        const double d = std::isfinite(x) && std::isfinite(y) ? std::hypot(x - click.first, y - click.second)
                                                              : std::numeric_limits<double>::infinity();
        // The strict comparison keeps the first of equal distances. An infinite distance never
        // wins, so index 0 stays when no position is finite.
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

std::vector<double> TradeShapeBins::percentTicks(ClosedRange range, int count) {
    std::vector<double> marks;
    // Fewer marks are tried, down to 3, until the step is a whole percent; a count below 3 goes
    // straight to the fallback.
    for (int n = count; n >= 3; --n) {
        marks = ChartScale::linearTicks(range, n);
        const auto step = ChartScale::step(marks);
        // A step of 0.02 is 2 percent and passes; 0.025 is 2.5 and fails. Marks without a step are
        // taken as they are.
        if (!step || std::abs(*step * 100 - std::round(*step * 100)) < 1e-9) return marks;
    }
    return ChartScale::linearTicks(range, count);
}

}  // namespace qm::kit
