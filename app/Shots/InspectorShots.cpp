// The run panel's inspector pages on a run of the sample project made by the engine: the run's
// info with a note, the holdings at a picked close, the day's choices and the figures of an
// inspected range.
#include <QHBoxLayout>
#include <QProgressBar>

#include <QScrollBar>

#include "app/App/QuillmarApp.h"
#include "app/Design/Inspector.h"
#include "app/Run/RunPanel.h"
#include "app/Run/RunPanelModels.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectFigureLinks.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::app {

namespace {

// The sample project's window model with a finished rsi2_pullback run selected; none when the
// project did not start or the run could not be made.
kit::ProjectModel* inspectedModel(ShotContext& c) {
    auto* window = c.app.showProject(c.project);
    if (!window) return nullptr;
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    ShotRegistry::waitFor([window] { return window->project() && window->project()->hasStarted(); });
    auto* m = window->session() ? window->session()->model() : nullptr;
    if (!m) return nullptr;
    ShotRegistry::waitFor(
        [m] { return m->projectData().openData().has_value() || m->projectData().dataProblem().has_value(); });
    std::optional<kit::ScriptFile> script;
    for (const auto& s : m->scripts())
        if (s.name() == "rsi2_pullback") script = s;
    if (!script) return nullptr;
    m->setSelection(kit::SidebarItem::script(script->relativePath));
    if (!m->selectedRun()) {
        m->running().runCurrent(*script, m->file().run);
        ShotRegistry::waitFor([m] { return !m->jobs().activeRun(); }, 120000);
        m->contents().reloadRuns();
        m->setSelection(kit::SidebarItem::script(script->relativePath));
    }
    return m->selectedRun() ? m : nullptr;
}

// The panel with its page; `toFoot` scrolls the page to its end.
QWidget* inspectorFrame(kit::ProjectModel& m, int settleMs, bool toFoot = false) {
    auto* frame = new QWidget;
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    auto* panel = new RunPanel(runPanelModelsOf(m), frame);
    row->addWidget(panel);
    frame->setFixedSize(380, 800);
    frame->setAttribute(Qt::WA_DontShowOnScreen);
    frame->show();
    ShotRegistry::waitFor([] { return false; }, settleMs);  // the folder read and the engine's answers
    // A page still reading shows its spinner: both pictures show the page read, however long the
    // read takes.
    ShotRegistry::waitFor(
        [panel] {
            QWidget* page = panel->inspectorPage();
            if (!page) return true;
            for (auto* spinner : page->findChildren<QProgressBar*>())
                if (spinner->isVisible()) return false;
            return true;
        },
        60000);
    panel->redraw();
    ShotRegistry::waitFor([] { return false; }, 200);
    if (toFoot)
        if (auto* page = panel->inspectorPage())
            if (auto* form = page->findChild<InspectorForm*>()) {
                form->widget()->adjustSize();
                form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum());
            }
    return frame;
}

// The day index of the run's first close with two or more positions held, else its middle day.
int64_t busyDay(kit::ProjectModel& m, const kit::RunEntry& run) {
    auto folder = m.runFolder(run);
    ShotRegistry::waitFor([&] { return folder.isFinished(); });
    try {
        const auto& daily = folder.result()->daily;
        for (size_t i = 0; i < daily.size(); ++i)
            if (daily[i].longs + daily[i].shorts >= 2) return int64_t(i);
        return int64_t(daily.size() / 2);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

void registerInspectorShots(ShotRegistry& r) {
    r.add("run", "inspector-info", [](ShotContext& c) -> QWidget* {
        auto* m = inspectedModel(c);
        if (!m) return nullptr;
        const std::string name = m->selectedRun()->id();
        m->runsView().mark([&](kit::RunLibrary& library) {
            library.setNote("Entry at RSI below 10 before trying a tighter stop on the same period.", name);
        });
        m->tabs().setInspectorTab(kit::InspectorTab::info);
        return inspectorFrame(*m, 1500);
    });
    for (bool foot : {false, true}) {
        r.add("run", foot ? "inspector-day-funnel" : "inspector-day", [foot](ShotContext& c) -> QWidget* {
            auto* m = inspectedModel(c);
            if (!m) return nullptr;
            const auto run = *m->selectedRun();
            const int64_t day = busyDay(*m, run);
            m->figureLinks().inspectOnTimeline({std::max<int64_t>(0, day - 20), day}, run);
            m->tabs().setInspectorTab(kit::InspectorTab::day);
            return inspectorFrame(*m, 3000, foot);
        });
        r.add("run", foot ? "inspector-holdings-account" : "inspector-holdings", [foot](ShotContext& c) -> QWidget* {
            auto* m = inspectedModel(c);
            if (!m) return nullptr;
            const auto run = *m->selectedRun();
            m->comparisons().pickDay(busyDay(*m, run), run.id());
            return inspectorFrame(*m, 2500, foot);
        });
    }
    r.add("run", "inspector-range", [](ShotContext& c) -> QWidget* {
        auto* m = inspectedModel(c);
        if (!m) return nullptr;
        const auto run = *m->selectedRun();
        const int64_t day = busyDay(*m, run);
        m->figureLinks().inspectOnTimeline({day, day + 120}, run);
        return inspectorFrame(*m, 1500);
    });
}

}  // namespace qm::app
