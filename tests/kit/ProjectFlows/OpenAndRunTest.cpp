// A project window's model on the sample project against the real engine: opening, running a
// script to its end, cancelling, failing, and following the folder on disk.
#include <QSettings>
#include <fstream>

#include "ProjectFlowsSupport.h"
#include "core/run/RunFolder.h"
#include "kit/Design/Format.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectScripts.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/RememberedShown.h"
#include "kit/Run/PanelNotes.h"
#include "kit/Model/ProjectStartup.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

bool holdsFolderWithoutManifest(const fs::path& runs) {
    std::error_code ec;
    for (fs::directory_iterator it(runs, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory() && !fs::exists(it->path() / "manifest.json")) return true;
    return false;
}

}  // namespace

TEST_F(ProjectFlowTest, OpensOnTheSampleScriptOrTheRememberedOneAndStartsReady) {
    const fs::path folder = freshFolder();
    makeSample(folder);
    Recorded record;
    ProjectModel& m = open(folder, &record);
    ASSERT_TRUE(m.selection());
    EXPECT_EQ(*m.selection(), SidebarItem::script("rsi2_pullback.qlm"));
    EXPECT_EQ(m.navigation().visited().size(), 1u);
    EXPECT_EQ(m.startup().engineStatus().state, EngineStatus::State::starting);
    EXPECT_FALSE(m.startup().hasStarted());
    started(m);
    EXPECT_EQ(m.startup().engineStatus().state, EngineStatus::State::ready);
    EXPECT_TRUE(m.startup().hasStarted());
    ASSERT_TRUE(m.projectData().openData());
    EXPECT_FALSE(m.projectData().dataProblem());
    ASSERT_TRUE(m.projectData().dataEntry());
    EXPECT_EQ(m.projectData().dataEntry()->name, *m.file().data);
    EXPECT_TRUE(m.running().canRun());
    // A scan script is not run (it is scanned), even before its first check.
    m.setSelection(SidebarItem::script(SampleProject::scan));
    EXPECT_EQ(m.scriptChecks().kind(*m.selectedScript()), core::ScriptKind::scan);
    EXPECT_FALSE(m.running().canRun());
    m.setSelection(SidebarItem::script("rsi2_pullback.qlm"));

    // The item shown last is remembered for the next window on this folder, also when the folder
    // is named through "..".
    m.setSelection(SidebarItem::script("ma_trend.qlm"));
    ProjectModel& again = open(folder.parent_path() / ".." / folder.parent_path().filename() / folder.filename());
    EXPECT_EQ(*again.selection(), SidebarItem::script("ma_trend.qlm"));
    // A remembered script that is gone is passed over for the sample's first script.
    fs::remove(folder / "ma_trend.qlm");
    EXPECT_EQ(*open(folder).selection(), SidebarItem::script("rsi2_pullback.qlm"));
    // A nested folder keeps its own remembered item.
    QSettings settings(QStringLiteral("Quillmar"), QStringLiteral("Quillmar"));
    EXPECT_NE(RememberedShown::key(folder), RememberedShown::key(folder / "sub"));
}

TEST_F(ProjectFlowTest, ProjectsWithoutUsableDataSayWhy) {
    const fs::path folder = freshFolder();
    Project p = makeSample(folder);
    p.file.data.reset();
    p.save();
    ProjectModel& none = open(folder);
    started(none);
    EXPECT_EQ(none.startup().engineStatus().state, EngineStatus::State::ready);
    EXPECT_EQ(none.projectData().dataProblem(), "Choose the data this project runs on.");
    EXPECT_FALSE(none.projectData().openData());
    EXPECT_FALSE(none.running().canRun());
    EXPECT_TRUE(none.startup().hasStarted());

    p.file.data = "Nowhere";
    p.save();
    ProjectModel& missing = open(folder);
    started(missing);
    EXPECT_EQ(missing.projectData().dataProblem(), "The data \u201cNowhere\u201d is not in the data library.");
    EXPECT_FALSE(missing.projectData().dataEntry());
    // Choosing data that exists writes the project file and opens it.
    await(missing.projectData().useData(std::string(SampleProject::dataName)));
    EXPECT_TRUE(missing.projectData().openData());
    EXPECT_FALSE(missing.projectData().dataProblem());
    EXPECT_EQ(Project::load(folder).file.data, SampleProject::dataName);
}

