// Previews after parameter changes, keeping one, the tries log kept in step, the project's data
// switched and reopened, and the window's shutdown.
#include <signal.h>

#include <QElapsedTimer>
#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "ProjectFlowsSupport.h"
#include "core/messages/LockboxSetting.h"
#include "kit/Model/LockboxLog.h"
#include "kit/Model/LockboxStatus.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectScripts.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

std::vector<fs::path> foldersIn(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
    return out;
}

// The run folders under a project's previews folder (one folder per script name, each holding
// preview run folders).
std::set<fs::path> previewRunsIn(const fs::path& projectPreviews) {
    std::set<fs::path> out;
    for (const auto& script : foldersIn(projectPreviews))
        for (const auto& run : foldersIn(script)) out.insert(run);
    return out;
}

void waitMs(int ms) {
    spinUntil([] { return false; }, ms);
}

}  // namespace

TEST_F(ProjectFlowTest, ParameterChangesStartOnePreviewWhichCanBeKept) {
    const fs::path folder = freshFolder("Alpha");
    ProjectModel& m = openSample(folder);
    const ScriptFile rsi = script(m, "rsi2_pullback");
    await(m.scriptChecks().ensureCheck(rsi));
    m.previews().previewDelay = 600ms;
    int previewsStarted = 0;
    QObject listening;
    QObject::connect(&m.previews(), &PreviewState::changed, &listening, [&] {
        if (m.previews().latest() && m.previews().latest()->running && m.previews().job) ++previewsStarted;
    });

    // Three changes 0.2 s apart: one preview, 0.6 s after the last.
    m.params().setParam("entry_level", 15, rsi);
    waitMs(200);
    m.params().setParam("entry_level", 20, rsi);
    waitMs(200);
    m.params().setParam("entry_level", 25, rsi);
    EXPECT_EQ(Project::load(folder).file.scripts.at("rsi2_pullback.qlm").params.at("entry_level"), 25);
    waitMs(450);
    EXPECT_EQ(previewsStarted, 0);
    ASSERT_TRUE(spinUntil([&] { return m.previews().latest() && m.previews().latest()->entry; }, 120000));
    EXPECT_EQ(previewsStarted, 1);
    const Preview shown = *m.previews().latest();
    EXPECT_FALSE(shown.running);
    EXPECT_EQ(m.shownPreview(), shown.entry);
    EXPECT_EQ(m.selectedRun(), shown.entry);  // the script's results show the preview
    EXPECT_TRUE(m.isPreview(*shown.entry));
    EXPECT_TRUE(m.runs().empty());
    const fs::path previewsOfScript = shown.entry->url.parent_path();
    EXPECT_EQ(previewsOfScript.parent_path().filename().string().rfind("Alpha-", 0), 0u);
    EXPECT_EQ(foldersIn(previewsOfScript).size(), 1u);

    // A second project of the same folder name keeps its own preview.
    const fs::path twin = freshFolder("Alpha");
    ProjectModel& other = openSample(twin);
    const ScriptFile otherRsi = script(other, "rsi2_pullback");
    await(other.scriptChecks().ensureCheck(otherRsi));
    other.previews().previewDelay = 10ms;
    other.previews().schedulePreview(otherRsi);
    ASSERT_TRUE(spinUntil([&] { return other.previews().latest() && other.previews().latest()->entry; }, 120000));
    EXPECT_NE(other.previews().latest()->entry->url.parent_path(), previewsOfScript);
    EXPECT_TRUE(fs::exists(shown.entry->url));

    // Keeping it moves it into the runs and shows it; a second keep does nothing.
    m.previews().keepPreview();
    EXPECT_FALSE(m.previews().latest());
    ASSERT_EQ(m.runs().size(), 1u);
    EXPECT_EQ(m.runs()[0].id(), shown.entry->id());
    EXPECT_FALSE(fs::exists(shown.entry->url));
    EXPECT_EQ(m.selectedRun(), m.runs()[0]);
    m.previews().keepPreview();
    EXPECT_EQ(m.runs().size(), 1u);

    // Turning run-automatically off writes it, and schedules nothing more.
    m.previews().setRunsAutomatically(false);
    EXPECT_EQ(Project::load(folder).file.runAutomatically, false);
    m.params().setParam("entry_level", 10, rsi);
    waitMs(900);
    EXPECT_FALSE(m.previews().latest());
    m.previews().setRunsAutomatically(true);
    EXPECT_EQ(core::readFile(folder / "quillmar-project.json").find("run_automatically"), std::string::npos);
}

