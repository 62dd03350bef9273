/*
 * Checks how a project lives on disk, using real files in a temporary folder. Names come first
 * because the rest builds on them: a new run, study or preview folder carries its time, script and
 * a hexadecimal suffix in its name, and listings read the time and script back from there. The
 * suffix keeps folders of one second apart and in order. The later tests cover the project file,
 * from creation through refused content to a failed save, and the moving of a preview into the
 * runs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <ctime>
#include <fstream>
#include <set>

#include "core/io/Sha256.h"
#include "core/io/Files.h"
#include "kit/Model/LockboxLog.h"
#include "kit/Model/Project.h"
#include "tests/kit/Model/ModelTestSupport.h"

using namespace qm::kit;
namespace fs = std::filesystem;

using modeltest::projectError;

namespace {

// Gives the moment for a local date and time, since folder names hold local time too. The
// expectations therefore hold in whatever time zone the tests run.
TimePoint localMoment(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from zero, so March 2025 becomes 125 and 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime find out whether daylight saving time applies on that date. A
    // fixed 0 or 1 could shift the result by an hour.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// An output stream does not create missing folders, so they are made first. An existing file is
// emptied and rewritten, and the temporary stream closes at the end of its statement, so the text
// can be read right after the call.
void touch(const fs::path& p, const std::string& text = "") {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// The manifest is what makes a run count as complete. Without it the folder exists but is left out
// of the listing.
void makeRun(const fs::path& folder, bool complete = true) {
    fs::create_directories(folder);
    if (complete) touch(folder / "manifest.json", "{}");
}

// QTemporaryDir deletes the folder and everything in it when it goes out of scope, so this object
// has to live as long as the paths made from it.
struct TempFolder {
    QTemporaryDir dir;
    fs::path path() const { return fs::path(dir.path().toStdString()); }
};

// Reads the last four characters as hexadecimal, so a name ending in -002a gives 42. The name must
// have at least four characters and end in hex digits, or the standard functions throw.
int suffixOf(const fs::path& folder) {
    std::string name = folder.filename().string();
    return std::stoi(name.substr(name.size() - 4), nullptr, 16);
}

}  // namespace

// ---- Folder names -----------------------------------------------------------------------------

TEST(RunFolderName, FormatsAndParsesBack) {
    TimePoint at = localMoment(2025, 3, 7, 9, 5, 3);
    // The suffix is padded to four lower-case hex digits, 42 being 002a. This fixed width is what
    // lets the parser find the name part from both ends.
    std::string name = Project::runFolderName("momentum", at, 42);
    EXPECT_EQ(name, "20250307-090503-momentum-002a");
    auto parsed = Project::parseRunFolderName(name);
    ASSERT_TRUE(parsed);
    // Equality holds because the moment has whole seconds; the name has no room for anything
    // finer.
    EXPECT_EQ(parsed->created, at);
    EXPECT_EQ(parsed->script, "momentum");
    EXPECT_EQ(Project::runFolderName("x", at, 0xffff), "20250307-090503-x-ffff");
}

TEST(RunFolderName, ParsingEdgeCases) {
    // The name part is what remains between the first 16 characters and the last 5, so dashes
    // inside it are no separators.
    auto parsed = Project::parseRunFolderName("20250307-090503-my-long-script-00ff");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->script, "my-long-script");
    // Upper-case hex digits are read too.
    EXPECT_TRUE(Project::parseRunFolderName("20250307-090503-a-00FF"));
    // A name part in other scripts counts by characters.
    auto accented = Project::parseRunFolderName("20250307-090503-é-0001");
    // The accented letter takes two bytes in UTF-8 but counts as one character, which makes 16 + 1
    // + 5 = 22, the shortest name that can be read.
    ASSERT_TRUE(accented);
    EXPECT_EQ(accented->script, "é");

    // Positions in these notes count from one: the x of the third name is its ninth character.
    // Refusal means an empty result, not an exception.
    const char* refused[] = {
        "20250307-090503--00ff",          // empty name part: 21 characters
        "20250307-090503-momentum-00fg",  // not hex
        "20250307x090503-momentum-00ff",  // position 9
        "20250307-090503xmomentum-00ff",  // position 16
        "20250307-090503-momentum_00ff",  // position n-4
        "2025O307-090503-momentum-00ff",  // letter in the month
        "imported",
        "",
    };
    for (const char* name : refused) EXPECT_FALSE(Project::parseRunFolderName(name)) << name;
}

TEST(RunFolderName, OutOfRangeFieldsCarryOver) {
    // Month 13 of 2025 is carried into January 2026, as mktime does, so a name with such a field
    // is read and not refused.
    auto parsed = Project::parseRunFolderName("20251307-090503-x-0000");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->created, localMoment(2026, 1, 7, 9, 5, 3));
    // A leading sign is accepted in a field.
    auto signedField = Project::parseRunFolderName("2025+307-090503-x-0000");
    // The two characters of the month are "+3", which reads as 3, and the day stays 07.
    ASSERT_TRUE(signedField);
    EXPECT_EQ(signedField->created, localMoment(2025, 3, 7, 9, 5, 3));
}

// ---- Choosing new folders ---------------------------------------------------------------------

TEST(NewFolder, FirstFolderOfASecondGetsALowSuffixAndIsCreated) {
    TempFolder t;
    // Nothing exists at this path yet. Asking for a new folder has to create the project folder
    // and its runs folder on the way.
    Project p{t.path() / "P", {}};
    TimePoint at = localMoment(2025, 3, 7, 9, 5, 3);
    fs::path folder = p.newRunFolder(ScriptFile{"momentum.qlm", p.folder / "momentum.qlm"}, at);
    EXPECT_EQ(folder.parent_path(), p.runsFolder());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    auto parsed = Project::parseRunFolderName(folder.filename().string());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->script, "momentum");
    // With no folder of that second and script present, the suffix comes from the lowest range,
    // 0000 to 0fff. That leaves the higher values for folders made later in the same second.
    EXPECT_LE(suffixOf(folder), 0x0fff);
}

TEST(NewFolder, LaterFoldersOfTheSameSecondGetHigherSuffixes) {
    TempFolder t;
    Project p{t.path() / "P", {}};
    TimePoint at = localMoment(2025, 3, 7, 9, 5, 3);
    fs::create_directories(p.runsFolder() / "20250307-090503-momentum-0123");
    // The highest suffix in use decides the next range: after 0fff the first new folder falls
    // within 1000 to 1fff. The lower 0123 has no influence.
    fs::create_directories(p.runsFolder() / "20250307-090503-momentum-0fff");
    // Not counted: a fifth suffix character, another script, another second.
    fs::create_directories(p.runsFolder() / "20250307-090503-momentum-0ffff");
    fs::create_directories(p.runsFolder() / "20250307-090503-other-8000");
    fs::create_directories(p.runsFolder() / "20250307-090504-momentum-9000");
    for (int i = 0; i < 20; ++i) {
        fs::path f = p.newRunFolder("momentum", at);
        EXPECT_GT(suffixOf(f), 0x0fff);
        // Only the first folder is held to 1fff, because each later one counts from the folder
        // made before it.
        if (i == 0) {
            EXPECT_LE(suffixOf(f), 0x1fff);
        }
    }
    // Every folder made is distinct.
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(p.runsFolder())) {
        std::string n = e.path().filename().string();
        // The prefix has 25 characters and the suffix 4, so a length of 29 leaves out the folder
        // ending in 0ffff, which has 30.
        if (n.rfind("20250307-090503-momentum-", 0) == 0 && n.size() == 29) names.push_back(n);
    }
    // Two folders made by hand and twenty by the loop. A name handed out twice would make this
    // number smaller.
    EXPECT_EQ(names.size(), 22u);
}

TEST(NewFolder, SuffixAfterFfffWrapsToTheLowRange) {
    TempFolder t;
    Project p{t.path() / "P", {}};
    TimePoint at = localMoment(2025, 3, 7, 9, 5, 3);
    // Nothing lies above ffff in four digits, so the choice starts again at the bottom.
    fs::create_directories(p.runsFolder() / "20250307-090503-momentum-ffff");
    fs::path f = p.newRunFolder("momentum", at);
    EXPECT_LE(suffixOf(f), 0x0fff);
}

TEST(NewFolder, EachNewFolderIsAboveTheLast) {
    TempFolder t;
    Project p{t.path() / "P", {}};
    TimePoint at = localMoment(2025, 3, 7, 9, 5, 3);
    fs::path previous = p.newSearchFolder("walk", at);
    EXPECT_EQ(previous.parent_path(), p.searchesFolder());
    for (int i = 0; i < 10; ++i) {
        fs::path next = p.newSearchFolder("walk", at);
        // Comparing the names as text is enough: they differ only in the suffix, which has a fixed
        // width and lower-case digits, and 0 to 9 sort before a to f. Sorting by name therefore
        // also gives the order of creation.
        EXPECT_GT(next.filename().string(), previous.filename().string());
        previous = next;
    }
}

TEST(NewFolder, FullRangeEndsWithAClearErrorInsteadOfLooping) {
    TempFolder t;
    Project p{t.path() / "P", {}};
    TimePoint at = localMoment(2025, 3, 7, 9, 5, 3);
    fs::create_directories(p.runsFolder());
    // Takes all 4096 names of the lowest range, so that a choice limited to it cannot succeed.
    for (int s = 0; s <= 0x0fff; ++s) {
        char name[64];
        std::snprintf(name, sizeof name, "20250307-090503-m-%04x", s);
        // Calling mkdir directly makes a name that already exists an error, so the range is known
        // to be filled by this loop.
        ASSERT_EQ(::mkdir((p.runsFolder() / name).c_str(), 0777), 0);
    }
    // The highest used is 0fff, so the range is 1000-1fff: free, succeeds.
    EXPECT_GT(suffixOf(p.newRunFolder("m", at)), 0x0fff);
    // With ffff used the range wraps to 0000-0fff, where every name is taken.
    touch(p.runsFolder() / "20250307-090503-m-ffff");
    // The entry ffff is a plain file, yet it counts as the highest suffix and sends the choice
    // back to the full range. The call has to report that and return, not try names forever.
    EXPECT_NE(projectError([&] { p.newRunFolder("m", at); }), "(no error)");
}

TEST(NewFolder, SignalsFolderNamesTheRunAndPreviewsLiveInTheHomeFolder) {
    TempFolder t;
    Project p{t.path() / "Momentum", {}};
    TimePoint at = localMoment(2025, 3, 7, 9, 5, 3);
    // With the trailing slash the last component of the path is empty, so the name has to be taken
    // from the part before it.
    fs::path f = p.newRunFolderForSignals(t.path() / "exports" / "weekly-signals/", at);
    EXPECT_EQ(Project::parseRunFolderName(f.filename().string())->script, "weekly-signals");

    fs::path home = t.path() / "home";
    ScriptFile scan{"scans/oversold_above_trend.qlm", p.folder / "scans/oversold_above_trend.qlm"};
    // Worked out here separately from the code under test: the folder's name, a dash and the first
    // 8 hex digits of the SHA-256 of its path. The hash tells apart projects that share a name,
    // and the name keeps the folder readable.
    const std::string tag = "Momentum-" + qm::core::sha256Hex(p.folder.string()).substr(0, 8);
    // Only the script's own name goes into the path; its subfolder scans is dropped.
    EXPECT_EQ(p.previewsFolder(scan, home), home / "previews" / tag / "oversold_above_trend");
    fs::path preview = p.newPreviewFolder(scan, at, home);
    EXPECT_EQ(preview.parent_path(), home / "previews" / tag / "oversold_above_trend");
    // Another project of the same folder name keeps its previews apart.
    Project twin{p.folder.parent_path() / "elsewhere" / "Momentum", p.file};
    EXPECT_NE(twin.previewsFolder(scan, home), p.previewsFolder(scan, home));
    EXPECT_EQ(twin.previewsFolder(scan, home).parent_path().filename().string().rfind("Momentum-", 0), 0u);
    EXPECT_TRUE(fs::is_directory(preview));
}

// ---- Listing ----------------------------------------------------------------------------------

TEST(Project, RunsAreListedNewestFirstOnceComplete) {
    TempFolder t;
    Project p{t.path() / "P", {}};
    EXPECT_TRUE(p.runs().empty());  // no "runs" folder
    // The expected order is by name, descending. A letter sorts after the digits and a dot before
    // them, so "imported" comes first and ".hidden-run" last, and the dated runs stand newest
    // first between them.
    makeRun(p.runsFolder() / "20250307-090503-momentum-002a");
    makeRun(p.runsFolder() / "20250308-100000-momentum-0001");
    // The newest date of the runs, but without a manifest. It must be missing from the four
    // entries below, as must the plain file named like a run.
    makeRun(p.runsFolder() / "20250309-100000-momentum-0001", /*complete=*/false);
    makeRun(p.runsFolder() / "imported");
    makeRun(p.runsFolder() / ".hidden-run");
    touch(p.runsFolder() / "20250310-100000-loose-0001");
    auto runs = p.runs();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].id(), "imported");
    // A name that cannot be parsed still gives an entry: it has no creation time, and the whole
    // name serves as its script.
    EXPECT_FALSE(runs[0].created);
    EXPECT_EQ(runs[0].script, "imported");
    EXPECT_EQ(runs[1].id(), "20250308-100000-momentum-0001");
    EXPECT_EQ(runs[1].created, localMoment(2025, 3, 8, 10, 0, 0));
    EXPECT_EQ(runs[2].id(), "20250307-090503-momentum-002a");
    EXPECT_EQ(runs[2].script, "momentum");
    EXPECT_EQ(runs[3].id(), ".hidden-run");
    EXPECT_TRUE(p.searches().empty());
    makeRun(p.searchesFolder() / "20250307-090503-walk-0001");
    ASSERT_EQ(p.searches().size(), 1u);
    EXPECT_EQ(p.searches()[0].script, "walk");
}

