// Study folders made by hand: what each file adds to the loaded value, and which file and line a
// damaged folder names.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "core/csv/RunFileError.h"
#include "core/io/Files.h"
#include "core/study/StudyFolder.h"
#include "support/ScratchDir.h"
#include "support/StudyFolderFiles.h"

using namespace qm::core;
namespace fs = std::filesystem;

namespace {

using namespace qm::test::studyfiles;

// Gives each test a scratch directory and two ways to use it: write() lays out a folder from a map
// of names and texts, and failure() writes one, reads it as a study and checks which file and line
// the error blames. Tests normally start from a complete set of files and change one thing, so the
// error can be traced to that change.
class StudyFiles_ : public ::testing::Test {
protected:
    // A folder with the same name is removed first, so nothing from an earlier call can leak into
    // the next. It also means that a path returned earlier shows the new files after a second call
    // with that name.
    fs::path write(const Files& files, const std::string& name = "study") {
        const fs::path folder = dir_.path() / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const auto& [n, text] : files) {
            // Names may contain a subfolder, as "scripts/0.qlm" does, and opening a file for
            // writing does not create its directory.
            fs::create_directories((folder / n).parent_path());
            // Binary mode keeps the bytes exactly as given, with no translation of line ends. The
            // stamp tests rely on this when they compare a file on disk with a stamp made from its
            // text.
            std::ofstream(folder / n, std::ios::binary) << text;
        }
        return folder;
    }
    // The error of reading `files` as a study, checked for file and line.
    std::string failure(const Files& files, const std::string& file, int64_t line) {
        const fs::path folder = write(files);
        // Only RunFileError is caught, so any other exception type escapes and fails the test. The
        // file and line are checked here, and the message goes back to those callers that want to
        // compare it.
        try {
            StudyFolder::read(folder);
        } catch (const RunFileError& e) {
            EXPECT_EQ(e.file(), file) << e.what();
            EXPECT_EQ(e.line(), line) << e.what();
            return e.message();
        }
        // ADD_FAILURE records the failure without leaving the function, so a return value is still
        // needed. Callers that ignore the result are covered as well.
        ADD_FAILURE() << "no error, expected one naming " << file;
        return {};
    }
    qm::test::ScratchDir dir_{"study-files"};
};

// The map is taken by value, so the caller's set stays as it was and calls can be nested.
Files with(Files f, const std::string& name, const std::string& text) {
    f[name] = text;
    return f;
}
// Erasing a name that isn't in the map does nothing, so a misspelt name would leave the folder
// complete.
Files without(Files f, const std::string& name) {
    f.erase(name);
    return f;
}

}  // namespace

TEST_F(StudyFiles_, ASearchFolderReadsWhole) {
    const StudyFolder study = StudyFolder::read(write(searchFiles()));
    ASSERT_TRUE(study.isSearch());
    const SearchFolder& s = *study.search();
    EXPECT_EQ(study.manifest().kind, "search");
    EXPECT_FALSE(s.manifest.lockbox);
    EXPECT_EQ(s.scripts, std::vector<std::string>{"script"});
    EXPECT_EQ(s.script(), "script");
    ASSERT_TRUE(s.settings.initialCash);
    // 1,000,000,000 micros are 1,000 dollars.
    EXPECT_EQ(s.settings.initialCash->micros, 1000000000);
    EXPECT_FALSE(s.signalsConfig);
    EXPECT_TRUE(s.warnings.empty());
    EXPECT_EQ(s.spec.priorTrials, 3);
    EXPECT_FALSE(s.spec.portfolio || s.spec.signals || s.spec.leftOut || s.spec.generations || s.spec.firstGeneration || s.spec.stopped);
    ASSERT_EQ(s.trials.size(), 2u);
    ASSERT_NE(s.best(), nullptr);
    EXPECT_EQ(s.best()->trial, 1);
    // Declared defaults (the first of a name twice declared), then fixed, then the trial's own.
    EXPECT_EQ(s.params(s.trials[0]), (std::map<std::string, double>{{"a", 1}, {"b", 5}, {"c", 4}}));
    // Between the two trials only a changes, from 1 to 3, while b and c keep the values that the
    // trials have in common.
    EXPECT_EQ(s.params(s.trials[1]), (std::map<std::string, double>{{"a", 3}, {"b", 5}, {"c", 4}}));
    // Without a portfolio a leading "0." means nothing special, and the name is returned as it is.
    EXPECT_EQ(s.label("0.a"), "0.a");
    EXPECT_FALSE(s.signalsFolder());
}