// A preview is of one script's text: renamed, the script keeps showing it and keeps it as its own
// run, also across a restart; a preview still running when the script is renamed lands with the
// renamed script; and a script that takes the old name later shows none of it.
TEST_F(ProjectFlowTest, APreviewGoesWithItsScriptThroughARename) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    const ScriptFile rsi = script(m, "rsi2_pullback");
    await(m.scriptChecks().ensureCheck(rsi));
    m.previews().previewDelay = 10ms;
    m.setSelection(SidebarItem::script(rsi.relativePath));
    m.params().setParam("entry_level", 15, rsi);
    ASSERT_TRUE(spinUntil([&] { return m.previews().latest() && m.previews().latest()->entry; }, 120000));
    const RunEntry preview = *m.previews().latest()->entry;
    ASSERT_EQ(m.selectedRun(), preview);

    const ScriptFile dip = m.scriptActions().renameScript(rsi, "dip");
    EXPECT_EQ(m.selection(), SidebarItem::script(dip.relativePath));
    ASSERT_TRUE(m.shownPreview()) << "the renamed script lost the preview of its text";
    EXPECT_EQ(m.shownPreview()->url, preview.url);
    EXPECT_EQ(m.shownPreview()->script, "dip");
    EXPECT_EQ(m.selectedRun(), m.shownPreview());

    // Another script given the old name shows no preview: not the one of the other script's text.
    const ScriptFile other = m.scriptActions().renameScript(script(m, "ma_trend"), "rsi2_pullback");
    m.setSelection(SidebarItem::script(other.relativePath));
    EXPECT_FALSE(m.shownPreview()) << "a script shows another script's preview as its own";
    EXPECT_FALSE(m.selectedRun());

    // A change of params starts a preview; renamed while it runs, it lands with the renamed script.
    m.setSelection(SidebarItem::script(dip.relativePath));
    m.params().setParam("entry_level", 20, dip);
    ASSERT_TRUE(spinUntil([&] { return m.previews().job.has_value(); }, 120000));
    const ScriptFile later = m.scriptActions().renameScript(dip, "dip later");
    ASSERT_TRUE(spinUntil([&] { return !m.previews().job && m.previews().latest() && !m.previews().latest()->running; },
                          120000));
    ASSERT_TRUE(m.previews().latest()->entry) << m.previews().latest()->failure.value_or("");
    EXPECT_EQ(m.previews().latest()->script, later.relativePath);
    const RunEntry second = *m.previews().latest()->entry;
    EXPECT_EQ(second.script, "dip later");
    EXPECT_EQ(m.selectedRun(), second);

    // Kept, it is the renamed script's run, listed under its name now and after a restart.
    m.previews().keepPreview();
    ASSERT_EQ(m.runs().size(), 1u);
    EXPECT_EQ(m.runs()[0].id(), second.id());
    EXPECT_EQ(m.runs()[0].script, "dip later");
    EXPECT_EQ(m.selectedRun(), m.runs()[0]);
    close(m);
    const auto reopened = Project::load(folder).runs();
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_EQ(reopened[0].script, "dip later");
}

