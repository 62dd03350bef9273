// The application model: home and engine logs, the open-window register, requests waiting for a
// window, dropped items, new and sample projects, the engine check and the crash offer.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <thread>

#include "../Engine/EngineTestSupport.h"
#include "FakeProject.h"
#include "core/io/Files.h"
#include "kit/App/AppModel.h"
#include "kit/Model/JobFolderOwner.h"
#include "kit/Model/DroppedData.h"
#include "kit/Model/Project.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;
using qm::test::FakeProject;
namespace fs = std::filesystem;

namespace {

// Drives the application model without real windows: the fixture supplies a scratch home, a
// settings file and a builder for models, while FakeProject and Opener record what the model asks
// of windows. Tests hand in requests, dropped paths, logs or library entries, then read the
// model's answers, those records and the disk. Models made within one test share home and
// settings, which lets the crash test play several launches in a row. Results that arrive later
// are awaited with spinUntil before they are read.
class App : public ::testing::Test {
protected:
    test::ScratchDir scratch{"appmodel"};
    QTemporaryDir settingsDir;
    std::unique_ptr<QSettings> settings;
    // Only names the folder and doesn't create it, so a test can tell from its existence whether
    // the model wrote anything.
    fs::path home() const { return scratch / "home"; }

    void SetUp() override {
        // An INI file in the temporary folder keeps the tests from reading or changing the real
        // application's settings.
        settings = std::make_unique<QSettings>(settingsDir.filePath("settings.ini"), QSettings::IniFormat);
    }
    // The home is passed in the options' own environment, so the process's variables needn't
    // change. The default helper path leads nowhere, which suits tests that need no engine; those
    // that do pass QM_QLM_PATH. The settings object is the fixture's, so what one model stores the
    // next one reads.
    std::unique_ptr<AppModel> model(QString helper = "/nowhere/qlm", std::optional<fs::path> examples = std::nullopt) {
        return std::make_unique<AppModel>(
            AppModel::Options{{{"QUILLMAR_HOME", home().string()}}, helper, examples}, *settings);
    }
    fs::path project(const std::string& relative) {
        return Project::create(scratch / relative, ProjectFile{}).folder;
    }
};

// Records the paths in call order. Its import answers nullopt, meaning no refusal, so a refusal
// that take returns in these tests comes from the model and not from here.
struct Opener : WindowOpener {
    std::vector<fs::path> opened;
    std::vector<fs::path> imported;
    void openProject(const fs::path& folder) override { opened.push_back(folder); }
    std::optional<std::string> importIntoLibrary(const fs::path& item) override {
        imported.push_back(item);
        return std::nullopt;
    }
};

TEST_F(App, TheHomeFolderComesFromTheEnvironment) {
    // QUILLMAR_HOME is present but empty, which counts as not set: the home then falls to
    // XDG_DATA_HOME, where "/data" gives "/data/Quillmar".
    core::Environment unset{{"QUILLMAR_HOME", ""}, {"XDG_DATA_HOME", "/data"}};
    EXPECT_EQ(AppModel(AppModel::Options{unset, QString("/q"), std::nullopt}, *settings).home(), fs::path("/data/Quillmar"));
    auto m = model();
    EXPECT_EQ(m->home(), home());
    EXPECT_EQ(m->engine().logFile().toStdString(), (home() / "Logs" / "engine-app.log").string());
    EXPECT_FALSE(fs::exists(home())) << "making the model creates no folder";
}

TEST_F(App, EachProjectFolderGetsItsOwnEngineLog) {
    auto m = model();
    // The name joins the folder's last part with eight hex digits that depend on the path as
    // written, so the trailing slash on the next line gives another log. The digits are pinned: a
    // change in how they are derived shows up here.
    EXPECT_EQ(m->engineLog("/x/Alpha"), home() / "Logs" / "engine-Alpha-2f6ee244.log");
    EXPECT_EQ(m->engineLog("/x/Alpha/"), home() / "Logs" / "engine-Alpha-b4da70df.log");
    // Both folders are called Alpha, so only the digits keep their logs apart.
    EXPECT_NE(m->engineLog("/y/Alpha"), m->engineLog("/x/Alpha"));
    auto engine = m->makeEngine("/x/Alpha");
    EXPECT_EQ(engine->logFile().toStdString(), m->engineLog("/x/Alpha").string());
    EXPECT_FALSE(engine->processIdentifier().has_value()) << "nothing is launched";
}

TEST_F(App, TheRegisterFindsAWindowByProjectKey) {
    auto m = model();
    FakeProject alpha("/x/Alpha"), beta("/x/Beta");
    m->didOpen(&alpha);
    m->didOpen(&beta);
    // Unlike the log names, the register compares tidied paths: a trailing slash, a "." and a ".."
    // all lead to the same window, so "/x/Gamma/../Beta" finds Beta. The answer is the very
    // pointer given to didOpen.
    EXPECT_EQ(m->openProject("/x/Alpha/"), &alpha);
    EXPECT_EQ(m->openProject("/x/./Alpha"), &alpha);
    EXPECT_EQ(m->openProject("/x/Gamma/../Beta"), &beta);
    EXPECT_EQ(m->openProject("/x/Gamma"), nullptr);
    m->didClose(&alpha);
    EXPECT_EQ(m->openProjects(), std::vector<OpenProject*>{&beta});
}

TEST_F(App, EveningRequestsWaitForTheirWindowAndKeepTheLaterFlag) {
    auto m = model();
    // The flag taken back is not the argument: in the cases here it is true when the request came
    // with false while no window was open. This first request alone would thus leave true, so the
    // false taken below shows that the second replaced it, under the same key despite the slash.
    m->requestEvening("/x/Alpha", false);
    m->requestEvening("/x/Alpha/", true);
    EXPECT_EQ(m->takeEveningRequest("/x/Alpha"), std::optional<bool>(false)) << "later request replaced the first";
    // Taking a request removes it, so it can't be served twice.
    EXPECT_EQ(m->takeEveningRequest("/x/Alpha"), std::nullopt);

    m->requestEvening("/x/Alpha", false);  // no window open, application in the background
    FakeProject alpha("/x/Alpha");
    // A window that is open but not yet started can't act on the request, so serving must leave it
    // waiting instead of using it up.
    alpha.started = false;
    m->didOpen(&alpha);
    m->serveEveningRequest("/x/Alpha");
    EXPECT_EQ(m->takeEveningRequest("/x/Alpha"), std::optional<bool>(true)) << "a starting window leaves the request";

    m->requestEvening("/x/Alpha", false);  // a window is open now: the application stays
    alpha.started = true;
    m->serveEveningRequest("/x/Alpha");
    EXPECT_EQ(m->takeEveningRequest("/x/Alpha"), std::nullopt);
    // The request is gone as soon as it is served, but the window may hear of it only once the
    // event loop runs, hence the wait before its record is read.
    ASSERT_TRUE(kit::testing::spinUntil([&] { return !alpha.evenings.empty(); }, 2000));
    EXPECT_EQ(alpha.evenings, std::vector<bool>{false});
}

TEST_F(App, ShowRequestsSelectInAStartedWindowOrWait) {
    auto m = model();
    FinishedJob stress{"r1", 0, JobKind::stress, "/x/Alpha/runs/r1"};
    FinishedJob walk{"s1", 0, JobKind::walkForward, "/x/Alpha/searches/s1"};
    // No window is open yet, so the request waits under the project's key and can be taken with a
    // trailing slash as well.
    m->requestShow(stress, "/x/Alpha");
    EXPECT_EQ(m->takeShowRequest("/x/Alpha/"), std::optional(stress));

    FakeProject alpha("/x/Alpha");
    // The names this fake window can show. "gone" is left out, so the third request below plays a
    // job whose folder was deleted.
    alpha.showable = {"r1", "s1"};
    m->didOpen(&alpha);
    m->requestShow(stress, "/x/Alpha");
    m->requestShow(walk, "/x/Alpha");
    m->requestShow(FinishedJob{"gone", 0, JobKind::run, "/x/Alpha/runs/gone"}, "/x/Alpha");
    ASSERT_EQ(alpha.selected.size(), 2u) << "a deleted job folder changes nothing";
    // A stress job belongs to a run, so it selects that run with the robustness tab; a
    // walk-forward selects an entry among the searches, without the tab.
    EXPECT_EQ(alpha.selected[0], (ShowSelection{ShowSelection::Item::run, "r1", true}));
    EXPECT_EQ(alpha.selected[1], (ShowSelection{ShowSelection::Item::search, "s1", false}));
    // None of the three requests stays behind, not even the one that selected nothing, so a later
    // window isn't asked for it again.
    EXPECT_EQ(m->takeShowRequest("/x/Alpha"), std::nullopt);
}

TEST_F(App, ShowSelectionFollowsTheJobKind) {
    struct Case {
        JobKind kind;
        ShowSelection::Item item;
        bool robustness;
    };
    for (auto c : {Case{JobKind::run, ShowSelection::Item::run, false},
                   Case{JobKind::search, ShowSelection::Item::search, false},
                   Case{JobKind::walkForward, ShowSelection::Item::search, false},
                   Case{JobKind::random, ShowSelection::Item::run, true},
                   Case{JobKind::stress, ShowSelection::Item::run, true},
                   Case{JobKind::capacity, ShowSelection::Item::run, true}}) {
        // The job's own name is empty, so "N" can only come from the folder. The trailing slash
        // matters: the plain filename of "/p/runs/N/" is empty, so the slash has to be dropped
        // first.
        auto s = ShowSelection::of(FinishedJob{"", 0, c.kind, "/p/runs/N/"});
        EXPECT_EQ(s.item, c.item);
        EXPECT_EQ(s.robustnessTab, c.robustness);
        EXPECT_EQ(s.name, "N");
    }
}

TEST_F(App, DroppedItemsOpenProjectsOrGetTheirRefusal) {
    auto m = model();
    auto alpha = project("Alpha");
    fs::create_directories(scratch / "Holiday");
    core::writeFileAtomically(scratch / "Holiday" / "notes.md", "nothing here");
    Opener opener;
    // A folder that can't be used is refused by itself: Alpha still opens and joins the recents,
    // and the text returned names only Holiday. Refused price files, in the tests below, stop the
    // whole drop instead.
    auto refusal = m->take({alpha, scratch / "Holiday"}, opener);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], alpha);
    EXPECT_EQ(m->recents().size(), 1u);
    EXPECT_EQ(refusal, std::optional<std::string>(
                           "\u201cHoliday\u201d isn\u2019t a Quillmar project, and holds no market data Quillmar "
                           "reads. Drop a project folder, or CSV or text files of prices, or a folder of them."));
}

