/*
 * Checks the records that count tries: the replies to adding, showing and heading the log, and the
 * summary of every try with its optional deflated Sharpe figures. JSON is decoded, compared field
 * by field and in places written back, where the exact text shows which members are left out. The
 * last two tests cover what is derived from the records, namely the warning for a status and the
 * verdict on luck.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Decode.h"
#include "core/results/EveryTry.h"
#include "core/results/TriesReplies.h"
#include "core/results/TriesStatus.h"

using namespace qm::core;
using qm::test::decode;
using qm::test::decodeError;
using qm::test::roundTrip;
using qm::test::written;

TEST(TriesRecords, RepliesReadAndWrite) {
    // Three shapes of folder entry: a count, a null count, and a skipped folder with no count plus
    // an unknown key "x".
    auto added = decode<TriesAdded>(R"({"head":"3-ab","folders":[{"folder":"/p/runs/a","tries":2},{"folder":"/b","tries":null},{"folder":"/c","skipped":true,"x":1}]})");
    ASSERT_EQ(added.folders.size(), 3u);
    EXPECT_EQ(added.folders[0].tries, 2);
    EXPECT_FALSE(added.folders[1].tries);
    EXPECT_FALSE(added.folders[1].skipped);
    EXPECT_EQ(added.folders[2].skipped, true);
    // Empty optionals are left out when writing, so the null "tries" disappears, and the unknown
    // "x" is not carried along.
    EXPECT_EQ(written(added), R"({"head":"3-ab","folders":[{"folder":"/p/runs/a","tries":2},{"folder":"/b"},{"folder":"/c","skipped":true}]})");
    EXPECT_EQ(roundTrip(added), added);

    auto shown = decode<TriesShown>(R"({"status":"cut","head":"h","tries":4,"by_kind":{"run":1,"preview":0,"search":2,"walkforward":1}})");
    EXPECT_EQ(shown.status, TriesStatus::cut);
    EXPECT_EQ(shown.byKind.searchTrials, 2);
    EXPECT_EQ(written(shown), R"({"status":"cut","head":"h","tries":4,"by_kind":{"run":1,"preview":0,"search":2,"walkforward":1}})");
    EXPECT_EQ(decode<TriesHead>(R"({"head":"9-x"})").head, "9-x");

    // Failures: a kind missing, a status outside the five, a head missing.
    EXPECT_TRUE(decodeError<TriesShown>(R"({"status":"ok","head":"h","tries":0,"by_kind":{"run":0,"preview":0,"search":0}})"));
    // Status words are matched by exact case, so "Ok" is refused although "ok" is valid.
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

    // The summary holds either the figures or the reason they were skipped, so the reason is
    // cleared before the figures are set.
    EveryTry full = skipped;
    full.deflatedSharpeSkipped.reset();
    // The values are given by position, so reordering the struct's fields would silently change
    // what this builds. One is left empty to take an absent figure through the round trip too.
    full.deflatedSharpe = DeflatedSharpe{0.08, 500, -0.2, 4.1, 3, std::nullopt, 0.001, "3 trials", 3, 0.04, 1.9, 0.97};
    EXPECT_EQ(roundTrip(full), full);
    EXPECT_EQ(written(full).find("dsr_skipped"), std::string::npos);
    // Refused with neither "sharpe_tries" nor any word on the statistic, though the counts
    // themselves are complete.
    EXPECT_TRUE(decodeError<EveryTry>(R"({"script":"a","data":"D","status":"ok","tries":1,"logged":true,"by_kind":{"run":1,"preview":0,"search":0,"walkforward":0}})"));
}

TEST(TriesRecords, StatusWarnings) {
    // A log that is intact or has no tries yet gives no warning; missing and cut share one
    // sentence, and edited has its own.
    EXPECT_FALSE(triesStatusProblem(TriesStatus::ok));
    EXPECT_FALSE(triesStatusProblem(TriesStatus::empty));
    EXPECT_EQ(triesStatusProblem(TriesStatus::missing), triesStatusProblem(TriesStatus::cut));
    EXPECT_EQ(triesStatusProblem(TriesStatus::cut), "The tries log (tries.jsonl) was cut short or removed, so the count may be low.");
    EXPECT_EQ(triesStatusProblem(TriesStatus::edited), "The tries log (tries.jsonl) was changed outside Quillmar, so the count may be low.");
}

TEST(TriesRecords, EveryTryVerdict) {
    // Left without its closing brace, so each use appends the statistic or the skip reason and
    // then closes the object.
    const std::string base = R"({"script":"a.qlm","data":"Sample","status":"ok","tries":5,"logged":true,
        "by_kind":{"run":5,"preview":0,"search":0,"walkforward":0},"sharpe_tries":5)";
    auto skipped = decode<EveryTry>(base + R"(,"dsr_skipped":"fewer than 2 tries"})");
    EXPECT_EQ(skipped.verdict(), LuckVerdict::notEnough);
    // Builds a summary that differs only in "dsr". std::to_string writes six decimals, so 0.4999
    // goes in as 0.499900 and stays below one half.
    auto withDsr = [&](double dsr) {
        std::string d = R"({"sharpe":0.1,"skew":0,"kurtosis":3,"z":1,"dsr":)" + std::to_string(dsr) +
                        R"(,"n_obs":250,"n_trials":5,"sharpe_variance":0.01,"n_trials_label":"5","n_eff":5,"sr0":0.05})";
        return decode<EveryTry>(base + R"(,"dsr":)" + d + "}");
    };
    // Both bounds belong to the higher band: exactly 0.5 can't tell and exactly 0.95 is probably
    // not luck, while 0.4999 is probably luck.
    EXPECT_EQ(withDsr(0.5).verdict(), LuckVerdict::cantTell);
    EXPECT_EQ(withDsr(0.95).verdict(), LuckVerdict::probablyNotLuck);
    EXPECT_EQ(withDsr(0.4999).verdict(), LuckVerdict::probablyLuck);
    // NaN compares false with any bound, so it must not end up in a band by accident; the answer
    // is that it can't tell.
    EXPECT_EQ(luckVerdictOfDeflatedSharpe(std::nan("")), LuckVerdict::cantTell);
    // The title uses the typographic apostrophe, so a plain one would not compare equal.
    EXPECT_EQ(luckVerdictTitle(LuckVerdict::cantTell), "Can\u2019t tell");
    // A kind missing from "by_kind" spoils the whole summary.
    EXPECT_TRUE(decodeError<EveryTry>(R"({"script":"a.qlm","data":"d","status":"ok","tries":5,"logged":true,
        "by_kind":{"run":5,"preview":0,"search":0},"sharpe_tries":5})"));
}
