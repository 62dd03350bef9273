/*
 * Turns a window and a factor into a new window of whole days, shifted where needed to stay inside
 * the series. Days 100 to 199 of 1000 at factor 0.5 become 50 days, 124 to 173.
 */
#include "kit/Results/DayZoom.h"

#include <algorithm>
#include <cmath>

namespace qm::kit::DayZoom {

std::optional<DayWindow> scaled(DayWindow window, double factor, int64_t days, std::optional<double> anchor) {
    if (!std::isfinite(factor) || !(factor > 0)) return window;
    const int64_t length = window.upper - window.lower + 1;
    const double wanted = std::round(factor * double(length));
    // Compared as doubles before the cast, since a huge factor would not fit an int64_t.
    if (wanted >= double(days)) return std::nullopt;
    const int64_t w = std::max<int64_t>(static_cast<int64_t>(wanted), fewest);
    if (w >= days) return std::nullopt;
    int64_t start;
    if (anchor) {
        const double p = *anchor;
        start = static_cast<int64_t>(
            std::round(double(window.lower) + p * double(length - 1) - p * double(w - 1)));
    } else {
        start = (window.lower + window.upper) / 2 - w / 2;
    }
    start = std::clamp<int64_t>(start, 0, days - w);
    return DayWindow{start, start + w - 1};
}

}  // namespace qm::kit::DayZoom