// The project's entry moved out of the library and put back, while the project is open: it says
// its data is gone, then opens it again, each as soon as the library's entries are read again.
TEST_F(ProjectFlowTest, AProjectFollowsItsEntryOutOfTheLibraryAndBack) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    ASSERT_TRUE(m.projectData().openData());
    const std::string name(SampleProject::dataName);
    const fs::path entry = library().entryFolder(name), away = folder.parent_path() / "trashed entry";
    fs::rename(entry, away);
    m.projectData().dataLibraryChanged();
    ASSERT_TRUE(
        spinUntil([&] { return !m.projectData().openData() && m.projectData().dataProblem().has_value(); }, 60000));
    EXPECT_EQ(m.projectData().dataProblem(), "The data \u201c" + name + "\u201d is not in the data library.");
    EXPECT_FALSE(m.projectData().dataEntry());
    fs::rename(away, entry);
    m.projectData().dataLibraryChanged();
    ASSERT_TRUE(spinUntil([&] { return m.projectData().openData().has_value(); }, 60000))
        << m.projectData().dataProblem().value_or("");
    EXPECT_FALSE(m.projectData().dataProblem());
    ASSERT_TRUE(m.projectData().dataEntry());
    EXPECT_EQ(m.projectData().dataEntry()->name, name);
}

TEST_F(ProjectFlowTest, RunsTheScriptToItsEndSelectsAndAnnouncesIt) {
    const fs::path folder = freshFolder();
    Recorded record;
    ProjectModel& m = openSample(folder, &record);
    const ScriptFile rsi = script(m, "rsi2_pullback");
    std::vector<QString> changes;
    QObject listening;
    QObject::connect(&m, &ProjectModel::changed, &listening, [&](const QString& c) { changes.push_back(c); });

    m.running().runCurrent(rsi, m.file().run);
    ASSERT_TRUE(m.jobs().activeRun());  // at once
    EXPECT_EQ(m.jobs().activeRun()->kind, JobKind::run);
    EXPECT_FALSE(m.running().canRun());
    const fs::path runFolder = m.jobs().activeRun()->folder;
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    EXPECT_FALSE(m.jobs().runFailure()) << (m.jobs().runFailure() ? m.jobs().runFailure()->what() : "");
    EXPECT_FALSE(record.dock.empty());  // progress was reported while it ran
    EXPECT_NE(std::find(changes.begin(), changes.end(), "activeProgress"), changes.end());
    EXPECT_NE(std::find(changes.begin(), changes.end(), "activeTimeLeft"), changes.end());
    EXPECT_EQ(m.jobs().activeTimeLeft(), TimeLeft{});
    EXPECT_EQ(record.awake, 1);
    EXPECT_EQ(record.asleep, 1);

    ASSERT_EQ(m.runs().size(), 1u);
    EXPECT_EQ(m.runs()[0].url, runFolder);
    EXPECT_EQ(*m.selection(), SidebarItem::run(runFolder.filename().string()));
    ASSERT_TRUE(m.jobs().lastFinished());
    EXPECT_EQ(m.jobs().lastFinished()->name, "rsi2_pullback");
    EXPECT_EQ(m.jobs().lastFinished()->folder, runFolder);
    ASSERT_EQ(record.announcements.size(), 1u);
    const std::string& said = record.announcements[0];
    // The CAGR as every window writes it: the locale's percent and minus sign, one decimal.
    const auto made = qm::core::RunFolder::read(runFolder);
    ASSERT_TRUE(made.metrics && made.metrics->cagr);
    EXPECT_EQ(said, "rsi2_pullback finished. CAGR " + qm::kit::Format::signedPercent(made.metrics->cagr, 1) + ".");
    EXPECT_TRUE(record.notices.empty());  // the application is active
    // The run is recorded in the tries log and its head kept in the project file.
    ASSERT_TRUE(spinUntil([&] { return m.file().triesHead.has_value(); }, 60000));
    EXPECT_EQ(Project::load(folder).file.triesHead, m.file().triesHead);
    EXPECT_TRUE(fs::exists(folder / "tries.jsonl"));

    // A second run: it is number 2, compares with the first, and stepping moves between them.
    runToEnd(m, "rsi2_pullback");
    ASSERT_EQ(m.runs().size(), 2u);
    const RunEntry newer = m.runs()[0], older = m.runs()[1];
    EXPECT_EQ(*m.selection(), SidebarItem::run(newer.id()));
    EXPECT_EQ(m.runNumber(newer), 2);
    EXPECT_EQ(m.runNumber(older), 1);
    EXPECT_EQ(m.comparisons().previousRun(newer), older);
    EXPECT_FALSE(m.tabs().runStep(true));
    EXPECT_EQ(m.tabs().runStep(false), older);
    m.tabs().setRunTab(RunTab::trades);
    m.tabs().stepRun(false);
    EXPECT_EQ(*m.selection(), SidebarItem::run(older.id()));
    EXPECT_EQ(m.tabs().runTab(), RunTab::trades);
    EXPECT_FALSE(m.tabs().runStep(false));
    EXPECT_EQ(m.tabs().runStep(true), newer);
    // Go Back returns to the newer run on the tab it showed; Go Forward comes back.
    ASSERT_TRUE(m.navigation().canGoBack());
    m.navigation().goBack();
    EXPECT_EQ(*m.selection(), SidebarItem::run(newer.id()));
    ASSERT_TRUE(m.navigation().canGoForward());
    m.navigation().goForward();
    EXPECT_EQ(*m.selection(), SidebarItem::run(older.id()));
    EXPECT_EQ(m.tabs().runTab(), RunTab::trades);
    // The script shows the run chosen last rather than its newest.
    m.setSelection(SidebarItem::script(rsi.relativePath));
    EXPECT_EQ(m.selectedRun(), older);
}

