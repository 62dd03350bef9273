// Every reader of a file the user's folders hold, with a named pipe put where the file belongs:
// the read never waits for a writer (a read that would hang fails its row instead), and where the
// reader reports why a file can't be read, it says that this is not a regular file.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/csv/RunFileError.h"
#include "kit/History/RunDigest.h"
#include "kit/History/RunFolderCheck.h"
#include "kit/History/RunLibrary.h"
#include "kit/History/RunSparkline.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/DroppedData.h"
#include "kit/Model/EveningResult.h"
#include "kit/Model/EveningRoutine.h"
#include "kit/Model/LockboxLog.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Model/Project.h"
#include "kit/Model/RunDefaults.h"
#include "kit/Results/LiveLoaded.h"
#include "kit/Results/RunAnalysis.h"
#include "kit/Results/RunTraceFile.h"
#include "kit/Results/ScanTable.h"
#include "kit/Search/StudyFolderLoad.h"
#include "kit/Support/FileLines.h"
#include "kit/Support/SupportZip.h"
#include "support/PipeInPlace.h"
#include "support/RestampRun.h"
#include "support/RunFolderFixture.h"
#include "support/ScratchDir.h"
#include "support/StudyFolderFiles.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

// For rows whose reader words the rest of its message in its own way; the other rows spell out the
// longer text they expect.
constexpr const char* kRefused = "not a regular file";

// A finished run folder at `dir`; `stamped` has its manifest stamp every file, as the engine does.
void runAt(const fs::path& dir, bool stamped) {
    // The order matters: the files have to be written before they can be stamped, and the test
    // puts its pipe in place only after this returns.
    test::writeFolder(dir, test::runFolderFiles());
    if (stamped) test::restampRunFolder(dir);
}

// A project with default contents, so that the readers under "p" work in a real project folder and
// only the piped file is out of order.
void projectAt(const fs::path& dir) { kit::Project::create(dir, kit::ProjectFile{}); }

// One row of the table: a reader, the file it trips over and what must come of it. The test runs
// `setup`, puts the pipe, calls `read` and looks for `expected` in the result. Paths are relative
// to a scratch folder that each row gets for itself.
struct Site {
    std::string name;                                // the reader
    std::string pipe;                                // the file put as a pipe, under the scratch folder
    // May be null, when the reader needs nothing but the pipe; the test checks before calling it.
    std::function<void(const fs::path&)> setup;      // what the folder holds besides the pipe
    // Readers return different things, so each row turns its result into text: "read" or "none"
    // for an optional, a count for a list, the message for an error.
    std::function<std::string(const fs::path&)> read;  // the read; what it gave, or it throws
    std::string expected;                            // part of what it gives or throws; empty: anything
};

// Turns the error `f` throws into its message, so that rows can compare plain text.
std::string thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    // A read that succeeds gives this text, which contains none of the messages the rows look for,
    // so such a row fails.
    return "(no error)";
}

// Like `thrown`, but takes only a RunFileError and puts the file it names in front. With file
// "daily.csv" and message "daily.csv: it is not a regular file" the result is "file daily.csv:
// daily.csv: it is not a regular file", so a row also proves which file got the blame.
std::string runFileError(const std::function<void()>& f) {
    try {
        f();
    } catch (const core::RunFileError& e) {
        // Other exception types aren't caught here, so they can't produce the "file ...: " prefix
        // the rows look for.
        return "file " + e.file() + ": " + e.what();
    }
    return "(no error)";
}

// Complete folders: the pipe later takes the place of one file, and the others stay readable, so
// the error can only be about the piped one.
void searchAt(const fs::path& root) { test::writeFolder(root / "search", test::studyfiles::searchFiles()); }
void walkForwardAt(const fs::path& root) { test::writeFolder(root / "wf", test::studyfiles::walkFiles()); }

// The live account "a" under `root` read with its replay.
void liveReplay(const fs::path& root) {
    // Tracking is set to a default value for the read to take in the replay folder. The loaded
    // account is dropped, since the rows look only at the error.
    core::LiveShow show;
    show.tracking = core::LiveTracking{};
    (void)kit::LiveLoaded::read(kit::LiveAccountEntry{root / "live/a", "A"}, show);
}