TEST_F(StudyFiles_, BestTrialOnlyWithinTheRows) {
    // There are two rows, so 0 and 1 are the only usable indexes. The expected value -1 means that
    // best() must be null, which covers an index past the end, a negative one and a JSON null.
    for (const auto& [best, expected] : std::vector<std::pair<std::string, int64_t>>{{"0", 0}, {"1", 1}, {"2", -1}, {"-1", -1}, {"null", -1}}) {
        const auto luck = R"({"fitness":"sharpe","n_trials":2,"prior_trials":3,"best_trial":)" + best + R"(,"sharpe_trials":2})";
        const SearchFolder s = SearchFolder::read(write(with(searchFiles(), "luck.json", luck)));
        if (expected < 0) {
            EXPECT_EQ(s.best(), nullptr) << best;
        } else {
            ASSERT_NE(s.best(), nullptr) << best;
            // Comparing addresses shows that best() points into the trials vector, so the pointer
            // is good only while the folder object lives.
            EXPECT_EQ(s.best(), &s.trials[size_t(expected)]);
        }
    }
}

TEST_F(StudyFiles_, DamagedSearchFoldersNameTheirFile) {
    EXPECT_EQ(failure(without(searchFiles(), "manifest.json"), "manifest.json", 0), "No such file or directory");
    failure(with(searchFiles(), "manifest.json", R"({"engine_version":"1"})"), "manifest.json", 0);  // no kind
    failure(with(searchFiles(), "manifest.json",
                 R"({"kind":"search","engine_version":"1.0.0","protocol_version":1,"language_version":1,"config_hash":"c","data_fingerprint":"fp"})"),
            "manifest.json", 0);
    failure(without(searchFiles(), "search.json"), "search.json", 0);
    std::string spec = kSpec;
    // The 12 characters replaced are exactly "extra":true with its quotes, a member of kSpec that
    // gives tests a place to insert their own. If it were not found, replace() would throw instead
    // of quietly leaving the text alone.
    failure(with(searchFiles(), "search.json", spec.replace(spec.find("\"extra\":true"), 12, "\"stopped\":\"tired\"")), "search.json", 0);
    failure(with(searchFiles(), "luck.json", "{"), "luck.json", 0);
    failure(with(searchFiles(), "config.json", R"({"strategy":{}})"), "config.json", 0);
    // The run settings inside config.json are read strictly, so a single unknown key makes the
    // file unreadable.
    failure(with(searchFiles(), "config.json", R"({"run":{"initial_cash":1000000000,"no_such_setting":1}})"), "config.json", 0);
    failure(without(searchFiles(), "script.qlm"), "script.qlm", 0);
    // The byte E9 begins a longer UTF-8 sequence but the text ends there, so the script is not
    // valid UTF-8.
    failure(with(searchFiles(), "script.qlm", "caf\xe9"), "script.qlm", 0);
    failure(without(searchFiles(), "trials.csv"), "trials.csv", 0);
    EXPECT_EQ(failure(with(searchFiles(), "trials.csv", "trial,a,fitness,cagr,max_drawdown,sharpe,sortino,mar,upi,trades,exposure,wiped_out\n0,,1,,,,,,,3,,0\n"),
                      "trials.csv", 2),
              "no value for a");
    // The file may be missing, but if it is there it must hold a list.
    failure(with(searchFiles(), "warnings.json", "{}"), "warnings.json", 0);
    // An earlier file's failure comes first.
    failure(with(without(searchFiles(), "trials.csv"), "luck.json", "[]"), "luck.json", 0);
}