TEST_F(App, TwoPriceFilesNamedAlikeAreRefusedAndNothingElseHappens) {
    auto m = model();
    auto alpha = project("Alpha");
    fs::create_directories(scratch / "a");
    fs::create_directories(scratch / "b");
    // The two names differ only in case and lie in different folders, yet they count as alike.
    core::writeFileAtomically(scratch / "a" / "AAPL.csv", "date,close\n");
    core::writeFileAtomically(scratch / "b" / "aapl.csv", "date,close\n");
    Opener opener;
    // Alpha stands between the two files, so the empty lists below show that the price files are
    // judged before a project is opened, whatever the order of the drop.
    auto refusal = m->take({scratch / "a" / "AAPL.csv", alpha, scratch / "b" / "aapl.csv"}, opener);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal, LooseFiles::refusal({scratch / "a" / "AAPL.csv", scratch / "b" / "aapl.csv"}));
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(opener.imported.empty());
    EXPECT_FALSE(fs::exists(home() / LooseFiles::folderName));
}

TEST_F(App, LooseFilesAreStagedAndHandedToTheLibrary) {
    auto m = model();
    core::writeFileAtomically(scratch / "MSFT.csv", "date,close\n");
    Opener opener;
    EXPECT_EQ(m->take({scratch / "MSFT.csv"}, opener), std::nullopt);
    ASSERT_EQ(opener.imported.size(), 1u);
    // The library is handed a folder holding a copy under the file's own name, not the dropped
    // path itself.
    EXPECT_TRUE(fs::exists(opener.imported[0] / "MSFT.csv"));
}

