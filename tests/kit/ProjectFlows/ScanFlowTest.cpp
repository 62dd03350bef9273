// Scanning from the project window's model against the real engine: the scan script's last day,
// stepping a day back, a range with every member, candidates of a strategy, export, and the
// failure sentences.
#include "ProjectFlowsSupport.h"

#include <fstream>

#include "core/protocol/EngineFailure.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectScripts.h"
#include "kit/Model/ProjectRunning.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

// Gives null when the sample has no such script, so callers assert before dereferencing. They also
// copy the ScriptFile at once, so nothing later in a test leans on a pointer into the model's
// list.
const ScriptFile* scanScript(const ProjectModel& m) {
    for (const auto& s : m.scripts())
        if (s.name() == "oversold_above_trend") return &s;
    return nullptr;
}

}  // namespace

// One scan state is fetched once and followed through three scans in turn: the last day, the day
// before it, then a range. Each part builds on the result the earlier one left, so their order
// matters.
TEST_F(ProjectFlowTest, AScanScriptIsScannedSteppedAndExported) {
    ProjectModel& m = openSample(freshFolder());
    const ScriptFile* found = scanScript(m);
    ASSERT_NE(found, nullptr);
    const ScriptFile scan = *found;
    m.setSelection(SidebarItem::script(scan.relativePath));
    EXPECT_EQ(m.scriptChecks().kind(scan), core::ScriptKind::scan);
    EXPECT_TRUE(m.scans().showsScan());
    EXPECT_TRUE(m.scans().canScan());
    EXPECT_FALSE(m.scans().canScanCandidates());

    auto state = m.scans().scanState(scan);
    EXPECT_EQ(state->days(), core::ScanDays::last());
    const auto runsBefore = m.runs().size();
    // The call comes back with the scan still in flight and no job registered, so the wait below
    // must watch the state's running() and not activeRun().
    m.running().runCurrent(scan, m.file().run);  // the Run command scans a scan script
    EXPECT_FALSE(m.jobs().activeRun());
    EXPECT_TRUE(state->running());
    EXPECT_FALSE(m.scans().canScan());  // the same script's scan is in flight
    ASSERT_TRUE(spinUntil([&] { return !state->running(); }, 120000));
    ASSERT_FALSE(state->failure()) << *state->failure();
    ASSERT_TRUE(state->result() && state->table());
    // A copy, because the later scans replace the state's result while the day to step to, the
    // last day and the output path of this first scan are still needed.
    const core::ScanResult first = *state->result();
    EXPECT_EQ(first.days, 1);
    EXPECT_GT(first.members, 0);
    EXPECT_EQ(static_cast<int64_t>(state->table()->size()), first.rows);
    EXPECT_EQ(state->source(), m.unsaved().source(scan));
    const auto firstOut = std::filesystem::path(first.out);
    EXPECT_EQ(firstOut.parent_path(), home() / "scans");
    EXPECT_EQ(firstOut.stem().string().size(), 36u);
    ASSERT_TRUE(first.before.has_value());
    EXPECT_EQ(m.runs().size(), runsBefore);

    // Export copies the engine's file, header and all, over an existing file.
    const auto exported = m.folder() / "exported.csv";
    // The temporary stream is closed at the end of this statement, so the old text is on disk
    // before the export has to replace it.
    std::ofstream(exported) << "old";
    ASSERT_TRUE(m.scans().exportScan(scan, exported));
    EXPECT_EQ(core::readFile(exported), core::readFile(firstOut));

    // A day back: the step sets the day, the next scan replaces the rows and the earlier file.
    m.scans().stepScan(false);
    EXPECT_EQ(state->span(), ScanState::Span::day);
    // The expected day comes from the engine's own result, not from subtracting one from the last
    // day, so a gap such as a weekend doesn't matter.
    EXPECT_EQ(state->day(), first.before->day);
    EXPECT_EQ(state->days(), core::ScanDays::on(first.before->day.iso()));
    m.scans().scanSelectedScript();
    ASSERT_TRUE(spinUntil([&] { return !state->running(); }, 120000));
    ASSERT_FALSE(state->failure()) << *state->failure();
    EXPECT_EQ(state->result()->to.day, first.before->day);
    EXPECT_FALSE(std::filesystem::exists(firstOut));
    EXPECT_TRUE(std::filesystem::exists(state->result()->out));

    // A range with every member lists every member on each day.
    state->setSpan(ScanState::Span::range);
    const core::Day last = first.to.day;
    // Fourteen calendar days back. How many of them the scan covers depends on the data, so the
    // test only asks for more than one.
    state->setFrom(core::Day::fromDaysSinceEpoch(last.daysSinceEpoch() - 14));
    state->setTo(last);
    state->setEvery(true);
    m.scans().scanSelectedScript();
    ASSERT_TRUE(spinUntil([&] { return !state->running(); }, 120000));
    ASSERT_FALSE(state->failure()) << *state->failure();
    EXPECT_GT(state->result()->days, 1);
    // With every member listed the rows are a full grid: 10 days of 50 members would give 500
    // rows, with none dropped by the script's filter.
    EXPECT_EQ(state->result()->rows, state->result()->days * state->result()->members);
    ASSERT_TRUE(state->table()->column("date").has_value());

    // Closing the window removes the last output.
    const auto lastOut = std::filesystem::path(state->result()->out);
    // The output path was copied out first, because after the close and the clear neither the
    // model nor its reference m may be used.
    close(m);
    models_.clear();
    EXPECT_FALSE(std::filesystem::exists(lastOut));
}

