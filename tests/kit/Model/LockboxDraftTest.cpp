// The lockbox editor's rules: the draft's start and embargo after each reset, the start days it
// may take, the need line, when a draft may be sealed, and the estimate of what is held back.
#include <gtest/gtest.h>

#include "kit/Model/LockboxDraft.h"
#include "tests/kit/Model/ModelTestSupport.h"
#include "support/TestLocales.h"

using namespace qm;
using kit::EmbargoNeed;
using kit::LockboxDraft;

using modeltest::day;

namespace {

EmbargoNeed dailyNeed(int64_t lookback, int64_t holding, bool assumed = false, bool rebalance = false) {
    EmbargoNeed n;
    n.script = "rsi2_pullback";
    n.lookback = lookback;
    n.holding = holding;
    n.holdingAssumed = assumed;
    n.rebalancePeriod = rebalance;
    return n;
}

kit::LockboxStatus sealedStatus(const char* start, int64_t embargo) {
    kit::LockboxStatus s;
    s.setting = core::LockboxSetting{day(start), embargo};
    s.state = core::LockboxState::sealed;
    return s;
}

using qmtest::english;

}  // namespace

TEST(LockboxDraft, DefaultStartIsTwoYearsBeforeTheLastDay) {
    EXPECT_EQ(LockboxDraft::defaultStart(day("2024-12-31")), day("2022-12-31"));
    EXPECT_EQ(LockboxDraft::defaultStart(day("2024-02-29")), day("2022-02-28"));
    EXPECT_FALSE(LockboxDraft::defaultStart(std::nullopt));
    // Data of less than two years starts on its first day, the earliest day the start field
    // offers, so the field shows the day a seal would use and the estimate speaks of that day.
    EXPECT_EQ(LockboxDraft::defaultStart(day("2024-01-12"), day("2024-01-02")), day("2024-01-02"));
    EXPECT_EQ(LockboxDraft::defaultStart(day("2024-12-31"), day("2015-01-02")), day("2022-12-31"));
    EXPECT_EQ(LockboxDraft::estimate({day("2024-01-02"), 0}, day("2024-01-12"), english),
              "Research would see data through about Dec 31, 2023; the lockbox holds about 8 trading days (0.0 years).");
}

TEST(LockboxDraft, ResetFollowsTheStatusTheMeasurementAndTheUsersStart) {
    const auto today = day("2026-12-15");
    const auto need = dailyNeed(200, 10);  // 210 days
    // Before the first measurement nothing changes.
    EXPECT_FALSE(LockboxDraft::reset(std::nullopt, std::nullopt, false, need, day("2022-12-31"), today));
    // Measured: the default start and the need's days.
    EXPECT_EQ(LockboxDraft::reset(std::nullopt, std::nullopt, true, need, day("2022-12-31"), today),
              (core::LockboxSetting{day("2022-12-31"), 210}));
    // No default start: today; no need: 0.
    EXPECT_EQ(LockboxDraft::reset(std::nullopt, std::nullopt, true, std::nullopt, std::nullopt, today),
              (core::LockboxSetting{today, 0}));
    // The user's start stays; the embargo rises to a larger need and never falls.
    const core::LockboxSetting chosen{day("2023-03-01"), 250};
    EXPECT_EQ(LockboxDraft::reset(chosen, std::nullopt, true, need, day("2022-12-31"), today), chosen);
    EXPECT_EQ(LockboxDraft::reset(core::LockboxSetting{day("2023-03-01"), 5}, std::nullopt, true, need, std::nullopt, today),
              (core::LockboxSetting{day("2023-03-01"), 210}));
    // With a lockbox the draft is its setting, whatever else.
    EXPECT_EQ(LockboxDraft::reset(chosen, sealedStatus("2022-06-01", 30), false, need, std::nullopt, today),
              (core::LockboxSetting{day("2022-06-01"), 30}));
}

TEST(LockboxDraft, StartRangeEndsAtTheSealedStartWhileSealed) {
    using R = LockboxDraft::StartRange;
    const core::LockboxSetting sealed{day("2023-01-02"), 20};
    EXPECT_EQ(LockboxDraft::startRange(day("2015-01-02"), day("2024-12-31"), std::nullopt),
              (R{day("2015-01-02"), day("2024-12-31")}));
    EXPECT_EQ(LockboxDraft::startRange(day("2015-01-02"), day("2024-12-31"), sealed), (R{day("2015-01-02"), day("2023-01-02")}));
    EXPECT_EQ(LockboxDraft::startRange(std::nullopt, std::nullopt, std::nullopt), (R{std::nullopt, std::nullopt}));
    // An upper bound before the lower one becomes it.
    EXPECT_EQ(LockboxDraft::startRange(day("2024-01-02"), day("2024-12-31"), sealed), (R{day("2024-01-02"), day("2024-01-02")}));
}