TEST_F(App, PriceFilesDroppedWhileTheLibraryIsBusyAreRefusedAndNotCopied) {
    auto m = model();
    core::writeFileAtomically(scratch / "MSFT.csv", "date,close\n");
    auto alpha = project("Alpha");
    ConversionSetup underWay;
    underWay.source = scratch / "elsewhere";
    underWay.name = "Elsewhere";
    // Setting a conversion is enough to make the library count as busy; no import has to run for
    // this test.
    m->dataLibraryModel().setConversion(underWay);
    Opener opener;
    auto refusal = m->take({scratch / "MSFT.csv", alpha}, opener);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find("Finish the import under way first"), std::string::npos) << *refusal;
    EXPECT_NE(refusal->find("MSFT"), std::string::npos) << *refusal;
    EXPECT_TRUE(opener.imported.empty());
    EXPECT_TRUE(opener.opened.empty()) << "a refusal of the files ends the drop";
    EXPECT_FALSE(fs::exists(home() / LooseFiles::folderName)) << "nothing was copied";

    // With the conversion cleared the same file goes through, so the refusal left nothing behind
    // that blocks a second try.
    m->dataLibraryModel().setConversion(std::nullopt);
    EXPECT_EQ(m->take({scratch / "MSFT.csv"}, opener), std::nullopt);
    EXPECT_EQ(opener.imported.size(), 1u);
}