TEST_F(ProjectFlowTest, AStrategysCandidatesAreScannedAndABadScriptFailsWithItsSentence) {
    ProjectModel& m = openSample(freshFolder());
    const ScriptFile strategy = script(m, "rsi2_pullback");
    m.setSelection(SidebarItem::script(strategy.relativePath));
    // A strategy shows no scan until its candidates are asked for; asking is enough, as the same
    // call is true below before the scan has finished.
    EXPECT_FALSE(m.scans().showsScan());
    ASSERT_TRUE(m.scans().canScanCandidates());
    m.scans().scanCandidates();
    EXPECT_TRUE(m.scans().showsScan());
    auto state = m.scans().scanState(strategy);
    ASSERT_TRUE(spinUntil([&] { return !state->running(); }, 120000));
    ASSERT_FALSE(state->failure()) << *state->failure();
    EXPECT_EQ(state->result()->kind, core::ScriptKind::strategy);
    // Kept by value so that the failed scan below can be compared with it; a reference into the
    // state would compare the result with itself.
    const auto kept = *state->result();

    // A script the engine refuses: the failure is the engine's sentence, the rows stay.
    m.unsaved().setUnsavedText(strategy.relativePath, std::string("strategy\nthis is not a script\n"));
    m.scans().scanSelectedScript();
    ASSERT_TRUE(spinUntil([&] { return !state->running(); }, 120000));
    ASSERT_TRUE(state->failure().has_value());
    EXPECT_FALSE(state->failure()->empty());
    EXPECT_EQ(state->result(), kept);
    // After a failure the source is the text that was last tried, while the rows still come from
    // the scan before it, so the two no longer belong together.
    EXPECT_EQ(state->source(), std::string("strategy\nthis is not a script\n"));
}

