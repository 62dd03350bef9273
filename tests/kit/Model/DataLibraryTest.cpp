// The data library's entry files and folder operations.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "core/io/Files.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/IsoDateTime.h"
#include "kit/Model/ProjectError.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// The smallest description that reads: the nine required keys and no optional one. Tests change it
// by exact substring, so its spacing is part of the contract: `"warnings":2` has to stay spelled
// this way and stay last for keys to be added after it.
const char* kMinimal = R"({"name":"Alpha","created":"2025-03-14T09:26:53Z","source":{"kind":"csv","path":"/d/a"},
  "fingerprint":"ff","securities":3,"bars":30,"actions":1,"dates":10,"warnings":2})";

// A temporary home that goes away with the QTemporaryDir. library() makes a new DataLibrary on
// each call, so no test carries a library object from one step to the next; what the steps share
// is the disk.
struct Library {
    QTemporaryDir dir;
    fs::path home() const { return fs::path(dir.path().toStdString()); }
    DataLibrary library() const { return DataLibrary::inHome(home()); }
    // Writes the text as the folder's description without checking it, so a test can also plant a
    // damaged one. The folder is made first because the description is written inside it.
    void put(const std::string& folder, const std::string& text) const {
        fs::create_directories(library().folder / folder);
        core::writeFileAtomically(library().folder / folder / "library.json", text);
    }
    // Swaps the whole quoted token, 7 characters for `"Alpha"`, quotes included. The new name goes
    // in unescaped, so one holding a quote or backslash would break the JSON.
    static std::string named(const std::string& name) {
        std::string t = kMinimal;
        t.replace(t.find("\"Alpha\""), 7, "\"" + name + "\"");
        return t;
    }
};

DataEntry readEntry(const std::string& text) { return core::readJson<DataEntry>(text); }

}  // namespace

TEST(DataEntryFile, MinimalFileReadsAndWritesBackItsNineKeysSorted) {
    DataEntry e = readEntry(kMinimal);
    EXPECT_FALSE(e.notes || e.updated || e.partialUpdates || e.exchanges || e.currencies || e.forex || e.rates ||
                 e.barMinutes || e.sessionOpen || e.sessionClose || e.firstDate || e.lastDate || e.firstTradableDate);
    std::string out = DataLibrary::encode(e);
    // A key without a value is left out rather than written as null. Sorting reaches into nested
    // objects too: kind comes before path inside source.
    EXPECT_EQ(out,
              "{\n  \"actions\": 1,\n  \"bars\": 30,\n  \"created\": \"2025-03-14T09:26:53Z\",\n  \"dates\": 10,\n"
              "  \"fingerprint\": \"ff\",\n  \"name\": \"Alpha\",\n  \"securities\": 3,\n  \"source\": {\n"
              "    \"kind\": \"csv\",\n    \"path\": \"/d/a\"\n  },\n  \"warnings\": 2\n}");
}

