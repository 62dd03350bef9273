#pragma once
// Two side-by-side window frames on one screen: a project window on the left, the help window on
// the right.
#include <optional>
#include <utility>

namespace qm::kit {

struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Frame&, const Frame&) = default;
};

struct WindowPair {
    static constexpr double rightShare = 0.38;
    static constexpr double rightMax = 640;

    // The left and right frames for a screen's usable rectangle (y grows downwards, as on the
    // desktop), keeping the left window at least `leftMin` wide; nothing when the right one would
    // be narrower than `rightMin`.
    static std::optional<std::pair<Frame, Frame>> frames(const Frame& screen, double leftMin, double rightMin);
};

}  // namespace qm::kit
