// A condition's column as the day loop's flags: 1 where the value isn't 0, 0 where it is (either
// zero), 2 where it is unknown, whatever the value's place in the column and the column's length.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/sim/ConditionFlags.h"

namespace sim = qm::engine::sim;

TEST(ConditionFlags, EachValueGetsItsFlagAtEveryPlaceOfColumnsOfEveryLength) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        uint8_t flag;
    };
    const Case cases[] = {
        {0.0, 0}, {-0.0, 0}, {1.0, 1}, {-2.5, 1}, {kNaN, 2}, {-kNaN, 2}, {kInf, 1}, {-kInf, 1},
        {std::numeric_limits<double>::denorm_min(), 1}, {1e300, 1},
    };
    // Each value alone among ones and among zeros, at each place of columns long and short enough
    // to end inside a block of values worked at once and on its edge.
    for (const Case& c : cases)
        for (size_t length : {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40})
            for (double around : {0.0, 1.0})
                for (size_t at = 0; at < length; ++at) {
                    std::vector<double> column(length, around);
                    column[at] = c.value;
                    std::vector<uint8_t> flags(length + 1, 7);  // one more: nothing written past the end
                    sim::conditionFlags(column.data(), flags.data(), length);
                    for (size_t t = 0; t < length; ++t)
                        ASSERT_EQ(flags[t], t == at ? c.flag : (around != 0 ? 1 : 0))
                            << "value " << c.value << " at " << at << " of " << length << ", place " << t;
                    ASSERT_EQ(flags[length], 7) << "written past the end of " << length;
                }
}

TEST(ConditionFlags, AColumnOfMixedValuesKeepsItsOrder) {
    // Values whose flags differ from one place to the next, so that any two places swapped show.
    std::vector<double> column;
    std::vector<uint8_t> want;
    for (size_t t = 0; t < 100; ++t) {
        const int kind = static_cast<int>((t * 7 + t / 3) % 3);
        column.push_back(kind == 0 ? 0.0 : kind == 1 ? static_cast<double>(t) + 0.5 : std::nan(""));
        want.push_back(static_cast<uint8_t>(kind == 2 ? 2 : kind));
    }
    std::vector<uint8_t> got(column.size());
    sim::conditionFlags(column.data(), got.data(), column.size());
    EXPECT_EQ(got, want);
}