// A preview of a script moved to the Trash comes back with it through Undo; once another script
// takes the trashed script's name, that script shows none of the trashed one's preview.
TEST_F(ProjectFlowTest, ATrashedScriptsPreviewIsNoOtherScriptsOwn) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    const auto undo = trashBeside(m, folder);
    const ScriptFile rsi = script(m, "rsi2_pullback");
    await(m.scriptChecks().ensureCheck(rsi));
    m.previews().previewDelay = 10ms;
    m.setSelection(SidebarItem::script(rsi.relativePath));
    m.params().setParam("entry_level", 15, rsi);
    ASSERT_TRUE(spinUntil([&] { return m.previews().latest() && m.previews().latest()->entry; }, 120000));
    const RunEntry preview = *m.previews().latest()->entry;

    m.scriptActions().trashScript(rsi);
    ASSERT_TRUE(*undo);
    (*undo)();
    m.setSelection(SidebarItem::script(rsi.relativePath));
    ASSERT_TRUE(m.shownPreview()) << "the script put back lost its preview";
    EXPECT_EQ(m.shownPreview()->url, preview.url);

    m.scriptActions().trashScript(rsi);
    const ScriptFile other = m.scriptActions().renameScript(script(m, "ma_trend"), "rsi2_pullback");
    m.setSelection(SidebarItem::script(other.relativePath));
    EXPECT_FALSE(m.shownPreview()) << "a script shows a trashed script's preview as its own";
    EXPECT_FALSE(m.selectedRun());
    EXPECT_FALSE(fs::exists(preview.url)) << "the trashed script's preview is left behind";

    // A script renamed onto a trashed script's name keeps its own preview.
    await(m.scriptChecks().ensureCheck(other));
    m.params().setParam("fast", 30, other);
    ASSERT_TRUE(spinUntil([&] { return m.previews().latest() && m.previews().latest()->entry; }, 120000));
    const RunEntry own = *m.previews().latest()->entry;
    m.scriptActions().trashScript(script(m, "down_days_overtuned"));
    const ScriptFile moved = m.scriptActions().renameScript(other, "down_days_overtuned");
    m.setSelection(SidebarItem::script(moved.relativePath));
    ASSERT_TRUE(m.shownPreview()) << "the renamed script lost its own preview";
    EXPECT_EQ(m.shownPreview()->url, own.url);
}