TEST(Project, ScriptsSkipRunsSearchesLiveAndHiddenItems) {
    TempFolder t;
    Project p{t.path() / "P", {}};
    touch(p.folder / "momentum.qlm");
    touch(p.folder / "Alpha.qlm");
    touch(p.folder / "file10.qlm");
    touch(p.folder / "file9.qlm");
    touch(p.folder / "scans" / "oversold_above_trend.qlm");
    // Skipped folders are matched by their whole name, so one that merely starts with "runs" is
    // still searched.
    touch(p.folder / "runsextra" / "kept.qlm");
    touch(p.folder / "runs" / "x" / "script.qlm");
    touch(p.folder / "searches" / "y.qlm");
    touch(p.folder / "live" / "z.qlm");
    touch(p.folder / ".hidden.qlm");
    touch(p.folder / ".cache" / "inside.qlm");
    touch(p.folder / "notes.txt");
    // The extension is compared with its case, so this file is not a script. Neither is the folder
    // below, although its name ends in .qlm.
    touch(p.folder / "upper.QLM");
    fs::create_directories(p.folder / "folder.qlm");
    std::vector<std::string> paths;
    for (const auto& s : p.scripts()) {
        paths.push_back(s.relativePath);
        EXPECT_TRUE(fs::exists(s.url)) << s.url;
    }
    // Digits are compared as numbers, which puts file9 before file10. A plain comparison of
    // characters would reverse them.
    EXPECT_EQ(paths, (std::vector<std::string>{"Alpha.qlm", "file9.qlm", "file10.qlm", "momentum.qlm",
                                               "runsextra/kept.qlm", "scans/oversold_above_trend.qlm"}));
    EXPECT_EQ(p.scripts()[5].name(), "oversold_above_trend");
    EXPECT_TRUE((Project{t.path() / "missing", {}}.scripts().empty()));
}

