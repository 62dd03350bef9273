// Running a script on its own, against recorded asks: the script a Run runs, when it may run, a
// scan script scanned rather than run, and the failures that end a run before the engine is asked.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectRunning.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// The relative path is the name the checks map and the expectations use, and the second member is
// the same path under the root. No file is written, so a script's text comes from the `source` ask
// below.
ScriptFile scriptAt(const fs::path& root, const std::string& relativePath) {
    return ScriptFile{relativePath, root / relativePath};
}

// A project's state as running reads it, and what running asked of it.
struct Running {
    // Declared first because the root, the home and the engine's paths are all built from it, and
    // members are initialised in the order they are declared.
    test::ScratchDir dir{"project-running"};
    fs::path root = dir / "P";
    fs::path home = dir / "home";
    // Never launched: every case below ends before a request is sent.
    EngineClient engine{QString::fromStdString((dir / "no-engine").string()), QString::fromStdString((dir / "engine.log").string())};
    ProjectFile file;
    ProjectPreviews previews{root, file, home, [](const ProjectFile&) {}};
    ScriptFile alpha = scriptAt(root, "alpha.qlm");
    ScriptFile beta = scriptAt(root, "beta.qlm");
    ScriptFile finder = scriptAt(root, "finder.qlm");
    // The listed scripts. A run whose owner is not among them, such as "gone", has no script to
    // run again.
    std::vector<ScriptFile> scripts{alpha, beta, finder};
    // Keyed by relative path, such as "alpha.qlm". It starts empty, so no script has been checked
    // until a case adds an entry.
    std::map<std::string, core::ScriptCheck> checks;
    std::vector<RunEntry> runs;
    ProjectRunning::ResultsMap chosen;
    ProjectRunning::RunFolderCache folders;
    // Holds a value from the start, so data counts as open unless a case resets it.
    std::optional<core::OpenInfo> openData = core::OpenInfo{};
    std::optional<ActiveRun> activeRun;

    std::optional<ScriptFile> selectedScript = alpha;
    std::optional<RunEntry> selectedRun;
    std::optional<std::string> unreadable;   // the reading error `source` throws
    std::optional<std::string> noRunFolder;  // the error making a run folder throws

    int scans = 0;
    int previewsCancelled = 0;
    int activeRuns = 0;
    // Calls to `setFailure` in order, including those without an error, which clear the last
    // failure. A run that fails therefore leaves two entries: the clearing, then the error.
    std::vector<std::pair<std::optional<EngineError>, std::optional<ScriptFile>>> failures;

    // Comes after the members it reads. The tests change those members once this is built and
    // expect the change to count, so `running` has to see the live members and not a snapshot.
    ProjectRunning running{engine, ProjectRunning::Reads{file, scripts, checks, runs, chosen, folders, openData, activeRun, previews},
                           asks()};