TEST_F(StudyFiles_, WarningsAreReadWhenPresent) {
    const SearchFolder s = SearchFolder::read(write(with(searchFiles(), "warnings.json", R"([{"code":"NO_TRADES","message":"No trades."}])")));
    ASSERT_EQ(s.warnings.size(), 1u);
    EXPECT_EQ(s.warnings[0].message, "No trades.");
}

TEST_F(StudyFiles_, ASignalsStudyKeepsItsWholeConfigurationAndNoScripts) {
    std::string spec = kSpec;
    // The path has ".." and "." parts and a trailing slash on purpose, to see how it is resolved.
    spec.replace(spec.find("\"extra\":true"), 12, R"("signals":{"dir":"../signals/s1/./","digest":"d"})");
    // The script is removed because a signals study has none. An ordinary search without
    // script.qlm is an error, so it is the spec that decides whether the file is needed.
    const fs::path folder = write(with(without(searchFiles(), "script.qlm"), "search.json", spec));
    const SearchFolder s = SearchFolder::read(folder);
    EXPECT_TRUE(s.scripts.empty());
    EXPECT_EQ(s.script(), "");
    ASSERT_TRUE(s.signalsConfig);
    EXPECT_EQ(s.signalsConfig->json(), parseJson(kConfig));
    // A relative path starts from the study folder: study/../signals/s1/./ becomes signals/s1/
    // beside it. The empty last part adds the trailing slash, which counts when paths are
    // compared. The test never creates that folder, so reading the study doesn't require it.
    EXPECT_EQ(*s.signalsFolder(), (dir_.path() / "signals" / "s1" / "").lexically_normal());

    // The spec has to start afresh, because the first replacement used up the "extra" member. An
    // absolute path is then returned unchanged.
    spec = kSpec;
    spec.replace(spec.find("\"extra\":true"), 12, R"("signals":{"dir":"/abs/sig","digest":"d"})");
    EXPECT_EQ(*SearchFolder::read(write(with(without(searchFiles(), "script.qlm"), "search.json", spec))).signalsFolder(), fs::path("/abs/sig"));
}

TEST_F(StudyFiles_, APortfolioStudyReadsOneScriptPerStrategy) {
    std::string spec = kSpec;
    // The second strategy has no name, which the label checks below need.
    spec.replace(spec.find("\"extra\":true"), 12, R"("portfolio":{"mode":"sleeves","strategies":[{"name":"Trend","weight":600000},{"weight":400000}]})");
    Files files = with(without(searchFiles(), "script.qlm"), "search.json", spec);
    files["scripts/0.qlm"] = "first";
    // The number of strategies in the spec sets which scripts must exist, so with two strategies
    // and one script the missing scripts/1.qlm is named.
    EXPECT_EQ(failure(files, "scripts/1.qlm", 0), "No such file or directory");
    files["scripts/1.qlm"] = "second";
    const SearchFolder s = SearchFolder::read(write(files));
    EXPECT_EQ(s.scripts, (std::vector<std::string>{"first", "second"}));
    // With several scripts there is no single one to return, so script() is empty and callers must
    // use the list.
    EXPECT_EQ(s.script(), "");
    // The number before the dot picks the strategy, counted from 0. A strategy without a name is
    // shown by its position counted from 1, so index 1 gives "strategy 2". Index 7 is past the end
    // of the list and still gives "strategy 8" rather than failing, and a name without a number is
    // left alone.
    EXPECT_EQ(s.label("0.lookback"), "Trend \u00B7 lookback");
    EXPECT_EQ(s.label("1.weight"), "strategy 2 \u00B7 weight");
    EXPECT_EQ(s.label("7.x"), "strategy 8 \u00B7 x");
    EXPECT_EQ(s.label("lookback"), "lookback");
}

