#pragma once
// What the Timeline tab's bar, ruler, tracks and range table show, computed from its table and
// window: the readouts, the trend stretches, the ruler's month marks, the bar's texts and zooms,
// and the trades entered in a picked range.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/run/RunFolder.h"
#include "kit/Design/Tone.h"
#include "kit/Results/TimelineData.h"

namespace qm::kit::TimelineRows {

// The trades whose span begins on a day of the window.
int64_t entered(const TimelineData& data, DayWindow window);
// The Trades readout: the entered count with grouping and " entered".
std::string enteredText(const TimelineData& data, DayWindow window);
// The first day of every trade's span, sorted: `entered` and the trades track's bins for any
// window are then found by searching it rather than walking every trade.
std::vector<int64_t> entryDays(const TimelineData& data);
int64_t entered(const std::vector<int64_t>& entryDays, DayWindow window);
std::string enteredText(const std::vector<int64_t>& entryDays, DayWindow window);
// Whether the table holds any known trend value (the Benchmark trend track is shown).
bool hasTrend(const TimelineData& data);
// Each maximal stretch of days in the window whose trend is true, from its first day to the day
// that ends it (or the window's last day).
std::vector<DayWindow> trendStretches(const TimelineData& data, DayWindow window);

// A lane's trades as bars of day indices, sorted by their first day, with the longest bar's length
// so that the bars in a window are found without walking the whole lane.
struct LaneBar {
    int64_t lower = 0, upper = 0;
    bool loss = false;  // the trade lost money
    bool open = false;  // still held at the end of the run
    uint32_t order = 0;  // the trade's place in the lane: later trades are drawn over earlier ones
    friend bool operator==(const LaneBar&, const LaneBar&) = default;
};
struct LaneBars {
    std::vector<LaneBar> bars;
    int64_t longest = 0;  // upper − lower of the longest bar
};
LaneBars laneBars(const TimelineData& data, size_t lane);
// The bars that reach into the window, in the lane's order (the run's trade list).
std::vector<LaneBar> barsIn(const LaneBars& lane, DayWindow window);

// One month start on the ruler.
struct RulerMark {
    int64_t day = 0;
    bool yearTick = false;           // a January
    bool monthTick = false;          // another month, while months are ticked at all
    std::optional<std::string> label;
    bool strong = false;             // a January label
    friend bool operator==(const RulerMark&, const RulerMark&) = default;
};
// The label step in months for a window: 1, 3, 12 or 60.
int rulerStep(DayWindow window);
std::vector<RulerMark> rulerMarks(const TimelineData& data, DayWindow window);

// The first and last day's dates joined by " – ".
std::string spanText(const TimelineData& data, DayWindow window);
// "<span> · N days".
std::string rangeText(const TimelineData& data, DayWindow range);
inline constexpr const char* hint = "Click a day for its holdings, or drag across the tracks to inspect a range";
// The bar's zoom out and in: the new window, nothing for the whole run.
std::optional<DayWindow> zoomedOut(DayWindow window, int64_t count);
std::optional<DayWindow> zoomedIn(DayWindow window, int64_t count);
bool canZoomOut(DayWindow window, int64_t count);
bool canZoomIn(DayWindow window);

// One row of the range's trade table.
struct RangeTrade {
    std::string symbol;
    std::string bought;
    std::string sold;  // "open" without an exit
    std::string days;
    std::string ret;
    Tone retTone = Tone::neutral;
    std::string pnl;
    Tone pnlTone = Tone::neutral;
    int64_t id = 0;
};
// The trades entered on a day of the range, in the run's order.
std::vector<RangeTrade> rangeTrades(const TimelineData& data, const core::RunFolder& run, DayWindow range);

}  // namespace qm::kit::TimelineRows
