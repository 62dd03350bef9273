/*
 * Checks that message records work as hash set members: equal records hash alike whatever the key
 * order of their JSON, and different ones stay apart.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "core/messages/MessageHashes.h"
#include "tests/core/messages/MessageTesting.h"

using namespace qm::core;
using namespace qm::core::testing;

TEST(MessageHashes, EqualRecordsHashAlikeAndSetsKeepDistinctOnes) {
    auto a = read<LockboxStamp>(R"({"state": "sealed", "start": "2023-01-02", "embargo_days": 3, "data_through": "2024-01-05"})");
    auto b = read<LockboxStamp>(R"({"data_through": "2024-01-05", "embargo_days": 3, "start": "2023-01-02", "state": "sealed", "x": 1})");
    ASSERT_TRUE(a == b);
    EXPECT_EQ(std::hash<LockboxStamp>()(a), std::hash<LockboxStamp>()(b));
    auto c = b;
    // One changed field keeps c apart, while a and b collapse, leaving two stamps.
    c.embargoDays = 4;
    std::unordered_set<LockboxStamp> stamps{a, b, c};
    EXPECT_EQ(stamps.size(), 2u);

    // A null kind reads like an absent one, but an empty params list differs from none, so two
    // entries remain.
    std::unordered_set<ScriptCheck> checks{read<ScriptCheck>(R"({"ok": true, "diagnostics": []})"),
                                           read<ScriptCheck>(R"({"ok": true, "diagnostics": [], "kind": null})"),
                                           read<ScriptCheck>(R"({"ok": true, "diagnostics": [], "params": []})")};
    EXPECT_EQ(checks.size(), 2u);
    SearchRange nan{0, std::numeric_limits<double>::quiet_NaN(), 1};
    EXPECT_EQ(std::hash<SearchRange>()(nan), 0u);  // cannot be written: no throw from a hash
}