TEST_F(StudyFiles_, AWalkForwardFolderReadsWhole) {
    const StudyFolder study = StudyFolder::read(write(walkFiles()));
    ASSERT_TRUE(study.isWalkForward());
    const WalkForwardFolder& w = *study.walkForward();
    // script() returns an optional here, unlike the plain string of a search folder.
    EXPECT_EQ(w.script(), std::optional<std::string>("wf script"));
    EXPECT_EQ(w.spec.inSampleDays, 250);
    EXPECT_EQ(w.spec.configurations, 2);
    ASSERT_EQ(w.spec.folds.size(), 1u);
    EXPECT_EQ(w.spec.folds[0].outOfSampleEnd, (Day{2021, 3, 31}));
    ASSERT_EQ(w.folds.size(), 1u);
    EXPECT_EQ(w.folds[0].winner, 1);
    EXPECT_FALSE(w.folds[0].outOfSampleReturn);
    // Exact comparison of doubles works because the same decimal text converts to the same double
    // on both sides.
    EXPECT_EQ(w.luck.efficiency, 0.4);
    EXPECT_EQ(w.outOfSampleRun(), w.url / "oos");
    EXPECT_TRUE(w.warnings.empty());
}

TEST_F(StudyFiles_, TheManifestsKindChoosesTheReader) {
    // Only the exact word reads as a walk-forward; the search reader then finds no trials.
    Files f = walkFiles();
    std::string manifest = f["manifest.json"];
    // Both spellings have 11 letters, so only the case changes. The error names search.json
    // because the manifest itself is accepted and reading goes on with the next file.
    manifest.replace(manifest.find("walkforward"), 11, "WalkForward");
    failure(with(f, "manifest.json", manifest), "search.json", 0);
    // A damaged folds table fails as itself, not as the manifest.
    failure(with(walkFiles(), "folds.csv", "fold\n"), "folds.csv", 1);
    failure(with(walkFiles(), "warnings.json", "{}"), "warnings.json", 0);
    failure(without(walkFiles(), "script.qlm"), "script.qlm", 0);
    std::string spec = kWalkSpec;
    // Takes out the whole member with its comma, 14 characters, so that the text stays valid JSON
    // and only the missing key can be the cause.
    failure(with(walkFiles(), "search.json", spec.replace(spec.find("\"n_configs\":2,"), 14, "")), "search.json", 0);
    // replace() changes the string in place, so each case needs a fresh copy of the spec.
    spec = kWalkSpec;
    // Dates need two digits for the month, as they do in the run settings.
    failure(with(walkFiles(), "search.json", spec.replace(spec.find("2021-03-31"), 10, "2021-3-31")), "search.json", 0);
    failure(with(walkFiles(), "manifest.json", R"({"kind":7})"), "manifest.json", 0);
}

namespace {

// The folder of `files` with a manifest that stamps them, as the engine writes it.
fs::path stamped(const fs::path& folder) {
    const Json json = parseJson(readFile(folder / "manifest.json"));
    SearchManifest m = SearchManifest::fromJson(JsonIn(json));
    // The stamps describe the files as they are on disk at this moment, so every file must be
    // written before this call and any damage done after it. The manifest is rewritten afterwards
    // and is not among its own stamps.
    m.files = SearchManifest::stampFolder(folder);
    std::ofstream(folder / "manifest.json", std::ios::binary | std::ios::trunc) << dumpCompact(m.toJson()) << "\n";
    return folder;
}

}  // namespace