TEST(Project, ScriptNameDropsTheExtension) {
    // The folder and the last extension go, and earlier dots stay.
    EXPECT_EQ((ScriptFile{"scans/a.b.qlm", {}}.name()), "a.b");
    // This file name has three characters, fewer than the extension itself. The result is empty
    // and not an error.
    EXPECT_EQ((ScriptFile{"x/qlm", {}}.name()), "");
    EXPECT_EQ((ScriptFile{"é.qlm", {}}.name()), "é");
}

// ---- Create, load, save -----------------------------------------------------------------------

TEST(Project, CreateLoadAndSave) {
    TempFolder t;
    // The folder "deep" does not exist either, so create has to make the parents as well.
    fs::path folder = t.path() / "deep" / "Momentum";
    ProjectFile file;
    file.data = "US Stocks";
    Project p = Project::create(folder, file);
    EXPECT_EQ(p.folder, folder);
    EXPECT_EQ(p.name(), "Momentum");
    // The file holds exactly the encoded text, so the comparison with before further down can
    // detect the slightest rewrite.
    EXPECT_EQ(qm::core::readFile(folder / "quillmar-project.json"), file.encoded());
    Project loaded = Project::load(folder);
    EXPECT_EQ(loaded, p);

    loaded.file.runAutomatically = false;
    loaded.save();
    EXPECT_EQ(Project::load(folder).file.runAutomatically, false);

    // Creating again names the folder and leaves the file alone.
    std::string before = qm::core::readFile(folder / "quillmar-project.json");
    // The refusal has to come before anything is written, because the file passed here is a
    // default one and would replace the saved settings.
    EXPECT_EQ(projectError([&] { Project::create(folder, ProjectFile{}); }),
              folder.string() + " already holds a Quillmar project.");
    EXPECT_EQ(qm::core::readFile(folder / "quillmar-project.json"), before);
    // No staging file is left behind.
    int items = 0;
    for (auto& e : fs::directory_iterator(folder)) (void)e, ++items;
    // The single item is the project file. Creating a project therefore makes no runs or searches
    // folder in advance.
    EXPECT_EQ(items, 1);
}