    // The lambdas capture `this` and look at the members when called, so a test can set
    // `unreadable` or `noRunFolder` after construction. It also ties them to this object: a copy's
    // lambdas would still point at the first one.
    ProjectRunning::Asks asks() {
        ProjectRunning::Asks a;
        a.selectedScript = [this] { return selectedScript; };
        a.selectedRun = [this] { return selectedRun; };
        a.kind = [this](const ScriptFile& s) -> std::optional<core::ScriptKind> {
            // The finder counts as a scan by its path alone; any other script is a strategy,
            // whatever its text.
            return s.relativePath == finder.relativePath ? core::ScriptKind::scan : core::ScriptKind::strategy;
        };
        a.scanSelectedScript = [this] { ++scans; };
        a.source = [this](const ScriptFile&) -> std::string {
            if (unreadable) throw std::runtime_error(*unreadable);
            return "strategy \"x\"\n";
        };
        a.goodCheck = [](const ScriptFile&) { return std::optional<core::ScriptCheck>{}; };
        a.savedParams = [](const ScriptFile&) { return std::map<std::string, double>{}; };
        a.setFailure = [this](std::optional<EngineError> error, std::optional<ScriptFile> script) {
            failures.emplace_back(std::move(error), std::move(script));
        };
        a.cancelPreview = [this] { ++previewsCancelled; };
        // Returns a path without creating the folder, or throws to stand for a folder that can't
        // be made.
        a.newRunFolder = [this](const ScriptFile& s, std::chrono::system_clock::time_point) -> fs::path {
            if (noRunFolder) throw std::runtime_error(*noRunFolder);
            return root / "runs" / s.name();
        };
        a.jobSettings = [](const core::RunSettings& settings) { return settings; };
        a.jobData = [] { return std::optional<JobData>{}; };
        a.jobDataName = [] { return std::optional<std::string>{}; };
        // Counts the call but leaves `activeRun` as it was, so a test that needs a running job
        // sets that member itself.
        a.setActiveRun = [this](ActiveRun) { ++activeRuns; };
        a.follow = [](JobHandle<core::RunSummary>, const fs::path&, std::optional<ScriptFile>) {
            return QFuture<std::optional<core::RunSummary>>{};
        };
        a.reloadRuns = [] {};
        a.setSelection = [](std::optional<SidebarItem>) {};
        a.announce = [](const std::string&) {};
        a.addTries = [](const std::string&, const std::string&, const fs::path&, bool) {};
        a.newPreviewFolder = [this](const ScriptFile& s, std::chrono::system_clock::time_point) -> fs::path {
            return home / "previews" / s.name();
        };
        a.forgetRunFolder = [](const std::string&) {};
        a.setChosenResults = [this](ProjectRunning::ResultsMap map) { chosen = std::move(map); };
        return a;
    }
};

// Differs between callers in severity alone; `ok` keeps its default. What the cases below tell
// apart is therefore the diagnostic's severity.
core::ScriptCheck checkWith(core::Severity severity) {
    core::ScriptCheck check;
    check.diagnostics.push_back(core::Diagnostic{severity, "E1", "something", {}});
    return check;
}

