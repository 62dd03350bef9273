// The time-left estimate of a running job and its words.
#include <gtest/gtest.h>

#include "kit/Run/TimeLeft.h"

using namespace qm;
using namespace qm::kit;
using namespace std::chrono_literals;

namespace {
// A fixed instant, so the tests hand in their own times as t0 plus an offset and never wait on a
// real clock.
const TimeLeft::Time t0 = TimeLeft::Time{} + 1000h;
core::RunProgress event(core::RunPhase phase, int64_t done, int64_t total) { return {phase, done, total}; }
}  // namespace

// Under 30 seconds the words stop at "<1 min left", with or without upTo. From there seconds round
// to the nearest minute: 89 gives 1 and 90 gives 2. Rounding comes before the split into hours, so
// 3570 s (59.5 min) reads "1 h left" and not "60 min left".
TEST(TimeLeft, WordsTable) {
    struct Case {
        double seconds;
        bool upTo;
        const char* words;
    } cases[] = {
        {29, false, "<1 min left"}, {29, true, "<1 min left"},   {30, false, "1 min left"},
        {300, true, "\u22645 min left"}, {3569, false, "59 min left"}, {3570, false, "1 h left"},
        {3900, false, "1 h 5 min left"}, {3900, true, "\u22641 h 5 min left"}, {7200, false, "2 h left"},
        {90, false, "2 min left"}, {89, false, "1 min left"},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeLeft::words(c.seconds, c.upTo), c.words) << c.seconds;
}

TEST(TimeLeft, MeasuredPhases) {
    using P = core::RunPhase;
    for (auto [phase, measured] : {std::pair{P::evaluate, false}, {P::simulate, true}, {P::write, false},
                                   {P::trials, true}, {P::statistics, false}, {P::runs, true}, {P::folders, false}})
        EXPECT_EQ(event(phase, 0, 1).isMeasured(), measured);
}

TEST(TimeLeft, EstimatesOnlyOnceSettled) {
    TimeLeft t;
    EXPECT_FALSE(t.seconds(t0));
    t.note(event(core::RunPhase::simulate, 10, 100), t0);
    t.note(event(core::RunPhase::simulate, 14, 100), t0 + 3s);  // 4 points gained: not enough
    EXPECT_FALSE(t.seconds(t0 + 3s));
    t.note(event(core::RunPhase::simulate, 15, 100), t0 + 3s);  // exactly 3 s and 5 points: enough
    ASSERT_TRUE(t.seconds(t0 + 3s));
    // From 10 to 15 of 100 is a gain of 0.05 in 3 s, and 0.85 is still to do, so 0.85 * 3 / 0.05 =
    // 51 s.
    EXPECT_NEAR(*t.seconds(t0 + 3s), 0.85 * 3 / 0.05, 1e-9);
    // With no new event the last estimate counts down by the clock: ten seconds later 51 has
    // become 41.
    EXPECT_NEAR(*t.seconds(t0 + 13s), 0.85 * 3 / 0.05 - 10, 1e-9);
    EXPECT_EQ(*t.seconds(t0 + 1000s), 0);  // never below zero
}

TEST(TimeLeft, PhasesReopenAndUnmeasuredPhasesGiveNothing) {
    TimeLeft t;
    t.note(event(core::RunPhase::simulate, 50, 100), t0);
    t.note(event(core::RunPhase::simulate, 30, 100), t0 + 5s);  // went back: the phase reopens
    EXPECT_EQ(t.phaseStarted, t0 + 5s);
    EXPECT_FALSE(t.seconds(t0 + 5s));
    t.note(event(core::RunPhase::write, 1, 2), t0 + 6s);
    // Progress over 54 seconds would be long enough for an estimate, so only the phase being
    // unmeasured holds it back.
    t.note(event(core::RunPhase::write, 2, 3), t0 + 60s);
    EXPECT_FALSE(t.measured);
    EXPECT_FALSE(t.seconds(t0 + 60s));
    // Total 0 counts as no progress; done over total is clamped to 1 and gives no estimate.
    TimeLeft u;
    u.note(event(core::RunPhase::trials, 5, 0), t0);
    EXPECT_EQ(u.lastFraction, 0);
    u.note(event(core::RunPhase::trials, 12, 10), t0 + 10s);
    EXPECT_EQ(u.lastFraction, 1);
    EXPECT_FALSE(u.seconds(t0 + 10s));
    // Equal fractions keep the phase's start.
    TimeLeft v;
    v.note(event(core::RunPhase::runs, 1, 10), t0);
    // Only a falling fraction or a new phase restarts the clock. A repeated event must not, or a
    // slow phase would lose the time already measured.
    v.note(event(core::RunPhase::runs, 1, 10), t0 + 4s);
    EXPECT_EQ(v.phaseStarted, t0);
}