TEST(DataEntryFile, EveryFieldRoundTripsInSortedOrder) {
    // Holds every known key plus one unknown one, and values that are easy to damage: a fraction
    // of a second, a time with an offset, an empty list, and a path with a space, slashes and a
    // non-ASCII letter.
    const char* full = R"({"name":"Full","created":"2025-03-14T09:26:53.750Z","updated":"2025-04-01T10:00:00+02:00",
      "source":{"kind":"converted","path":"/d/a b/ü","options":{"etfs":["SPY"],"never_traded":[],"date_order":"auto"}},"fingerprint":"ff",
      "securities":3,"bars":30,"actions":1,"dates":10,"warnings":0,"notes":["n1"],"partial_updates":true,
      "exchanges":["NYSE"],"currencies":["USD","EUR"],"n_forex":1,"n_rates":2,"bar_minutes":5,
      "session_open":"09:30","session_close":"16:00","first_date":"2024-01-02","last_date":"2024-02-01",
      "first_tradable_date":"2024-01-03","from_later_version":{"x":1}})";
    DataEntry e = readEntry(full);
    // Times print in UTC with whole seconds. The fraction is cut, not rounded: 53.750 gives 53,
    // not 54. Below, 10:00 at +02:00 gives 08:00Z.
    EXPECT_EQ(isoDateTime(e.created), "2025-03-14T09:26:53Z");
    EXPECT_EQ(isoDateTime(*e.updated), "2025-04-01T08:00:00Z");
    std::string out = DataLibrary::encode(e);
    // Reading the encoded text must give an equal entry, so encode may not lose anything that the
    // first reading kept.
    EXPECT_EQ(readEntry(out), e);
    // Sorted keys, slashes as written, the later version's key dropped, no final newline.
    std::vector<std::string> keys = {"actions", "bar_minutes", "bars", "created", "currencies", "dates",
                                     "exchanges", "fingerprint", "first_date", "first_tradable_date", "last_date",
                                     "n_forex", "n_rates", "name", "notes", "partial_updates", "securities",
                                     "session_close", "session_open", "source", "updated", "warnings"};
    // Zero is a valid start for the strict comparison below, as the opening brace holds position 0
    // and the first key's line break comes after it.
    size_t at = 0;
    for (const auto& k : keys) {
        // The line break with exactly two spaces matches top-level keys only. Keys inside source
        // are indented further, so they can't be mistaken for one of these.
        size_t next = out.find("\n  \"" + k + "\":");
        ASSERT_NE(next, std::string::npos) << k;
        EXPECT_GT(next, at) << k;
        at = next;
    }
    EXPECT_EQ(out.find("from_later_version"), std::string::npos);
    EXPECT_NE(out.find("\"/d/a b/ü\""), std::string::npos);
    EXPECT_EQ(out.find("\\/"), std::string::npos);
    EXPECT_EQ(out.back(), '}');
}

TEST(DataEntryFile, SourcesOfEveryKind) {
    struct Case {
        const char* source;
        DataSource expected;
        const char* written;
    };
    // Each kind keeps only its own keys. The preset given to sharadar and the path given to
    // synthetic are read without complaint, then missing from the written form.
    const Case cases[] = {
        {R"({"kind":"csv","path":"/a"})", DataSource::csv("/a"), R"({"kind":"csv","path":"/a"})"},
        {R"({"kind":"converted","path":"/a"})", DataSource::converted("/a", std::nullopt),
         R"({"kind":"converted","path":"/a"})"},
        {R"({"kind":"sharadar","path":"/s","preset":"small"})", DataSource::sharadar("/s"),
         R"({"kind":"sharadar","path":"/s"})"},
        {R"({"kind":"synthetic","preset":"intraday","path":"/x"})", DataSource::synthetic(core::SynthPreset::intraday),
         R"({"kind":"synthetic","preset":"intraday"})"},
    };
    for (const auto& c : cases) {
        auto s = core::readJson<DataSource>(c.source);
        EXPECT_EQ(s, c.expected) << c.source;
        EXPECT_EQ(core::dumpCompact(s.toJson()), c.written);
        // A synthetic source has no folder, even when its JSON named a path; the other kinds have
        // one.
        EXPECT_EQ(s.folder().has_value(), !s.isSynthetic());
    }
}

TEST(DataEntryFile, UnreadableFiles) {
    // Replaces the first match. If the text to replace is no longer in kMinimal, find returns npos
    // and replace throws out_of_range while the list below is being built, outside
    // EXPECT_ANY_THROW, so an outdated edit fails the test instead of passing as an unreadable
    // file.
    auto with = [](const std::string& from, const std::string& to) {
        std::string t = kMinimal;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // In order: a required key that is null, one that is absent, a number given as a string, a
    // time that isn't ISO, an unknown source kind, a malformed currency code, and a month 13. The
    // last two show that optional keys are checked as well once they are present.
    const std::string bad[] = {
        with("\"warnings\":2", "\"warnings\":null"),
        with(",\"warnings\":2", ""),
        with("\"bars\":30", "\"bars\":\"30\""),
        with("2025-03-14T09:26:53Z", "14 March 2025"),
        with("\"kind\":\"csv\"", "\"kind\":\"ftp\""),
        with("\"warnings\":2", "\"warnings\":2,\"currencies\":[\"usd!\"]"),
        with("\"warnings\":2", "\"warnings\":2,\"first_date\":\"2024-13-01\""),
    };
    for (const auto& text : bad) EXPECT_ANY_THROW(readEntry(text)) << text;
    // Checks the wording only. That this text throws at all is already required by the loop above,
    // so the try needs no failure of its own for a reading that succeeds.
    try {
        readEntry(with("\"kind\":\"csv\"", "\"kind\":\"ftp\""));
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("unknown source `ftp`"), std::string::npos) << e.what();
    }
    // An optional key written as null reads as absent.
    EXPECT_FALSE(readEntry(with("\"warnings\":2", "\"warnings\":2,\"notes\":null,\"updated\":null")).notes);
}