TEST(Project, LoadFailuresSayWhy) {
    TempFolder t;
    fs::path folder = t.path() / "P";
    fs::create_directories(folder);
    EXPECT_EQ(projectError([&] { Project::load(folder); }),
              folder.string() + " is not a Quillmar project: quillmar-project.json can't be read.");
    // A folder under the file's name exists but cannot be read as a file, and gives the same
    // message as a missing one.
    fs::create_directories(folder / "quillmar-project.json");
    EXPECT_EQ(projectError([&] { Project::load(folder); }),
              folder.string() + " is not a Quillmar project: quillmar-project.json can't be read.");
    // The folder has to go before the cases can write a file of that name. fs::remove is enough
    // because it is empty.
    fs::remove(folder / "quillmar-project.json");

    // Each message gives the path of keys down to the trouble. Unknown keys are refused, not
    // ignored, so the misspelt `comission` is reported under run instead of quietly leaving a
    // setting without effect.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"version": 1})", "quillmar-project.json is invalid: missing key `format`"},
        {R"({"format":"qlm-project","version":1,"notes":""})",
         "quillmar-project.json is invalid: notes: unknown key `notes`"},
        {R"({"format":"qlm-project","version":1,"run":{"comission":{"pct":1}}})",
         "quillmar-project.json is invalid: run.comission: unknown key `comission`"},
        {R"({"format":"qlm-project","version":2})",
         "quillmar-project.json is invalid: not a version 1 Quillmar project (qlm-project 2)"},
        {R"({"format":"qlm-project","version":1,"scripts":{"momentum.qlm":{"space":{"lookback":{"lo":1,"hi":3}}}}})",
         "quillmar-project.json is invalid: scripts.momentum.qlm.space.lookback: missing key `step`"},
    };
    for (const auto& c : cases) {
        touch(folder / "quillmar-project.json", c.text);
        EXPECT_EQ(projectError([&] { Project::load(folder); }), c.error);
    }
    touch(folder / "quillmar-project.json", "{");
    // Only the start is compared, since the rest of the message is the parser's own account of the
    // broken text.
    EXPECT_EQ(projectError([&] { Project::load(folder); }).rfind("quillmar-project.json is invalid: ", 0), 0u);
}

