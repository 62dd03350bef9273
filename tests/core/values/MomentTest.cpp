/*
 * Checks a day with an optional minute: reading it from text or a byte slice, writing it back, and
 * ordering and hashing it. The minute counts from midnight, and an absent minute means the day
 * alone, which stays distinct from midnight throughout.
 */
#include <gtest/gtest.h>

#include "core/values/Values.h"

using namespace qm::core;

TEST(Moment, ReadsTheMomentRule) {
    // Only two lengths are valid, 10 bytes for a day and 16 with a time, split by one space. 23:59
    // gives 23 × 60 + 59 = 1439, the largest minute read.
    struct Case {
        const char* text;
        std::optional<int> minute;  // nullopt: a day alone
        bool valid;
    } cases[] = {
        {"2024-03-07", std::nullopt, true},
        {"2024-03-07 23:59", 1439, true},
        {"2024-03-07 00:00", 0, true},
        {"2024-03-07 09:30", 570, true},
        {"2024-03-07 ", std::nullopt, false},     // 11 bytes
        {"2024-03-07 24:00", std::nullopt, false},
        {"2024-03-07 23:60", std::nullopt, false},
        {"2024-03-07T09:30", std::nullopt, false},
        {"2024-03-07 9:300", std::nullopt, false},
        {"2024-03-07 09-30", std::nullopt, false},
        {"2024-13-07 09:30", std::nullopt, false},
        {"2024-03-07 09:30:00", std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto m = Moment::fromIso(c.text);
        // Stops here on a mismatch.
        ASSERT_EQ(m.has_value(), c.valid) << c.text;
        if (m) {
            EXPECT_EQ(m->minute, c.minute) << c.text;
            EXPECT_EQ(m->iso(), c.text);
        }
    }
}

TEST(Moment, ReadsByteSlicesWithoutTheRestOfTheBuffer) {
    // The first 16 bytes are the moment. A length of 17 takes in the comma and is refused, so the
    // reader must go by the length given, not by a terminator.
    const char bytes[] = "2024-03-07 09:30,1.5";
    auto m = Moment::fromAscii(bytes, 16);
    ASSERT_TRUE(m);
    EXPECT_EQ(*m->minute, 570);
    EXPECT_FALSE(Moment::fromAscii(bytes, 17));
    auto d = Day::fromAscii(bytes, 10);
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, (Day{2024, 3, 7}));
}

TEST(Moment, TimeText) {
    EXPECT_EQ((Moment{Day{2024, 3, 7}, 5}).time(), "00:05");
    EXPECT_EQ((Moment{Day{2024, 3, 7}, 570}).time(), "09:30");
    EXPECT_EQ((Moment{Day{2024, 3, 7}, std::nullopt}).time(), std::nullopt);
    EXPECT_EQ((Moment{Day{2024, 3, 7}, 5}).description(), "2024-03-07 00:05");
}

TEST(Moment, OrdersADayAloneBeforeItsMinutes) {
    Moment dayAlone{Day{2024, 3, 7}, std::nullopt};
    Moment midnight{Day{2024, 3, 7}, 0};
    Moment late{Day{2024, 3, 7}, 1439};
    Moment nextDay{Day{2024, 3, 8}, std::nullopt};
    // An absent minute sorts below 0, so a day alone comes before all its minutes yet after the
    // previous day's last.
    EXPECT_LT(dayAlone, midnight);
    EXPECT_LT(midnight, late);
    EXPECT_LT(late, nextDay);
    EXPECT_FALSE(midnight < dayAlone);
    EXPECT_NE(dayAlone, midnight);
    EXPECT_EQ(midnight, (Moment{Day{2024, 3, 7}, 0}));
    EXPECT_EQ(std::hash<Moment>()(dayAlone), std::hash<Moment>()(Moment{Day{2024, 3, 7}, std::nullopt}));
    // Distinct values may collide in general; this pins these two apart.
    EXPECT_NE(std::hash<Moment>()(dayAlone), std::hash<Moment>()(midnight));
}
