/*
 * Converts between day indices and horizontal positions, keeps a stored span within its table, and
 * works out the extents and bins that the tracks are drawn against. `x` and `index` are inverses
 * up to rounding and share the same divisor, so a change to one needs the same change in the
 * other. A span kept from another table should pass through `fitted` or `window` before its
 * indices are used. The drawing functions differ in how they treat a window outside the table:
 * some clamp it, `equityExtent` returns nothing, and `comparedScale` relies on its caller.
 */
#include "kit/Results/TimelineScale.h"

#include <algorithm>
#include <cmath>

#include "kit/Design/IcuText.h"

namespace qm::kit {

double TimelineScale::x(int64_t i, double w) const {
    // Divides by the distance between the first and last day, not by their count, so the last day
    // lands on the right edge. In a window of 100 to 110 and a width of 500, day 103 sits at 150.
    // The minimum of 1 keeps a window of one day from dividing by zero.
    return w * static_cast<double>(i - zoom.lower) / static_cast<double>(std::max<int64_t>(zoom.upper - zoom.lower, 1));
}

int64_t TimelineScale::index(double px, double w) const {
    const double span = static_cast<double>(std::max<int64_t>(zoom.upper - zoom.lower, 1));
    // The reverse of `x`: in a window of 100 to 110 and a width of 500, position 160 gives 103.2,
    // which rounds to day 103.
    const double raw = static_cast<double>(zoom.lower) + px / std::max(w, 1.0) * span;
    // Converting a number that isn't finite to an integer is undefined, so this has to come before
    // the cast.
    if (!std::isfinite(raw)) return zoom.lower;
    const double rounded = std::round(raw);
    // Compared as doubles, so a position far outside the track is held to the window before the
    // cast.
    if (rounded <= static_cast<double>(zoom.lower)) return zoom.lower;
    if (rounded >= static_cast<double>(zoom.upper)) return zoom.upper;
    return static_cast<int64_t>(rounded);
}

std::vector<int64_t> TimelineScale::indices(double w) const {
    const double perPoint = static_cast<double>(zoom.upper - zoom.lower + 1) / std::max(w, 1.0);
    // Rounded down, and never 0, which would keep the loop below from ending. 1,000 days in a
    // width of 300 give 3.33, so a step of 3 and 334 days.
    const int64_t step = std::max<int64_t>(static_cast<int64_t>(perPoint), 1);
    std::vector<int64_t> out;
    out.reserve(static_cast<size_t>((zoom.upper - zoom.lower) / step + 1));
    for (int64_t i = zoom.lower; i <= zoom.upper; i += step) out.push_back(i);
    return out;
}

namespace {

bool timelineFits(const std::optional<DayWindow>& w, int64_t count) {
    return w && w->lower >= 0 && w->lower <= w->upper && w->upper < count;
}

}  // namespace

// Each field is judged alone: a zoom that no longer fits is dropped while a picked day that does
// fit stays.
TimelineShownSpan TimelineShownSpan::fitted(int64_t count) const {
    TimelineShownSpan out;
    if (timelineFits(zoom, count)) out.zoom = zoom;
    if (timelineFits(range, count)) out.range = range;
    if (day && *day >= 0 && *day < count) out.day = day;
    return out;
}

DayWindow TimelineShownSpan::window(int64_t count) const {
    if (timelineFits(zoom, count)) return *zoom;
    // An empty table still gets the window 0 to 0, though it has no day 0. `equityExtent` turns
    // that window down because its upper end isn't below the count.
    return DayWindow{0, std::max<int64_t>(count - 1, 0)};
}

namespace TimelineSpans {

// Needs a window no longer than the run; then the two limits below can't work against each other.
// A length of 5 around day 10 gives 8 to 12, and around day 1 it gives 0 to 4.
DayWindow centred(DayWindow window, int64_t day, int64_t count) {
    const int64_t length = window.upper - window.lower + 1;
    int64_t start = day - length / 2;
    if (start < 0) start = 0;
    if (start > count - length) start = count - length;
    return DayWindow{start, start + length - 1};
}

std::optional<TimelineShownSpan> stepped(const TimelineShownSpan& span, int64_t delta, int64_t count) {
    // The clamp below needs an upper bound of at least 0, so an empty run has to leave here.
    if (!span.day || count <= 0) return std::nullopt;
    TimelineShownSpan out = span;
    const int64_t d = std::clamp<int64_t>(*span.day + delta, 0, count - 1);
    out.day = d;
    if (out.zoom) {
        // The zoom moves just far enough to put the day on its edge and keeps its length: from 10
        // to 20, a step to day 23 gives 13 to 23. Since the day is already held within the run,
        // the moved edge is too. The picked range stays as it was.
        if (d > out.zoom->upper) {
            const int64_t shift = d - out.zoom->upper;
            out.zoom = DayWindow{out.zoom->lower + shift, out.zoom->upper + shift};
        } else if (d < out.zoom->lower) {
            const int64_t shift = d - out.zoom->lower;
            out.zoom = DayWindow{out.zoom->lower + shift, out.zoom->upper + shift};
        }
    }
    return out;
}

}  // namespace TimelineSpans

namespace TimelineLanes {

std::vector<size_t> visible(const TimelineData& data, DayWindow window) {
    std::vector<size_t> out;
    for (size_t l = 0; l < data.lanes.size() && out.size() < shown; ++l) {
        for (const core::TradeRow& t : data.lanes[l].trades) {
            auto it = data.spans.find(t.id());
            if (it != data.spans.end() && it->second.lower <= window.upper && it->second.upper >= window.lower) {
                out.push_back(l);
                // One overlapping trade is enough; going on would list the lane again for each
                // further one.
                break;
            }
        }
    }
    return out;
}

std::string rulerLabel(size_t visibleCount, size_t laneCount, const QLocale& locale) {
    if (visibleCount == laneCount) return "Tracks";
    // Counts every lane, not only the visible ones, so the label tells how many symbols there are
    // beyond the rows shown.
    return IcuText::counted(int64_t(laneCount), "symbol traded", "symbols traded", locale);
}

}  // namespace TimelineLanes

namespace TimelineDraw {

// Indexes the table without checking the window, so the caller must have done so, as
// `equityExtent` does.
std::optional<double> comparedScale(const TimelineData& data, DayWindow window) {
    if (data.compared.empty()) return std::nullopt;
    for (int64_t i = window.lower; i <= window.upper; ++i) {
        const auto& c = data.compared[static_cast<size_t>(i)];
        // Zero and negative values are passed over, since they can't serve as a divisor here. An
        // equity of 120 over a compared 100 gives 1.2.
        if (c && *c > 0) return data.equity[static_cast<size_t>(i)] / *c;
    }
    return std::nullopt;
}

std::optional<Extent> equityExtent(const TimelineData& data, const TimelineScale& scale) {
    const DayWindow z = scale.zoom;
    if (z.lower < 0 || z.upper >= data.count() || z.lower > z.upper) return std::nullopt;
    double lo = INFINITY, hi = -INFINITY;
    auto take = [&](double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    for (int64_t i = z.lower; i <= z.upper; ++i) take(data.equity[static_cast<size_t>(i)]);
    // The benchmark is rebased on the window's first day: with equity 200 and benchmark 50 there,
    // a later 55 counts as 220. Without a positive value on that day it is left out of the extent.
    const auto& first = data.benchmark[static_cast<size_t>(z.lower)];
    if (first && *first > 0) {
        const double base = data.equity[static_cast<size_t>(z.lower)];
        for (int64_t i = z.lower; i <= z.upper; ++i)
            if (const auto& b = data.benchmark[static_cast<size_t>(i)]) take(base * *b / *first);
    }
    if (auto f = comparedScale(data, z)) {
        for (int64_t i = z.lower; i <= z.upper; ++i)
            if (const auto& c = data.compared[static_cast<size_t>(i)]) take(*c * *f);
    }
    // Turns down a flat line, whose extent has no height to scale by.
    if (!(lo < hi)) return std::nullopt;
    return Extent{lo, hi};
}

double drawdownFloor(const TimelineData& data, const TimelineScale& scale) {
    // Starting just below zero leaves the track some height when nothing in view has fallen.
    double floor = -0.01;
    const DayWindow z = scale.zoom;
    for (int64_t i = std::max<int64_t>(z.lower, 0); i <= z.upper && i < data.count(); ++i) {
        const auto k = static_cast<size_t>(i);
        floor = std::min(floor, data.drawdown[k]);
        if (data.benchmarkDrawdown[k]) floor = std::min(floor, *data.benchmarkDrawdown[k]);
        // An empty list is ruled out before it is indexed.
        if (!data.comparedDrawdown.empty() && data.comparedDrawdown[k])
            floor = std::min(floor, *data.comparedDrawdown[k]);
    }
    return floor;
}

double investedTop(const TimelineData& data, const TimelineScale& scale) {
    double top = 1;
    const DayWindow z = scale.zoom;
    for (int64_t i = std::max<int64_t>(z.lower, 0); i <= z.upper && i < data.count(); ++i)
        top = std::max(top, data.invested[static_cast<size_t>(i)]);
    return top;
}

std::vector<int64_t> entryBins(const TimelineData& data, const TimelineScale& scale, double w) {
    // A width of 400 gives 50 bins, one of 1,000 is held to 80, and one that isn't finite gives a
    // single bin.
    const double raw = std::isfinite(w) ? std::floor(w * 0.125) : 1;
    const int64_t count = static_cast<int64_t>(std::clamp(raw, 1.0, 80.0));
    std::vector<int64_t> bins(static_cast<size_t>(count), 0);
    const DayWindow z = scale.zoom;
    const double days = static_cast<double>(std::max<int64_t>(z.upper - z.lower + 1, 1));
    for (const auto& [id, span] : data.spans) {
        const int64_t s = span.lower;
        if (s < z.lower || s > z.upper) continue;
        // In a window of 0 to 99 with 50 bins, day 37 gives 18.5 and falls into bin 18. The
        // minimum keeps rounding from reaching past the last bin.
        const auto bin = std::min<int64_t>(count - 1, static_cast<int64_t>(static_cast<double>(s - z.lower) / days * count));
        ++bins[static_cast<size_t>(bin)];
    }
    return bins;
}

// Uses the same bin arithmetic as the overload above, and the two have to change together to give
// the same histogram. The days must be sorted, because the loop starts at a binary search and
// stops at the first day past the window.
std::vector<int64_t> entryBins(const std::vector<int64_t>& entryDays, const TimelineScale& scale, double w) {
    const double raw = std::isfinite(w) ? std::floor(w * 0.125) : 1;
    const int64_t count = static_cast<int64_t>(std::clamp(raw, 1.0, 80.0));
    std::vector<int64_t> bins(static_cast<size_t>(count), 0);
    const DayWindow z = scale.zoom;
    const double days = static_cast<double>(std::max<int64_t>(z.upper - z.lower + 1, 1));
    auto it = std::lower_bound(entryDays.begin(), entryDays.end(), z.lower);
    for (; it != entryDays.end() && *it <= z.upper; ++it) {
        const auto bin = std::min<int64_t>(count - 1, static_cast<int64_t>(static_cast<double>(*it - z.lower) / days * count));
        ++bins[static_cast<size_t>(bin)];
    }
    return bins;
}

}  // namespace TimelineDraw
}  // namespace qm::kit