// The home folder's previews hold only what the window can still show, keep or bring back with
// Undo: a preview superseded after a rename goes with the old name's folder, a trashed script's
// preview stays until Undo can no longer bring it back, and a closed window leaves nothing behind,
// nor does one that ended without closing once the project opens again.
TEST_F(ProjectFlowTest, ThePreviewsFolderHoldsOnlyWhatTheWindowCanStillShow) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    const auto undo = trashBeside(m, folder);
    m.previews().previewDelay = 10ms;
    const fs::path root = m.project().previewsFolder(m.home);
    auto previewOf = [&](const ScriptFile& s, const std::string& param, double value) {
        const auto before = m.previews().latest() ? m.previews().latest()->entry : std::nullopt;
        m.setSelection(SidebarItem::script(s.relativePath));
        m.params().setParam(param, value, s);
        EXPECT_TRUE(spinUntil(
            [&] {
                const auto& latest = m.previews().latest();
                return latest && !latest->running && !m.previews().job && latest->entry && latest->entry != before;
            },
            120000));
        return m.previews().latest()->entry.value_or(RunEntry{});
    };

    const ScriptFile rsi = script(m, "rsi2_pullback");
    await(m.scriptChecks().ensureCheck(rsi));
    const RunEntry first = previewOf(rsi, "entry_level", 15);
    EXPECT_EQ(previewRunsIn(root), std::set<fs::path>{first.url});

    // Renamed, the script still shows its preview from under the old name; the next preview of the
    // renamed script replaces it and the old name's folder goes.
    const ScriptFile dip = m.scriptActions().renameScript(rsi, "dip");
    EXPECT_EQ(previewRunsIn(root), std::set<fs::path>{first.url});
    await(m.scriptChecks().ensureCheck(dip));
    const RunEntry second = previewOf(dip, "entry_level", 20);
    EXPECT_EQ(previewRunsIn(root), std::set<fs::path>{second.url}) << "a superseded preview is left behind";
    EXPECT_FALSE(fs::exists(first.url.parent_path())) << "the old name's previews folder is left behind";

    // Run again: one preview folder still.
    const RunEntry third = previewOf(dip, "entry_level", 25);
    EXPECT_EQ(previewRunsIn(root), std::set<fs::path>{third.url});

    // Trashed, the script's preview stays for Undo to bring back, and shows again with it.
    m.scriptActions().trashScript(dip);
    EXPECT_EQ(previewRunsIn(root), std::set<fs::path>{third.url});
    ASSERT_TRUE(*undo);
    (*undo)();
    m.setSelection(SidebarItem::script(dip.relativePath));
    ASSERT_TRUE(m.shownPreview());
    EXPECT_EQ(m.shownPreview()->url, third.url);
    EXPECT_TRUE(fs::exists(third.url / "manifest.json"));

    // Kept, the preview is a run and the previews folder is empty.
    m.previews().keepPreview();
    ASSERT_EQ(m.runs().size(), 1u);
    EXPECT_TRUE(fs::exists(m.runs()[0].url / "manifest.json"));
    EXPECT_FALSE(fs::exists(root));

    // A window closed with a preview shown leaves nothing; one whose process ended mid-way leaves
    // folders that the project's next window clears when it starts.
    await(m.scriptChecks().ensureCheck(dip));  // the check went with the trashed file
    const RunEntry fourth = previewOf(dip, "entry_level", 30);
    EXPECT_EQ(previewRunsIn(root), std::set<fs::path>{fourth.url});
    close(m);
    EXPECT_FALSE(fs::exists(root)) << "a closed window's preview is left behind";
    const fs::path leftover = root / "dip" / "20250307-090503-dip-002a";
    fs::create_directories(leftover);
    core::writeFileAtomically(leftover / "manifest.json", "{}");
    ProjectModel& reopened = open(folder);
    started(reopened);
    EXPECT_FALSE(fs::exists(root)) << "the last window's previews are left behind";
    EXPECT_EQ(reopened.runs().size(), 1u);
}