TEST(DataLibrary, ListsReadableEntriesInFileBrowserOrder) {
    Library lib;
    EXPECT_TRUE(lib.library().entries().empty());  // no root yet
    lib.put("b", Library::named("beta"));
    lib.put("A", Library::named("Alpha"));
    lib.put("n10", Library::named("Set 10"));
    lib.put("n9", Library::named("set 9"));
    lib.put(".hidden", Library::named("Hidden"));
    lib.put("twin", Library::named("beta"));
    // The first 40 characters end inside the created time, so this is JSON cut off in the middle
    // of a string. The entry is skipped and the rest of the list still comes back.
    lib.put("broken", std::string(kMinimal).substr(0, 40));
    // A folder without library.json and a plain file beside the entries are both passed over.
    fs::create_directories(lib.library().folder / "half-made");
    core::writeFileAtomically(lib.library().folder / "plain-file", "x");
    std::vector<std::string> names;
    for (const auto& e : lib.library().entries()) names.push_back(e.name);
    // Each entry goes by its folder's name, whatever name its description keeps: the library finds
    // an entry by its folder, and a folder renamed in the file manager renames its entry.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "A", "b", "n9", "n10", "twin"}));
}

TEST(DataLibrary, LooksUpOnlyPlainEntryNames) {
    Library lib;
    lib.put("x", Library::named("Stored"));
    // Puts a description in the directory above the library, so a lookup that simply joined ".."
    // to the folder would find a file there. It relies on the put before it, which created the
    // library folder.
    lib.put("..", "");
    EXPECT_EQ(lib.library().entry("x")->name, "x");
    // The name itself is judged, not whether the path leads somewhere: "x/." points at the
    // existing entry x and is still refused.
    for (const char* bad : {"", ".", "..", "x/.", "../Data/x"}) EXPECT_FALSE(lib.library().entry(bad)) << bad;
    EXPECT_FALSE(lib.library().entry("missing"));
}

