/*
 * Splits one screen into two full-height frames that meet at an edge, or gives none when the right
 * one comes out too narrow.
 */
#include "kit/Support/WindowPair.h"

#include <algorithm>
#include <cmath>

namespace qm::kit {

std::optional<std::pair<Frame, Frame>> WindowPair::frames(const Frame& screen, double leftMin, double rightMin) {
    double r = screen.width * rightShare;
    if (!(r < rightMax)) r = rightMax;
    if (rightMin > r) r = rightMin;
    // On a 1440 wide screen the share is 547.2, floored to 547, which leaves 893 for the left.
    double w = std::floor(std::min(screen.width - leftMin, r));
    if (!(w >= rightMin)) return std::nullopt;
    Frame left{screen.x, screen.y, screen.width - w, screen.height};
    Frame right{screen.x + screen.width - w, screen.y, w, screen.height};
    return std::pair{left, right};
}

}  // namespace qm::kit
