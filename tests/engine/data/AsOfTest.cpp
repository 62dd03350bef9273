/*
 * Checks that a data store can give back its own past, cut at a day or as an earlier version named
 * by fingerprint, and that the result equals a store holding just that earlier data. The version
 * cases import the fixture folder as v1, then update it from edited copies, so that each new store
 * extends the one before and records it in its lineage. Updates that rewrite old values must end
 * that lineage and make the old fingerprint unavailable. Every case works in its own temporary
 * folder, where a base store has to be written before the update that names it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "TempDir.h"
#include "engine/data/DataService.h"
#include "engine/data/Fingerprint.h"
#include "engine/data/OpenStore.h"
#include "engine/data/Store.h"
#include "engine/data/Synth.h"

using namespace qm::engine::data;
using qm::core::Day;
using qm::core::Json;
using qm::test::TempDir;
namespace fs = std::filesystem;

namespace {

// A copy of the import-good fixture with lines appended to its files and texts replaced.
struct SourceEdit {
    std::string file;
    // Added verbatim after the file's last byte, so each line needs its own newline.
    std::string append;
    // Text to find and its substitute, applied to the first occurrence only and before the append;
    // an empty first text means no replacement.
    std::pair<std::string, std::string> replace = {};
};

// Returns the path of a fresh folder under dir. The name must be new for each call, because the
// copy overwrites nothing and fails on files already there.
fs::path editedSource(const TempDir& dir, const std::string& name, const std::vector<SourceEdit>& edits) {
    auto folder = dir / name;
    fs::copy(qm::test::fixture("import-good"), folder, fs::copy_options::recursive);
    for (const auto& e : edits) {
        std::string text;
        {
            // The inner scope closes the reader before the same file is truncated and written
            // again below.
            std::ifstream in(folder / e.file);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        if (!e.replace.first.empty()) {
            auto at = text.find(e.replace.first);
            // A missing text fails the test without stopping it, so the replacement below still
            // has to be guarded: replace() at npos would throw.
            EXPECT_NE(at, std::string::npos) << e.replace.first;
            if (at != std::string::npos) text.replace(at, e.replace.first.size(), e.replace.second);
        }
        text += e.append;
        // The temporary stream closes at the end of the statement, so a later edit of the same
        // file reads this one's result. Lists that name bars.csv twice depend on that.
        std::ofstream(folder / e.file, std::ios::trunc) << text;
    }
    return folder;
}

// New days after the fixture's last day (2024-01-12), a new listing, and facts dated after it: a
// dividend, a delisting, a series value, a membership.
const std::vector<SourceEdit> kLaterDays = {
    {"bars.csv",
     "10,2024-01-16,53.25,54,53,53.5,170000\n20,2024-01-16,12.65,12.7,12.6,12.7,4400000\n"
     "40,2024-01-16,20.75,21,20.5,20.5,130000\n50,2024-01-16,7,7.5,6.5,7.25,1000\n50,2024-01-17,7.25,7.5,7,7,900\n"},
    {"securities.csv", "50,Epsilon Corp,STOCK,NYSE,USD,,,,\n",
     {"40,Delta Corp,STOCK,NYSE,USD,Energy,Oil and Gas,,", "40,Delta Corp,STOCK,NYSE,USD,Energy,Oil and Gas,2024-01-16,acquired"}},
    {"tickers.csv", "50,EEE,2024-01-16,\n"},
    {"actions.csv", "bbb,2024-01-16,DIVIDEND,,,0.3,\n"},
    {"series.csv", "AAA,2024-01-16,borrow_rate,5\nEEE,2024-01-16,borrow_rate,1\n"},
    {"members.csv", "TESTIDX,EEE,2024-01-16,\n"},
};

// Takes old as the reference. The size assertion returns from this function early, since the loop
// below indexes both stores by the same position.
void expectSameData(const Store& view, const Store& old) {
    EXPECT_EQ(view.fingerprint(), old.fingerprint());
    // Recomputed from the view's own data, so a view that merely repeats the fingerprint it was
    // asked for doesn't pass.
    EXPECT_EQ(view.computedFingerprint(), old.fingerprint());
    ASSERT_EQ(view.size(), old.size());
    EXPECT_EQ(view.barCount(), old.barCount());
    EXPECT_EQ(view.allDates(), old.allDates());
    EXPECT_EQ(view.exchanges(), old.exchanges());
    for (const auto& ex : old.exchanges()) {
        auto a = view.calendar(ex), b = old.calendar(ex);
        // The form with both ends compares lengths too, so a calendar that is only a prefix of the
        // other counts as different.
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << ex;
    }
    EXPECT_EQ(view.seriesNames(), old.seriesNames());
    EXPECT_EQ(view.members(), old.members());
    for (size_t i = 0; i < old.size(); ++i) {
        EXPECT_EQ(view.security(i).id, old.security(i).id);
        EXPECT_EQ(view.security(i).tickers, old.security(i).tickers);
        EXPECT_EQ(view.security(i).delisting, old.security(i).delisting);
        EXPECT_EQ(view.security(i).actions, old.security(i).actions);
        auto a = view.bars(i), b = old.bars(i);
        EXPECT_TRUE(std::equal(a.date.begin(), a.date.end(), b.date.begin(), b.date.end()));
        EXPECT_TRUE(std::equal(a.close.begin(), a.close.end(), b.close.begin(), b.close.end()));
        for (const auto& name : old.seriesNames()) {
            auto x = view.series(name, i), y = old.series(name, i);
            EXPECT_TRUE(std::equal(x.value.begin(), x.value.end(), y.value.begin(), y.value.end()));
        }
    }
}

}  // namespace

TEST(StoreFingerprint, ComputedFromTheColumnsEqualsTheWrittenOne) {
    TempDir dir;
    auto imported = importData(qm::test::fixture("import-good").string(), (dir / "imported").string(), false);
    EXPECT_EQ(Store::open(dir / "imported")->computedFingerprint(), imported.fingerprint);
    for (auto preset : {qm::core::SynthPreset::small, qm::core::SynthPreset::intraday}) {
        // The preset's number keeps the two generated stores in separate folders.
        const std::string name = "synth" + std::to_string(static_cast<int>(preset));
        auto made = synthData((dir / name).string(), preset);
        EXPECT_EQ(Store::open(dir / name)->computedFingerprint(), made.fingerprint) << name;
    }
}

TEST(StoreView, AgreesWithTheClippedBuildFormOnEveryDay) {
    // Cut the generated data at days across its span: the view of the store and the clipped
    // build form must hold the same data, and clipping the whole span changes nothing.
    TempDir dir;
    // The same preset is generated twice, here in memory and below on disk, so the comparisons
    // also rely on the generator giving equal data each time.
    MarketData data = generateSynthetic(qm::core::SynthPreset::small);
    data.finish();
    synthData((dir / "store").string(), qm::core::SynthPreset::small);
    auto store = Store::open(dir / "store");
    const auto& days = store->allDates();
    // Keeps the five cut positions valid and distinct: with 41 days they are 0, 1, 13, 20 and 39.
    ASSERT_GT(days.size(), 40u);
    for (size_t k : {size_t(0), size_t(1), days.size() / 3, days.size() / 2, days.size() - 2}) {
        const DayNumber day = days[k];
        auto view = store->through(day);
        EXPECT_EQ(view->fingerprint(), fingerprintOf(clipThrough(data, day))) << dayOf(day).iso();
        EXPECT_EQ(view->fingerprint(), fingerprintThrough(data, day)) << dayOf(day).iso();
        EXPECT_EQ(view->allDates().back(), day);
        // Holds strictly even for the latest cut, size - 2, which leaves out just the last day.
        EXPECT_LT(view->barCount(), store->barCount());
        for (size_t i = 0; i < view->size(); ++i)
            if (!view->bars(i).empty()) {
                EXPECT_LE(view->bars(i).date.back(), day);
            }
    }
    EXPECT_EQ(store->through(days.back())->fingerprint(), store->fingerprint());
}

TEST(StoreView, AnUpdatedStoreGivesBackEachVersionItExtends) {
    TempDir dir;
    const std::string v1 =
        importData(qm::test::fixture("import-good").string(), (dir / "v1").string(), false).fingerprint;
    // The arguments run source, base store, output store: v2 extends v1, and v3 below extends v2,
    // so the lineage grows from one entry to two.
    Json r2 = updateData(editedSource(dir, "src2", kLaterDays).string(), (dir / "v1").string(), (dir / "v2").string(), false);
    ASSERT_EQ(r2["lineage"].size(), 1u);
    auto later = kLaterDays;
    // The copy starts again from the plain fixture, so src3 repeats all of the earlier edits and
    // adds one bar on 2024-01-18.
    later.push_back({"bars.csv", "10,2024-01-18,53.5,54,53,53.75,160000\n"});
    Json r3 = updateData(editedSource(dir, "src3", later).string(), (dir / "v2").string(), (dir / "v3").string(), false);
    ASSERT_EQ(r3["lineage"].size(), 2u);
    const std::string v2 = r2["fingerprint"];

    auto store = Store::open(dir / "v3");
    auto asV1 = store->asOf(v1);
    expectSameData(*asV1, *Store::open(dir / "v1"));
    // v1 was imported rather than updated, so its view has no earlier versions to name.
    EXPECT_FALSE(asV1->lineage());
    auto asV2 = store->asOf(v2);
    expectSameData(*asV2, *Store::open(dir / "v2"));

    // Opened as it stood, the data describes itself as the older store did.
    auto openV3 = OpenStore::open((dir / "v3").string(), std::nullopt);
    // The older store is wrapped with v3's path, the one the view was opened from, so the two
    // descriptions can differ only through the data.
    EXPECT_EQ(openV3->asOf(v2)->info(), OpenStore((Store::open(dir / "v2")), (dir / "v3").string(), std::nullopt).info());
    EXPECT_EQ(openV3->asOf(v1)->info(), OpenStore((Store::open(dir / "v1")), (dir / "v3").string(), std::nullopt).info());
    // Compares the pointers: asking for the store's own fingerprint returns the same store, not a
    // copy.
    EXPECT_EQ(store->asOf(store->fingerprint()), store);
}

TEST(StoreView, VersionsThatCannotBeGivenBackAreRefused) {
    TempDir dir;
    const std::string v1 =
        importData(qm::test::fixture("import-good").string(), (dir / "v1").string(), false).fingerprint;
    struct Case {
        const char* what;
        std::vector<SourceEdit> edits;
    };
    // Each case also adds a valid bar on 2024-01-16, so the update does bring a new day and the
    // altered old value is what breaks the link to v1.
    const std::vector<Case> cases = {
        {"a changed bar", {{"bars.csv", "10,2024-01-16,53.25,54,53,53.5,170000\n",
                            {"10,2024-01-04,102.75,104,102,103.5", "10,2024-01-04,102.75,104,102,103.25"}}}},
        {"a renamed security", {{"bars.csv", "10,2024-01-16,53.25,54,53,53.5,170000\n"},
                                 {"securities.csv", "", {"40,Delta Corp,", "40,Delta Holdings,"}}}},
        {"a changed series value", {{"bars.csv", "10,2024-01-16,53.25,54,53,53.5,170000\n"},
                                     {"series.csv", "", {"AAA,2024-01-09,borrow_rate,4.5", "AAA,2024-01-09,borrow_rate,4.75"}}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string out = (dir / ("new" + std::to_string(++n))).string();
        Json r = updateData(editedSource(dir, "src" + std::to_string(n), c.edits).string(), (dir / "v1").string(), out, false);
        // The update itself succeeds; it starts a new history with an empty lineage, and only
        // asking for v1 fails.
        EXPECT_TRUE(r["lineage"].empty()) << c.what;
        try {
            Store::open(out)->asOf(v1);
            ADD_FAILURE() << c.what;
        } catch (const DataError& e) {
            EXPECT_EQ(e.code(), "NO_DATA") << c.what;
        }
    }
    try {
        Store::open(dir / "v1")->asOf("0123");
        ADD_FAILURE();
    } catch (const DataError& e) {
        EXPECT_EQ(e.code(), "NO_DATA");
        // The message must quote the fingerprint that was asked for.
        EXPECT_NE(std::string(e.what()).find("0123"), std::string::npos);
    }
}

TEST(StoreView, KeepsTheLockboxOfTheOpenData) {
    TempDir dir;
    const std::string v1 =
        importData(qm::test::fixture("import-good").string(), (dir / "v1").string(), false).fingerprint;
    updateData(editedSource(dir, "src2", kLaterDays).string(), (dir / "v1").string(), (dir / "v2").string(), false);

    struct Case {
        Day start;
        // Counted in trading days before the start: a start on Tuesday the 9th with an embargo of
        // 1 hides Monday the 8th, leaving Friday the 5th as the last day.
        int64_t embargo;
        Day through;  // data_through of the view of v1 (last day 2024-01-12)
    };
    // In the first case the last trading day before the 16th is the 12th; two embargo days hide
    // the 12th and the 11th, leaving the 10th. In the second the open data runs through the 16th,
    // but v1 ends on the 12th, so the earlier day counts.
    for (const Case& c : {Case{Day{2024, 1, 16}, 2, Day{2024, 1, 10}},   // starts after v1: still hides its embargo
                          Case{Day{2024, 1, 17}, 0, Day{2024, 1, 12}},   // hides nothing of v1
                          Case{Day{2024, 1, 9}, 1, Day{2024, 1, 5}}}) {  // starts inside v1
        qm::core::LockboxRequest lockbox;
        lockbox.start = c.start;
        lockbox.embargoDays = c.embargo;
        auto open = OpenStore::open((dir / "v2").string(), lockbox);
        auto view = open->asOf(v1);
        // Stops here if there is no stamp, as the next lines dereference it.
        ASSERT_TRUE(view->stamp()) << c.start.iso();
        EXPECT_EQ(view->stamp()->dataThrough, c.through) << c.start.iso();
        EXPECT_EQ(view->stamp()->start, c.start);
        EXPECT_EQ(view->through(), dayNumber(c.through));
        EXPECT_EQ(*view->info().lastDate, c.through);
        // Hiding days doesn't change which version this is: the fingerprint stays that of the
        // whole of v1.
        EXPECT_EQ(view->info().fingerprint, v1);
    }
}