// A study folder whose manifest stamps its files is read only while it stamps every file read and
// each stamped file is what the study wrote; the error names the first that isn't. A walk-forward's joined run keeps its own
// stamps and is not the study's to check; files added later and folders written before stamps
// existed read as before.
TEST_F(StudyFiles_, StampedStudyFilesThatNoLongerMatchAreNamed) {
    std::string pfSpec = kSpec;
    pfSpec.replace(pfSpec.find("\"extra\":true"), 12, R"("portfolio":{"mode":"sleeves","strategies":[{"weight":600000},{"weight":400000}]})");
    Files portfolio = with(without(searchFiles(), "script.qlm"), "search.json", pfSpec);
    portfolio["scripts/0.qlm"] = "first";
    portfolio["scripts/1.qlm"] = "second";
    Files walk = walkFiles();
    walk["oos/manifest.json"] = "{}";
    walk["oos/daily.csv"] = "date,equity\n";

    // The stamps name the study's own files, subfolders of scripts included, and nothing of the
    // joined run.
    const fs::path wf = stamped(write(walk, "wf"));
    // Copies the stamps, because the folder object they come from is a temporary that is gone
    // after this statement.
    const auto stamps = StudyFolder::read(wf).manifest().files;
    ASSERT_TRUE(stamps.has_value());
    std::vector<std::string> names;
    for (const auto& [name, stamp] : *stamps) names.push_back(name);
    // The names come out in sorted order. Neither manifest.json nor the two files under oos
    // appear.
    EXPECT_EQ(names, (std::vector<std::string>{"folds.csv", "luck.json", "script.qlm", "search.json"}));
    EXPECT_EQ(stamps->at("folds.csv"), FileStamp::of(kFolds));
    // Changes a file of the joined run after stamping, which the study must not notice.
    std::ofstream(wf / "oos" / "daily.csv", std::ios::app) << "2021-01-04,1\n";
    EXPECT_NO_THROW(StudyFolder::read(wf));

    // One way to damage a stamped folder. The damage function gets the folder's path, and message
    // is the beginning of the expected text, not all of it.
    struct Case {
        const char* name;
        Files files;
        std::function<void(const fs::path&)> damage;
        std::string file;
        std::string message;
    };
    const auto cut = [](const char* name) {
        return [name](const fs::path& f) {
            // The file is read completely before the stream below opens it, since opening
            // truncates it. In "h\nr0\nr1\n" the line ends are at 1, 4 and 7, so the first 5
            // characters, "h\nr0\n", remain. The table needs a header and at least one finished
            // row: without a second line end the result would be empty.
            const std::string t = readFile(f / name);
            // After the header and first row: whole lines, a table that simply ends early.
            std::ofstream(f / name, std::ios::binary | std::ios::trunc) << t.substr(0, t.find('\n', t.find('\n') + 1) + 1);
        };
    };
    // The manifest no longer stamping `name`: a file it leaves out can't be checked.
    const auto unstamp = [](const char* name) {
        return [name](const fs::path& f) {
            Json m = parseJson(readFile(f / "manifest.json"));
            // Makes sure that the stamp was there to remove. A misspelt name would otherwise leave
            // the manifest as it was and test nothing.
            ASSERT_EQ(m["files"].erase(name), 1u) << name;
            std::ofstream(f / "manifest.json", std::ios::binary | std::ios::trunc) << dumpCompact(m) << "\n";
        };
    };
    const std::string unlisted = "manifest.json doesn’t list it among the files written";
    // The expected messages separate the kinds of damage. A shortened file gives one starting "it
    // holds ". The changed luck.json has a single digit swapped and so keeps its length, which
    // means only its contents can give it away. A file that is gone gets a message of its own,
    // ending in the system's reason.
    const std::vector<Case> cases = {
        {"search, trials left out of the stamps", searchFiles(), unstamp("trials.csv"), "trials.csv", unlisted},
        {"search, luck left out of the stamps", searchFiles(), unstamp("luck.json"), "luck.json", unlisted},
        {"search, its script left out of the stamps", searchFiles(), unstamp("script.qlm"), "script.qlm", unlisted},
        {"portfolio, a script left out of the stamps", portfolio, unstamp("scripts/1.qlm"), "scripts/1.qlm", unlisted},
        {"walk-forward, folds left out of the stamps", walk, unstamp("folds.csv"), "folds.csv", unlisted},
        {"walk-forward, its spec left out of the stamps", walk, unstamp("search.json"), "search.json", unlisted},
        {"search, trials cut at a line end", searchFiles(), cut("trials.csv"), "trials.csv", "it holds "},
        {"search, luck changed",
         searchFiles(),
         [](const fs::path& f) { std::ofstream(f / "luck.json", std::ios::binary | std::ios::trunc) << std::string(kLuck).replace(std::string(kLuck).find("\"best_trial\":1"), 14, "\"best_trial\":0"); },
         "luck.json", "its contents are not what the study wrote (manifest.json): it was changed after the study"},
        {"portfolio, a script gone", portfolio, [](const fs::path& f) { fs::remove(f / "scripts" / "1.qlm"); }, "scripts/1.qlm",
         "the study wrote it, but it can’t be read now: No such file or directory"},
        {"walk-forward, folds cut", walk, [](const fs::path& f) { std::ofstream(f / "folds.csv", std::ios::binary | std::ios::trunc) << kFolds.substr(0, kFolds.find('\n') + 1); },
         "folds.csv", "it holds "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = stamped(write(c.files, "damaged"));
        // The folder must read before the damage, so that the error afterwards can come only from
        // the damage. The folder name is reused, and write() clears it for each case.
        ASSERT_NO_THROW(StudyFolder::read(folder));
        c.damage(folder);
        try {
            StudyFolder::read(folder);
            ADD_FAILURE() << "no error, expected one naming " << c.file;
        } catch (const RunFileError& e) {
            EXPECT_EQ(e.file(), c.file);
            EXPECT_EQ(e.line(), 0);
            // rfind with position 0 tries only the start of the string, so this asks whether the
            // message begins with the expected text.
            EXPECT_EQ(e.message().rfind(c.message, 0), 0u) << e.message();
        }
    }

    // Unstamped, the cut table reads as the rows it holds; a file added later is no concern; stamps
    // that don't read whole make the manifest unreadable.
    Files older = searchFiles();
    // Cuts the table before its last row, the one for trial 1 with a at 3. That leaves whole
    // lines, and without stamps nothing tells this apart from a study with one trial.
    older["trials.csv"] = std::string(kTrials).substr(0, std::string(kTrials).rfind("1,3"));
    EXPECT_EQ(SearchFolder::read(write(older, "older")).trials.size(), 1u);
    const fs::path later = stamped(write(searchFiles(), "later"));
    // Written after stamping, so the manifest doesn't list it. That is an error only for files the
    // study reads, and this is not one of them.
    std::ofstream(later / "notes.txt") << "anything";
    EXPECT_NO_THROW(StudyFolder::read(later));
    const fs::path odd = stamped(write(searchFiles(), "odd"));
    std::string m = readFile(odd / "manifest.json");
    // Turns "files" into the number 7 and moves the real stamps under a key "x". The manifest
    // stays valid JSON, and only the type of "files" is wrong.
    m.replace(m.find("\"files\":"), 8, "\"files\":7,\"x\":");
    std::ofstream(odd / "manifest.json", std::ios::binary | std::ios::trunc) << m;
    // The table is cut as well, so that treating unreadable stamps like missing ones would let the
    // shortened study through. The error must name the manifest, not the table.
    cut("trials.csv")(odd);
    try {
        SearchFolder::read(odd);
        ADD_FAILURE() << "a study whose stamps don't read was read";
    } catch (const RunFileError& e) {
        EXPECT_EQ(e.file(), "manifest.json") << e.what();
    }
}
