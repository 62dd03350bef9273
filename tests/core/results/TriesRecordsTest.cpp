#include <gtest/gtest.h>

#include "Decode.h"
#include "core/results/EveryTry.h"
#include "core/results/TriesReplies.h"

using namespace qm::core;
using qm::test::decode;
using qm::test::decodeError;
using qm::test::roundTrip;
using qm::test::written;

TEST(TriesRecords, RepliesReadAndWrite) {
    auto added = decode<TriesAdded>(R"({"head":"3-ab","folders":[{"folder":"/p/runs/a","tries":2},{"folder":"/b","tries":null},{"folder":"/c","skipped":true,"x":1}]})");
    ASSERT_EQ(added.folders.size(), 3u);
    EXPECT_EQ(added.folders[0].tries, 2);
    EXPECT_FALSE(added.folders[1].tries);
    EXPECT_FALSE(added.folders[1].skipped);
    EXPECT_EQ(added.folders[2].skipped, true);
    EXPECT_EQ(written(added), R"({"head":"3-ab","folders":[{"folder":"/p/runs/a","tries":2},{"folder":"/b"},{"folder":"/c","skipped":true}]})");
    EXPECT_EQ(roundTrip(added), added);

    auto shown = decode<TriesShown>(R"({"status":"cut","head":"h","tries":4,"by_kind":{"run":1,"preview":0,"search":2,"walkforward":1}})");
    EXPECT_EQ(shown.status, TriesStatus::cut);
    EXPECT_EQ(shown.byKind.searchTrials, 2);
    EXPECT_EQ(written(shown), R"({"status":"cut","head":"h","tries":4,"by_kind":{"run":1,"preview":0,"search":2,"walkforward":1}})");
    EXPECT_EQ(decode<TriesHead>(R"({"head":"9-x"})").head, "9-x");

    // Failures: a kind missing, a status outside the five, a head missing.
    EXPECT_TRUE(decodeError<TriesShown>(R"({"status":"ok","head":"h","tries":0,"by_kind":{"run":0,"preview":0,"search":0}})"));
    EXPECT_TRUE(decodeError<TriesShown>(R"({"status":"Ok","head":"h","tries":0,"by_kind":{"run":0,"preview":0,"search":0,"walkforward":0}})"));
    EXPECT_TRUE(decodeError<TriesAdded>(R"({"folders":[]})"));
}

TEST(TriesRecords, EveryTryReadsWithOrWithoutTheStatistic) {
    auto skipped = decode<EveryTry>(R"({"script":"a.qlm","data":"D","status":"missing","tries":3,"logged":false,
        "by_kind":{"run":1,"preview":1,"search":1,"walkforward":0},"sharpe_tries":2,"dsr":null,"dsr_skipped":"too few tries"})");
    EXPECT_FALSE(skipped.deflatedSharpe);
    EXPECT_EQ(skipped.deflatedSharpeSkipped, "too few tries");
    EXPECT_EQ(skipped.status, TriesStatus::missing);
    EXPECT_EQ(roundTrip(skipped), skipped);

    EveryTry full = skipped;
    full.deflatedSharpeSkipped.reset();
    full.deflatedSharpe = DeflatedSharpe{0.08, 500, -0.2, 4.1, 3, std::nullopt, 0.001, "3 trials", 3, 0.04, 1.9, 0.97};
    EXPECT_EQ(roundTrip(full), full);
    EXPECT_EQ(written(full).find("dsr_skipped"), std::string::npos);
    EXPECT_TRUE(decodeError<EveryTry>(R"({"script":"a","data":"D","status":"ok","tries":1,"logged":true,"by_kind":{"run":1,"preview":0,"search":0,"walkforward":0}})"));
}