TEST_F(ProjectFlowTest, TriesAreSeededMovedAndRetired) {
    const fs::path folder = freshFolder();
    makeSample(folder);
    {
        ProjectModel& first = open(folder);
        started(first);
        runToEnd(first, "ma_trend");
        // Run folders are named to the second: the second run starts in a later second, so the
        // two are told apart by age.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        runToEnd(first, "rsi2_pullback");
        ASSERT_EQ(first.runs().size(), 2u);
        close(first);
    }
    // Forget the log: a project with runs and no tries head is seeded, oldest first, one folder a
    // request, each carrying the previous answer's head.
    Project p = Project::load(folder);
    p.file.triesHead.reset();
    p.save();
    fs::remove(folder / "tries.jsonl");
    ProjectModel& m = open(folder);
    started(m);
    ASSERT_TRUE(m.file().triesHead);
    EXPECT_EQ(Project::load(folder).file.triesHead, m.file().triesHead);
    const auto seeded = linesOf(folder / "tries.jsonl");
    ASSERT_FALSE(seeded.empty());
    const auto maAt = core::readFile(folder / "tries.jsonl").find("ma_trend.qlm");
    const auto rsiAt = core::readFile(folder / "tries.jsonl").find("rsi2_pullback.qlm");
    ASSERT_NE(maAt, std::string::npos);
    ASSERT_NE(rsiAt, std::string::npos);
    EXPECT_LT(maAt, rsiAt);  // the older run first
    EXPECT_TRUE(m.tries().triesRefForRun(m.runs()[0].id()));
    EXPECT_EQ(m.tries().triesRefForRun(m.runs()[0].id())->script, "rsi2_pullback.qlm");

    // Renaming the tries of a script, after retiring a path that waits at the destination.
    const std::string before = *m.file().triesHead;
    m.tries().retiring.insert("renamed.qlm");
    m.tries().moveTries("ma_trend.qlm", "renamed.qlm", false);
    EXPECT_FALSE(m.tries().retiring.count("renamed.qlm"));
    ASSERT_TRUE(spinUntil([&] { return linesOf(folder / "tries.jsonl").size() >= seeded.size() + 2; }, 60000));
    const std::string log = core::readFile(folder / "tries.jsonl");
    EXPECT_LT(log.find("retire"), log.find("rename"));
    ASSERT_TRUE(spinUntil([&] { return m.file().triesHead != before; }, 60000));
    m.tries().moveTries("rsi2_pullback.qlm", "copy.qlm", true);
    ASSERT_TRUE(spinUntil([&] { return core::readFile(folder / "tries.jsonl").find("copy") != std::string::npos; }, 60000));

    // A new file at a path waiting for retirement retires that path's tries at once.
    m.tries().retiring.insert("fresh.qlm");
    core::writeFileAtomically(folder / "fresh.qlm", core::readFile(folder / "ma_trend.qlm"));
    m.refresh().refresh({ProjectArea::files}, {"fresh.qlm"});
    EXPECT_FALSE(m.tries().retiring.count("fresh.qlm"));
    ASSERT_TRUE(spinUntil([&] { return core::readFile(folder / "tries.jsonl").find("fresh.qlm") != std::string::npos; }, 60000));

    // Paths waiting at shutdown are retired in path order.
    m.tries().retiring = {"zeta.qlm", "alpha.qlm"};
    const size_t lines = linesOf(folder / "tries.jsonl").size();
    close(m);
    const auto after = linesOf(folder / "tries.jsonl");
    ASSERT_EQ(after.size(), lines + 2);
    EXPECT_NE(after[lines].find("alpha.qlm"), std::string::npos);
    EXPECT_NE(after[lines + 1].find("zeta.qlm"), std::string::npos);
    EXPECT_TRUE(m.tries().retiring.empty());
}

TEST_F(ProjectFlowTest, DataSwitchesEndOnTheLastChoiceAndASealedLockboxCanBeRefused) {
    const fs::path folder = freshFolder();
    makeSample(folder);
    // A second entry: the sample's store under another name (after "Sample", so new sample projects
    // keep using "Sample").
    const DataLibrary lib = library();
    if (!lib.entry("Spare")) {
        fs::copy(lib.entryFolder(SampleProject::dataName), lib.entryFolder("Spare"), fs::copy_options::recursive);
        DataEntry entry = *lib.entry(SampleProject::dataName);
        entry.name = "Spare";
        lib.write(entry);
    }
    ProjectModel& m = open(folder);
    started(m);
    ASSERT_TRUE(m.projectData().openData());
    const std::string sampleStore = m.projectData().openData()->store;

    // Quick switches, none waiting for the one before: the last choice is what ends open.
    auto a = m.projectData().useData("Spare");
    auto b = m.projectData().useData(SampleProject::dataName);
    auto c = m.projectData().useData("Spare");
    await(a);
    await(b);
    await(c);
    ASSERT_TRUE(m.projectData().openData());
    EXPECT_EQ(m.projectData().dataEntry()->name, "Spare");
    EXPECT_NE(m.projectData().openData()->store, sampleStore);
    EXPECT_EQ(m.projectData().openData()->store, lib.store("Spare").string());
    EXPECT_EQ(m.engine().openStore()->store, m.projectData().openData()->store);
    EXPECT_EQ(Project::load(folder).file.data, "Spare");
    // A switch away and straight back: the second call does not answer from the store still open
    // while the first is under way, so the window, the project file and the engine agree.
    auto away = m.projectData().useData(SampleProject::dataName);
    auto back = m.projectData().useData("Spare");
    await(away);
    await(back);
    EXPECT_EQ(m.projectData().dataEntry()->name, "Spare");
    EXPECT_EQ(m.projectData().openData()->store, lib.store("Spare").string());
    EXPECT_EQ(m.engine().openStore()->store, lib.store("Spare").string());
    // The name it already uses writes nothing and still reopens.
    await(m.projectData().useData("Spare"));
    EXPECT_TRUE(m.projectData().openData());

    // A sealed lockbox whose data the engine refuses: the refusal is kept.
    const core::LockboxSetting hideEverything{core::Day{1900, 1, 1}, 1};
    Project p = Project::load(folder);
    p.file.lockbox =
        core::ProjectLockbox{hideEverything, LockboxLog::append(LockboxLog::Entry::Event::seal, hideEverything,
                                                                m.projectData().dataEntry()->fingerprint, folder,
                                                                std::chrono::system_clock::now())};
    p.save();
    ProjectModel& sealed = open(folder);
    ASSERT_EQ(LockboxStatus::of(sealed.file().lockbox, sealed.lockbox().lockboxLog())->state, core::LockboxState::sealed);
    started(sealed);
    EXPECT_FALSE(sealed.projectData().openData());
    ASSERT_TRUE(sealed.projectData().dataProblem());
    EXPECT_EQ(sealed.lockbox().lockboxRefused(), sealed.projectData().dataProblem());
}

