// The questions asked before quitting or closing while a job worth keeping runs.
#include <gtest/gtest.h>

#include "../App/FakeProject.h"
#include "kit/Support/JobGuard.h"

using namespace qm::kit;
using qm::test::FakeProject;
using qm::test::runningJob;
using namespace std::chrono_literals;

namespace {

// The functions take the current time as an argument, so a fixed moment makes every age below
// exact.
const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(2'000'000'000));

TEST(JobGuard, AJobIsWorthKeepingFromTenSeconds) {
    EXPECT_FALSE(JobGuard::worthKeeping(runningJob(JobKind::run, now - 9900ms), now));
    // Ten seconds exactly is enough, while 9.9 seconds is not.
    EXPECT_TRUE(JobGuard::worthKeeping(runningJob(JobKind::run, now - 10s), now));
    FakeProject idle("/p/Alpha");
    EXPECT_FALSE(JobGuard::jobWorthKeeping(idle, now).has_value());
}

TEST(JobGuard, SentencesNameTheScriptTheKindAndTheTimeLeft) {
    // Three job kinds share the plural robustness sentence, so the verb changes with the kind as
    // well as the noun. The script name comes from runningJob when no name is passed.
    const std::pair<JobKind, const char*> cases[] = {
        {JobKind::run, "momentum\u2019s run is running."},
        {JobKind::search, "momentum\u2019s search is running."},
        {JobKind::walkForward, "momentum\u2019s walk-forward is running."},
        {JobKind::random, "momentum\u2019s robustness checks are running."},
        {JobKind::stress, "momentum\u2019s robustness checks are running."},
        {JobKind::capacity, "momentum\u2019s robustness checks are running."},
    };
    for (auto [kind, sentence] : cases) EXPECT_EQ(JobGuard::jobSentence(runningJob(kind, now)), sentence);
    auto job = runningJob(JobKind::run, now);
    job.timeLeft = "about 2 minutes left";
    // The time left goes in after a comma and before the full stop; without it the sentence simply
    // ends.
    EXPECT_EQ(JobGuard::jobSentence(job), "momentum\u2019s run is running, about 2 minutes left.");
}

TEST(JobGuard, TheQuitQuestionNamesEveryJobWorthKeeping) {
    // The ages straddle the limit: 20, 10 and 60 seconds count, with b exactly on it, and the 5
    // seconds of the last one don't.
    FakeProject a("/p/A"), b("/p/B"), c("/p/C"), young("/p/D");
    a.job = runningJob(JobKind::run, now - 20s, "a");
    b.job = runningJob(JobKind::search, now - 10s, "b");
    c.job = runningJob(JobKind::stress, now - 60s, "c");
    young.job = runningJob(JobKind::run, now - 5s, "d");
    // No value means there is nothing to ask about, even though a job is running.
    EXPECT_FALSE(JobGuard::quitQuestion({&young}, now).has_value());

    // The young job comes first in the list and must be neither named nor counted, so the wording
    // stays singular.
    auto one = JobGuard::quitQuestion({&young, &a}, now);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->message, "Quit while a job is running?");
    EXPECT_EQ(one->informative, "a\u2019s run is running. Quitting stops it.");
    EXPECT_EQ(one->buttons, (std::vector<std::string>{"Stop and Quit", "Cancel"}));

    // Sentences follow the order of the projects passed in. The young job between b and c is
    // skipped, which makes the count 3 and not 4, and the ending changes to "them".
    auto three = JobGuard::quitQuestion({&a, &b, &young, &c}, now);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->message, "Quit while 3 jobs are running?");
    EXPECT_EQ(three->informative,
              "a\u2019s run is running. b\u2019s search is running. c\u2019s robustness checks are running. "
              "Quitting stops them.");
}

TEST(JobGuard, TheCloseQuestionNamesTheFolder) {
    // The job starts at this very moment and still gets a question: closeQuestion doesn't look at
    // the age, so callers decide beforehand whether the job is worth asking about.
    auto q = JobGuard::closeQuestion("Alpha", runningJob(JobKind::search, now));
    EXPECT_EQ(q.message, "Close Alpha while a job is running?");
    EXPECT_EQ(q.informative, "momentum\u2019s search is running. Closing the window stops it.");
    EXPECT_EQ(q.buttons, (std::vector<std::string>{"Stop and Close", "Cancel"}));
}

}  // namespace
