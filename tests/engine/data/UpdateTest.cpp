/*
 * Checks how updateData compares a source folder with an existing store and writes the result to a
 * separate one. The tests import a base store, change a copy of its source files, run the update,
 * and read the returned JSON: the diff, the lineage and, for partial updates, the repeat count.
 * New days after the old last day extend the old data and record its fingerprint in the lineage,
 * while a change inside the old history leaves the lineage empty and gives the day it starts from.
 * The base store must exist before an update runs, and each update within a test writes to a store
 * name of its own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "TempDir.h"
#include "engine/data/DataService.h"
#include "engine/data/Store.h"
#include "engine/data/StoreFormat.h"

using namespace qm::engine::data;
using qm::core::Json;
using qm::test::TempDir;
namespace fs = std::filesystem;

namespace {

class UpdateFixture : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object, so every test has its own folder, base store
    // and fingerprint, and made_ starts at 0.
    void SetUp() override {
        old_ = importData(qm::test::fixture("import-good").string(), (dir_ / "store").string(), false).fingerprint;
    }
    // A copy of the fixture with `extra` appended to bars.csv and `replace` applied.
    fs::path source(const std::string& extra, const std::pair<std::string, std::string>& replace = {}) {
        // Counting first gives src1, src2 and so on, so one test can build several sources without
        // the copies colliding.
        auto folder = dir_ / ("src" + std::to_string(++made_));
        fs::copy(qm::test::fixture("import-good"), folder, fs::copy_options::recursive);
        std::string bars;
        {
            // The inner block closes the reader before the same file is opened for writing.
            std::ifstream in(folder / "bars.csv");
            bars.assign(std::istreambuf_iterator<char>(in), {});
        }
        // Replaces the first match only. Text that is not in the file makes find return npos and
        // replace throw, so a stale pattern fails the test rather than changing nothing.
        if (!replace.first.empty()) bars.replace(bars.find(replace.first), replace.first.size(), replace.second);
        bars += extra;
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete when the folder is returned.
        std::ofstream(folder / "bars.csv", std::ios::trunc) << bars;
        return folder;
    }
    std::string out(const std::string& name) const { return (dir_ / name).string(); }

    TempDir dir_;
    std::string old_;
    // Number of sources made so far. Tests that loop over cases also use it to name the store of
    // each round, after calling source().
    int made_ = 0;
};

}  // namespace

TEST_F(UpdateFixture, NewDaysExtendTheStoreAndKeepItsLineage) {
    // Two securities get a bar on the same new day, which is why the diff counts 1 day but 2 bars.
    auto src = source("10,2024-01-16,53.25,54,53,53.5,170000\n20,2024-01-16,12.65,12.7,12.6,12.7,4400000\n");
    Json r = updateData(src.string(), out("store"), out("store.new"), false);
    const Json& diff = r["diff"];
    EXPECT_EQ(diff["old"]["fingerprint"], old_);
    EXPECT_NE(diff["new"]["fingerprint"], old_);
    EXPECT_EQ(diff["through"], "2024-01-12");
    EXPECT_EQ(diff["added"]["days"], 1);
    EXPECT_EQ(diff["added"]["first_day"], "2024-01-16");
    EXPECT_EQ(diff["added"]["bars"], 2);
    // An empty history is what lets the new data extend the old, so the old fingerprint appears in
    // the lineage below.
    EXPECT_TRUE(diff["history"].empty());
    EXPECT_FALSE(diff.contains("history_changed_from"));
    EXPECT_EQ(diff["old_holds_later_dates"], false);
    ASSERT_EQ(r["lineage"].size(), 1u);
    EXPECT_EQ(r["lineage"][0]["fingerprint"], old_);
    EXPECT_EQ(r["lineage"][0]["through"], "2024-01-12");
    EXPECT_FALSE(r.contains("partial"));

    // The copy holds the report and the lineage; the live store is untouched.
    auto fresh = Store::open(dir_ / "store.new");
    EXPECT_EQ(fresh->fingerprint(), r["fingerprint"]);
    ASSERT_TRUE(fresh->lineage());
    EXPECT_EQ((*fresh->lineage())["extends"][0]["fingerprint"], old_);
    EXPECT_TRUE(fs::exists(dir_ / "store.new" / std::string(kUpdateFile)));
    // The update writes to store.new, so the store it compared against must keep its fingerprint.
    EXPECT_EQ(Store::open(dir_ / "store")->fingerprint(), old_);
}

TEST_F(UpdateFixture, TheSameDataIsUpToDate) {
    // Unchanged input still returns a full diff, with equal fingerprints and no added days, rather
    // than an error.
    Json r = updateData(qm::test::fixture("import-good").string(), out("store"), out("store.new"), false);
    EXPECT_EQ(r["diff"]["old"]["fingerprint"], r["diff"]["new"]["fingerprint"]);
    EXPECT_EQ(r["diff"]["added"]["days"], 0);
}

TEST_F(UpdateFixture, ChangedHistoryIsReportedFromItsFirstDay) {
    // The pattern stops at the close, so 103.5 becomes 103.25 while the row's volume stays as it
    // was.
    auto src = source("", {"10,2024-01-04,102.75,104,102,103.5", "10,2024-01-04,102.75,104,102,103.25"});
    Json r = updateData(src.string(), out("store"), out("store.new"), false);
    const Json& diff = r["diff"];
    EXPECT_EQ(diff["history_changed_from"], "2024-01-04");
    ASSERT_EQ(diff["history"].size(), 1u);
    EXPECT_EQ(diff["history"][0]["code"], "BARS_CHANGED");
    EXPECT_EQ(diff["history"][0]["id"], 10);
    EXPECT_EQ(diff["history"][0]["ticker"], "AAA");
    // Data with a changed past does not extend the old data, so no ancestor is recorded.
    EXPECT_TRUE(r["lineage"].empty());
}

TEST_F(UpdateFixture, APartialUpdateLaysTheNewestDaysOverTheData) {
    auto folder = dir_ / "newest";
    fs::copy(qm::test::fixture("import-good"), folder, fs::copy_options::recursive);
    // The file is cut down to two rows: one the store already holds, on 2024-01-12, and one new
    // day. A full update would see the other bars as gone; a partial one keeps them.
    std::ofstream(folder / "bars.csv", std::ios::trunc) << "id,date,open,high,low,close,volume\n"
                                                           "10,2024-01-12,52.5,53.5,52.25,53.25,180000\n"
                                                           "10,2024-01-16,53.25,54,53,53.5,170000\n";
    Json r = updateData(folder.string(), out("store"), out("store.new"), true);
    // The row for 2024-01-12 agrees with the store and counts as repeated, not as added. The 28
    // bars below are thus 27 old ones and 1 new.
    EXPECT_EQ(r["partial"]["repeated"], 1);
    EXPECT_EQ(r["diff"]["added"]["bars"], 1);
    EXPECT_FALSE(r["diff"].contains("history_changed_from"));
    auto fresh = Store::open(dir_ / "store.new");
    EXPECT_EQ(fresh->barCount(), 28u);  // nothing of the old data was lost

    // A row that disagrees with a day the data holds is refused, and nothing is written.
    std::ofstream(folder / "bars.csv", std::ios::trunc) << "id,date,open,high,low,close,volume\n"
                                                           "10,2024-01-12,52.5,53.5,52.25,53,180000\n";
    // The close is now 53 where the store has 53.25. The comparison is again with the base store,
    // since the first update wrote elsewhere.
    try {
        updateData(folder.string(), out("store"), out("store.other"), true);
        // Reached only if the update accepts the row. FAIL ends the test here, so a missing error
        // cannot pass unnoticed.
        FAIL();
    } catch (const DataError& e) {
        EXPECT_EQ(e.code(), "IMPORT_ERROR");
        // The error code is general, so the reason is looked for in the details, dumped as text.
        EXPECT_NE(qm::core::dumpCompact(e.details()).find("HISTORY_CHANGED"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir_ / "store.other"));
}

// The update's sentences name a security the data gives no ticker as the quality findings do: by
// its name, or, with no name either, as "a security with no ticker on record"; never by the id
// the files give it, and with no ticker in the change's record.
TEST(Update, ChangesNameASecurityWithoutATickerWithoutItsId) {
    TempDir dir;
    // Writes a complete import folder whose tickers and actions files hold only a header. The
    // given close goes to 2024-01-03 alone, and the other days close at 10.
    auto folder = [&](const std::string& name, const std::string& close) {
        const fs::path f = dir / name;
        fs::create_directories(f);
        std::ofstream(f / "securities.csv") << "id,name,kind,exchange,currency,sector,industry,delisted,delist_reason\n"
                                               "1042,Nameless Holdings,STOCK,NYSE,USD,,,,\n"
                                               "1043,,STOCK,NYSE,USD,,,,\n";
        std::ofstream(f / "tickers.csv") << "id,ticker,from,to\n";
        std::ofstream(f / "actions.csv") << "ticker,date,kind,num,den,amount,cash\n";
        std::ofstream bars(f / "bars.csv");
        bars << "id,date,open,high,low,close,volume\n";
        for (const char* id : {"1042", "1043"})
            for (const char* day : {"2024-01-02", "2024-01-03", "2024-01-04"})
                bars << id << "," << day << ",10,11,9," << (std::string(day) == "2024-01-03" ? close : "10") << ",1000\n";
        return f;
    };
    // Only the middle day differs between the two folders, 10 against 10.5, both inside the low of
    // 9 and high of 11. Each security therefore has exactly 1 changed bar.
    importData(folder("old", "10").string(), (dir / "store").string(), false);
    const Json r = updateData(folder("new", "10.5").string(), (dir / "store").string(), (dir / "store.new").string(), false);
    const Json& history = r["diff"]["history"];
    ASSERT_EQ(history.size(), 2u) << qm::core::dumpCompact(r["diff"]);
    // Keyed by id so that the test does not depend on the order in which the changes are listed.
    std::map<int64_t, std::string> said;
    for (const auto& c : history) {
        EXPECT_EQ(c["code"], "BARS_CHANGED");
        EXPECT_FALSE(c.contains("ticker")) << qm::core::dumpCompact(c);
        said[c["id"].get<int64_t>()] = c["message"].get<std::string>();
    }
    EXPECT_EQ(said[1042], "Nameless Holdings has 1 changed bar from 2024-01-03.");
    EXPECT_EQ(said[1043], "A security with no ticker on record has 1 changed bar from 2024-01-03.");
}

// A security that comes new with the update: with bars inside the old history it changes what a
// run over those days could have traded, so the history changed from its first bar and the new
// data extends nothing; listed only after the old last day, it leaves the history as it was.
TEST_F(UpdateFixture, ANewSecurityChangesHistoryOnlyWhenItHasBarsInsideIt) {
    struct Case {
        const char* name;
        // In ascending order and not empty: the first day also starts the ticker's range.
        std::vector<const char*> days;
        const char* changedFrom;  // empty: no change of history
    };
    const Case cases[] = {
        {"bars inside the old history", {"2024-01-03", "2024-01-04", "2024-01-16"}, "2024-01-03"},
        {"bars only after the old last day", {"2024-01-16"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Security 10 gets its new bar in both cases, so the update always goes past the old last
        // day and only the days of security 50 make the difference.
        std::string bars = "10,2024-01-16,53.25,54,53,53.5,170000\n";
        for (const char* day : c.days) bars += std::string("50,") + day + ",20,21,19,20.5,9000\n";
        const fs::path src = source(bars);
        std::ofstream(src / "securities.csv", std::ios::app) << "50,Echo Corp,STOCK,NYSE,USD,,,,\n";
        std::ofstream(src / "tickers.csv", std::ios::app) << "50,ECHO," << c.days.front() << ",\n";
        // source() has already raised made_, so each case writes to a new store.
        const std::string into = out(std::string("store.") + std::to_string(made_));
        const Json r = updateData(src.string(), out("store"), into, false);
        const Json& diff = r["diff"];
        EXPECT_EQ(diff["added"]["listings"], 1);
        // An empty text begins with its terminating zero, which reads as false and selects the
        // case without a change.
        if (*c.changedFrom) {
            EXPECT_EQ(diff["history_changed_from"], c.changedFrom) << qm::core::dumpCompact(diff);
            ASSERT_EQ(diff["history"].size(), 1u) << qm::core::dumpCompact(diff);
            EXPECT_EQ(diff["history"][0]["code"], "SECURITY_ADDED");
            EXPECT_EQ(diff["history"][0]["id"], 50);
            // Of the three bars, 2024-01-03 and 2024-01-04 fall inside the old history, which ends
            // on 2024-01-12. The bar on 2024-01-16 is not counted.
            EXPECT_EQ(diff["history"][0]["count"], 2);
            EXPECT_EQ(diff["history"][0]["message"], "ECHO is new, with 2 bars inside the old history, from 2024-01-03.");
            EXPECT_TRUE(r["lineage"].empty());
        } else {
            EXPECT_FALSE(diff.contains("history_changed_from")) << qm::core::dumpCompact(diff);
            EXPECT_TRUE(diff["history"].empty());
            ASSERT_EQ(r["lineage"].size(), 1u);
            EXPECT_EQ(r["lineage"][0]["fingerprint"], old_);
        }
    }
}

// A change to a security's corporate actions inside the old history names the earliest action that
// differs, by its kind and day, says whether it is new, gone or different, and counts the others;
// each day is named once.
TEST_F(UpdateFixture, ChangedCorporateActionsNameTheActionThatDiffers) {
    struct Case {
        const char* name;
        const char* actions;  // the source's actions.csv rows after the header
        // Number of actions that differ for the security, including the one the message names.
        int64_t count;
        const char* from;
        const char* message;
    };
    // Each case lists the whole file, so a row left out is an action removed. In the last case the
    // new dividend and the 3:1 split in place of 2:1 make 2 differences. The message names the
    // dividend, being earlier, and counts the split as 1 more.
    const Case cases[] = {
        {"a dividend added",
         "AAA,2024-01-04,DIVIDEND,,,0.5,\nAAA,2024-01-08,SPLIT,2,1,,\nbbb,2024-01-05,DIVIDEND,,,0.25,\nOLD,2024-01-10,MERGER,,,,55.5\n", 1,
         "2024-01-04", "AAA has a new dividend on 2024-01-04."},
        {"a split removed", "bbb,2024-01-05,DIVIDEND,,,0.25,\nOLD,2024-01-10,MERGER,,,,55.5\n", 1, "2024-01-08",
         "AAA no longer has its split on 2024-01-08."},
        {"a split of another ratio", "AAA,2024-01-08,SPLIT,3,1,,\nbbb,2024-01-05,DIVIDEND,,,0.25,\nOLD,2024-01-10,MERGER,,,,55.5\n", 1,
         "2024-01-08", "AAA has a different split on 2024-01-08."},
        {"two differences",
         "AAA,2024-01-03,DIVIDEND,,,0.5,\nAAA,2024-01-08,SPLIT,3,1,,\nbbb,2024-01-05,DIVIDEND,,,0.25,\nOLD,2024-01-10,MERGER,,,,55.5\n", 2,
         "2024-01-03", "AAA has a new dividend on 2024-01-03, and 1 more of its corporate actions changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path src = source("");
        // Overwrites the copied actions file; the bars stay those of the fixture.
        std::ofstream(src / "actions.csv", std::ios::trunc) << "ticker,date,kind,num,den,amount,cash\n" << c.actions;
        const Json r = updateData(src.string(), out("store"), out(std::string("store.") + std::to_string(made_)), false);
        const Json& diff = r["diff"];
        std::vector<Json> actions;
        // Keeps only the changes to actions, so the size check below means one combined entry for
        // the security, not one for each action.
        for (const auto& change : diff["history"])
            if (change["code"] == "ACTIONS_CHANGED") actions.push_back(change);
        ASSERT_EQ(actions.size(), 1u) << qm::core::dumpCompact(diff);
        EXPECT_EQ(actions[0]["ticker"], "AAA");
        EXPECT_EQ(actions[0]["count"], c.count);
        EXPECT_EQ(actions[0]["from"], c.from);
        EXPECT_EQ(actions[0]["message"], c.message);
        // The start of the changed history is the day of the earliest differing action, so no
        // other change may begin before it.
        EXPECT_EQ(diff["history_changed_from"], c.from);
    }
}