TEST(LockboxDraft, NeedLineSaysWhatTheNeediestScriptNeeds) {
    EXPECT_EQ(LockboxDraft::needLine(std::nullopt, false), "Measuring the scripts\u2026");
    EXPECT_EQ(LockboxDraft::needLine(std::nullopt, true), "Trading days held back before the lockbox. No script to measure yet.");
    struct Case {
        EmbargoNeed need;
        const char* line;
    };
    EmbargoNeed intraday = dailyNeed(0, 78);
    intraday.sessionBars = 78;
    intraday.lookbackBars = 390;
    intraday.lookbackDays = 3;
    EmbargoNeed assumedIntraday = intraday;
    assumedIntraday.holdingAssumed = true;
    EmbargoNeed rebalanceIntraday = intraday;
    rebalanceIntraday.rebalancePeriod = true;
    rebalanceIntraday.holding = 21;
    const Case cases[] = {
        {dailyNeed(200, 10), "At least 210: rsi2_pullback looks back 200 trading days and holds up to 10."},
        {dailyNeed(200, 20, true), "At least 220: rsi2_pullback looks back 200 trading days and holds an assumed 20 (it has no max bars)."},
        {dailyNeed(126, 21, true, true),
         "At least 147: rsi2_pullback looks back 126 trading days and holds at least a rebalance period, 21 (it has no max bars)."},
        {intraday, nullptr},
        {assumedIntraday, nullptr},
        {rebalanceIntraday, nullptr},
    };
    for (const auto& c : cases) {
        const std::string days = std::to_string(c.need.days());
        const std::string line = LockboxDraft::needLine(c.need, true);
        if (c.line) {
            EXPECT_EQ(line, c.line);
            continue;
        }
        const std::string holds = c.need.rebalancePeriod ? "up to 21 days." : c.need.holdingAssumed ? "an assumed 78 bars." : "up to 78 bars.";
        EXPECT_EQ(line, "At least " + days + " days: rsi2_pullback looks back 390 bars and 3 days and holds " + holds);
    }
}

TEST(LockboxDraft, SealingWaitsForEverythingAndNeverHoldsBackLess) {
    const core::LockboxSetting setting{day("2023-01-02"), 210};
    LockboxDraft::Gate ready;
    ready.measured = true;
    ready.dataOpen = true;
    ready.need = dailyNeed(200, 10);
    EXPECT_TRUE(LockboxDraft::canSeal(setting, ready));
    EXPECT_FALSE(LockboxDraft::canSeal({setting.start, 209}, ready)) << "below the need";
    for (auto blocked : {&LockboxDraft::Gate::busy, &LockboxDraft::Gate::jobRunning}) {
        auto gate = ready;
        gate.*blocked = true;
        EXPECT_FALSE(LockboxDraft::canSeal(setting, gate));
    }
    for (auto missing : {&LockboxDraft::Gate::measured, &LockboxDraft::Gate::dataOpen}) {
        auto gate = ready;
        gate.*missing = false;
        EXPECT_FALSE(LockboxDraft::canSeal(setting, gate));
    }
    // Sealed at a start with a longer embargo than the need: later starts and shorter embargoes are out.
    auto sealed = ready;
    sealed.status = sealedStatus("2023-01-02", 250);
    EXPECT_TRUE(LockboxDraft::canSeal({day("2023-01-02"), 250}, sealed));
    EXPECT_TRUE(LockboxDraft::canSeal({day("2022-12-01"), 260}, sealed));
    EXPECT_FALSE(LockboxDraft::canSeal({day("2023-01-03"), 260}, sealed));
    EXPECT_FALSE(LockboxDraft::canSeal({day("2022-12-01"), 249}, sealed));
    EXPECT_EQ(LockboxDraft::minimumEmbargo(ready.need, sealed.status->setting), 250);
    EXPECT_EQ(LockboxDraft::minimumEmbargo(std::nullopt, std::nullopt), 0);
}

TEST(LockboxDraft, EstimateTurnsTradingDaysIntoCalendarDays) {
    // An embargo of 0 is 2 calendar days (365.25 / 252 rounded up).
    EXPECT_EQ(LockboxDraft::estimate({day("2023-01-10"), 0}, day("2024-12-31"), english),
              "Research would see data through about Jan 8, 2023; the lockbox holds about 498 trading days (2.0 years).");
    // 252 trading days: ceil(253 × 365.25 / 252) = 367 calendar days.
    EXPECT_EQ(LockboxDraft::estimate({day("2024-01-01"), 252}, day("2024-12-31"), english),
              "Research would see data through about Dec 30, 2022; the lockbox holds about 253 trading days (1.0 years).");
    // The last day itself holds about one trading day; a start after it, none.
    EXPECT_EQ(LockboxDraft::estimate({day("2024-12-31"), 0}, day("2024-12-31"), english),
              "Research would see data through about Dec 29, 2024; the lockbox holds about 1 trading days (0.0 years).");
    EXPECT_EQ(LockboxDraft::estimate({day("2025-02-01"), 0}, day("2024-12-31"), english),
              "Research would see data through about Jan 30, 2025; the lockbox holds about 0 trading days (0.0 years).");
    EXPECT_EQ(LockboxDraft::estimate({day("2024-01-01"), 0}, std::nullopt, english), "");
    // Grouped figures and the locale's decimal sign.
    const QLocale german(QLocale::German, QLocale::Germany);
    const auto text = LockboxDraft::estimate({day("1990-01-02"), 0}, day("2024-12-31"), german);
    EXPECT_NE(text.find("8.819 trading days (35,0 years)"), std::string::npos) << text;
}
