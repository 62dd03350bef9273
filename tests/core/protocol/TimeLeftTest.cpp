// The time a job has left, and its words.
#include <gtest/gtest.h>

#include "core/protocol/TimeLeft.h"

using namespace qm::core;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {
const TimeLeft::Clock::time_point t0{};
}

TEST(TimeLeft, EstimatesOnlyMeasuredPhasesOnceTheyHaveGoneOnAWhile) {
    TimeLeft t;
    EXPECT_FALSE(t.seconds(t0));
    t.note({RunPhase::trials, 0, 100}, t0);
    t.note({RunPhase::trials, 4, 100}, t0 + seconds(4));
    EXPECT_FALSE(t.seconds(t0 + seconds(4)));  // gained 0.04 only
    t.note({RunPhase::trials, 10, 100}, t0 + seconds(10));
    // 0.10 gained in 10 s: 0.90 left takes 90 s, less the 2 s since the last event.
    ASSERT_TRUE(t.seconds(t0 + seconds(12)));
    EXPECT_DOUBLE_EQ(*t.seconds(t0 + seconds(12)), 88);
    EXPECT_DOUBLE_EQ(*t.seconds(t0 + seconds(200)), 0);  // never below 0

    // A new phase starts its clock afresh: not before 3 s in it.
    t.note({RunPhase::runs, 50, 100}, t0 + seconds(20));
    t.note({RunPhase::runs, 75, 100}, t0 + seconds(22));
    EXPECT_FALSE(t.seconds(t0 + seconds(22)));
    EXPECT_DOUBLE_EQ(*t.seconds(t0 + seconds(23)), 1);  // 0.25 in 2 s: 0.25 left is 2 s, less 1 s

    t.note({RunPhase::runs, 100, 100}, t0 + seconds(30));
    EXPECT_FALSE(t.seconds(t0 + seconds(30)));  // done
    for (RunPhase unmeasured : {RunPhase::evaluate, RunPhase::write, RunPhase::statistics, RunPhase::folders}) {
        TimeLeft u;
        u.note({unmeasured, 0, 10}, t0);
        u.note({unmeasured, 5, 10}, t0 + seconds(10));
        EXPECT_FALSE(u.seconds(t0 + seconds(11)));
        EXPECT_FALSE(TimeLeft::isMeasured(unmeasured));
    }
    EXPECT_TRUE(TimeLeft::isMeasured(RunPhase::simulate));
}

TEST(TimeLeft, Words) {
    struct Case {
        double seconds;
        bool upTo;
        const char* words;
    };
    const Case cases[] = {
        {0, false, "<1 min left"},       {29, true, "<1 min left"},      {30, false, "1 min left"},
        {300, true, "\u22645 min left"}, {3569, false, "59 min left"},   {3570, false, "1 h left"},
        {7500, false, "2 h 5 min left"}, {7500, true, "\u22642 h 5 min left"},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeLeft::words(c.seconds, c.upTo), c.words) << c.seconds;
}