// Two scripts swapped by name (a to tmp, b to a): the script now at a's path shows none of a's
// candidate rows, nor does a script that takes the path of one moved to the Trash.
TEST_F(ProjectFlowTest, AScriptGivenAnotherScriptsNameShowsNoneOfItsCandidates) {
    ProjectModel& m = openSample(freshFolder());
    m.moveToTrash = trashInto(m.folder().parent_path() / "trash");
    // scanCandidates takes no script and works on the selection, so the script is selected first.
    // The helper waits for the end of the scan and expects rows, since the checks on leftovers
    // would prove nothing without them.
    auto candidates = [&](const ScriptFile& s) {
        m.setSelection(SidebarItem::script(s.relativePath));
        m.scans().scanCandidates();
        auto state = m.scans().scanState(s);
        EXPECT_TRUE(spinUntil([&] { return !state->running(); }, 120000));
        EXPECT_TRUE(state->result().has_value()) << state->failure().value_or("");
        return state;
    };
    const ScriptFile rsi = script(m, "rsi2_pullback");
    const std::string path = rsi.relativePath;
    candidates(rsi);
    const std::string output = m.scans().scanState(rsi)->result()->out;

    // This rename must come first, as it frees the path that the next one takes. The copied entry
    // in rsi still holds the old path afterwards.
    m.scriptActions().renameScript(rsi, "tmp");
    const ScriptFile newcomer = m.scriptActions().renameScript(script(m, "ma_trend"), "rsi2_pullback");
    ASSERT_EQ(newcomer.relativePath, path);
    auto shown = m.scans().scanState(newcomer);
    EXPECT_FALSE(shown->result()) << "a script shows another script's candidates as its own";
    EXPECT_FALSE(shown->source());
    EXPECT_FALSE(fs::exists(output)) << "the rows no script shows are left behind";

    // Scanned, moved to the Trash, its path taken by a new script: the new script starts afresh;
    // before that, Undo puts the script back with its rows.
    candidates(newcomer);
    std::function<void()> undo;
    // Set only after the two renames, so the step caught here is the one that trashing the script
    // registers.
    m.undo().registrar = [&undo](const std::string&, std::function<void()> step) { undo = std::move(step); };
    m.scriptActions().trashScript(newcomer);
    ASSERT_TRUE(undo);
    undo();
    EXPECT_TRUE(m.scans().scanState(script(m, "rsi2_pullback"))->result()) << "the script put back lost its rows";
    m.scriptActions().trashScript(script(m, "rsi2_pullback"));
    // The script now called tmp is the one scanned first, and its output file was already gone
    // after its rename, so a result found here could only be the trashed script's.
    const ScriptFile third = m.scriptActions().renameScript(script(m, "tmp"), "rsi2_pullback");
    EXPECT_FALSE(m.scans().scanState(third)->result()) << "a script shows a trashed script's candidates as its own";
}

TEST_F(ProjectFlowTest, AnEditedScanScriptIsPreviewedByScanningIt) {
    ProjectModel& m = openSample(freshFolder());
    m.previews().previewDelay = std::chrono::milliseconds(50);
    const ScriptFile* found = scanScript(m);
    ASSERT_NE(found, nullptr);
    const ScriptFile scan = *found;
    m.setSelection(SidebarItem::script(scan.relativePath));
    // The check is awaited so that the script is known to be a scan before the edit; the preview
    // is then tested on that known kind.
    await(m.scriptChecks().ensureCheck(scan));
    ASSERT_EQ(m.scriptChecks().checks().at(scan.relativePath).kind, core::ScriptKind::scan);
    auto state = m.scans().scanState(scan);
    ASSERT_FALSE(state->result());

    const std::string edited = m.unsaved().source(scan) + "\n// edited\n";
    m.unsaved().setUnsavedText(scan.relativePath, edited);
    m.previews().schedulePreview(scan);
    // The preview starts only after its delay, so waiting for running() to be false would succeed
    // before it began. The result is accepted too, for a scan that starts and ends between two
    // looks.
    ASSERT_TRUE(spinUntil([&] { return state->running() || state->result(); }, 30000));
    ASSERT_TRUE(spinUntil([&] { return !state->running(); }, 120000));
    ASSERT_FALSE(state->failure()) << *state->failure();
    ASSERT_TRUE(state->result());
    EXPECT_EQ(state->source(), edited);  // the unsaved text was scanned
    EXPECT_FALSE(m.jobs().activeRun());
    EXPECT_FALSE(m.previews().latest());  // no preview run was made of it
    EXPECT_TRUE(m.runs().empty());
}

