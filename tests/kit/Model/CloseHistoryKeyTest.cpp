// Close histories of a sealed project are never shared with the same data seen unsealed.
#include <gtest/gtest.h>

#include <map>

#include "kit/Model/CloseHistoryKey.h"

using namespace qm;
using namespace qm::kit;

namespace {

TEST(CloseHistoryKey, TheLockboxCutOffSeparatesOtherwiseEqualKeys) {
    core::OpenInfo open;
    open.fingerprint = "ab";
    const core::SecurityID id{7};
    const auto plain = CloseHistoryKey::of(open, id, std::nullopt, std::nullopt);
    EXPECT_EQ(plain.lockboxCutoff, std::nullopt);

    core::LockboxStamp stamp;
    stamp.start = *core::Day::fromIso("2024-06-03");
    stamp.embargoDays = 5;
    stamp.dataThrough = *core::Day::fromIso("2024-05-24");
    open.lockbox = stamp;
    const auto sealed = CloseHistoryKey::of(open, id, std::nullopt, std::nullopt);
    EXPECT_EQ(sealed.lockboxCutoff, stamp.dataThrough);
    EXPECT_NE(plain, sealed);

    // A cache keyed this way hands the sealed project nothing fetched without the lockbox.
    std::map<CloseHistoryKey, int> cache{{plain, 2516}};
    EXPECT_FALSE(cache.contains(sealed));
    core::OpenInfo unsealed;
    unsealed.fingerprint = "ab";
    EXPECT_TRUE(cache.contains(CloseHistoryKey::of(unsealed, id, std::nullopt, std::nullopt)));
}

}  // namespace