TEST_F(ProjectFlowTest, ShutdownDoesNotWaitForASilentEngineBeyondItsBound) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    // The engine stops answering: its process is halted.
    ASSERT_TRUE(m.engine().processIdentifier());
    ASSERT_EQ(::kill(pid_t(*m.engine().processIdentifier()), SIGSTOP), 0);
    m.tries().retiring = {"a.qlm"};
    m.tries().retireTimeout = 300ms;
    QElapsedTimer clock;
    clock.start();
    auto done = m.shutdown();
    ASSERT_TRUE(spinUntil([&] { return done.isFinished(); }, 20000));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(m.tries().retiring.empty());
}

TEST_F(ProjectFlowTest, ATryTheLogCantTakeIsSaidNotLostInSilence) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    std::vector<std::string> alerts;
    m.showAlert = [&](const std::string& s) { alerts.push_back(s); };
    runToEnd(m, "ma_trend");
    ASSERT_TRUE(spinUntil([&] { return fs::exists(folder / "tries.jsonl") && m.file().triesHead; }, 60000));
    EXPECT_TRUE(alerts.empty());
    const std::string log = core::readFile(folder / "tries.jsonl");
    fs::remove(folder / "tries.jsonl");
    fs::create_directory(folder / "tries.jsonl");  // neither read nor written

    std::this_thread::sleep_for(1100ms);
    runToEnd(m, "rsi2_pullback");
    ASSERT_TRUE(spinUntil([&] { return !alerts.empty(); }, 60000)) << "the run's try was dropped without a word";
    EXPECT_EQ(alerts[0].rfind("A try of \u201crsi2_pullback.qlm\u201d couldn\u2019t be recorded in tries.jsonl: ", 0), 0u)
        << alerts[0];
    EXPECT_NE(alerts[0].find("Luck figures count fewer tries than were made"), std::string::npos);
    EXPECT_EQ(m.tries().triesProblem, alerts[0]);

    // Said once while the log stays as it is; the next try that goes in clears it.
    std::this_thread::sleep_for(1100ms);
    runToEnd(m, "rsi2_pullback");
    waitMs(2000);
    EXPECT_EQ(alerts.size(), 1u);
    fs::remove(folder / "tries.jsonl");
    core::writeFileAtomically(folder / "tries.jsonl", log);
    std::this_thread::sleep_for(1100ms);
    runToEnd(m, "rsi2_pullback");
    EXPECT_TRUE(spinUntil([&] { return !m.tries().triesProblem; }, 60000));
    EXPECT_EQ(alerts.size(), 1u);
}
