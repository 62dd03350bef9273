/*
 * Translates the application's questions and menu commands into calls on the parts of one
 * project's model. The link holds only a reference, so the model must outlive it, and answers are
 * read from the model at each call rather than kept here. Menu commands take two paths that must
 * stay in step: canPerform decides whether a command is available, and perform carries it out.
 * Both try the three tab mappings first and then switch over the remaining commands.
 */
#include "kit/App/ProjectLink.h"
#ifdef QM_HAS_PROJECT_MODEL

#include "kit/Model/ProjectChecks.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectEvening.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectScripts.h"
#include "kit/Model/ProjectRepro.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectStartup.h"

namespace qm::kit {

namespace {

// The optional serves two callers: canPerform only tests whether the command belongs to this
// group, while perform uses the tab inside. A command added here is therefore available and
// handled at once, without a case in either switch.
std::optional<NavigatorTab> navigatorOf(Command c) {
    switch (c) {
        case Command::navigatorProject: return NavigatorTab::project;
        case Command::navigatorRuns: return NavigatorTab::runs;
        case Command::navigatorIssues: return NavigatorTab::issues;
        case Command::navigatorData: return NavigatorTab::data;
        default: return std::nullopt;
    }
}

std::optional<RunTab> runTabOf(Command c) {
    switch (c) {
        // The names differ here: the summary command opens the tab called overview.
        case Command::tabSummary: return RunTab::overview;
        case Command::tabTimeline: return RunTab::timeline;
        case Command::tabReturns: return RunTab::returns;
        case Command::tabTrades: return RunTab::trades;
        case Command::tabChart: return RunTab::chart;
        case Command::tabAssumptions: return RunTab::assumptions;
        case Command::tabRobustness: return RunTab::robustness;
        case Command::tabOrders: return RunTab::orders;
        default: return std::nullopt;
    }
}

std::optional<InspectorTab> inspectorOf(Command c) {
    switch (c) {
        case Command::inspectorSettings: return InspectorTab::settings;
        case Command::inspectorInfo: return InspectorTab::info;
        case Command::inspectorRange: return InspectorTab::range;
        case Command::inspectorDay: return InspectorTab::day;
        case Command::inspectorHoldings: return InspectorTab::holdings;
        default: return std::nullopt;
    }
}

// A script, portfolio, run or search has an editor and an inspector.
bool selectionHasEditor(const ProjectModel& m) {
    const auto& s = m.selection();
    // With nothing selected there is no kind to test, so the editor and inspector commands are
    // unavailable.
    if (!s) return false;
    using K = SidebarItem::Case;
    return s->kind == K::script || s->kind == K::portfolio || s->kind == K::run || s->kind == K::search;
}

}  // namespace

std::filesystem::path ProjectLink::folder() const { return model_.folder(); }
std::vector<UnsavedScript> ProjectLink::saveUnsavedText() { return model_.unsaved().saveUnsavedText(); }
std::filesystem::path ProjectLink::keepRecoveryCopy(const std::string& relativePath) {
    return model_.unsaved().keepRecoveryCopy(relativePath);
}
std::optional<std::string> ProjectLink::unsavedText(const std::string& relativePath) const {
    // A missing entry gives nullopt, while an entry holding empty text gives an empty string.
    // Callers can so tell a script with nothing unsaved from one whose unsaved text is empty.
    auto it = model_.unsaved().unsavedText().find(relativePath);
    if (it == model_.unsaved().unsavedText().end()) return std::nullopt;
    return it->second;
}
bool ProjectLink::hasStarted() const { return model_.startup().hasStarted(); }
std::optional<std::string> ProjectLink::dataName() const { return model_.file().data; }

std::optional<RunningJob> ProjectLink::activeRun() const {
    const auto& active = model_.jobs().activeRun();
    if (!active) return std::nullopt;
    RunningJob job;
    job.kind = active->kind;
    job.started = active->started;
    job.name = active->name();
    job.folder = active->folder;
    // Without an estimate timeLeft stays unset, which tells the caller to show no time-left words.
    if (auto seconds = model_.jobs().activeTimeLeft().seconds(std::chrono::system_clock::now())) {
        const auto& progress = model_.jobs().activeProgress();
        // The estimate is worded as an upper limit only when the job is marked upTo, progress has
        // been reported and that progress is in the trials phase. In another phase the same number
        // of seconds is worded without it.
        bool upTo = active->upTo && progress && progress->phase == core::RunPhase::trials;
        job.timeLeft = TimeLeft::words(*seconds, upTo);
    }
    return job;
}

void ProjectLink::cancelActiveRun() {
    // Does nothing when no job runs or the job carries no cancel function. The call does not wait
    // for the job to stop; a caller that needs this, as QuitSteps does, watches activeRun until it
    // is empty.
    const auto& active = model_.jobs().activeRun();
    if (active && active->cancel) active->cancel();
}

// Scripts and portfolios moved to the Trash whose tries are still to be retired.
bool ProjectLink::hasPendingTries() const { return !model_.tries().retiring.empty(); }
QFuture<void> ProjectLink::retirePendingTries() { return model_.tries().retirePendingTries(); }

bool ProjectLink::canShowFinished(const FinishedJob& job) const {
    // Uses the same folder-to-name rule as select's argument, so the item checked here is the item
    // that would be selected. A stress test that wrote into a folder ending in "r1" is looked up
    // as run "r1", since checks belong to a run; only search and walk-forward jobs are looked up
    // among the searches.
    std::string name = ShowSelection::of(job).name;
    if (job.kind == JobKind::search || job.kind == JobKind::walkForward) {
        for (const auto& s : model_.searches())
            if (s.id() == name) return true;
        return false;
    }
    return model_.runEntry(name).has_value();
}

void ProjectLink::select(const ShowSelection& selection) {
    // The item is selected before the tab is set, so the robustness tab is requested with the
    // job's run already in front. For a plain run or a search this method requests no tab.
    model_.setSelection(selection.item == ShowSelection::Item::search ? SidebarItem::search(selection.name)
                                                                      : SidebarItem::run(selection.name));
    if (selection.robustnessTab) model_.tabs().setRunTab(RunTab::robustness);
}

void ProjectLink::openProjectData() { model_.projectData().openProjectData(); }

void ProjectLink::dataLibraryChanged() { model_.projectData().dataLibraryChanged(); }

void ProjectLink::runScheduledEvening(bool quitting) { model_.evening().runScheduledEvening(quitting); }

bool ProjectLink::canPerform(Command c) const {
    auto& m = model_;
    // Navigator tabs are available whatever is selected, run tabs need a selected run, and
    // inspector tabs need a selection that has an editor. These groups return here and never reach
    // the switch.
    if (navigatorOf(c)) return true;
    if (runTabOf(c)) return m.selectedRun().has_value();
    if (inspectorOf(c)) return selectionHasEditor(m);
    switch (c) {
        case Command::run: return const_cast<ProjectModel&>(m).canRunSelection();
        case Command::runAutomatically: return true;
        case Command::openQuickly: return true;
        case Command::goBack: return m.navigation().canGoBack();
        case Command::goForward: return m.navigation().canGoForward();
        // The flag is the direction, true for newer and false for older. With no run to step to,
        // runStep is empty and the command is unavailable; perform passes the same flag to
        // stepRun.
        case Command::newerRun: return m.tabs().runStep(true).has_value();
        case Command::olderRun: return m.tabs().runStep(false).has_value();
        case Command::toggleEditor: return selectionHasEditor(m);
        case Command::reportWrongResult: return m.reproChecks().canReportWrongResult();
        case Command::optimize: return m.studies().canSearch();
        case Command::walkForward: return m.studies().canWalkForward();
        case Command::scanCandidates: return m.scans().canScanCandidates();
        // The blocker is what stands in the way for the selected run, so the command is available
        // when there is none.
        case Command::tradeLive: return !m.live().tradeLiveBlocker(m.selectedRun());
        case Command::eveningRoutine: return true;
        case Command::testOnLockbox: return const_cast<ProjectModel&>(m).lockbox().canTestOnLockbox();
        case Command::newScript:
        case Command::newScan:
        case Command::newScriptFromExample: return true;
        case Command::compareRandom: return m.runChecks().canStartCheck(RunCheck::randomEntries);
        case Command::stressTest: return m.runChecks().canStartCheck(RunCheck::stressTests);
        case Command::checkLookAhead: return m.runChecks().canCheckLookAhead();
        default: return false;
    }
}

// Does not consult canPerform itself, so a caller that needs the availability rules applied asks
// that first.
void ProjectLink::perform(Command c) {
    auto& m = model_;
    if (auto tab = navigatorOf(c)) return m.tabs().showNavigator(*tab);
    if (auto tab = runTabOf(c)) return m.tabs().setRunTab(*tab);
    if (auto tab = inspectorOf(c)) {
        // Choosing the tab and revealing the inspector are separate steps: a hidden inspector is
        // opened even when the wanted tab is already current. Each setter is called only when its
        // value would change.
        if (m.tabs().inspectorTab() != *tab) m.tabs().setInspectorTab(*tab);
        if (!m.tabs().showsInspector()) m.tabs().setShowsInspector(true);
        return;
    }
    switch (c) {
        case Command::run: m.runSelection(); return;
        // A toggle: the new value is the opposite of the current one, which isChecked reports for
        // the menu's check mark.
        case Command::runAutomatically: m.previews().setRunsAutomatically(!m.previews().runsAutomatically()); return;
        case Command::openQuickly: m.navigation().setShowsOpenQuickly(!m.navigation().showsOpenQuickly()); return;
        case Command::goBack: m.navigation().goBack(); return;
        case Command::goForward: m.navigation().goForward(); return;
        case Command::newerRun: m.tabs().stepRun(true); return;
        case Command::olderRun: m.tabs().stepRun(false); return;
        case Command::toggleEditor: m.tabs().setEditorHidden(!m.tabs().editorHidden()); return;
        case Command::reportWrongResult: m.reproChecks().reportWrongResult(); return;
        case Command::optimize:
            // The panel is switched to the matching mode before the search starts, so it is
            // already in optimize mode when startSearch runs. Walk-forward below follows the same
            // order.
            m.runPanel().setMode(PanelMode::optimize);
            m.studies().startSearch();
            return;
        case Command::walkForward:
            m.runPanel().setMode(PanelMode::walkForward);
            m.studies().startWalkForward();
            return;
        case Command::scanCandidates: m.scans().scanCandidates(); return;
        case Command::tradeLive: m.live().startTradeLive(); return;
        case Command::eveningRoutine: m.evening().showEvening(); return;
        case Command::testOnLockbox: m.lockbox().testOnLockbox(std::nullopt); return;
        case Command::newScript: m.scriptActions().newScript(); return;
        case Command::newScan: m.scriptActions().newScan(); return;
        case Command::compareRandom: m.runChecks().startCheck(RunCheck::randomEntries); return;
        case Command::stressTest: m.runChecks().startCheck(RunCheck::stressTests); return;
        case Command::checkLookAhead: m.runChecks().showLookAhead(); return;
        default: return;
    }
}

bool ProjectLink::isChecked(Command c) const {
    // Only this command can be checked; for others the answer is false without asking the model.
    return c == Command::runAutomatically && model_.previews().runsAutomatically();
}

bool ProjectLink::editorHidden() const { return model_.tabs().editorHidden(); }

}  // namespace qm::kit

#endif