TEST(DataLibrary, ProposesFreeNames) {
    Library lib;
    EXPECT_EQ(lib.library().availableName("x"), "x");  // no root yet
    // Takes "Data" and, with the next line, "Data 2", so the fallback name in the cases below has
    // to count on to "Data 3". The description is no readable entry, yet its folder still occupies
    // the name.
    lib.put("Data", "{}");
    fs::create_directories(lib.library().folder / "Data 2");
    core::writeFileAtomically(lib.library().folder / "taken", "a plain file");
    struct Case {
        std::string base, expected;
    };
    // Slashes and colons become hyphens, and names with nothing usable left fall back to "Data".
    // Outer spaces are trimmed before leading dots are dropped: ". x" loses its dot but keeps the
    // space that followed it. Trimming covers tabs, no-break and em spaces but not line feeds. A
    // plain file takes a name just as a folder does.
    const Case cases[] = {
        {"a/b:c", "a-b-c"},
        {"", "Data 3"},
        {"   ", "Data 3"},
        {"...", "Data 3"},
        {". x", " x"},
        {"\u00a0\tname \u2003", "name"},
        {"line\n", "line\n"},
        {"taken", "taken 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(lib.library().availableName(c.base), c.expected) << c.base;
}

TEST(DataLibrary, ReadsLineageAndLastUpdateLeniently) {
    Library lib;
    lib.put("e", Library::named("e"));
    // Only a path at this point. The first two checks run before the store exists and expect empty
    // answers, not errors.
    auto store = lib.library().store("e");
    EXPECT_TRUE(lib.library().lineage("e").empty());
    EXPECT_FALSE(lib.library().lastUpdate("e"));
    fs::create_directories(store);
    core::writeFileAtomically(store / "lineage.json", "{}");
    EXPECT_TRUE(lib.library().lineage("e").empty());
    // Unknown keys are ignored and the versions keep the order of the file.
    core::writeFileAtomically(store / "lineage.json",
                              R"({"extends":[{"fingerprint":"a","through":"2024-01-05"},{"fingerprint":"b","through":"2024-02-01"}],"x":1})");
    auto lineage = lib.library().lineage("e");
    ASSERT_EQ(lineage.size(), 2u);
    EXPECT_EQ(lineage[1].fingerprint, "b");
    // An update record with nothing but a fingerprint counts as no update instead of throwing.
    core::writeFileAtomically(store / "update.json", R"({"fingerprint":"f"})");
    EXPECT_FALSE(lib.library().lastUpdate("e"));
}

TEST(DataLibrary, NamesTheEntryOfEachFingerprintItsDataHasOrHad) {
    Library lib;
    auto withPrint = [](const std::string& name, const std::string& print) {
        std::string t = Library::named(name);
        t.replace(t.find("\"ff\""), 4, "\"" + print + "\"");
        return t;
    };
    lib.put("Daily", withPrint("Daily", "d2"));
    lib.put("Copy", withPrint("Copy", "d1"));
    lib.put("Other", withPrint("Other", "o1"));
    fs::create_directories(lib.library().store("Daily"));
    // "Daily" was updated twice; its first version is the data "Copy" still holds.
    core::writeFileAtomically(lib.library().store("Daily") / "lineage.json",
                              R"({"extends":[{"fingerprint":"d0","through":"2024-01-05"},{"fingerprint":"d1","through":"2024-02-01"}]})");
    // d1 is in Daily's lineage and is also Copy's current data; the current holder wins. d0 is
    // held by no entry now, so it goes to Daily, whose lineage names it.
    EXPECT_EQ(lib.library().namesByFingerprint(),
              (std::map<std::string, std::string>{{"d0", "Daily"}, {"d1", "Copy"}, {"d2", "Daily"}, {"o1", "Other"}}));
    EXPECT_TRUE(Library().library().namesByFingerprint().empty());
}

TEST(DataLibrary, SetSourceRewritesOnlyTheSource) {
    Library lib;
    // The inner catch checks the message and throws again, so that EXPECT_THROW can still check
    // the type.
    EXPECT_THROW(
        {
            try {
                lib.library().setSource(DataSource::csv("/new"), "nope");
            } catch (const ProjectError& e) {
                EXPECT_STREQ(e.what(), "The data library has no entry named \u201cnope\u201d.");
                throw;
            }
        },
        ProjectError);
    // A refused change must not leave a folder behind under the unknown name.
    EXPECT_FALSE(fs::exists(lib.library().folder / "nope"));
    lib.put("e", Library::named("e"));
    DataEntry before = *lib.library().entry("e");
    DataEntry after = lib.library().setSource(DataSource::sharadar("/v/tables"), "e");
    DataEntry expected = before;
    expected.source = DataSource::sharadar("/v/tables");
    EXPECT_EQ(after, expected);
    // Compares the file's exact text, so setSource has to write through the same encoding. Folder
    // and stored name are both "e" here, which keeps the rule that entries go by their folder's
    // name out of this comparison.
    EXPECT_EQ(core::readFile(lib.library().folder / "e" / "library.json"), DataLibrary::encode(expected));
}

TEST(DataLibrary, DeleteHandsOnlyAnEntryFolderToRemove) {
    Library lib;
    std::vector<fs::path> removed;
    // deleteEntry removes nothing by itself here: it passes the entry's path to this callback,
    // which just records it.
    auto remove = [&](const fs::path& p) { removed.push_back(p); };
    // No entry "e" was ever put, so deleteEntry checks the form of the name and not whether the
    // folder exists.
    lib.library().deleteEntry("e", remove);
    EXPECT_EQ(removed, std::vector<fs::path>{lib.library().folder / "e"});
    for (const char* bad : {"", ".", "..", "../..", "a/b"}) EXPECT_THROW(lib.library().deleteEntry(bad, remove), ProjectError) << bad;
    // Still one path, so the refused names threw before the callback was reached. Otherwise ".."
    // would have handed over the directory above the library.
    EXPECT_EQ(removed.size(), 1u);
    // A failure inside the callback reaches the caller instead of being swallowed.
    EXPECT_THROW(lib.library().deleteEntry("e", [](const fs::path&) { throw std::runtime_error("trash full"); }),
                 std::runtime_error);
}