// The single table behind the test body, the range of indexes and the test names, so the three
// can't disagree about which row an index means.
const std::vector<Site>& sites() {
    // A function-local static is built once, on the first call, so it is ready whenever the test
    // registration asks for it. The lambdas without captures take the scratch folder as an
    // argument, because no folder exists yet when the table is built.
    static const std::vector<Site> all = {
        {"project file", "p/quillmar-project.json", projectAt,
         [](const fs::path& root) { return thrown([&] { kit::Project::load(root / "p"); }); },
         " is not a Quillmar project: quillmar-project.json can't be read."},
        {"project's run marks", "p/library.json", projectAt,
         [](const fs::path& root) { return thrown([&] { kit::RunLibrary::load(root / "p"); }); },
         "library.json can\u2019t be read: it is not a regular file"},
        {"portfolio file", "p/Mix.qlmp", projectAt,
         [](const fs::path& root) {
             // The file object is made directly from its name and path, without listing the
             // project first, so the row tests `read` alone.
             return thrown([&] { kit::PortfolioFile{"Mix.qlmp", root / "p/Mix.qlmp"}.read(); });
         },
         kRefused},
        {"evening routine", "p/routine.json", projectAt,
         [](const fs::path& root) { return kit::EveningRoutine::unreadable(root / "p").value_or("(readable)"); },
         "routine.json can\u2019t be read: it is not a regular file."},
        {"evening result", "p/evening/last.json", projectAt,
         [](const fs::path& root) { return kit::EveningResult::read(root / "p") ? "read" : "none"; }, "none"},
        {"lockbox log", "p/lockbox.jsonl", projectAt,
         [](const fs::path& root) { return std::to_string(kit::LockboxLog::read(root / "p").entries.size()); }, "0"},
        {"run defaults", "home/run-defaults.json", nullptr,
         [](const fs::path& root) { return kit::RunDefaults::read(root / "home") ? "read" : "none"; }, "none"},
        {"data library listing", "Data/Sample/library.json", nullptr,
         [](const fs::path& root) { return std::to_string(kit::DataLibrary{root / "Data"}.entries().size()); }, "0"},
        {"data library entry", "Data/Sample/library.json", nullptr,
         [](const fs::path& root) { return kit::DataLibrary{root / "Data"}.entry("Sample") ? "entry" : "none"; },
         "none"},
        {"damaged data entry", "Data/Sample/library.json", nullptr,
         [](const fs::path& root) {
             auto d = kit::DataLibrary{root / "Data"}.damaged("Sample");
             // The fallback text doesn't contain the expected sentence, so an entry that isn't
             // reported as damaged fails the row.
             return d ? d->problem : std::string("(not damaged)");
         },
         "Sample/library.json is not a regular file."},
        {"data lineage", "Data/Sample/store/lineage.json", nullptr,
         [](const fs::path& root) { return std::to_string(kit::DataLibrary{root / "Data"}.lineage("Sample").size()); },
         "0"},
        {"data's last update", "Data/Sample/store/update.json", nullptr,
         [](const fs::path& root) { return kit::DataLibrary{root / "Data"}.lastUpdate("Sample") ? "read" : "none"; },
         "none"},
        {"run folder's daily rows", "run/daily.csv", [](const fs::path& root) { runAt(root / "run", false); },
         [](const fs::path& root) { return runFileError([&] { kit::readRunFolder(root / "run"); }); },
         "file daily.csv: daily.csv: it is not a regular file"},
        {"stamped run folder's daily rows", "run/daily.csv", [](const fs::path& root) { runAt(root / "run", true); },
         [](const fs::path& root) { return runFileError([&] { kit::readRunFolder(root / "run"); }); },
         "file daily.csv: daily.csv: it is not a regular file"},
        {"run folder's manifest", "run/manifest.json", [](const fs::path& root) { runAt(root / "run", false); },
         [](const fs::path& root) { return runFileError([&] { kit::readRunFolder(root / "run"); }); },
         "file manifest.json: manifest.json: it is not a regular file"},
        {"run folder's optional script", "run/script.qlm", [](const fs::path& root) { runAt(root / "run", false); },
         [](const fs::path& root) { return runFileError([&] { kit::readRunFolder(root / "run"); }); },
         "file script.qlm: "},
        {"run folder loaded", "run/trades.csv", [](const fs::path& root) { runAt(root / "run", true); },
         [](const fs::path& root) {
             // The load hands back something to wait on. Waiting inside the lambda is what makes
             // the load's error surface within `runFileError`; without it the row would see "(no
             // error)".
             return runFileError([&] { kit::loadRunFolder(root / "run").waitForFinished(); });
         },
         "file trades.csv: "},
        {"run digest's manifest", "run/manifest.json", [](const fs::path& root) { runAt(root / "run", true); },
         [](const fs::path& root) { return runFileError([&] { kit::RunDigest::read(root / "run"); }); },
         "file manifest.json: manifest.json: it is not a regular file"},
        {"run digest's parameters", "run/params.json", [](const fs::path& root) { runAt(root / "run", false); },
         [](const fs::path& root) { return runFileError([&] { kit::RunDigest::read(root / "run"); }); },
         "file params.json: "},
        {"run sparkline", "run/daily.csv", [](const fs::path& root) { runAt(root / "run", true); },
         [](const fs::path& root) { return runFileError([&] { kit::RunSparkline::read(root / "run", 10); }); },
         "file daily.csv: "},
        {"unstamped run sparkline", "run/daily.csv", [](const fs::path& root) { runAt(root / "run", false); },
         [](const fs::path& root) { return runFileError([&] { kit::RunSparkline::read(root / "run", 10); }); },
         "file daily.csv: daily.csv: it is not a regular file"},
        {"live replay's rows", "live/a/replay/daily.csv", [](const fs::path& root) { runAt(root / "live/a/replay", true); },
         [](const fs::path& root) { return runFileError([&] { liveReplay(root); }); }, "file daily.csv: "},
        {"live replay's matches", "live/a/replay/matches.csv",
         [](const fs::path& root) { runAt(root / "live/a/replay", false); },
         [](const fs::path& root) { return runFileError([&] { liveReplay(root); }); },
         "file matches.csv: matches.csv: it is not a regular file"},
        {"study folder's manifest", "search/manifest.json", searchAt,
         [](const fs::path& root) { return runFileError([&] { kit::loadStudyFolder(root / "search").waitForFinished(); }); },
         "file manifest.json: manifest.json: not a regular file"},
        {"search folder's spec", "search/search.json", searchAt,
         [](const fs::path& root) { return runFileError([&] { kit::loadSearchFolder(root / "search").waitForFinished(); }); },
         "file search.json: search.json: not a regular file"},
        {"search folder's trials", "search/trials.csv", searchAt,
         [](const fs::path& root) { return runFileError([&] { kit::loadSearchFolder(root / "search").waitForFinished(); }); },
         "file trials.csv: trials.csv: not a regular file"},
        {"walk-forward folder's folds", "wf/folds.csv", walkForwardAt,
         [](const fs::path& root) {
             // Waits inside the lambda for the same reason as the run folder's load above.
             return runFileError([&] { kit::loadWalkForwardFolder(root / "wf").waitForFinished(); });
         },
         "file folds.csv: folds.csv: not a regular file"},
        {"run trace", "trace.json", nullptr,
         [](const fs::path& root) { return thrown([&] { kit::RunTraceFile::load(root / "trace.json"); }); }, kRefused},
        {"scan table", "scan.csv", nullptr,
         [](const fs::path& root) { return thrown([&] { kit::ScanTable::read(root / "scan.csv", {}); }); }, ""},
        {"dropped data's sources", "drop/.sources", nullptr,
         [](const fs::path& root) { return std::to_string(kit::LooseFiles::sources(root / "drop").size()); }, "0"},
        {"script lines", "a.qlm", nullptr,
         [](const fs::path& root) { return kit::FileLines::read(root / "a.qlm", {1}) ? "read" : "none"; }, "none"},
        {"log tail", "app.log", nullptr,
         [](const fs::path& root) { return "[" + kit::SupportZip::tail(root / "app.log", 5) + "]"; }, "[]"},
    };
    return all;
}

