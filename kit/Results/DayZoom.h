#pragma once
// Zooming a chart's window of days in or out around its centre or an anchor.
#include <cstdint>
#include <optional>

namespace qm::kit {

// A closed range lower...upper of indices into a series of days.
struct DayWindow {
    int64_t lower = 0;
    int64_t upper = 0;
    friend bool operator==(const DayWindow&, const DayWindow&) = default;
};

namespace DayZoom {

// The narrowest window a zoom makes.
inline constexpr int64_t fewest = 20;

// The window scaled by `factor` inside a series of `days` days, keeping its centre, or the day at
// fraction `anchor` of it, in place. Nothing when the new window would hold the whole series; the
// window unchanged for a factor that is not a finite number above 0.
std::optional<DayWindow> scaled(DayWindow window, double factor, int64_t days, std::optional<double> anchor = {});

}  // namespace DayZoom
}  // namespace qm::kit