TEST(ScanMessage, TooLargeCountsAndOtherFailures) {
    // Null details leave the failure without any JSON, which is a different case from JSON that
    // lacks a code or a row count.
    const auto failure = [](const char* details) {
        std::optional<core::JSONValue> json;
        if (details) json = core::JSONValue(core::Json::parse(details));
        return EngineError::failure(core::EngineFailure{core::EngineErrorCode::badRequest, "The engine's own sentence.", json});
    };
    // The expected sentence groups digits with commas, so the default locale is fixed here instead
    // of being taken from the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::string tail = " rows, more than the million a scan lists. Scan fewer days, or without Every Member.";
    // A count is shown only when it is a usable number: 2500000.5 loses its fraction and reads
    // 2,500,000, while a missing count, a text or 1e300, far beyond 64 bits, falls back to "more
    // than a million".
    struct Case {
        const char* details;
        std::string expected;
    } cases[] = {
        {R"({"code":"SCAN_TOO_LARGE","rows":2500000.5})", "That’s 2,500,000" + tail},
        {R"({"code":"SCAN_TOO_LARGE"})", "That’s more than a million" + tail},
        {R"({"code":"SCAN_TOO_LARGE","rows":"many"})", "That’s more than a million" + tail},
        {R"({"code":"SCAN_TOO_LARGE","rows":1e300})", "That’s more than a million" + tail},
        {R"({"code":"OTHER","rows":5})", "The engine's own sentence."},
        {nullptr, "The engine's own sentence."},
    };
    for (const auto& c : cases) EXPECT_EQ(ProjectScans::scanMessage(failure(c.details)), c.expected) << c.details;
    EXPECT_EQ(ProjectScans::scanMessage(EngineError::stopped()), EngineError::stopped().what());
}

TEST(ScanOutputs, OnlyThoseOlderThanADayAreRemovedAtStart) {
    QTemporaryDir dir;
    const auto home = std::filesystem::path(dir.path().toStdString());
    std::filesystem::create_directories(home / "scans");
    const auto old = home / "scans" / "OLD.csv", fresh = home / "scans" / "NEW.csv", other = home / "scans" / "keep.txt";
    for (const auto& p : {old, fresh, other}) std::ofstream(p) << "id\n";
    const auto twoDaysAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    std::filesystem::last_write_time(old, twoDaysAgo);
    // Made as old as the removed file, so that its age can't be what spares it, only its name.
    std::filesystem::last_write_time(other, twoDaysAgo);
    ProjectScans::removeStaleScanOutputs(home);
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(ProjectFlowTest, ThePreviewAfterAnEditScansAScanScript) {
    ProjectModel& m = openSample(freshFolder());
    const ScriptFile* found = scanScript(m);
    ASSERT_NE(found, nullptr);
    const ScriptFile scan = *found;
    m.setSelection(SidebarItem::script(scan.relativePath));
    await(m.scriptChecks().ensureCheck(scan));
    m.previews().previewDelay = std::chrono::milliseconds(10);
    const auto runsBefore = m.runs().size();

    // An edit that widens the filter: the preview scans the editor's text, not the file's.
    std::string text = m.unsaved().source(scan);
    const std::string old = "rsi2 < level";
    // The edit relies on this exact text in the sample script; without it, replace would be given
    // npos and throw.
    ASSERT_NE(text.find(old), std::string::npos);
    text.replace(text.find(old), old.size(), "rsi2 < level * 3");
    m.unsaved().setUnsavedText(scan.relativePath, text);
    m.previews().schedulePreview(scan);
    auto state = m.scans().scanState(scan);
    // Waits for an outcome, not for running() to turn false, which it already is during the
    // preview's delay. A failure ends the wait as well, so it is reported at once.
    ASSERT_TRUE(spinUntil([&] { return state->result().has_value() || state->failure().has_value(); }, 120000));
    ASSERT_FALSE(state->failure()) << *state->failure();
    EXPECT_FALSE(state->running());
    EXPECT_EQ(state->source(), text);
    ASSERT_TRUE(state->table());
    EXPECT_GT(state->table()->size(), 0u);
    EXPECT_EQ(static_cast<int64_t>(state->table()->size()), state->result()->rows);
    EXPECT_TRUE(m.scans().showsScan());  // the results show the rows
    // No run folder is made for it.
    EXPECT_FALSE(m.previews().latest() && m.previews().latest()->entry);
    EXPECT_EQ(m.runs().size(), runsBefore);

    // With automatic runs off, an edit scans nothing.
    const int64_t rows = state->result()->rows;
    m.previews().setRunsAutomatically(false);
    text.replace(text.find("level * 3"), 9, "level * 4");
    m.unsaved().setUnsavedText(scan.relativePath, text);
    m.previews().schedulePreview(scan);
    // The condition is never true, so this just keeps events going for 300 ms, thirty times the 10
    // ms preview delay, giving an unwanted scan time to show itself.
    spinUntil([] { return false; }, 300);
    EXPECT_FALSE(state->running());
    EXPECT_NE(state->source(), text);
    EXPECT_EQ(state->result()->rows, rows);
}
