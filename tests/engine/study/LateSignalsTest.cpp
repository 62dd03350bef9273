// The "late" stress test: every signal acted on a day late, while stops, targets, trailing stops
// and time exits keep their own timing. Fills on a tiny store, checked by hand.
#include <gtest/gtest.h>

#include "../sim/SimTestSupport.h"
#include "engine/study/checks/Checks.h"

using namespace simtest;
using namespace qm::engine;
using qm::core::FillReason;

namespace {

// Closes cross 10.5 upwards on days 1 and 6; day 4 falls through both runs' stops; day 8 closes
// above 13, the exit signal.
std::shared_ptr<const data::OpenStore> lateStore(const std::string& name) {
    data::MarketData d;
    std::vector<Bar> bars{
        {10, 10, 10, 10},         // 0
        {11, 11, 11, 11},         // 1 signal
        {10, 10, 10, 10},         // 2 on time: buy at 10, stop 9.00
        {10.4, 10.5, 10.3, 10.2}, // 3 late: buy at 10.4, stop 9.36
        {9.8, 9.8, 8.5, 9.5},     // 4 both stops reached
        {9, 9, 9, 9},             // 5
        {11, 11, 11, 11},         // 6 signal
        {11, 11.3, 10.9, 11.2},   // 7 on time: buy at 11
        {12, 13.5, 12, 13.5},     // 8 exit signal; late: buy at 12
        {12.5, 12.5, 11, 11},     // 9 on time: sell at 12.5
        {11, 11, 11, 11},         // 10 late: sell at 11
        {11, 11, 11, 11},         // 11
    };
    d.securities.push_back(security(1, "AX", bars));
    return makeStore(d, name);
}

struct LateFill {
    int day;
    double price;
    FillReason reason;
    friend bool operator==(const LateFill&, const LateFill&) = default;
    friend void PrintTo(const LateFill& f, std::ostream* os) {
        *os << "day " << f.day << " at " << f.price << " " << qm::core::enumText(f.reason);
    }
};

std::vector<LateFill> lateFills(const std::vector<qm::core::FillRow>& fills) {
    std::vector<LateFill> out;
    for (const auto& f : fills)
        out.push_back({static_cast<int>(data::dayNumber(f.moment.day) - kDay0), static_cast<double>(f.price.micros) / 1e6, f.reason});
    return out;
}

}  // namespace

TEST(LateSignals, EntriesAndExitsComeADayLateWhileTheStopKeepsItsDay) {
    auto store = lateStore("late_fills");
    struct Case {
        const char* what;
        std::string rules;
        std::vector<LateFill> onTime, late;
    };
    const Case cases[] = {
        {"percent stop",
         "  stop 10%",
         {{2, 10, FillReason::entrySignal}, {4, 9.0, FillReason::stop}, {7, 11, FillReason::entrySignal},
          {9, 12.5, FillReason::exitSignal}},
         {{3, 10.4, FillReason::entrySignal}, {4, 9.36, FillReason::stop}, {8, 12, FillReason::entrySignal},
          {10, 11, FillReason::exitSignal}}},
        // Two bars held, the fill's bar counted, then out at the next open: two days after the
        // entry, whenever the entry came.
        {"time exit",
         "  exit after 2 bars",
         {{2, 10, FillReason::entrySignal}, {4, 9.8, FillReason::timeExit}, {7, 11, FillReason::entrySignal},
          {9, 12.5, FillReason::exitSignal}},
         {{3, 10.4, FillReason::entrySignal}, {5, 9, FillReason::timeExit}, {8, 12, FillReason::entrySignal},
          {10, 11, FillReason::exitSignal}}},
    };
    for (const auto& c : cases) {
        const std::string script =
            strategy("  enter long when crosses_above(close, 10.5)\n  exit when close > 13\n  size 10 shares\n" + c.rules);
        auto run = runScript(store, script, {}, std::string("late_") + (c.rules.find("stop") != std::string::npos ? "stop" : "time"));
        EXPECT_EQ(lateFills(run.folder.fills), c.onTime) << c.what;
        const auto rc = study::prepareCheck(study::CheckKind::stress, run.folder.url.string(), store);
        const auto late = sim::simulate(*store, *rc.analysis, *rc.plan, rc.settings, {}, {.signalDelay = 1});
        EXPECT_EQ(lateFills(late.fills), c.late) << c.what;
    }
}

TEST(LateSignals, TheStressTestReportsTheLateRunsFigures) {
    auto store = lateStore("late_stress");
    const std::string script =
        strategy("  enter long when crosses_above(close, 10.5)\n  exit when close > 13\n  size 10 shares\n  stop 10%");
    auto run = runScript(store, script, {}, "late_stress");
    const auto rc = study::prepareCheck(study::CheckKind::stress, run.folder.url.string(), store);
    const auto s = study::stressTests(rc, 5, 1, {}, 1);
    ASSERT_TRUE(s.late.run);
    EXPECT_FALSE(s.late.reason);
    const auto late = sim::simulate(*store, *rc.analysis, *rc.plan, rc.settings, {}, {.signalDelay = 1});
    EXPECT_EQ(*s.late.run, study::checkFigures(late.daily, late.trades, late.flows));
    EXPECT_EQ(s.late.run->trades, 2);
    // On time: -10 + 15 = +5 on 10 shares; late: -10.4 - 10 = -20.4 on 10 shares.
    ASSERT_TRUE(s.late.run->cagr && s.run.cagr);
    EXPECT_GT(*s.run.cagr, 0);
    EXPECT_LT(*s.late.run->cagr, 0);
}
