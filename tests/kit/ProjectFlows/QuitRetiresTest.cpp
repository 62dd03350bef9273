// Quitting with open projects on the real engine: the tries of scripts moved to the Trash are
// retired before the application ends; with none waiting it ends at once.
#include <gtest/gtest.h>

#include "AppFlowSupport.h"
#include "kit/App/QuitSteps.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

// Counts the log lines that hold both "retire" and the script's name, matched as plain substrings.
// A log that doesn't exist counts as 0, so a project whose engine wrote none can still be compared
// with zero.
size_t retireLines(const fs::path& log, const std::string& script) {
    std::error_code ec;
    if (!fs::exists(log, ec)) return 0;
    std::istringstream in(core::readFile(log));
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("retire") != std::string::npos && line.find(script) != std::string::npos) ++n;
    return n;
}

class QuitRetires : public AppFlowTest {};

TEST_F(QuitRetires, WithNoTriesWaitingTheQuitEndsAtOnce) {
    ProjectModel& alpha = openSample(freshFolder("Alpha"));
    ProjectModel& beta = openSample(freshFolder("Beta"));
    const ProjectLink& a = opened(alpha);
    const ProjectLink& b = opened(beta);
    EXPECT_FALSE(a.hasPendingTries());
    EXPECT_FALSE(b.hasPendingTries());
    bool done = false;
    QuitSteps::start(*app, true, [&] { done = true; });
    // Nothing turns the event loop between the start and this check, so it passes only if the
    // callback ran before start returned.
    EXPECT_TRUE(done) << "the quit waited though no project had tries to retire";
}

TEST_F(QuitRetires, TrashedScriptsTriesAreRetiredBeforeTheQuitEnds) {
    ProjectModel& alpha = openSample(freshFolder("Alpha"));
    ProjectModel& beta = openSample(freshFolder("Beta"));
    const ProjectLink& a = opened(alpha);
    const ProjectLink& b = opened(beta);
    // The name is put straight into the list of waiting tries, without moving a script to the
    // Trash; the link opened earlier sees it at once.
    beta.tries().retiring = {"gone.qlm"};
    EXPECT_FALSE(a.hasPendingTries());
    EXPECT_TRUE(b.hasPendingTries());
    bool done = false;
    QuitSteps::start(*app, true, [&] { done = true; });
    // The quit must still be waiting here, as the retiring needs the event loop that spinUntil
    // turns next.
    EXPECT_FALSE(done) << "the quit ended before the tries were retired";
    ASSERT_TRUE(spinUntil([&] { return done; }, 60000));
    EXPECT_TRUE(beta.tries().retiring.empty());
    EXPECT_FALSE(b.hasPendingTries());
    EXPECT_EQ(retireLines(beta.tries().triesLog(), "gone.qlm"), 1u) << "the engine was not asked to retire the script's tries";
    // Alpha had nothing waiting, so beta's script must not reach its log.
    EXPECT_EQ(retireLines(alpha.tries().triesLog(), "gone.qlm"), 0u);
}

}  // namespace
