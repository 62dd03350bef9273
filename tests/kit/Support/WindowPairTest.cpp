// Side-by-side frames for a project window and the help window.
#include <gtest/gtest.h>

#include "kit/Support/WindowPair.h"

using namespace qm::kit;

TEST(WindowPair, SplitsTheScreenAsTheTableSays) {
    struct Case {
        double width, leftMin, rightMin;
        std::optional<double> right;
    };
    const Case cases[] = {
        {1440, 600, 480, 547},  // 0.38 × 1440 = 547.2, rounded down
        {2560, 600, 480, 640},  // capped at 640
        {1000, 600, 480, std::nullopt},  // 400 left for the right window: too narrow
        {1100, 600, 480, 480},  // 418 raised to the right minimum
        {1040, 600, 480, std::nullopt},  // the minimum would overlap the left window
    };
    for (const auto& c : cases) {
        Frame screen{100, 30, c.width, 900};
        auto frames = WindowPair::frames(screen, c.leftMin, c.rightMin);
        ASSERT_EQ(frames.has_value(), c.right.has_value()) << c.width;
        if (!frames) continue;
        auto [left, right] = *frames;
        EXPECT_EQ(right.width, *c.right) << c.width;
        EXPECT_EQ(left, (Frame{100, 30, c.width - *c.right, 900}));
        EXPECT_EQ(right, (Frame{100 + c.width - *c.right, 30, *c.right, 900}));
    }
}