// The script a failed run is blamed on is renamed: the failure names it by its new name, and the
// Show that leads to it finds it; moved to the Trash, the failure no longer offers a script that
// is gone.
TEST_F(ProjectFlowTest, AFailureFollowsTheScriptItIsBlamedOn) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    core::writeFileAtomically(folder / "broken.qlm", "language 1\nstrategy \"B\" {\n  enter long when nonsense(\n}\n");
    m.refresh().refresh({ProjectArea::files}, {"broken.qlm"});
    m.running().runCurrent(script(m, "broken"), m.file().run);
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 120000));
    ASSERT_TRUE(m.jobs().runFailure());
    ASSERT_TRUE(m.runPanel().failedScript());

    const ScriptFile renamed = m.scriptActions().renameScript(script(m, "broken"), "mended");
    EXPECT_EQ(m.runPanel().failedScript(), renamed);
    EXPECT_TRUE(m.jobs().runFailure()) << "the rename dropped the failure";
    trashBeside(m, folder);
    m.scriptActions().trashScript(renamed);
    EXPECT_FALSE(m.runPanel().failedScript());
    EXPECT_TRUE(m.jobs().runFailure());
}

TEST_F(ProjectFlowTest, CancelledAndFailedRunsLeaveNothingBehind) {
    const fs::path folder = freshFolder();
    makeSample(folder);
    Recorded record;
    record.applicationActive = false;
    ProjectModel& m = open(folder, &record);
    started(m);
    m.running().runCurrent(script(m, "rsi2_pullback"), m.file().run);
    ASSERT_TRUE(m.jobs().activeRun());
    m.jobs().activeRun()->cancel();
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 120000));
    EXPECT_TRUE(m.runs().empty());
    EXPECT_FALSE(m.jobs().runFailure());
    EXPECT_FALSE(m.jobs().lastFinished());
    EXPECT_TRUE(record.announcements.empty());
    EXPECT_TRUE(record.notices.empty());
    EXPECT_FALSE(holdsFolderWithoutManifest(folder / "runs"));

    // A script with an error fails with the engine's message, blamed on the script.
    core::writeFileAtomically(folder / "broken.qlm", "language 1\nstrategy \"B\" {\n  enter long when nonsense(\n}\n");
    m.refresh().refresh({ProjectArea::files}, {"broken.qlm"});
    const ScriptFile broken = script(m, "broken");
    m.running().runCurrent(broken, m.file().run);
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 120000));
    ASSERT_TRUE(m.jobs().runFailure());
    EXPECT_FALSE(std::string(m.jobs().runFailure()->what()).empty());
    EXPECT_EQ(m.runPanel().failedScript(), broken);
    ASSERT_EQ(record.notices.size(), 1u);  // the application is not active
    EXPECT_EQ(record.notices[0].body, "broken failed: " + std::string(m.jobs().runFailure()->what()));
    EXPECT_FALSE(record.notices[0].job);
    EXPECT_TRUE(m.runs().empty());
    EXPECT_FALSE(holdsFolderWithoutManifest(folder / "runs"));

    // A script that cannot be read starts nothing.
    fs::remove(broken.url);
    m.running().runCurrent(broken, m.file().run);
    EXPECT_FALSE(m.jobs().activeRun());
    ASSERT_TRUE(m.jobs().runFailure());
    EXPECT_EQ(std::string(m.jobs().runFailure()->what()).rfind("The script can\u2019t be read: ", 0), 0u);
    EXPECT_EQ(m.jobs().runFailure()->code()->rawValue, "NOT_FOUND");
}

