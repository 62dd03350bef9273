/*
 * Checks which refusal wins when a further check is asked of a run folder, and which phrase a
 * random-entries figure gets. The refusal test takes one state through a series of changes: files
 * are added to the folder, and the cached run, job flag and open fingerprint are altered in
 * between. Each expectation therefore rests on the steps before it, and moving one changes what
 * the later ones test. Several obstacles often hold at once, and that is what pins their order.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "kit/Run/RunChecks.h"
#include "support/ScratchDir.h"

using namespace qm::kit;

namespace {

// Creates the file or overwrites it with an empty JSON object; for script.qlm, too, that content
// is enough here.
void touch(const std::filesystem::path& p) { std::ofstream(p) << "{}"; }

}  // namespace

TEST(RunChecks, RefusalsInTheirOrder) {
    qm::test::ScratchDir dir("checks");
    const auto folder = dir.path() / "run";
    std::filesystem::create_directories(folder);
    qm::core::RunFolder cached;
    cached.manifest.dataFingerprint = "fp";
    // The state points at cached, so trades added to it later are seen without setting the state
    // again.
    RunChecks::BlockerState s{folder, &cached, std::string("fp"), true};
    const auto& r = RunCheckRefusals::of(RunCheck::stressTests);

    // No script and no portfolio: a run of a signals folder.
    EXPECT_EQ(RunChecks::blocker(RunCheck::stressTests, s), r.signalsFolder);
    touch(folder / "script.qlm");
    EXPECT_EQ(RunChecks::blocker(RunCheck::stressTests, s), r.noTrades);  // cached, no trades
    cached.trades.emplace_back();
    EXPECT_EQ(RunChecks::blocker(RunCheck::stressTests, s), RunChecks::waitForJob);
    s.jobRunning = false;
    EXPECT_EQ(RunChecks::blocker(RunCheck::stressTests, s), std::nullopt);
    s.openFingerprint = "other";
    EXPECT_EQ(RunChecks::blocker(RunCheck::stressTests, s), r.otherData);
    s.cached = nullptr;  // not cached: the trade and data tests are skipped
    EXPECT_EQ(RunChecks::blocker(RunCheck::stressTests, s), std::nullopt);
    s.openFingerprint.reset();
    EXPECT_EQ(RunChecks::blocker(RunCheck::capacityTest, s), RunChecks::openDataFirst);
    touch(folder / "live.json");
    EXPECT_EQ(RunChecks::blocker(RunCheck::randomEntries, s), RunCheckRefusals::of(RunCheck::randomEntries).live);
    // live.json is still in the folder and no data is open, so the walk-forward refusal has to win
    // over both.
    touch(folder / "walkforward.json");
    EXPECT_EQ(RunChecks::blocker(RunCheck::capacityTest, s), RunCheckRefusals::of(RunCheck::capacityTest).walkForward);
}

TEST(RunChecks, RandomPhrase) {
    EXPECT_EQ(RunChecks::randomPhrase(std::nullopt), "Not enough to tell");
    // Both bounds belong to the better side: 0.05 still counts as better, 0.5 still as undecided,
    // and 0.51 is the first value here past it.
    EXPECT_EQ(RunChecks::randomPhrase(0.05), "Better than random entries");
    EXPECT_EQ(RunChecks::randomPhrase(0.5), "Can\u2019t tell");
    EXPECT_EQ(RunChecks::randomPhrase(0.51), "No better than random entries");
}