TEST(Project, SaveThatCannotEncodeKeepsThePreviousFile) {
    TempFolder t;
    Project p = Project::create(t.path() / "P", ProjectFile{});
    std::string before = qm::core::readFile(p.fileURL());
    // JSON has no way to write infinity, so encoding fails. It has to fail before the file is
    // opened for writing, or the previous content would be lost.
    p.file.scripts["a.qlm"].params["x"] = std::numeric_limits<double>::infinity();
    EXPECT_THROW(p.save(), qm::core::JsonEncodeError);
    EXPECT_EQ(qm::core::readFile(p.fileURL()), before);
}

// ---- Previews, signals, previous runs, describe -------------------------------------------------

TEST(Project, KeepPreviewMovesItIntoRuns) {
    TempFolder t;
    Project p{t.path() / "P", {}};
    // Only the project folder is made. The runs folder is still missing, so keepPreview has to
    // create it before the move.
    fs::create_directories(p.folder);
    fs::path preview = t.path() / "home" / "previews" / "P" / "momentum" / "20250307-090503-momentum-002a";
    makeRun(preview);
    // The folder keeps its name through the move, so the time and script of the entry can be read
    // from it as for any other run.
    RunEntry kept = p.keepPreview(preview);
    EXPECT_EQ(kept.url, p.runsFolder() / "20250307-090503-momentum-002a");
    EXPECT_EQ(kept.script, "momentum");
    EXPECT_EQ(kept.created, localMoment(2025, 3, 7, 9, 5, 3));
    EXPECT_TRUE(fs::exists(kept.url / "manifest.json"));
    EXPECT_FALSE(fs::exists(preview));
    // The returned entry equals the one a fresh listing gives, so a caller can use it without
    // listing again.
    EXPECT_EQ(p.runs().front(), kept);
}