TEST_F(ProjectFlowTest, FollowsTheFolderOnDisk) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    const std::string root = m.refresh().watchRoot();

    // Renaming the selected script selects the new name.
    fs::rename(folder / "rsi2_pullback.qlm", folder / "rsi2_renamed.qlm");
    m.refresh().filesChanged({root + "/rsi2_pullback.qlm", root + "/rsi2_renamed.qlm"});
    EXPECT_EQ(*m.selection(), SidebarItem::script("rsi2_renamed.qlm"));
    // Deleting it selects the next script in the old order.
    fs::remove(folder / "rsi2_renamed.qlm");
    m.refresh().filesChanged({root + "/rsi2_renamed.qlm"});
    ASSERT_TRUE(m.selection());
    EXPECT_EQ(m.selection()->kind, SidebarItem::Case::script);
    EXPECT_NE(m.selection()->payload, "rsi2_renamed.qlm");

    // Editing another checked script sends it to the engine again: its new parameter shows.
    const ScriptFile trend = script(m, "ma_trend");
    await(m.scriptChecks().ensureCheck(trend));
    ASSERT_TRUE(m.scriptChecks().checks().count(trend.relativePath));
    const size_t before = m.scriptChecks().checks().at(trend.relativePath).params->size();
    std::string text = core::readFile(trend.url);
    text.insert(text.rfind('}'), "  param extra_knob = 3 in 1..5 step 1\n");
    core::writeFileAtomically(trend.url, text);
    m.refresh().filesChanged({root + "/" + trend.relativePath});
    ASSERT_TRUE(spinUntil([&] { return m.scriptChecks().checks().at(trend.relativePath).params->size() == before + 1; }, 60000));
    // A hidden folder or a path outside the project changes nothing.
    m.refresh().filesChanged({root + "/.cache/x", "/elsewhere/runs/x"});

    // A run folder written by `qlm run` appears once its manifest is there.
    runToEnd(m, "ma_trend");
    ASSERT_EQ(m.runs().size(), 1u);
    const fs::path written = folder / "runs" / "20990101-000000-ma_trend";
    fs::create_directories(written);
    m.refresh().filesChanged({root + "/runs/20990101-000000-ma_trend"});
    EXPECT_EQ(m.runs().size(), 1u);
    fs::copy(m.runs()[0].url, written, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    m.refresh().filesChanged({root + "/runs/20990101-000000-ma_trend/manifest.json"});
    ASSERT_EQ(m.runs().size(), 2u);
    EXPECT_EQ(m.runs()[0].url, written);

    // Deleting the selected run selects the next older one, then the history.
    m.setSelection(SidebarItem::run(written.filename().string()));
    fs::remove_all(written);
    m.refresh().filesChanged({root + "/runs/20990101-000000-ma_trend"});
    EXPECT_EQ(*m.selection(), SidebarItem::run(m.runs()[0].id()));
    fs::remove_all(m.runs()[0].url);
    m.refresh().filesChanged({root + "/runs"});
    EXPECT_EQ(*m.selection(), SidebarItem::history());
    EXPECT_EQ(m.tabs().navigator(), NavigatorTab::runs);

    // After shutdown no folder change reaches the model.
    close(m);
    core::writeFileAtomically(folder / "late.qlm", "language 1\n");
    m.refresh().filesChanged({root + "/late.qlm"});
    EXPECT_THROW(script(m, "late"), std::runtime_error);
}

