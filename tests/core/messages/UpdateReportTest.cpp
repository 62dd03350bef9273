/*
 * Takes an UpdateReport through JSON and back: text goes through read, its members are compared
 * with known values, and write followed by read has to give an equal object. The text is put
 * together by reportWith from a fixed import part, a diff and a tail, so a test can vary one piece
 * while the rest stays valid. The refusal cases start from the full diff that decodes and damage
 * one place, so a failure can be put down to that damage.
 */
#include <gtest/gtest.h>

#include "core/messages/UpdateReport.h"
#include "tests/core/messages/MessageTesting.h"

using namespace qm::core;
using namespace qm::core::testing;

namespace {

const char* kImport = R"({"issues":[],"n_securities":2,"n_bars":10,"n_actions":1})";

// The tail goes in straight after the diff and before the closing brace, so it has to begin with a
// comma. Its default holds an empty lineage list, because a report without that key is refused.
std::string reportWith(const std::string& diff, const std::string& tail = R"(,"lineage":[])") {
    return std::string(R"({"report":)").append(kImport).append(R"(,"fingerprint":"f2","diff":)").append(diff).append(tail).append("}");
}

// The unknown key "x" has to be ignored, and the second history entry leaves out id, ticker and
// ratio to show that they are optional.
const char* kFullDiff = R"({
  "old": {"fingerprint": "f1", "first_date": "2024-01-02", "last_date": "2024-02-29", "n_securities": 2, "x": 1},
  "new": {"fingerprint": "f2", "first_date": "2024-01-02", "last_date": "2024-03-05", "n_securities": 3},
  "through": "2024-02-29",
  "added": {"days": 3, "first_day": "2024-03-01", "last_day": "2024-03-05", "bars": 9, "listings": 1,
            "splits": 0, "dividends": 1, "other_actions": 0, "delistings": 0, "series_values": 4},
  "history": [{"code": "BAR_CHANGED", "id": 7, "ticker": "AAA", "from": "2024-02-01", "count": 2,
               "ratio": 0.5, "message": "AAA changed."},
              {"code": "GAP", "from": "2024-02-02", "count": 1, "message": "m"}],
  "history_changed_from": "2024-02-01",
  "old_holds_later_dates": true
})";

}  // namespace

TEST(UpdateReport, ReadsEveryFieldAndWritesBack) {
    auto r = read<UpdateReport>(reportWith(kFullDiff, R"(,"lineage":[{"fingerprint":"f0","through":"2023-12-29"}],"partial":{"repeated":5},"later":true)"));
    EXPECT_EQ(r.report.bars, 10);
    EXPECT_EQ(r.fingerprint, "f2");
    EXPECT_EQ(r.diff.old.lastDate, day("2024-02-29"));
    EXPECT_EQ(r.diff.fresh.securities, 3);
    EXPECT_EQ(r.diff.through, day("2024-02-29"));
    EXPECT_EQ(r.diff.added.days, 3);
    EXPECT_EQ(r.diff.added.firstDay, day("2024-03-01"));
    EXPECT_EQ(r.diff.added.seriesValues, 4);
    ASSERT_EQ(r.diff.history.size(), 2u);
    EXPECT_EQ(r.diff.history[0].id, SecurityID{7});
    EXPECT_EQ(r.diff.history[0].ratio, 0.5);
    EXPECT_FALSE(r.diff.history[1].id);
    EXPECT_FALSE(r.diff.history[1].ticker);
    EXPECT_FALSE(r.diff.history[1].ratio);
    EXPECT_EQ(r.diff.historyChangedFrom, day("2024-02-01"));
    EXPECT_TRUE(r.diff.oldHoldsLaterDates);
    EXPECT_FALSE(r.diff.historyUnchanged());
    EXPECT_FALSE(r.diff.isUnchanged());
    ASSERT_EQ(r.lineage.size(), 1u);
    EXPECT_EQ(r.lineage[0].through, day("2023-12-29"));
    ASSERT_TRUE(r.partial);
    EXPECT_EQ(r.partial->repeated, 5);
    // Objects are compared here, not texts, so the unknown keys "x" and "later" need not be
    // written back.
    EXPECT_EQ(read<UpdateReport>(write(r)), r);
}

TEST(UpdateReport, OptionalPartsAndDerivedFlags) {
    const char* bare = R"({"old":{"fingerprint":"ab","n_securities":0},"new":{"fingerprint":"ab","n_securities":0},
        "added":{"days":2,"bars":0,"listings":0,"splits":0,"dividends":0,"other_actions":0,"delistings":0,"series_values":0},
        "history":[{"code":"C","from":"2024-01-02","count":1,"message":"m"}],"old_holds_later_dates":false})";
    auto r = read<UpdateReport>(reportWith(bare, R"(,"lineage":[],"partial":null)"));
    EXPECT_FALSE(r.partial);
    EXPECT_FALSE(r.diff.old.firstDate);
    EXPECT_FALSE(r.diff.through);
    // Changes listed without "history_changed_from" still count as unchanged history.
    EXPECT_TRUE(r.diff.historyUnchanged());
    // Same fingerprint: unchanged, whatever "added" says.
    EXPECT_TRUE(r.diff.isUnchanged());
    // The replacement hits the first "ab", the one in old, which leaves "AB" against "ab":
    // fingerprints are compared with their case.
    std::string upper = bare;
    upper.replace(upper.find("\"ab\""), 4, "\"AB\"");
    EXPECT_FALSE(read<UpdateReport>(reportWith(upper)).diff.isUnchanged());
}

TEST(UpdateReport, RefusesMissingOrMistypedRequiredParts) {
    std::string noLater = kFullDiff;
    // The comma before the key goes with it, since the key is the last in its object and the JSON
    // must stay well formed. If kFullDiff is spaced differently, find returns npos and erase
    // throws std::out_of_range.
    noLater.erase(noLater.find(",\n  \"old_holds_later_dates\": true"), std::string(",\n  \"old_holds_later_dates\": true").size());
    std::string badChange = kFullDiff;
    // The first history entry has count 2, so this hits the second one.
    badChange.replace(badChange.find("\"count\": 1"), 10, "\"count\": \"1\"");
    std::string badDay = kFullDiff;
    badDay.replace(badDay.find("\"first_day\": \"2024-03-01\""), 25, "\"first_day\": \"2024-13-01\"");
    std::string badRatio = kFullDiff;
    badRatio.replace(badRatio.find("0.5"), 3, "\"half\"");
    const std::vector<std::string> bad = {
        reportWith(kFullDiff, ""),                                       // no lineage
        reportWith(kFullDiff, R"(,"lineage":[],"partial":{})"),          // partial without repeated
        reportWith(noLater),
        reportWith(badChange),   // one bad change fails the whole report
        reportWith(badDay),
        reportWith(badRatio),    // an optional key of the wrong type
    };
    for (const auto& text : bad) EXPECT_NE(readError<UpdateReport>(text), "") << text;
}
