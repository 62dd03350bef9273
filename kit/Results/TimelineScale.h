#pragma once
// The Timeline tab's day axis: the window of day indices in view mapped onto a width, the tab's
// stored span (zoom, range and picked day) and what the tab computes from them, and the extents
// its tracks are drawn against. Pure functions of their arguments.
#include <QLocale>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/Results/DayZoom.h"
#include "kit/Results/TimelineData.h"

namespace qm::kit {

struct TimelineScale {
    DayWindow zoom;  // the day indices in view, 0 ≤ lower ≤ upper ≤ n − 1

    // The horizontal position of day i in a width w: the first day in view on the left edge.
    double x(int64_t i, double w) const;
    // The day in view nearest position x in a width w (halves away from the window's start).
    int64_t index(double x, double w) const;
    // The days to draw in a width w: from the first in view by a step that keeps about one per point.
    std::vector<int64_t> indices(double w) const;
};

// The Timeline tab's state for one run. Empty fields: the whole run, no range, no picked day.
struct TimelineShownSpan {
    std::optional<DayWindow> zoom;
    std::optional<DayWindow> range;
    std::optional<int64_t> day;

    // The span as it applies to a table of `count` days: a zoom or range that does not lie within
    // 0…count − 1, or a day outside it, counts as none. A table drawn for another run never gets
    // indexed past its end.
    TimelineShownSpan fitted(int64_t count) const;
    // The window in view for a table of `count` days: the fitted zoom, else the whole run.
    DayWindow window(int64_t count) const;

    friend bool operator==(const TimelineShownSpan&, const TimelineShownSpan&) = default;
};

namespace TimelineSpans {

// The window, keeping its length, moved so that day `day` sits at its centre, within the run.
DayWindow centred(DayWindow window, int64_t day, int64_t count);
// The span with its picked day moved by `delta` within the run, the zoom shifted to keep the day
// in view; nothing when no day is picked (the key press passes on).
std::optional<TimelineShownSpan> stepped(const TimelineShownSpan& span, int64_t delta, int64_t count);

}  // namespace TimelineSpans

namespace TimelineLanes {

// The most lane rows the tab lays out.
inline constexpr size_t shown = 12;
// The indices into `data.lanes` of the lanes with a trade whose span overlaps the window, in lane
// order, at most `shown` of them.
std::vector<size_t> visible(const TimelineData& data, DayWindow window);
// The ruler row's label: "Tracks" when every lane is shown, else "N symbols traded".
std::string rulerLabel(size_t visibleCount, size_t laneCount, const QLocale& locale = QLocale());

}  // namespace TimelineLanes

namespace TimelineDraw {

struct Extent {
    double lo = 0;
    double hi = 0;
    friend bool operator==(const Extent&, const Extent&) = default;
};

// The factor that brings the compared run's equity onto this run's at the first day in the window
// with a positive compared value; nothing without one.
std::optional<double> comparedScale(const TimelineData& data, DayWindow window);
// The lowest and highest value the equity track plots in view (equity, the benchmark rebased to the
// first day's equity, the scaled compared run); nothing when they do not span a range.
std::optional<Extent> equityExtent(const TimelineData& data, const TimelineScale& scale);
// The lowest drawdown in view (own, benchmark's, compared run's), at most −0.01.
double drawdownFloor(const TimelineData& data, const TimelineScale& scale);
// The top of the invested track: the highest share in view when above 1, else 1.
double investedTop(const TimelineData& data, const TimelineScale& scale);
// The trades track's histogram: entries in view per bin, one bin per 8 points (1 to 80 bins).
std::vector<int64_t> entryBins(const TimelineData& data, const TimelineScale& scale, double w);
// The same from the sorted first days of the trades (`TimelineRows::entryDays`).
std::vector<int64_t> entryBins(const std::vector<int64_t>& entryDays, const TimelineScale& scale, double w);

}  // namespace TimelineDraw
}  // namespace qm::kit