TEST_F(ProjectFlowTest, AnOlderCheckNeverOverwritesANewerOne) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    const ScriptFile trend = script(m, "ma_trend");
    await(m.scriptChecks().ensureCheck(trend));
    std::string text = core::readFile(trend.url);
    text.insert(text.rfind('}'), "  param extra_knob = 3 in 1..5 step 1\n");
    core::writeFileAtomically(trend.url, text);
    m.refresh().filesChanged({m.refresh().watchRoot() + "/" + trend.relativePath});  // sends "script.check"
    // The editor stores a check of its own before the engine answers the re-check.
    core::ScriptCheck fromEditor = m.scriptChecks().checks().at(trend.relativePath);
    fromEditor.params = std::vector<core::ParamInfo>{};
    m.scriptChecks().setCheck(trend.relativePath, fromEditor);
    // Give the re-check's answer time to arrive; a later check request goes after it.
    m.scriptChecks().setCheck("other.qlm", fromEditor);
    auto probe = m.engine().checkScript(text);
    await(probe);
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(m.scriptChecks().checks().at(trend.relativePath), fromEditor);
}

namespace {

// The parameter values a finished run recorded, by name.
std::map<std::string, double> usedParams(ProjectModel& m, const RunEntry& run) {
    auto recipe = m.params().recipe(run);
    EXPECT_TRUE(spinUntil([&] { return recipe.isFinished(); }, 60000));
    std::map<std::string, double> used;
    if (recipe.resultCount() < 1) return used;
    for (const auto& p : recipe.result().params) used[p.name] = p.used;
    return used;
}

// Waits for the job under way to end and for its run to be listed and shown; the run shown then.
RunEntry shownAfterJob(ProjectModel& m) {
    EXPECT_TRUE(m.jobs().activeRun().has_value());
    if (!m.jobs().activeRun()) return RunEntry{};
    const std::string made = m.jobs().activeRun()->folder.filename().string();
    EXPECT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    EXPECT_TRUE(spinUntil([&] { return m.selectedRun() && m.selectedRun()->id() == made; }, 60000)) << made;
    EXPECT_FALSE(m.jobs().runFailure());
    return m.selectedRun().value_or(RunEntry{});
}

}  // namespace

// The note under Run names the values the next run sends, whatever the run on screen used: after a
// run made with other values (as a search trial's), "Again with" names the saved values, and the
// run Run then makes records exactly those.
TEST_F(ProjectFlowTest, TheRunNoteNamesTheValuesTheNextRunSends) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    const ScriptFile rsi = script(m, "rsi2_pullback");
    await(m.scriptChecks().ensureCheck(rsi));
    m.params().setParam("entry_level", 15, rsi);
    m.params().setParam("stop_pct", 4, rsi);
    const std::string keys = PanelNotes::runKeys().empty() ? "" : " \u00b7 " + PanelNotes::runKeys();
    EXPECT_EQ(PanelNotes::runNote(runReads(m), english), "With entry_level 15 and stop_pct 4" + keys);

    // A run with stop_pct 16 that the project does not save.
    m.running().startRun(rsi, core::readFile(rsi.url), {{"entry_level", 15}, {"stop_pct", 16}}, m.file().run);
    ASSERT_TRUE(m.jobs().activeRun());
    EXPECT_EQ(usedParams(m, shownAfterJob(m)), (std::map<std::string, double>{{"entry_level", 15}, {"stop_pct", 16}}));
    EXPECT_EQ(PanelNotes::runNote(runReads(m), english), "Again with entry_level 15 and stop_pct 4" + keys);

    // Run from here sends what the note names.
    struct Case {
        double stop;
        std::string note;
    };
    for (const Case& c : {Case{4, "Again with entry_level 15 and stop_pct 4"}, Case{16, "Again with entry_level 15 and stop_pct 16"}}) {
        m.params().setParam("stop_pct", c.stop, rsi);
        EXPECT_EQ(PanelNotes::runNote(runReads(m), english), c.note + keys);
        m.runSelection();
        ASSERT_TRUE(m.jobs().activeRun()) << c.note;
        EXPECT_EQ(usedParams(m, shownAfterJob(m)), (std::map<std::string, double>{{"entry_level", 15}, {"stop_pct", c.stop}}))
            << c.note;
        EXPECT_EQ(PanelNotes::runNote(runReads(m), english), c.note + keys);
    }
}