TEST_F(App, DataChoiceTitlesNameTheYears) {
    DataEntry entry;
    entry.name = "US";
    EXPECT_EQ(AppModel::dataChoiceTitle(entry), "US");
    // A first date without a last one adds nothing to the title: the years need both.
    entry.firstDate = core::Day{2015, 1, 2};
    EXPECT_EQ(AppModel::dataChoiceTitle(entry), "US");
    entry.lastDate = core::Day{2024, 12, 31};
    EXPECT_EQ(AppModel::dataChoiceTitle(entry), "US (2015\u20132024)");
    // Both dates now fall in 2020, so the year is written once and not as a range.
    entry.firstDate = core::Day{2020, 1, 2};
    entry.lastDate = core::Day{2020, 6, 30};
    EXPECT_EQ(AppModel::dataChoiceTitle(entry), "US (2020)");
}

TEST_F(App, ANewProjectNamesTheChosenDataOrNone) {
    auto m = model();
    auto folder = m->newProject(scratch / "Alpha", std::nullopt);
    EXPECT_EQ(Project::load(folder).file.data, std::nullopt);
    EXPECT_EQ(m->proposedData(std::nullopt), std::nullopt);
    // A name passed in comes back as it is, although this home has no library entry called "Mine".
    EXPECT_EQ(m->proposedData("Mine"), std::optional<std::string>("Mine"));
    try {
        m->newProject(scratch / "Alpha", std::nullopt);
        FAIL() << "a second project in one folder";
    } catch (const ProjectError& e) {
        EXPECT_NE(std::string(e.what()).find("already holds a Quillmar project"), std::string::npos);
    }
}

TEST_F(App, TheSampleGoesToProjectsWithoutAskingWhenTheHomeIsSet) {
    auto m = model();
    EXPECT_EQ(m->sampleFolderWithoutAsking(), std::optional(home() / "Projects" / "Sample"));
    // An empty folder is enough to take the name, so the next proposal counts on to "Sample 2".
    fs::create_directories(home() / "Projects" / "Sample");
    EXPECT_EQ(m->sampleFolderWithoutAsking(), std::optional(home() / "Projects" / "Sample 2"));
    // With HOME alone there is no folder to use unasked; nullopt tells the caller that the user
    // has to choose.
    AppModel unset(AppModel::Options{{{"HOME", "/h"}}, QString("/q"), std::nullopt}, *settings);
    EXPECT_EQ(unset.sampleFolderWithoutAsking(), std::nullopt);
}