// The parameter is an index into sites(), not the row itself.
class PipeInPlace : public ::testing::TestWithParam<size_t> {};

// Two things are checked apart from each other: that the reader didn't wait, and what it gave. A
// reader that gives the right answer after waiting still fails.
TEST_P(PipeInPlace, IsRefusedWithoutWaiting) {
    const Site& site = sites()[GetParam()];
    test::ScratchDir dir("pipe-in-place");
    // Setup runs before the pipe is put, because it may write a regular file at the very path the
    // pipe takes; done afterwards, it would be writing into the pipe.
    if (site.setup) site.setup(dir.path());
    // Without the pipe the read would prove nothing, so the row stops here.
    ASSERT_TRUE(test::putPipe(dir.path() / site.pipe)) << site.pipe;
    std::string outcome;
    // `outcome` is filled only if the read returns. If it throws, the assignment never happens and
    // the message is taken from the returned PipeRead.
    const test::PipeRead how = test::readBesidePipe(dir.path() / site.pipe, [&] { outcome = site.read(dir.path()); });
    EXPECT_FALSE(how.waited) << site.name << " waited for a writer of " << site.pipe;
    // An escaped error wins over the outcome, which is still empty in that case.
    const std::string got = how.error.empty() ? outcome : how.error;
    // A substring is enough, so rows can leave out path names that change with the scratch folder.
    // An empty `expected` is found at position 0 in any text, so for that row only the waiting
    // counts.
    EXPECT_NE(got.find(site.expected), std::string::npos) << site.name << ": " << got;
}

// The range's end is exclusive, giving 0 to size - 1, and it follows the table, so a new row is
// run without a change here.
INSTANTIATE_TEST_SUITE_P(Readers, PipeInPlace, ::testing::Range<size_t>(0, sites().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and wants them unique, so two rows must still differ after
                             // the replacement.
                             std::string name;
                             // "project's run marks" becomes "project_s_run_marks". The cast is
                             // needed because std::isalnum is undefined for negative char values.
                             for (char c : sites()[info.param].name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
