#pragma once
// How a pinch (or Ctrl+wheel) rescales a chart's window of days: about the anchor under the fingers,
// every change of one gesture measured from the window shown when it began.
#include <algorithm>
#include <optional>

#include "kit/Results/DayZoom.h"

namespace qm::kit {

struct PinchRule {
    int64_t count = 0;     // days in the chart
    double leading = 0;    // width before the day axis
    double width = 0;      // the view's width

    // Whether a pinch changes anything at all (a chart of fewer than 2 days stays as it is).
    bool active() const { return count >= 2; }
    // The anchor fraction for fingers at x.
    double anchor(double x) const {
        const double plot = std::max(width - leading, 1.0);
        return std::clamp((x - leading) / plot, 0.0, 1.0);
    }
    // The new window for a magnification (above 1 shows fewer days); nothing for every day.
    std::optional<DayWindow> scaled(DayWindow base, double magnification, double x) const {
        return DayZoom::scaled(base, 1.0 / magnification, count, anchor(x));
    }
};

}  // namespace qm::kit