TEST_F(App, TheSampleNeedsTheExampleScripts) {
    auto m = model("/nowhere/qlm", scratch / "no-examples");
    auto f = m->createSampleProject(home() / "Projects" / "Sample");
    ASSERT_TRUE(kit::testing::spinUntil([&] { return f.isFinished(); }, 5000));
    try {
        // The job fails inside the future, not at the call: waitForFinished rethrows the stored
        // ProjectError here. It doesn't block, as the future has already finished.
        f.waitForFinished();
        FAIL() << "made without examples";
    } catch (const ProjectError& e) {
        EXPECT_EQ(std::string(e.what()), "The example scripts are missing from the app.");
    }
    // The flag must fall after a failure too, or the application would go on showing a sample in
    // the making.
    EXPECT_FALSE(m->isCreatingSample());
}

TEST_F(App, TheSampleIsMadeByTheEngineWhileTheFlagIsSet) {
    auto m = model(QM_QLM_PATH, fs::path(QM_SOURCE_DIR) / "resources" / "examples");
    std::vector<bool> flags;
    // Notes the flag's value at each signal. The list {true, false} checked below means one signal
    // when the work starts and one when it ends, with no repeats.
    QObject::connect(m.get(), &AppModel::creatingSampleChanged, [&] { flags.push_back(m->isCreatingSample()); });
    auto f = m->createSampleProject(*m->sampleFolderWithoutAsking());
    // The flag is already set when the call returns, before the event loop has run, which leaves
    // no gap in which a second sample could be started unnoticed.
    EXPECT_TRUE(m->isCreatingSample());
    ASSERT_TRUE(kit::testing::spinUntil([&] { return f.isFinished(); }, 180000));
    // Checked before result() is read, because a future that failed or was cancelled holds no
    // result to read.
    ASSERT_EQ(f.resultCount(), 1);
    EXPECT_EQ(f.result(), home() / "Projects" / "Sample");
    EXPECT_EQ(Project::load(f.result()).file.data, std::optional<std::string>("Sample"));
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
    EXPECT_EQ(m->sampleFolderWithoutAsking(), std::optional(home() / "Projects" / "Sample 2"));
    // Lets the real engine process end while its model still exists. The outcome isn't asserted,
    // since this is only tidying up.
    auto stopped = m->engine().shutdown();
    kit::testing::spinUntil([&] { return stopped.isFinished(); }, 5000);
}

TEST_F(App, TheEngineCheckReportsFailureThenReadiness) {
    auto broken = model("/nowhere/qlm");
    std::vector<EngineStatus::State> seen;
    auto f = broken->checkEngine();
    ASSERT_TRUE(kit::testing::spinUntil([&] { return f.isFinished(); }, 30000));
    // A launch that fails is reported through the engine's status and message; the test doesn't
    // look at the future's own outcome.
    EXPECT_EQ(broken->engineStatus().state, EngineStatus::State::failed);
    EXPECT_NE(broken->engineStatus().message.indexOf("could not be launched"), -1)
        << broken->engineStatus().message.toStdString();

    auto working = model(QM_QLM_PATH);
    auto g = working->checkEngine();
    ASSERT_TRUE(kit::testing::spinUntil([&] { return g.isFinished(); }, 30000));
    // An ASSERT and not an EXPECT, because the next line dereferences hello, which needs the ready
    // state.
    ASSERT_EQ(working->engineStatus().state, EngineStatus::State::ready);
    EXPECT_FALSE(working->engineStatus().hello->engine.empty());
    auto stopped = working->engine().shutdown();
    kit::testing::spinUntil([&] { return stopped.isFinished(); }, 5000);
}

