/*
 * Checks the run settings a user keeps as defaults in run-defaults.json, how a new project chooses
 * its data and settings from them, how data folders are listed from their library.json, and how
 * ISO date-times are read and written. The tests of files pass a temporary folder to the code,
 * mostly through Home, then write or save there and read the result back. The NewProjectSetup
 * choices run mainly on entries built in memory, so their outcome depends only on the dates, kinds
 * and currencies given.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "core/io/Files.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/IsoDateTime.h"
#include "kit/Model/NewProjectSetup.h"
#include "core/io/HomeFolder.h"
#include "kit/Model/RunDefaults.h"
#include "tests/kit/Model/ModelTestSupport.h"

using namespace qm::kit;
using qm::core::RunSettings;
namespace fs = std::filesystem;

using modeltest::write;

namespace {

// Sets an environment variable for the whole process, so only one may be alive at a time: the
// first one destroyed would unset the variable for the other. The folder exists before the
// constructor body names it, and the variable is unset before the member's destructor removes the
// folder.
struct Home {
    QTemporaryDir dir;
    Home() { qputenv("QUILLMAR_HOME", dir.path().toUtf8()); }
    ~Home() { qunsetenv("QUILLMAR_HOME"); }
    fs::path path() const { return qm::core::homeFolderOrRoot(); }
};

RunSettings settingsFrom(const std::string& json) { return qm::core::readJson<RunSettings>(json); }

// Any kind other than "synthetic" or "converted" becomes csv, so a misspelt kind goes unnoticed.
// The dates and currency codes must be valid, because their parsed results are dereferenced
// unchecked. Leaving out currencies leaves the entry without a list, which is not the same as an
// empty list.
DataEntry entry(std::string name, std::string kind, std::string created, std::optional<std::string> updated = {},
                std::optional<std::vector<std::string>> currencies = {}) {
    DataEntry e;
    e.name = std::move(name);
    e.source.kind = kind == "synthetic" ? DataSource::Kind::synthetic
                    : kind == "converted" ? DataSource::Kind::converted
                                          : DataSource::Kind::csv;
    e.created = *parseIsoDateTime(created);
    if (updated) e.updated = *parseIsoDateTime(*updated);
    if (currencies) {
        e.currencies.emplace();
        for (auto& c : *currencies) e.currencies->push_back(*qm::core::Currency::fromRaw(c));
    }
    return e;
}

}  // namespace

TEST(RunDefaults, SaveKeepsAccountAndCostsOnlyInItsOwnForm) {
    Home home;
    RunSettings s = settingsFrom(
        R"({"start":"2015-01-02","end":"2020-12-31","benchmark":7,"transfers":[{"date":"2016-01-04","amount":5000000}],
            "initial_cash":50000000000,"slippage":500,"currency":"EUR"})");
    RunDefaults::save(s, home.path());
    std::string bytes = qm::core::readFile(home.path() / "run-defaults.json");
    // Compared byte for byte: the keys are in alphabetical order, the indent is two spaces and no
    // newline ends the file. The start, end, benchmark and transfers given above are dropped.
    EXPECT_EQ(bytes, "{\n  \"currency\": \"EUR\",\n  \"initial_cash\": 50000000000,\n  \"slippage\": 500\n}");
    auto read = RunDefaults::read(home.path());
    ASSERT_TRUE(read);
    // The match is with the kept part of s, not s itself, since saving dropped its dates and
    // transfers.
    EXPECT_EQ(*read, RunDefaults::kept(s));
    EXPECT_FALSE(read->start);
    EXPECT_FALSE(read->transfers);
    EXPECT_EQ(read->slippage, qm::core::Ppm{500});
}

// JSON reads "\/" and "/" as the same character, so the escape changes the file's bytes but not
// its value.
TEST(RunDefaults, SlashesAreEscapedInTheDefaultsFile) {
    // Nothing in run settings holds a slash today; the writer's option is checked directly.
    EXPECT_EQ(qm::core::dumpSortedPretty(qm::core::Json{{"a", "x/y"}}, true), "{\n  \"a\": \"x\\/y\"\n}");
}

TEST(RunDefaults, ReadPassesHandEditsAndIgnoresBadFiles) {
    Home home;
    // With no file yet, reading gives an empty result rather than an error.
    EXPECT_FALSE(RunDefaults::read(home.path()));
    write(home.path() / "run-defaults.json", R"({"start": "2018-01-02", "slippage": 100})");
    auto read = RunDefaults::read(home.path());
    ASSERT_TRUE(read);
    // Saving would have dropped the start day, but reading does not filter: a day added by hand
    // survives the read and also reaches a new project's settings.
    EXPECT_EQ(read->start, (qm::core::Day{2018, 1, 2}));
    EXPECT_EQ(NewProjectSetup::runSettings(read, std::nullopt).start, (qm::core::Day{2018, 1, 2}));
    // In turn: a misspelt key, cut-off JSON, a fraction where a whole number belongs, and an array
    // instead of an object. One bad part discards the whole file.
    for (const char* bad : {R"({"comission": {}})", "{", R"({"slippage": 0.5})", "[]"}) {
        write(home.path() / "run-defaults.json", bad);
        EXPECT_FALSE(RunDefaults::read(home.path())) << bad;
    }
}

TEST(RunDefaults, ClearRemovesTheFileAndToleratesNone) {
    Home home;
    EXPECT_NO_THROW(RunDefaults::clear(home.path()));
    RunDefaults::save(RunSettings{}, home.path());
    // Settings with nothing set still produce a file, so the clear below has something to remove.
    EXPECT_EQ(qm::core::readFile(home.path() / "run-defaults.json"), "{}");
    RunDefaults::clear(home.path());
    EXPECT_FALSE(fs::exists(home.path() / "run-defaults.json"));
}

TEST(RunDefaults, SaveCreatesTheHomeFolder) {
    QTemporaryDir dir;
    // Neither "a" nor "b" exists, so saving has to create the parent folder too.
    fs::path home = fs::path(dir.path().toStdString()) / "a" / "b";
    RunDefaults::save(settingsFrom(R"({"slippage": 1})"), home);
    EXPECT_TRUE(RunDefaults::read(home));
}

// EUR settings are used only with data that lists EUR; data without a list, or no data at all,
// does not count as a match. USD settings and settings without a currency are kept even for data
// that lists only GBP.
TEST(NewProjectSetup, SettingsFitTheChosenDataCurrency) {
    RunSettings eur = settingsFrom(R"({"currency":"EUR","slippage":100})");
    RunSettings usd = settingsFrom(R"({"currency":"USD","slippage":100})");
    RunSettings none = settingsFrom(R"({"slippage":100})");
    auto both = entry("Both", "csv", "2024-01-01T00:00:00Z", {}, std::vector<std::string>{"USD", "EUR"});
    auto onlyUsd = entry("Usd", "csv", "2024-01-01T00:00:00Z", {}, std::vector<std::string>{"USD"});
    auto onlyGbp = entry("Gbp", "csv", "2024-01-01T00:00:00Z", {}, std::vector<std::string>{"GBP"});
    auto noList = entry("NoList", "csv", "2024-01-01T00:00:00Z");
    EXPECT_EQ(NewProjectSetup::runSettings(eur, both), eur);
    // The settings fall back as a whole: the slippage of 100 goes along with the currency.
    EXPECT_EQ(NewProjectSetup::runSettings(eur, onlyUsd), RunSettings{});
    EXPECT_EQ(NewProjectSetup::runSettings(eur, noList), RunSettings{});
    EXPECT_EQ(NewProjectSetup::runSettings(eur, std::nullopt), RunSettings{});
    EXPECT_EQ(NewProjectSetup::runSettings(usd, onlyGbp), usd);
    EXPECT_EQ(NewProjectSetup::runSettings(none, onlyGbp), none);
    EXPECT_EQ(NewProjectSetup::runSettings(std::nullopt, both), RunSettings{});
}

TEST(NewProjectSetup, PreferredDataIsTheLatestRealData) {
    auto csvUpdatedYesterday = entry("A csv", "csv", "2024-01-01T00:00:00Z", "2025-03-13T10:00:00Z");
    auto convertedToday = entry("B converted", "converted", "2025-03-14T09:00:00Z");
    auto synthNewest = entry("C sample", "synthetic", "2025-03-15T09:00:00Z");
    // An entry counts by its update time if it has one, else by its creation: A stands at March 13
    // and B at March 14, so B wins. C is newer still, at March 15, but synthetic data gives way to
    // real data.
    EXPECT_EQ(NewProjectSetup::preferredData({csvUpdatedYesterday, convertedToday, synthNewest})->name, "B converted");
    auto tieFirst = entry("T1", "csv", "2025-03-14T09:00:00Z");
    auto tieSecond = entry("T2", "csv", "2025-03-14T09:00:00Z");
    EXPECT_EQ(NewProjectSetup::preferredData({tieFirst, tieSecond})->name, "T1");
    auto synthA = entry("S1", "synthetic", "2025-01-01T00:00:00Z");
    auto synthB = entry("S2", "synthetic", "2025-06-01T00:00:00Z");
    // With only synthetic data the dates don't matter: S1 is taken because it comes first, though
    // S2 is months newer.
    EXPECT_EQ(NewProjectSetup::preferredData({synthA, synthB})->name, "S1");
    EXPECT_FALSE(NewProjectSetup::preferredData({}));
}

TEST(DataLibrary, EntriesAreTheReadableOnesInBrowserOrder) {
    Home home;
    DataLibrary library = DataLibrary::inHome(home.path());
    EXPECT_TRUE(library.entries().empty());  // no "Data" folder
    // The texts are spliced in unescaped, so name must not need JSON escaping, source must be a
    // complete object and extra must begin with a comma.
    auto libraryJson = [](std::string name, std::string source, std::string extra = "") {
        return R"({"name":")" + name + R"(","created":"2025-03-14T09:26:53Z","source":)" + source +
               R"(,"fingerprint":"f","securities":1,"bars":2,"actions":0,"dates":2,"warnings":0)" + extra + "}";
    };
    // Written in the reverse of the expected order, so the result can't be right merely by
    // following creation.
    write(library.folder / "entry10" / "library.json", libraryJson("entry10", R"({"kind":"csv","path":"/d/x"})"));
    // Holds an unknown key and a null, neither of which may cost the entry its place in the list.
    write(library.folder / "entry9" / "library.json",
          libraryJson("entry9", R"({"kind":"synthetic","preset":"sample","path":"/ignored"})",
                      R"(,"updated":"2025-03-15T10:00:00Z","currencies":["USD","EUR"],"later_key":1,"notes":null)"));
    write(library.folder / "Alpha" / "library.json",
          libraryJson("Alpha", R"({"kind":"converted","path":"/d/y"})"));
    // Not entries: no description yet, a bad source kind, a missing required key, a bad currency.
    fs::create_directories(library.folder / "Loading" / "store");
    write(library.folder / "BadKind" / "library.json", libraryJson("BadKind", R"({"kind":"ftp","path":"/d"})"));
    write(library.folder / "NoBars" / "library.json",
          R"({"name":"NoBars","created":"2025-03-14T09:26:53Z","source":{"kind":"csv","path":"/d"},)"
          R"("fingerprint":"f","securities":1,"actions":0,"dates":2,"warnings":0})");
    write(library.folder / "BadCurrency" / "library.json",
          libraryJson("BadCurrency", R"({"kind":"csv","path":"/d"})", R"(,"currencies":["usd"])"));
    auto entries = library.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "Alpha");
    EXPECT_EQ(entries[1].name, "entry9");
    // Digits compare as numbers: plain text order would put entry10 before entry9, because "1"
    // sorts before "9".
    EXPECT_EQ(entries[2].name, "entry10");
    EXPECT_EQ(entries[0].source.kind, DataSource::Kind::converted);
    EXPECT_FALSE(entries[0].source.options);
    EXPECT_TRUE(entries[1].source.isSynthetic());
    EXPECT_EQ(entries[1].source.preset, qm::core::SynthPreset::sample);
    // The description does contain a path, but a synthetic source reports no folder.
    EXPECT_FALSE(entries[1].source.folder());
    EXPECT_EQ(isoDateTime(*entries[1].updated), "2025-03-15T10:00:00Z");
    EXPECT_EQ(entries[1].currencies->size(), 2u);
    EXPECT_FALSE(entries[1].notes);
    // No store folder was made for Alpha, so this only works out the path and doesn't need it to
    // exist.
    EXPECT_EQ(library.store(entries[0]), library.folder / "Alpha" / "store");
}

TEST(DataLibrary, UnknownSourceKindNamesIt) {
    try {
        qm::core::readJson<DataSource>(R"({"kind":"ftp"})");
        // Reached only if the read didn't throw. The message must start with the key at fault.
        FAIL();
    } catch (const qm::core::JsonError& e) {
        EXPECT_STREQ(e.what(), "kind: unknown source `ftp`");
    }
}

TEST(IsoDateTime, ReadsZuluOffsetsAndFractions) {
    EXPECT_EQ(isoDateTime(*parseIsoDateTime("2025-03-14T09:26:53Z")), "2025-03-14T09:26:53Z");
    // The offset is subtracted to reach UTC: 10:26:53 at +01:00 is 09:26:53Z.
    EXPECT_EQ(isoDateTime(*parseIsoDateTime("2025-03-14T10:26:53+01:00")), "2025-03-14T09:26:53Z");
    // The fraction is cut off, not rounded: .750 still gives second 53.
    EXPECT_EQ(isoDateTime(*parseIsoDateTime("2025-03-14T09:26:53.750Z")), "2025-03-14T09:26:53Z");
    // One second before the Unix epoch, so negative times must survive the round trip.
    EXPECT_EQ(isoDateTime(*parseIsoDateTime("1969-12-31T23:59:59Z")), "1969-12-31T23:59:59Z");
    // In turn: no time, no zone, a space instead of the T, and an hour past the end of the day.
    for (const char* bad : {"2025-03-14", "2025-03-14T09:26:53", "2025-03-14 09:26:53Z", "2025-03-14T25:00:00Z"})
        EXPECT_FALSE(parseIsoDateTime(bad)) << bad;
}
