/*
 * Checks the lockbox records and how they work together: a setting yields a sealed request,
 * LockboxRequest::same matches a request against a stamp, and a stamp gives a cutoff only while
 * sealed. Reading differs by record: the stamp ignores unknown keys, while the setting and the
 * project lockbox reject them.
 */
#include <gtest/gtest.h>

#include "core/messages/LockboxRequest.h"
#include "core/messages/LockboxSetting.h"
#include "core/messages/LockboxStamp.h"
#include "core/messages/ProjectLockbox.h"
#include "tests/core/messages/MessageTesting.h"

using namespace qm::core;
using namespace qm::core::testing;

namespace {


}  // namespace

TEST(Lockbox, RequestWritesItsKeysAndLeavesOutNoRevealDay) {
    LockboxRequest sealed{day("2023-01-02"), 10, LockboxState::sealed, std::nullopt};
    // An absent reveal day leaves its key out instead of writing null.
    EXPECT_EQ(write(sealed), R"({"start":"2023-01-02","state":"sealed","embargo_days":10})");
    LockboxRequest revealed{day("2023-01-02"), 10, LockboxState::revealed, day("2024-05-06")};
    EXPECT_EQ(write(revealed), R"({"start":"2023-01-02","state":"revealed","embargo_days":10,"revealed_at":"2024-05-06"})");
    EXPECT_TRUE(read<LockboxRequest>(write(revealed)) == revealed);
    LockboxSetting setting{day("2023-01-02"), 10};
    EXPECT_TRUE(setting.sealedRequest() == sealed);
}

TEST(Lockbox, StampReadsLenientlyAndHasACutoffOnlyWhileSealed) {
    auto stamp = read<LockboxStamp>(
        R"({"state": "revealed", "start": "2023-01-02", "embargo_days": 3, "data_through": "2024-01-05", "extra": 1})");
    // The revealed stamp still has its data_through day; the state alone decides whether cutoff
    // returns it. Changing only the state to sealed therefore brings 2024-01-05 back.
    EXPECT_FALSE(stamp.cutoff());
    stamp.state = LockboxState::sealed;
    EXPECT_EQ(stamp.cutoff(), day("2024-01-05"));
    EXPECT_EQ(write(stamp), R"({"state":"sealed","start":"2023-01-02","embargo_days":3,"data_through":"2024-01-05"})");
    EXPECT_EQ(readError<LockboxStamp>(R"({"state": "sealed", "start": "2023-01-02", "embargo_days": 3})"),
              "missing key `data_through`");
    EXPECT_EQ(readError<LockboxStamp>(R"({"state": "Sealed", "start": "2023-01-02", "embargo_days": 3, "data_through": "2024-01-05"})"),
              "state: unknown value `Sealed`");
}

TEST(Lockbox, SameComparesEverythingButDataThrough) {
    LockboxRequest request{day("2023-01-02"), 10, LockboxState::sealed, std::nullopt};
    LockboxStamp stamp{LockboxState::sealed, day("2023-01-02"), 10, day("2022-12-01"), std::nullopt};
    // Two absent sides count as the same, but a lockbox on one side only is a difference,
    // whichever side it is.
    EXPECT_TRUE(LockboxRequest::same(std::nullopt, std::nullopt));
    EXPECT_FALSE(LockboxRequest::same(request, std::nullopt));
    EXPECT_FALSE(LockboxRequest::same(std::nullopt, stamp));
    EXPECT_TRUE(LockboxRequest::same(request, stamp));
    auto otherThrough = stamp;
    otherThrough.dataThrough = day("2020-01-01");
    EXPECT_TRUE(LockboxRequest::same(request, otherThrough));
    auto revealedStamp = stamp;
    revealedStamp.state = LockboxState::revealed;
    EXPECT_FALSE(LockboxRequest::same(request, revealedStamp));
    // Now only the stamp has a reveal day, so equal states are not enough. The two match once the
    // request gets the same day.
    revealedStamp.revealedAt = day("2024-01-01");
    auto revealedRequest = request;
    revealedRequest.state = LockboxState::revealed;
    EXPECT_FALSE(LockboxRequest::same(revealedRequest, revealedStamp));
    revealedRequest.revealedAt = day("2024-01-01");
    EXPECT_TRUE(LockboxRequest::same(revealedRequest, revealedStamp));
    auto otherEmbargo = stamp;
    otherEmbargo.embargoDays = 11;
    EXPECT_FALSE(LockboxRequest::same(request, otherEmbargo));
}

TEST(Lockbox, SettingAndProjectLockboxReadStrictly) {
    EXPECT_EQ(write(read<LockboxSetting>(R"({"start": "2023-01-02", "embargo_days": 5})")),
              R"({"start":"2023-01-02","embargo_days":5})");
    // state belongs to requests and stamps, so a setting that has it is refused, not trimmed.
    EXPECT_EQ(readError<LockboxSetting>(R"({"start": "2023-01-02", "embargo_days": 5, "state": "sealed"})"),
              "state: unknown key `state`");
    EXPECT_EQ(readError<ProjectLockbox>(R"({"start": "2023-01-02", "embargo_days": 5})"), "missing key `log_head`");
    EXPECT_EQ(readError<ProjectLockbox>(R"({"start": "2023-01-02", "embargo_days": 5, "log_head": "", "state": "sealed"})"),
              "state: unknown key `state`");
    // The inner braces group the start and embargo days in the record, but they are written flat
    // beside log_head.
    ProjectLockbox p{{day("2023-01-02"), 5}, ""};
    EXPECT_EQ(write(p), R"({"start":"2023-01-02","embargo_days":5,"log_head":""})");
}