TEST_F(App, ACrashIsOfferedOnceAfterTheFirstLaunch) {
    fs::create_directories(home() / "Logs");
    auto writeLog = [&](const std::string& name, const std::string& text) {
        std::ofstream(home() / "Logs" / name) << text;
    };
    writeLog("engine-app.log", "qlm: panicked at engine/serve/Worker.cpp:12\n");
    // Which crashes are new is a matter of time, so the pause keeps this log clearly older than
    // the moment the first model stores.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The look through the logs ends off the GUI thread.
    auto checked = [](const std::unique_ptr<AppModel>& m) {
        return kit::testing::spinUntil([&] { return m->crashChecked().isFinished(); }, 10000);
    };
    {
        auto first = model();
        ASSERT_TRUE(checked(first));
        EXPECT_FALSE(first->crash().has_value()) << "crashes before the first launch are not offered";
        // With no stored time, the first launch stores one instead of offering old crashes. The
        // "T" is the separator between date and time in ISO text.
        EXPECT_TRUE(settings->value("CrashesSeenUntil").toString().contains('T'));
    }
    // The second pause puts the next logs clearly after the stored time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The panic is on the second line, so the look can't stop at a log's first line. Beta's log is
    // just as new but has no panic, and must not be listed.
    writeLog("engine-Alpha-00000000.log", "started\nqlm: panicked at engine/sim/Fill.cpp:40\n");
    writeLog("engine-Beta-11111111.log", "started\nnothing wrong\n");
    writeLog("notes.log", "qlm: panicked at somewhere else\n");  // not a log of ours
    auto second = model();
    std::vector<bool> offered;
    QObject::connect(second.get(), &AppModel::crashChanged, [&] { offered.push_back(second->crash().has_value()); });
    ASSERT_TRUE(checked(second));
    // One signal for the whole look through the logs, sent when the crash is already set, so a
    // listener can read it at once.
    EXPECT_EQ(offered, std::vector<bool>{true});
    ASSERT_TRUE(second->crash().has_value());
    ASSERT_EQ(second->crash()->files.size(), 1u);
    EXPECT_EQ(second->crash()->files[0].filename(), "engine-Alpha-00000000.log");
    second->dismissCrash();
    EXPECT_FALSE(second->crash().has_value());
    // Alpha's log is still on disk with its panic; only the time kept in the settings stops it
    // from being offered again.
    auto third = model();
    ASSERT_TRUE(checked(third));
    EXPECT_FALSE(third->crash().has_value()) << "the same crash is not offered again";

    // The number 12 is no date, so this model behaves like a first launch: it offers nothing,
    // though Alpha's log is there, and stores a proper time over the number.
    settings->setValue("CrashesSeenUntil", 12);
    auto fourth = model();
    ASSERT_TRUE(checked(fourth));
    EXPECT_FALSE(fourth->crash().has_value()) << "a value that is no date counts as missing";
    EXPECT_TRUE(settings->value("CrashesSeenUntil").toString().contains('T'));
}

}  // namespace

