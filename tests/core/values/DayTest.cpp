#include <gtest/gtest.h>

#include "core/values/Values.h"

using namespace qm::core;

TEST(Day, ReadsTheDateRule) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"2024-02-31", true},  {"0000-01-01", true},  {"2024-13-01", false}, {"2024-00-10", false},
        {"2024-01-32", false}, {"2024-1-05", false},  {"2024-03-07T10:00", false}, {" 2024-03-07", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Day::fromIso(c.text).has_value(), c.valid) << c.text;
    EXPECT_EQ(Day::fromIso("2024-03-07")->iso(), "2024-03-07");
    EXPECT_EQ((Day{999, 1, 2}).iso(), "0999-01-02");
}
