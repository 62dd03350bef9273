/*
 * Checks that a job notice packs its project, job folder and kind into a dictionary of strings,
 * and that a target can be read back from it after a click.
 */
#include <gtest/gtest.h>

#include "kit/Support/JobNotice.h"

using namespace qm::kit;

TEST(JobNotice, DictionaryHoldsOnlyWhatIsSet) {
    JobNotice search{"Sample", "rsi2_pullback search finished.", "/p/Sample",
                     std::filesystem::path("/p/Sample/searches/s 1"), JobKind::search};
    EXPECT_EQ(search.userInfo(),
              (NoticeInfo{{"project", "/p/Sample"}, {"job", "/p/Sample/searches/s 1"}, {"kind", "search"}}));

    // Without a job and a kind their keys are absent, not empty.
    JobNotice evening{"Sample", "Evening routine done.", "/p/Sample", std::nullopt, std::nullopt};
    EXPECT_EQ(evening.userInfo(), (NoticeInfo{{"project", "/p/Sample"}}));
}

TEST(JobNotice, ClickedDictionaryReadsBack) {
    JobNotice walk{"A", "b", "/p/A", std::filesystem::path("/p/A/searches/w"), JobKind::walkForward};
    auto target = NoticeTarget::from(walk.userInfo());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->project, std::filesystem::path("/p/A"));
    EXPECT_EQ(target->job, std::filesystem::path("/p/A/searches/w"));
    EXPECT_EQ(target->kind, std::optional<std::string>("walkForward"));
    EXPECT_EQ(jobKindNamed(*target->kind), JobKind::walkForward);

    // The project is required: a job path alone gives no target. Kind names are matched with their
    // case, so "walkforward" is unknown.
    EXPECT_FALSE(NoticeTarget::from({{"job", "/x"}}));
    EXPECT_FALSE(jobKindNamed("walkforward"));
}
