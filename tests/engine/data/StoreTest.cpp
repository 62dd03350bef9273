/*
 * Writes small stores with writeStore, reads them back with Store::open, and checks the facts, the
 * fingerprint and the refusals. Every test starts from the data of twoSecurities, whose securities
 * and bars are deliberately out of order. Refusals are told apart by the code of the DataError and
 * often by its text, and the folder is then examined to see that files already there were left
 * alone. The callback given to writeStore, meant for cancelling, also lets a test act in the
 * middle of a write or count how far it got.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "TempDir.h"
#include "core/io/Files.h"
#include "core/json/Json.h"
#include "engine/data/Fingerprint.h"
#include "engine/data/Store.h"
#include "engine/data/StoreWriter.h"

using namespace qm::engine::data;
using qm::core::Day;
using qm::core::SecurityID;
using qm::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Holds two securities that differ in most respects: a delisted one with a changed ticker and a
// dividend, and a future with negative prices and a roll. Id 7 comes before id 3 and its later bar
// before its earlier one, so code that keeps the order of insertion fails the tests.
MarketData twoSecurities() {
    MarketData d;
    SecurityData a;
    a.id = 7;
    a.name = "Seven";
    a.exchange = "NYSE";
    a.tickers = {{"SVN", dayNumber(Day{2024, 1, 2}), dayNumber(Day{2024, 1, 3})}, {"SEVN", dayNumber(Day{2024, 1, 4}), {}}};
    // The close is one millionth above 10.75, so rounding on the way to the file or back would
    // show.
    a.addBar(dayNumber(Day{2024, 1, 3}), 10'500'000, 11'000'000, 10'000'000, 10'750'001, 1000);
    a.addBar(dayNumber(Day{2024, 1, 2}), 10'000'000, 10'600'000, 9'900'000, 10'500'000, 900);
    Action dividend;
    dividend.date = dayNumber(Day{2024, 1, 3});
    dividend.kind = ActionKind::dividend;
    dividend.amount = 120'000;
    a.actions.push_back(dividend);
    a.delisting = Delisting{dayNumber(Day{2024, 1, 3}), "acquired"};
    SecurityData b;
    b.id = 3;
    b.name = "Three";
    b.kind = SecurityKind::future;
    b.exchange = "CME";
    b.pointValue = 50'000'000;
    b.tickers = {{"ES", dayNumber(Day{2024, 1, 2}), {}}};
    b.addBar(dayNumber(Day{2024, 1, 2}), -1'000'000, 2'000'000, -3'000'000, 1'000'000, 5);
    Action roll;
    roll.date = dayNumber(Day{2024, 1, 2});
    roll.kind = ActionKind::roll;
    roll.contract = "ESH2024";
    roll.price = 4'800'000'000;
    roll.from = 4'750'000'000;
    b.actions.push_back(roll);
    d.securities = {a, b};
    // Belongs to id 7 alone, so after reading, the series has a value at index 1 and none at index
    // 0.
    d.series["borrow_rate"] = {{7, dayNumber(Day{2024, 1, 2}), 250'000}};
    d.members = {{"IDX", 7, dayNumber(Day{2024, 1, 2}), {}}};
    d.rates = {{"EUR", dayNumber(Day{2024, 1, 1}), 40'000}};
    return d;
}

}  // namespace

TEST(Store, WritesAndReadsBackEveryFact) {
    TempDir dir;
    MarketData d = twoSecurities();
    std::string fp = writeStore(d, dir / "store");
    auto store = Store::open(dir / "store");
    EXPECT_EQ(store->fingerprint(), fp);
    EXPECT_EQ(fp.size(), 64u);
    ASSERT_EQ(store->size(), 2u);
    // In id order, bars sorted by day.
    EXPECT_EQ(store->security(0).id, SecurityID{3});
    // The argument is a position in id order, not an id: 0 is id 3 and 1 is id 7.
    const auto& seven = store->security(1);
    EXPECT_EQ(seven.name, "Seven");
    ASSERT_EQ(seven.tickers.size(), 2u);
    // The last day of a span belongs to it: SVN ends on 3 January and is still the ticker that
    // day. SEVN has no end, so it also holds on 5 January, after the last bar.
    EXPECT_EQ(*seven.tickerOn(dayNumber(Day{2024, 1, 3})), "SVN");
    EXPECT_EQ(*seven.tickerOn(dayNumber(Day{2024, 1, 5})), "SEVN");
    ASSERT_TRUE(seven.delisting);
    EXPECT_EQ(seven.delisting->reason, "acquired");
    BarColumns bars = store->bars(1);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars.date[0], dayNumber(Day{2024, 1, 2}));
    // This is the bar of 3 January, which was added first and moved to second place by the
    // sorting.
    EXPECT_EQ(bars.close[1], 10'750'001);  // exact micros
    EXPECT_EQ(store->bars(0).low[0], -3'000'000);
    EXPECT_EQ(store->security(0).actions[0].contract, "ESH2024");
    EXPECT_EQ(store->security(0).pointValue, 50'000'000);
    auto series = store->series("borrow_rate", 1);
    ASSERT_EQ(series.value.size(), 1u);
    EXPECT_EQ(series.value[0], 250'000);
    EXPECT_TRUE(store->series("borrow_rate", 0).value.empty());
    EXPECT_EQ(store->members().size(), 1u);
    EXPECT_EQ(store->rates()[0].ppm, 40'000);
    EXPECT_EQ(store->calendar("NYSE").size(), 2u);
    // NYSE has bars on 2 and 3 January and CME only on the 2nd, so the days of all exchanges
    // together are still two.
    EXPECT_EQ(store->allDates().size(), 2u);

    // Read back into the build form, the data is the same data.
    MarketData again = store->toMarketData();
    EXPECT_EQ(fingerprintOf(again), fp);
}

TEST(Store, FingerprintFollowsTheDataNotTheRowOrder) {
    MarketData a = twoSecurities();
    MarketData b = twoSecurities();
    std::reverse(b.securities.begin(), b.securities.end());
    // Both sides are finished before they are compared, so the reversed order is the only
    // difference that went in.
    a.finish();
    b.finish();
    EXPECT_EQ(fingerprintOf(a), fingerprintOf(b));
    b.securities[1].close[0] += 1;  // one micro in one bar
    EXPECT_NE(fingerprintOf(a), fingerprintOf(b));
    MarketData c = twoSecurities();
    // Index 0 is still id 7 here, because finish has not run yet on this copy.
    c.securities[0].tickers[0].ticker = "SVX";
    c.finish();
    EXPECT_NE(fingerprintOf(a), fingerprintOf(c));
}

TEST(Store, RefusesAFolderThatHoldsFilesAndLeavesItAlone) {
    TempDir dir;
    fs::create_directories(dir / "store");
    std::ofstream(dir / "store" / "keep.txt") << "mine";
    MarketData d = twoSecurities();
    try {
        writeStore(d, dir / "store");
        FAIL() << "expected a refusal";
    } catch (const DataError& e) {
        EXPECT_EQ(e.code(), "BAD_REQUEST");
    }
    EXPECT_TRUE(fs::exists(dir / "store" / "keep.txt"));
    // The refusal must come before a manifest is placed, or the folder would hold the user's file
    // and part of a store.
    EXPECT_FALSE(fs::exists(dir / "store" / "store.json"));
}

TEST(Store, AcceptsAnEmptyFolderAndCreatesMissingParents) {
    TempDir dir;
    fs::create_directories(dir / "empty");
    MarketData d = twoSecurities();
    writeStore(d, dir / "empty");
    EXPECT_NO_THROW(Store::open(dir / "empty"));
    MarketData e = twoSecurities();
    writeStore(e, dir / "a" / "b" / "store");
    EXPECT_NO_THROW(Store::open(dir / "a" / "b" / "store"));
}

TEST(Store, ACancelledWriteLeavesNothingBehind) {
    TempDir dir;
    MarketData d = twoSecurities();
    int calls = 0;
    // The callback answers false at the first look and true from the second on, so the write is
    // stopped after it has begun and there is something to clear away.
    EXPECT_THROW(writeStore(d, dir / "store", {}, [&] { return ++calls > 1; }), DataError);
    EXPECT_FALSE(fs::exists(dir / "store"));
    // No staging folder is left beside it either.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Store, OpenDataSurvivesTheFolderBeingMovedOrDeleted) {
    TempDir dir;
    MarketData d = twoSecurities();
    writeStore(d, dir / "store");
    auto store = Store::open(dir / "store");
    fs::rename(dir / "store", dir / "moved");
    fs::remove_all(dir / "moved");
    // The bars are asked for only now, with the folder gone, so the store must have taken hold of
    // its columns when it was opened and can't go back to the path for them.
    EXPECT_EQ(store->bars(1).close[1], 10'750'001);
    EXPECT_EQ(store->security(1).name, "Seven");
}

TEST(Store, RefusesFoldersThatAreNotCompleteStores) {
    TempDir dir;
    try {
        Store::open(dir / "nothing");
        FAIL();
    } catch (const DataError& e) {
        EXPECT_EQ(e.code(), "NOT_FOUND");
    }
    // An existing folder without a manifest gets a different code from a missing one, so a caller
    // can tell a wrong path from a broken store.
    fs::create_directories(dir / "half");
    try {
        Store::open(dir / "half");
        FAIL();
    } catch (const DataError& e) {
        EXPECT_EQ(e.code(), "STORE_ERROR");
    }
    // A column cut short is caught, not read past its end.
    MarketData d = twoSecurities();
    writeStore(d, dir / "store");
    // Eight bytes are one whole 64-bit value, so no partial value is left at the end to give the
    // cut away.
    fs::resize_file(dir / "store" / "bars.close.i64", fs::file_size(dir / "store" / "bars.close.i64") - 8);
    try {
        Store::open(dir / "store");
        FAIL();
    } catch (const DataError& e) {
        EXPECT_EQ(e.code(), "STORE_ERROR");
        EXPECT_NE(std::string(e.what()).find("bars.close.i64"), std::string::npos);
        // Named by its path, with what is wrong with it.
        EXPECT_NE(std::string(e.what()).find((dir / "store" / "bars.close.i64").string() + " is cut short"), std::string::npos)
            << e.what();
    }
}

TEST(Store, AWriterThatFindsItsFolderFilledMeanwhileLeavesItAlone) {
    // Another writer puts its store in the folder while this one is writing (here: at its first
    // look at the cancel flag): this one is refused with a sentence and the other's files stay.
    TempDir dir;
    MarketData d = twoSecurities();
    try {
        // The folder doesn't exist when writeStore starts, so a check made only at the start would
        // pass. The first call fills it; later calls find the file and do nothing. The answer is
        // always false, so the refusal can't be a cancellation.
        writeStore(d, dir / "store", {}, [&] {
            if (!fs::exists(dir / "store" / "other.txt")) {
                fs::create_directories(dir / "store");
                std::ofstream(dir / "store" / "other.txt") << "theirs";
            }
            return false;
        });
        FAIL() << "expected a refusal";
    } catch (const DataError& e) {
        EXPECT_EQ(e.code(), "BAD_REQUEST");
        // BAD_REQUEST is also the code for a folder that was full from the start, so the text is
        // what shows that the later check refused.
        EXPECT_NE(std::string(e.what()).find((dir / "store").string() + " was filled by another writer"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(fs::exists(dir / "store" / "other.txt"));
    EXPECT_FALSE(fs::exists(dir / "store" / "store.json"));
    // Nothing of this writer is left beside it.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"store"});
}

// A column written over in place while the store is open shows its new bytes through the mapping:
// it is named as damaged until the store lets it go. Touched, or written over with its own bytes
// again, it reads as it was, and so does the same column replaced by a new file (the mapping keeps
// the old one).
TEST(Store, AColumnWrittenOverInPlaceWhileOpenIsFound) {
    TempDir dir;
    MarketData d = twoSecurities();
    writeStore(d, dir / "store");
    const fs::path closes = dir / "store" / "bars.close.i64";
    const std::string bytes = qm::core::readFile(closes);
    auto writeInPlace = [&](const std::string& b) {
        // Opening for both reading and writing keeps the existing file and its length, where a
        // plain ofstream would empty it first. The stream closes at the end of the lambda, so the
        // bytes are out before damagedFile is asked.
        std::fstream f(closes, std::ios::binary | std::ios::in | std::ios::out);
        f.write(b.data(), static_cast<std::streamsize>(b.size()));
    };
    {
        auto store = Store::open(dir / "store");
        EXPECT_EQ(store->bars(1).close[1], 10'750'001);
        EXPECT_EQ(MappedFile::damagedFile(), "");

        std::string flipped = bytes;
        // One bit changes and the length stays the same, so only the contents can reveal it.
        flipped.back() ^= 0x01;
        writeInPlace(flipped);
        EXPECT_EQ(MappedFile::damagedFile(), closes.string());
        EXPECT_THROW(MappedFile::refuseIfDamaged(), DataError);

        writeInPlace(bytes);  // its own bytes again
        EXPECT_EQ(MappedFile::damagedFile(), "");
        // Moves the time by three seconds while the bytes stay the same: a new time alone must not
        // count as damage.
        fs::last_write_time(closes, fs::last_write_time(closes) + std::chrono::seconds(3));
        EXPECT_EQ(MappedFile::damagedFile(), "");

        qm::core::writeFileAtomically(closes, flipped);  // a new file in its place
        EXPECT_EQ(MappedFile::damagedFile(), "");
        EXPECT_EQ(store->bars(1).close[1], 10'750'001);
    }
    // The store let go of its files: nothing of them is watched any more.
    writeInPlace(bytes);
    EXPECT_EQ(MappedFile::damagedFile(), "");
}

// A store whose store.json lacks some checksums is checked whole at its open: its calendar must
// be the trading days its bars give, or the store is refused and store.json stays as it was.
TEST(Store, AStoreWithoutSomeChecksumsHasItsCalendarChecked) {
    TempDir dir;
    MarketData d = twoSecurities();
    writeStore(d, dir / "store");
    const fs::path manifest = dir / "store" / "store.json";
    qm::core::Json m = qm::core::parseJson(qm::core::readFile(manifest));
    // A copy taken before the erase, to compare with the manifest after the last open.
    const qm::core::Json sums = m["checksums"];
    m["checksums"].erase("calendar.days.i32");
    const std::string stripped = qm::core::dumpCompact(m);
    qm::core::writeFileAtomically(manifest, stripped);
    const fs::path calendar = dir / "store" / "calendar.days.i32";
    const std::string days = qm::core::readFile(calendar);
    std::string shifted = days;
    // The file keeps its size and its checksum is gone from the manifest, so only a comparison
    // with the days of the bars can find the changed bit.
    shifted.back() ^= 0x01;
    qm::core::writeFileAtomically(calendar, shifted);
    try {
        Store::open(dir / "store");
        ADD_FAILURE() << "a store whose calendar isn't its bars' was opened";
    } catch (const DataError& e) {
        EXPECT_EQ(e.code(), "STORE_ERROR");
        EXPECT_NE(std::string(e.what()).find("calendar.days.i32"), std::string::npos) << e.what();
    }
    // Had the refused open filled in the missing checksum, the wrong calendar would have matched
    // its manifest from then on.
    EXPECT_EQ(qm::core::readFile(manifest), stripped);

    qm::core::writeFileAtomically(calendar, days);
    ASSERT_NO_THROW(Store::open(dir / "store"));
    // With the right calendar back, opening the store also writes the missing checksum into
    // store.json, and it equals the one the writer had put there.
    EXPECT_EQ(qm::core::parseJson(qm::core::readFile(manifest))["checksums"], sums);
}

TEST(Store, ALinkToAnEmptyFolderTakesTheStoreWhereItLeads) {
    TempDir dir;
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "store");
    MarketData d = twoSecurities();
    writeStore(d, dir / "store");
    // The link itself must survive; a writer that moved its finished folder over the path would
    // have replaced it.
    EXPECT_TRUE(fs::is_symlink(dir / "store"));
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "store.json"));
    EXPECT_NO_THROW(Store::open(dir / "store"));
}

TEST(Store, ALinkThatLeadsToNoFolderIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& dir)> make;
    };
    const std::vector<Case> cases = {
        {"dangling", [](const fs::path& dir) { fs::create_symlink(dir / "gone", dir / "store"); }},
        {"to a file",
         [](const fs::path& dir) {
             std::ofstream(dir / "file.txt") << "mine";
             fs::create_symlink(dir / "file.txt", dir / "store");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, since both cases create a link named store.
        TempDir dir;
        c.make(dir.path());
        MarketData d = twoSecurities();
        int looks = 0;
        try {
            writeStore(d, dir / "store", {}, [&] {
                // Counts how often the writer asks whether to stop, which it does while writing,
                // as the cancelling test shows.
                ++looks;
                return false;
            });
            FAIL() << "expected a refusal";
        } catch (const DataError& e) {
            EXPECT_EQ(e.code(), "BAD_REQUEST");
            EXPECT_EQ(std::string(e.what()),
                      (dir / "store").string() + " is a link that leads to no folder; give a new or empty folder.");
        }
        EXPECT_EQ(looks, 0);  // refused before any column was written
        EXPECT_TRUE(fs::is_symlink(dir / "store"));
        // Matters for the dangling link: writing through it could have created the folder it
        // points to.
        EXPECT_FALSE(fs::exists(dir / "gone"));
    }
}
