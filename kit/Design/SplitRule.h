#pragma once
// The heights of two stacked panes with a 1-point line between them: the lower pane's stored height
// is shown within [minBottom, H − minTop − 1], and a drag moves it from where it was shown.
#include <algorithm>

namespace qm::kit {

struct SplitRule {
    double minTop = 120;
    double minBottom = 200;

    double maxBottom(double height) const { return std::max(minBottom, height - minTop - 1); }
    // The lower pane's height shown for a stored height.
    double shown(double height, double stored) const { return std::min(maxBottom(height), std::max(minBottom, stored)); }
    // The height a drag stores: `start` (the height shown when the drag began) less the distance
    // moved downward.
    double dragged(double height, double start, double dy) const {
        return std::min(maxBottom(height), std::max(minBottom, start - dy));
    }
};

}  // namespace qm::kit