TEST(Project, KeepPreviewNeverReplacesAFolder) {
    TempFolder t;
    Project p{t.path() / "P", {}};
    fs::path preview = t.path() / "previews" / "20250307-090503-momentum-002a";
    makeRun(preview);
    fs::create_directories(p.runsFolder() / "20250307-090503-momentum-002a");  // empty: a plain rename would replace it
    // A refused move has to leave both sides as they were: the preview keeps its manifest, and the
    // folder in the way stays empty.
    EXPECT_THROW(p.keepPreview(preview), std::system_error);
    EXPECT_TRUE(fs::exists(preview / "manifest.json"));
    EXPECT_TRUE(fs::is_empty(p.runsFolder() / "20250307-090503-momentum-002a"));
}

TEST(Project, MadeFromSignals) {
    TempFolder t;
    fs::path run = t.path() / "run";
    fs::create_directories(run);
    // The answer is drawn from what is absent: a run with no script, portfolio or scripts folder
    // counts as made from signals, so even an empty folder does.
    EXPECT_TRUE(Project::madeFromSignals(run));
    for (const char* mark : {"script.qlm", "portfolio.json"}) {
        touch(run / mark);
        EXPECT_FALSE(Project::madeFromSignals(run)) << mark;
        // Removed again so that the next mark is tested on its own.
        fs::remove(run / mark);
    }
    fs::create_directories(run / "scripts");
    EXPECT_FALSE(Project::madeFromSignals(run));
}

TEST(Project, PreviousRunOfTheSameScript) {
    RunEntry c{"/p/runs/c", std::nullopt, "a"};
    RunEntry b{"/p/runs/b", std::nullopt, "b"};
    RunEntry a{"/p/runs/a", std::nullopt, "a"};
    // The list is newest first, so the previous run is the next entry further on with the same
    // script. From c the search passes over b, which has another script, and ends at a.
    std::vector<RunEntry> list{c, b, a};
    EXPECT_EQ(Project::previousRun(c, list), a);
    EXPECT_FALSE(Project::previousRun(a, list));
    EXPECT_FALSE(Project::previousRun(b, list));
    // A run that is not in the list has no position to search from, so the result is empty even
    // though two runs of its script are listed.
    EXPECT_FALSE(Project::previousRun(RunEntry{"/p/runs/d", std::nullopt, "a"}, list));
}

TEST(Project, DescribeJoinsTheKeyPath) {
    // The path holds the keys down to the object, and the missing key is passed separately. Keys
    // are joined by dots without quoting, so the dot in momentum.qlm looks like another step.
    qm::core::JsonError missing(qm::core::JsonError::Kind::keyNotFound, {"scripts", "momentum.qlm", "space", "lookback"},
                                "step");
    EXPECT_EQ(Project::describe(missing), "scripts.momentum.qlm.space.lookback: missing key `step`");
    qm::core::JsonError top(qm::core::JsonError::Kind::keyNotFound, {}, "format");
    // With an empty path the message starts directly with its text, without a leading colon.
    EXPECT_EQ(Project::describe(top), "missing key `format`");
    // An error that carries no key path is described by its own sentence, unchanged.
    EXPECT_EQ(Project::describe(ProjectError("Plain sentence.")), "Plain sentence.");
}
