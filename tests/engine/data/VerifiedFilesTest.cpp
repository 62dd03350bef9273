/*
 * Tests of the record that lets a store skip hashing files it has already found good. Most tests
 * build a small store in a temporary folder, let its files age past the two-second limit, verify
 * it once and then ask the record, or a second open, what it thinks of each file. The rest feed
 * the record hand-made file facts and JSON text without any store. Where a store is opened,
 * QUILLMAR_HOME must point into the temporary folder first, because the record is kept below that
 * home.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "TempDir.h"
#include "core/io/Files.h"
#include "core/json/Json.h"
#include "engine/data/DataTypes.h"
#include "engine/data/Store.h"
#include "engine/data/StoreWriter.h"
#include "engine/data/VerifiedFiles.h"

using namespace qm::engine::data;
using qm::core::Day;
using qm::test::TempDir;
namespace fs = std::filesystem;

namespace {

// QUILLMAR_HOME set to `home` while it lives.
class HomeAt {
public:
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may no longer hold after the environment changes.
    explicit HomeAt(const fs::path& home) {
        if (const char* was = std::getenv("QUILLMAR_HOME")) was_ = was;
        ::setenv("QUILLMAR_HOME", home.c_str(), 1);
    }
    // Puts back what was there: a variable that was unset before is unset again, not left as an
    // empty string, so later tests in the process see the environment they started with.
    ~HomeAt() {
        if (was_) ::setenv("QUILLMAR_HOME", was_->c_str(), 1);
        else ::unsetenv("QUILLMAR_HOME");
    }

private:
    // Empty when the variable wasn't set at construction, which is what tells the destructor to
    // unset it.
    std::optional<std::string> was_;
};

// Builds three securities of 20 bars each, with every price worked out from the id and the bar
// number, so a test can name a value without reading the store. Security 3, bar 19 opens at
// 10,000,000 + 3,000,000 + 190,000 = 13,190,000 and closes 20,000 higher, at 13,210,000.
MarketData threeSecurities() {
    MarketData d;
    for (int id = 1; id <= 3; ++id) {
        SecurityData s;
        s.id = id;
        s.name = "Company " + std::to_string(id);
        s.exchange = "NYSE";
        s.tickers = {{"C" + std::to_string(id), dayNumber(Day{2024, 1, 2}), {}}};
        for (int k = 0; k < 20; ++k) {
            const int64_t p = 10'000'000 + id * 1'000'000 + k * 10'000;
            s.addBar(dayNumber(Day{2024, 1, 2}) + k, p, p + 50'000, p - 50'000, p + 20'000, 1000 + k);
        }
        d.securities.push_back(std::move(s));
    }
    d.series["borrow_rate"] = {{2, dayNumber(Day{2024, 1, 2}), 250'000}};
    return d;
}

// The store's checksums from its store.json, by file name.
std::map<std::string, std::string> checksumsOf(const fs::path& store) {
    const auto m = qm::core::parseJson(qm::core::readFile(store / "store.json"));
    std::map<std::string, std::string> sums;
    for (const auto& [name, sum] : m["checksums"].items()) sums[name] = sum.get<std::string>();
    return sums;
}

// Waits until every file of `store` was last changed long enough ago to be remembered.
void letSettle(const fs::path& store) {
    // Takes the newest change time in the folder, then polls every 50 ms until 2.1 seconds have
    // gone by since then. The extra tenth keeps the wait clear of the two-second limit under which
    // a file isn't remembered.
    int64_t last = 0;
    for (const auto& e : fs::directory_iterator(store)) last = std::max(last, FileFacts::of(e.path())->changedNs);
    while (VerifiedFiles::nowNs() < last + 2'100'000'000) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Writes `bytes` over the start of `file` in place and puts its modification time back.
void writeOverKeepingTime(const fs::path& file, const std::string& bytes) {
    // The times are read before the write, since the write itself moves the modification time.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    {
        // Opening for both reading and writing keeps the file's contents and identity, where
        // writing alone would truncate it. The inner block closes the stream before the times are
        // set; a later flush would move the modification time again.
        std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // utimensat takes the access time first and the modification time second. The system sets the
    // change time to now on this call, and no argument can put that one back, so it is what still
    // gives the write away.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

}  // namespace

// Once a store's files were found to give their checksums, the home folder remembers each file by
// its identity and times, and the next open takes them as verified.
TEST(VerifiedFiles, AStoreVerifiedOnceIsRememberedFileByFile) {
    TempDir dir;
    HomeAt home(dir / "home");
    {
        MarketData d = threeSecurities();
        writeStore(d, dir / "store");
    }
    // Without this wait the files would be too fresh to be remembered, and the holds checks below
    // would fail.
    letSettle(dir / "store");
    {
        auto store = Store::open(dir / "store");
        store->verifyFiles();
    }
    // Loaded from disk after the store object is gone, so the checks see what was saved and not
    // something the store kept in memory.
    const auto record = VerifiedFiles::load();
    int remembered = 0;
    for (const auto& [name, sum] : checksumsOf(dir / "store")) {
        EXPECT_TRUE(record->holds(*FileFacts::of(dir / "store" / name), sum)) << name;
        // The same file with another checksum must not be held: matching facts alone aren't
        // enough.
        EXPECT_FALSE(record->holds(*FileFacts::of(dir / "store" / name), std::string(16, '0'))) << name;
        ++remembered;
    }
    // Keeps the loop from passing with nothing checked, should the store list no checksums.
    EXPECT_GE(remembered, 10);
    auto again = Store::open(dir / "store");
    // Securities are addressed by position here, so 2 is the third one, with id 3. Its last close
    // is 13,000,000 + 190,000 + 20,000 = 13,210,000.
    EXPECT_EQ(again->bars(2).close[19], 13'000'000 + 19 * 10'000 + 20'000);
}

// A remembered file that is written over afterwards is hashed again and refused, however it was
// changed: in place with its modification time put back, or replaced by a file of the same size.
TEST(VerifiedFiles, AFileChangedAfterItWasRememberedIsCheckedAgain) {
    // The name serves twice: it picks the file to damage and is the text the error message must
    // contain.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    };
    // Each change keeps the file's size, so a size check could not notice it. They cover the last
    // byte, a byte further in, a JSON file and the calendar.
    const std::vector<Case> cases = {
        {"bars.close.i64", [](const fs::path& f) {
             std::string b = qm::core::readFile(f);
             b.back() ^= 0x01;
             writeOverKeepingTime(f, b);
         }},
        {"bars.volume.i64", [](const fs::path& f) {
             std::string b = qm::core::readFile(f);
             b[b.size() - 9] ^= 0x40;
             struct stat before {};
             ::stat(f.c_str(), &before);
             // This case goes through a whole-file replacement instead of an in-place write, then
             // puts both times back, so size and modification time look as they did before.
             qm::core::writeFileAtomically(f, b);
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ::utimensat(AT_FDCWD, f.c_str(), times, 0);
         }},
        {"meta.json", [](const fs::path& f) {
             std::string b = qm::core::readFile(f);
             // Changes one letter's case, which leaves the JSON valid and the length the same, so
             // only the checksum can tell. It relies on threeSecurities naming its second security
             // "Company 2".
             b[b.find("Company 2")] = 'c';
             writeOverKeepingTime(f, b);
         }},
        {"calendar.days.i32", [](const fs::path& f) {
             std::string b = qm::core::readFile(f);
             b.back() ^= 0x02;
             writeOverKeepingTime(f, b);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Every case gets a new folder and home, so no record carries over from the case before.
        HomeAt home(dir / "home");
        {
        MarketData d = threeSecurities();
        writeStore(d, dir / "store");
    }
        letSettle(dir / "store");
        // This first pass verifies the untouched files and records them; the change below is then
        // made to a file already remembered.
        Store::open(dir / "store")->verifyFiles();
        c.change(dir / "store" / c.name);
        try {
            // Either the open or verifyFiles may throw; both are inside the try, and reaching the
            // next line means the change went unnoticed.
            Store::open(dir / "store")->verifyFiles();
            ADD_FAILURE() << "a changed " << c.name << " was taken as verified";
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
        }
    }
}

// The record is only a shortcut: one that can't be read is rebuilt, and a home folder that can't
// take it leaves every open hashing as before.
TEST(VerifiedFiles, AnUnreadableRecordOrHomeIsNoHindrance) {
    TempDir dir;
    {
        MarketData d = threeSecurities();
        writeStore(d, dir / "store");
    }
    letSettle(dir / "store");
    const fs::path recordFile = dir / "home" / "Caches" / "verified-store-files.json";
    {
        HomeAt home(dir / "home");
        // Nothing has been saved under this home yet, so the folders must be made by hand before a
        // broken record can be put there.
        fs::create_directories(recordFile.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the cut-off JSON
        // is on disk before the store is opened.
        std::ofstream(recordFile) << "{\"files\": [{\"device\": \"x\"";
        Store::open(dir / "store")->verifyFiles();
        const auto sums = checksumsOf(dir / "store");
        // Shows that the broken record was replaced by a working one, not just ignored.
        EXPECT_TRUE(VerifiedFiles::load()->holds(*FileFacts::of(dir / "store" / "bars.open.i64"), sums.at("bars.open.i64")));
    }
    {
        // A plain file takes the place of the home's parent folder, so no folder can be created
        // below it and the record has nowhere to go.
        std::ofstream(dir / "plain") << "a file where a folder should be";
        HomeAt home(dir / "plain" / "home");
        auto store = Store::open(dir / "store");
        EXPECT_NO_THROW(store->verifyFiles());
        EXPECT_FALSE(fs::exists(dir / "plain" / "home"));
    }
}

// The record reads the same whether it is in the form the engine writes or any other JSON form;
// a record that isn't JSON remembers nothing.
TEST(VerifiedFiles, TheRecordReadsTheSameInAnyJsonForm) {
    TempDir dir;
    // The fields run size, modified, changed, device, inode. The two times differ by one
    // nanosecond, so swapped fields would show. Near 1.8e18 neighbouring doubles lie 256 apart, so
    // reading these numbers as floating point would show too.
    const FileFacts a{4048, 1797472846059815401, 1797472846059815402, 65024, 11004852};
    const FileFacts b{50400016, 1797454872122027001, 1797454872122027001, 65024, 11119901};
    struct Case {
        const char* what;
        std::string text;
        bool holdsA, holdsB;
    };
    const std::vector<Case> cases = {
        {"as written",
         "{\"files\":[{\"device\":65024,\"inode\":11004852,\"size\":4048,\"modified_ns\":1797472846059815401,"
         "\"changed_ns\":1797472846059815402,\"checksum\":\"7500ac17669711b6\"},{\"device\":65024,\"inode\":11119901,"
         "\"size\":50400016,\"modified_ns\":1797454872122027001,\"changed_ns\":1797454872122027001,\"checksum\":"
         "\"baa78a321693bd1e\"}]}\n",
         true, true},
        {"empty", "{\"files\":[]}\n", false, false},
        {"spaced, keys in another order",
         "{ \"files\": [ {\"checksum\": \"7500ac17669711b6\", \"inode\": 11004852, \"device\": 65024, \"size\": 4048,\n"
         "  \"changed_ns\": 1797472846059815402, \"modified_ns\": 1797472846059815401} ] }",
         true, false},
        {"an escaped checksum",
         "{\"files\":[{\"device\":65024,\"inode\":11004852,\"size\":4048,\"modified_ns\":1797472846059815401,"
         "\"changed_ns\":1797472846059815402,\"checksum\":\"7500ac1766971\\u0031b6\"}]}",
         true, false},
        {"a number with a leading zero (not JSON)",
         "{\"files\":[{\"device\":065024,\"inode\":11004852,\"size\":4048,\"modified_ns\":1797472846059815401,"
         "\"changed_ns\":1797472846059815402,\"checksum\":\"7500ac17669711b6\"}]}",
         false, false},
        {"text after the record",
         "{\"files\":[{\"device\":65024,\"inode\":11004852,\"size\":4048,\"modified_ns\":1797472846059815401,"
         "\"changed_ns\":1797472846059815402,\"checksum\":\"7500ac17669711b6\"}]}x",
         false, false},
    };
    for (const auto& c : cases) {
        const fs::path file = dir / "record.json";
        qm::core::writeFileAtomically(file, c.text);
        const auto record = VerifiedFiles::loadFrom(file);
        EXPECT_EQ(record->holds(a, "7500ac17669711b6"), c.holdsA) << c.what;
        EXPECT_EQ(record->holds(b, "baa78a321693bd1e"), c.holdsB) << c.what;
        // The second file's checksum must not match the first file's facts, even when both entries
        // are in the record.
        EXPECT_FALSE(record->holds(a, "baa78a321693bd1e")) << c.what;
    }
}

// The record is written in the JSON writer's one-line form, byte for byte, whatever its checksums
// hold, and reads back to the same entries.
TEST(VerifiedFiles, TheRecordIsWrittenInTheJsonWritersForm) {
    TempDir dir;
    // Neither the file nor its folder exists yet: loading must give an empty record, and save has
    // to make the folder.
    const fs::path file = dir / "Caches" / "record.json";
    struct Noted {
        FileFacts facts;
        std::string checksum;
    };
    // The middle entry takes the numbers to their edges: a negative time, a device of 2^64 - 1 and
    // an inode of 2^63, which don't fit a signed 64-bit integer. Its checksum holds characters
    // JSON must escape, and the last one holds a non-ASCII letter.
    const std::vector<Noted> noted = {
        {{4048, 1797472846059815401, 1797472846059815402, 65024, 11004852}, "7500ac17669711b6"},
        {{0, -5, 0, 18446744073709551615ull, 9223372036854775808ull}, "a \"quoted\" \\ sum/\x01"},
        {{50400016, 1797454872122027001, 1797454872122027001, 1, 2}, "caf\xC3\xA9"},
    };
    const auto record = VerifiedFiles::loadFrom(file);
    for (const auto& n : noted) record->add(n.facts, n.checksum, VerifiedFiles::nowNs());
    record->save();
    // The expected text is built through the general JSON writer, so key order, number form and
    // escaping are all compared with it.
    qm::core::Json files = qm::core::Json::array();
    for (const auto& n : noted)
        files.push_back(qm::core::Json{{"device", n.facts.device},
                                       {"inode", n.facts.inode},
                                       {"size", n.facts.size},
                                       {"modified_ns", n.facts.modifiedNs},
                                       {"changed_ns", n.facts.changedNs},
                                       {"checksum", n.checksum}});
    EXPECT_EQ(qm::core::readFile(file), qm::core::dumpCompact(qm::core::Json{{"files", files}}) + "\n");
    const auto back = VerifiedFiles::loadFrom(file);
    for (const auto& n : noted) EXPECT_TRUE(back->holds(n.facts, n.checksum)) << n.checksum;
}

// A file changed in the two seconds before it was read isn't remembered: a write soon after could
// leave its times as they were.
TEST(VerifiedFiles, OnlySettledFilesAreRemembered) {
    TempDir dir;
    const fs::path file = dir / "record.json";
    // Changed at 1.0 s and noted at 4.0 s, so it had been still for three seconds.
    FileFacts settled{100, 1'000'000'000, 1'000'000'000, 5, 7};
    // Changed at 4.5 s and noted at 5.0 s, only half a second later, so it must be left out. The
    // time of reading is passed in, which spares this test any waiting.
    FileFacts fresh{100, 4'000'000'000, 4'500'000'000, 5, 8};
    {
        auto record = VerifiedFiles::loadFrom(file);
        record->add(settled, "00112233aabbccdd", 4'000'000'000);
        record->add(fresh, "00112233aabbccdd", 5'000'000'000);
        record->save();
    }
    auto record = VerifiedFiles::loadFrom(file);
    EXPECT_TRUE(record->holds(settled, "00112233aabbccdd"));
    EXPECT_FALSE(record->holds(fresh, "00112233aabbccdd"));
    FileFacts moved = settled;
    // One nanosecond on the change time is enough to make it a different file to the record.
    moved.changedNs += 1;
    EXPECT_FALSE(record->holds(moved, "00112233aabbccdd"));
}