// The selected script wins over the selected run. Without one, the run's script name is looked up
// in the listed scripts, so "alpha" gives "alpha.qlm" and "gone" gives nothing.
TEST(ProjectRunning, RunsTheSelectedScriptElseTheScriptOfTheSelectedRun) {
    struct Case {
        const char* what;
        std::optional<std::string> selectedScript;
        std::optional<std::string> runOf;
        std::optional<std::string> target;
    };
    const std::vector<Case> cases{
        {"a selected script", "beta.qlm", std::nullopt, "beta.qlm"},
        {"a selected script before a run", "beta.qlm", "alpha", "beta.qlm"},
        {"a run of a listed script", std::nullopt, "alpha", "alpha.qlm"},
        {"a run of a script no longer listed", std::nullopt, "gone", std::nullopt},
        {"nothing selected", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Running r;
        // The fixture starts with alpha selected, which would hide the cases that go by the run or
        // by nothing.
        r.selectedScript.reset();
        if (c.selectedScript) r.selectedScript = scriptAt(r.root, *c.selectedScript);
        // The folder name is built as a time, the script's name and a suffix, and the script's
        // name is also given on its own as the last member.
        if (c.runOf) r.selectedRun = RunEntry{r.root / "runs" / ("20240101-000000-" + *c.runOf + "-0001"), std::nullopt, *c.runOf};
        const auto target = r.running.runTarget();
        EXPECT_EQ(target ? std::optional(target->relativePath) : std::nullopt, c.target) << c.what;
    }
}

// An untouched fixture may run: alpha is a strategy, data is open and no job is active. Each case
// changes at most one thing, so a wrong answer points at one condition.
TEST(ProjectRunning, MayRunOnlyAStrategyWithoutErrorsOnOpenDataWhileNoJobRuns) {
    struct Case {
        const char* what;
        std::function<void(Running&)> change;
        bool may;
    };
    const std::vector<Case> cases{
        {"a script never checked", [](Running&) {}, true},
        {"a script whose check only warns", [](Running& r) { r.checks["alpha.qlm"] = checkWith(core::Severity::warning); }, true},
        {"another script's check has errors", [](Running& r) { r.checks["beta.qlm"] = checkWith(core::Severity::error); }, true},
        {"the script's check has errors", [](Running& r) { r.checks["alpha.qlm"] = checkWith(core::Severity::error); }, false},
        {"no data open", [](Running& r) { r.openData.reset(); }, false},
        {"a job running", [](Running& r) { r.activeRun = ActiveRun{}; }, false},
        {"a scan script", [](Running& r) { r.selectedScript = r.finder; }, false},
        {"nothing to run", [](Running& r) { r.selectedScript.reset(); }, false},
    };
    for (const auto& c : cases) {
        Running r;
        c.change(r);
        EXPECT_EQ(r.running.canRun(), c.may) << c.what;
    }
}

// The scan ask takes no script and works on the selection. Scanning the finder while alpha is
// selected would scan the wrong script, so that second call must do nothing and the count stays at
// 1.
TEST(ProjectRunning, ASelectedScanScriptIsScannedAndOneNotShownIsLeftAlone) {
    Running r;
    r.selectedScript = r.finder;
    r.running.runCurrent(r.finder, r.file.run);
    EXPECT_EQ(r.scans, 1);
    r.selectedScript = r.alpha;
    r.running.runCurrent(r.finder, r.file.run);
    EXPECT_EQ(r.scans, 1);
    // Not even a clearing entry is recorded: neither call touches the failure state.
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(r.activeRuns, 0);
}

// `runCurrent` reads the text itself, so a reading error ends the run before a preview is
// cancelled or a job becomes active.
TEST(ProjectRunning, AScriptThatCantBeReadFailsTheRunUnderItsName) {
    Running r;
    r.unreadable = "no such file";
    r.running.runCurrent(r.beta, r.file.run);
    ASSERT_EQ(r.failures.size(), 2u);
    EXPECT_FALSE(r.failures[0].first) << "the last failure is cleared first";
    ASSERT_TRUE(r.failures[1].first);
    // A reading error has the kind `failure` and gets a sentence put before its text, unlike the
    // folder error in the next test.
    EXPECT_EQ(r.failures[1].first->kind(), EngineError::Kind::failure);
    EXPECT_EQ(std::string(r.failures[1].first->what()), "The script can\u2019t be read: no such file");
    // The failure is filed under beta, the script passed in, although alpha is the selected one.
    EXPECT_EQ(r.failures[1].second, r.beta);
    EXPECT_EQ(r.activeRuns, 0);
    EXPECT_EQ(r.previewsCancelled, 0);
}

// `startRun` is given the text, so nothing is read here. The preview is cancelled before the
// folder is asked for, which is why the count is 1 even though the run fails.
TEST(ProjectRunning, ARunFolderThatCantBeMadeFailsTheRunAfterThePreviewStepsAside) {
    Running r;
    r.noRunFolder = "the disk is full";
    r.running.startRun(r.alpha, "strategy \"x\"\n", {{"n", 3}}, r.file.run);
    EXPECT_EQ(r.previewsCancelled, 1);
    ASSERT_EQ(r.failures.size(), 2u);
    ASSERT_TRUE(r.failures[1].first);
    // The thrown text is passed on unchanged, with the kind `application`.
    EXPECT_EQ(r.failures[1].first->kind(), EngineError::Kind::application);
    EXPECT_EQ(std::string(r.failures[1].first->what()), "the disk is full");
    EXPECT_EQ(r.failures[1].second, r.alpha);
    EXPECT_EQ(r.activeRuns, 0);
}

// The check for a running job has to come before the other steps. If the failure were cleared
// first, `failures` would hold one entry; if the preview were cancelled first, its count would be
// 1.
TEST(ProjectRunning, NothingStartsWhileAJobRuns) {
    Running r;
    r.activeRun = ActiveRun{};
    r.running.startRun(r.alpha, "strategy \"x\"\n", {}, r.file.run);
    EXPECT_TRUE(r.failures.empty()) << "the running job's failure state is left as it is";
    EXPECT_EQ(r.previewsCancelled, 0);
    EXPECT_EQ(r.activeRuns, 0);
}

}  // namespace