// Folders a process left when it ended mid-job (an import stopped by quitting, a reproduce check's
// output) go when the application starts again; finished entries, other processes' folders and
// folders nobody claimed stay.
TEST_F(App, UnfinishedDataEntriesAndCheckOutputsOfAnEndedProcessGoAtTheStart) {
    const fs::path tmp = scratch / "tmp";
    fs::create_directories(tmp);
    const QByteArray previousTmp = qgetenv("TMPDIR");
    // The clean-up also looks in the temporary folder. Pointing TMPDIR into the scratch folder
    // keeps it to the folders made here; the earlier value is put back at the end.
    qputenv("TMPDIR", QByteArray::fromStdString(tmp.string()));
    const fs::path data = home() / "Data";
    // A mark written in an earlier boot names a process that is gone.
    auto deadMark = [](const fs::path& folder) {
        // The pid is this test's own and therefore running, so the pid alone can't decide: the
        // start time and boot that don't match are what make the owner count as gone.
        std::ofstream(JobFolderOwner::markOf(folder)) << "pid " << ::getpid() << "\nstarted 1\nboot another-boot\n";
    };
    struct Folder {
        fs::path path;
        const char* file;  // what it holds, if anything
        enum { dead, live, none } mark;
        bool kept;
    };
    // Under Data, library.json marks an entry as finished and saves it from a dead mark. In the
    // temporary folder a manifest.json saves nothing: a check's output goes with its owner, but
    // only under the quillmar-repro names.
    const std::vector<Folder> folders = {
        {data / "Prices 2", nullptr, Folder::dead, false},
        {data / "Prices 3", "library.json", Folder::dead, true},
        {data / "Prices 4", nullptr, Folder::live, true},
        {data / "Prices", nullptr, Folder::none, true},
        {tmp / "quillmar-repro-A", "manifest.json", Folder::dead, false},
        {tmp / "quillmar-repro-all-B", nullptr, Folder::dead, false},
        {tmp / "quillmar-repro-C", nullptr, Folder::live, true},
        {tmp / "someone-else", nullptr, Folder::dead, true},
    };
    for (const auto& f : folders) {
        fs::create_directories(f.path);
        if (f.file) std::ofstream(f.path / f.file) << "{}";
        if (f.mark == Folder::dead) deadMark(f.path);
        if (f.mark == Folder::live) {
            // Claims the folder for this running process, so its owner counts as live.
            ASSERT_TRUE(JobFolderOwner::claim(f.path));
        }
    }
    // Making the model does the clean-up before the constructor returns, so the disk is checked
    // straight away, without a wait.
    auto m = model();
    for (const auto& f : folders) {
        EXPECT_EQ(fs::exists(f.path), f.kept) << f.path;
        // An ended owner's mark goes, also where its folder stays (finished, or not ours to judge).
        if (f.mark != Folder::none && f.path.parent_path() == data) {
            EXPECT_EQ(fs::exists(JobFolderOwner::markOf(f.path)), f.mark == Folder::live) << f.path;
        }
    }
    // Outside Data and without a known name, a folder is left wholly alone, its dead mark
    // included.
    EXPECT_TRUE(fs::exists(JobFolderOwner::markOf(tmp / "someone-else")));
    for (const auto& f : folders)
        if (f.mark == Folder::live) JobFolderOwner::release(f.path);
    // A null array means the variable was not set at all, so it is removed again and not set to an
    // empty value.
    if (previousTmp.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", previousTmp);
}

// A project names its runs' data by the library's entries: every open project hears when an entry
// comes, goes or takes another name, and only then.
TEST_F(App, OpenProjectsHearWhenTheDataLibraryChanges) {
    auto m = model();
    FakeProject alpha(project("alpha")), beta(project("beta"));
    m->didOpen(&alpha);
    m->didOpen(&beta);
    const fs::path data = home() / "Data";
    auto put = [&](const std::string& folder, const std::string& name) {
        fs::create_directories(data / folder);
        core::writeFileAtomically(data / folder / "library.json",
                                  R"({"name":")" + name + R"(","created":"2025-03-14T09:26:53Z","source":{"kind":"csv","path":"/d/a"},)"
                                  R"("fingerprint":"ff","securities":3,"bars":30,"actions":1,"dates":10,"warnings":2})");
    };
    auto& library = m->dataLibraryModel();
    library.reload();
    // Counted only after a first reload, so whatever was heard while opening and loading is left
    // out of the steps.
    const int start = alpha.libraryChanges;

    struct Step {
        const char* what;
        std::function<void()> change;
        int heard;  // changes heard since the start
    };
    // The counts run on from step to step. The rename moves only the folder while its library.json
    // still says "US", so the rise from 1 to 2 comes from the folder's name.
    const std::vector<Step> steps = {
        {"an entry made", [&] { put("US", "US"); }, 1},
        {"nothing changed", [] {}, 1},
        {"the entry renamed", [&] { fs::rename(data / "US", data / "US Stocks"); }, 2},
        {"the entry removed", [&] { fs::remove_all(data / "US Stocks"); }, 3},
    };
    for (const auto& step : steps) {
        step.change();
        // The steps change only the disk; the library compares and tells the projects when it is
        // reloaded.
        library.reload();
        EXPECT_EQ(alpha.libraryChanges - start, step.heard) << step.what;
        EXPECT_EQ(beta.libraryChanges, alpha.libraryChanges) << step.what;
    }

    // A closed project hears nothing more.
    m->didClose(&beta);
    put("EU", "EU");
    library.reload();
    // EU is the fourth change: alpha hears it, while beta, closed before it, stays at the 3 from
    // the steps.
    EXPECT_EQ(alpha.libraryChanges - start, 4);
    EXPECT_EQ(beta.libraryChanges - start, 3);
}
