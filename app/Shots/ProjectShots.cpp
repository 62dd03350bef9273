// The project window for `make shots`: the sample project with the engine's runs, a run on each of
// its tabs, a search and a walk-forward on their pages, the narrow layout, the results and export
// menus, the editor hidden, "No Runs Yet", the strip while a run goes and after it finished, "This
// Script Is Gone" and "Can’t Open Project".
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include "app/App/QuillmarApp.h"
#include "app/Chart/ChartTab.h"
#include "app/Editor/EditorPane.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/ResultsPane.h"
#include "app/Results/RobustnessTab.h"
#include "app/Results/StudyPage.h"
#include "app/Results/TimelineTab.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowPane.h"
#include "app/Shell/ProjectWindowView.h"
#include "app/Orders/OrdersTab.h"
#include "app/Scan/ScanPane.h"
#include "app/Shots/ShotRegistry.h"
#include "app/Trades/TradesPane.h"
#include "kit/App/ProjectLink.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectStartup.h"

namespace qm::app {

namespace {

ProjectWindow* shotWindow(ShotContext& c, QSize size) {
    auto* window = c.app.showProject(c.project);
    if (!window) return nullptr;
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->resize(size);
    window->show();
    ShotRegistry::waitFor([window] {
        auto* m = window->session() ? window->session()->model() : nullptr;
        return m && m->startup().hasStarted() && m->projectData().openData().has_value();
    });
    return window;
}

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    ShotRegistry::waitFor([&t, ms] { return t.elapsed() >= ms; }, ms + 100);
}

kit::ProjectModel* modelOf(ProjectWindow* w) { return w && w->session() ? w->session()->model() : nullptr; }

bool paneReady(ProjectWindow* w) {
    auto* pane = w->view()->pane()->results()->pane();
    return !pane->loading() && pane->tabWidget();
}

// The window with a run of the sample's first script on a tab.
QWidget* runShot(ShotContext& c, kit::RunTab tab, QSize size = {ShotRegistry::width, ShotRegistry::height},
                 bool editorHidden = false) {
    auto* window = shotWindow(c, size);
    auto* model = modelOf(window);
    if (!model || c.runs.empty()) return new QWidget;
    model->setSelection(kit::SidebarItem::run(c.runs.front().filename().string()));
    model->tabs().setRunTab(tab);
    model->tabs().setEditorHidden(editorHidden || tab == kit::RunTab::timeline || tab == kit::RunTab::trades ||
                           tab == kit::RunTab::chart);
    ShotRegistry::waitFor([window] { return paneReady(window); });
    // The trades tab may be made again while its trades load (the results reloading under it): it
    // is waited on only while it stands, and asked without spinning inside it.
    if (tab == kit::RunTab::trades)
        if (QPointer<TradesPane> trades = qobject_cast<TradesPane*>(window->view()->pane()->results()->pane()->tabWidget())) {
            ShotRegistry::waitFor([trades] { return !trades || trades->waitForTrades(0); }, 20000);
            if (auto m = trades ? trades->model() : nullptr) {
                m->setView(kit::TradesView::list);  // the run's model may come from another picture
                ShotRegistry::waitFor([m] { return m->chart().has_value() || m->chartProblem().has_value(); }, 20000);
            }
        }
    if (tab == kit::RunTab::chart)
        if (auto* chart = qobject_cast<ChartTab*>(window->view()->pane()->results()->pane()->tabWidget()))
            ShotRegistry::waitFor([m = chart->model()] { return !m->loading() && (m->chart() || m->problem()); }, 30000);
    // The order list is the engine's answer: the pictures show the orders, not "Listing the Orders…".
    if (tab == kit::RunTab::orders)
        ShotRegistry::waitFor(
            [window] {
                for (auto* orders : window->findChildren<OrdersTab*>())
                    if (orders->isVisible() && (orders->orders() || orders->failure() || orders->noOrders())) return true;
                return false;
            },
            30000);
    // The run's breakdown (its tries and trade order) comes after the folder: both pictures show
    // the sections it brings.
    if (tab == kit::RunTab::robustness)
        ShotRegistry::waitFor(
            [window] {
                for (auto* robustness : window->findChildren<RobustnessTab*>())
                    if (robustness->isVisible() && robustness->sectionTitles().contains(QStringLiteral("Trade order")))
                        return true;
                return false;
            },
            30000);
    settle(800);
    return new LayeredShot(window->grab(), QPixmap(), {}, false);
}

QWidget* studyShot(ShotContext& c, size_t index, int page, QSize size = {ShotRegistry::width, ShotRegistry::height}) {
    auto* window = shotWindow(c, size);
    auto* model = modelOf(window);
    if (!model || c.studies.size() <= index) return new QWidget;
    model->setSelection(kit::SidebarItem::search(c.studies[index].filename().string()));
    model->tabs().setEditorHidden(true);
    if (index == 0) model->tabs().setSearchTab(kit::ProjectTabs::SearchTab(page));
    else model->tabs().setWalkForwardTab(kit::ProjectTabs::WalkForwardTab(page));
    auto* study = window->view()->pane()->results()->studyPage();
    ShotRegistry::waitFor([study] { return study->study() || study->failure(); });
    settle(1200);
    return new LayeredShot(window->grab(), QPixmap(), {}, false);
}

QWidget* menuShot(ProjectWindow* window, QToolButton* button) {
    QMenu* menu = button->menu();
    emit menu->aboutToShow();
    menu->ensurePolished();
    menu->adjustSize();
    QPixmap below = window->grab();
    QPoint at = button->mapTo(window, QPoint(0, button->height()));
    if (at.x() + menu->width() > below.deviceIndependentSize().width())
        at.setX(int(below.deviceIndependentSize().width()) - menu->width() - 8);
    return new LayeredShot(below, menu->grab(), at, false);
}

// The window on a scan script with the inspector beside it: the scan of the data's last day with its
// first row selected and the row's values in the inspector.
QWidget* scanShot(ShotContext& c) {
    auto* window = shotWindow(c, {ShotRegistry::width, ShotRegistry::height});
    auto* model = modelOf(window);
    if (!model) return new QWidget;
    for (const auto& s : model->scripts())
        if (s.name() == "oversold_above_trend") model->setSelection(kit::SidebarItem::script(s.relativePath));
    model->tabs().setEditorHidden(true);
    model->tabs().setShowsInspector(true);
    ScanPane* pane = nullptr;
    ShotRegistry::waitFor([window, &pane] {
        pane = qobject_cast<ScanPane*>(window->view()->pane()->results()->scanPane());
        return pane && pane->state() && (pane->state()->result() || pane->state()->failure()) && !pane->state()->running();
    }, 120000);
    if (pane && pane->state()->table() && !pane->state()->table()->empty()) pane->state()->setSelectedRow(0);
    settle(800);
    return new LayeredShot(window->grab(), QPixmap(), {}, false);
}

}  // namespace

std::map<ShotPlace, QSize> ShotRegistry::measurePlaces(ShotContext& c, QSize size) {
    std::map<ShotPlace, QSize> places;
    auto* window = shotWindow(c, size);
    auto* model = modelOf(window);
    if (!model || c.runs.empty()) return places;
    ProjectView* view = window->view();
    // A run with its editor: the detail beside the inspector, the editor above the results.
    model->setSelection(kit::SidebarItem::run(c.runs.front().filename().string()));
    model->tabs().setRunTab(kit::RunTab::overview);
    model->tabs().setShowsInspector(true);
    model->tabs().setEditorHidden(false);
    ShotRegistry::waitFor([window, view] {
        return paneReady(window) && view->pane()->source() && view->pane()->source()->isVisible();
    });
    settle(300);
    if (!view->pane()->source() || !view->pane()->source()->isVisible()) return places;
    places[ShotPlace::beside] = view->detail()->size();
    places[ShotPlace::source] = view->pane()->source()->size();
    const QRect detail(view->detail()->mapTo(view, QPoint(0, 0)), view->detail()->size());
    const QRect inspector(view->inspector()->mapTo(view, QPoint(0, 0)), view->inspector()->size());
    places[ShotPlace::besideNavigator] = detail.united(inspector).size();
    // The editor hidden: what a run's tab gets below the path bar and the tab bar.
    model->tabs().setEditorHidden(true);
    ShotRegistry::waitFor([view] { return !view->pane()->source() || !view->pane()->source()->isVisible(); });
    settle(300);
    if (auto* tab = view->pane()->results()->pane()->tabWidget()) places[ShotPlace::tab] = tab->size();
    // A scan script: its scan in place of the results.
    for (const auto& s : model->scripts())
        if (s.name() == "oversold_above_trend") model->setSelection(kit::SidebarItem::script(s.relativePath));
    ShotRegistry::waitFor([view] {
        auto* scan = view->pane()->results()->scanPane();
        return scan && scan->isVisible();
    }, 60000);
    settle(300);
    if (auto* scan = view->pane()->results()->scanPane()) places[ShotPlace::scan] = scan->size();
    // A selection without an inspector: the whole detail.
    model->setSelection(kit::SidebarItem::history());
    settle(300);
    places[ShotPlace::detail] = view->detail()->size();
    window->closeForQuit();
    ShotRegistry::waitFor([&c] { return c.app.projectWindows().empty(); }, 60000);
    return places;
}

void registerProjectShots(ShotRegistry& r) {
    const std::pair<const char*, kit::RunTab> tabs[] = {
        {"run-summary", kit::RunTab::overview},       {"run-timeline", kit::RunTab::timeline},
        {"run-returns", kit::RunTab::returns},        {"run-trades", kit::RunTab::trades},
        {"run-chart", kit::RunTab::chart},            {"run-assumptions", kit::RunTab::assumptions},
        {"run-robustness", kit::RunTab::robustness},  {"run-orders", kit::RunTab::orders}};
    for (const auto& [name, tab] : tabs) {
        const kit::RunTab t = tab;
        r.add("project", name, [t](ShotContext& c) { return runShot(c, t); });
    }
    r.add("project", "run-editor-hidden", [](ShotContext& c) {
        return runShot(c, kit::RunTab::overview, {ShotRegistry::width, ShotRegistry::height}, true);
    });
    r.add("project", "narrow", [](ShotContext& c) { return runShot(c, kit::RunTab::overview, {900, 640}); });
    // The window at its least size and on a 1920×1080 screen: the path bar with a run, and on a
    // walk-forward's page.
    const QSize least(ProjectWindow::minimumWindowWidth, ProjectWindow::minimumWindowHeight), large(1920, 1080);
    r.add("project", "smallest", [least](ShotContext& c) { return runShot(c, kit::RunTab::overview, least); });
    r.add("project", "smallest-walk-forward", [least](ShotContext& c) { return studyShot(c, 1, 0, least); });
    // The tabs whose axes and header have the least room there.
    r.add("project", "smallest-timeline", [least](ShotContext& c) { return runShot(c, kit::RunTab::timeline, least); });
    r.add("project", "smallest-chart", [least](ShotContext& c) { return runShot(c, kit::RunTab::chart, least); });
    r.add("project", "large", [large](ShotContext& c) { return runShot(c, kit::RunTab::overview, large); });
    r.add("project", "large-walk-forward", [large](ShotContext& c) { return studyShot(c, 1, 0, large); });
    const char* searchPages[] = {"search-verdict", "search-stability", "search-trials"};
    for (int i = 0; i < 3; ++i) r.add("project", searchPages[i], [i](ShotContext& c) { return studyShot(c, 0, i); });
    const char* walkPages[] = {"walk-forward-verdict", "walk-forward-folds", "walk-forward-out-of-sample"};
    for (int i = 0; i < 3; ++i) r.add("project", walkPages[i], [i](ShotContext& c) { return studyShot(c, 1, i); });
    r.add("scan", "with-inspector", [](ShotContext& c) { return scanShot(c); });
    r.add("project", "results-menu", [](ShotContext& c) -> QWidget* {
        auto* w = runShot(c, kit::RunTab::overview);
        delete w;
        auto* window = shotWindow(c, {ShotRegistry::width, ShotRegistry::height});
        return window ? menuShot(window, window->view()->pane()->resultsMenuButton()) : new QWidget;
    });
    r.add("project", "run-timeline-range", [](ShotContext& c) -> QWidget* {
        // The Timeline zoomed to a stretch of the run with a range picked in it and its trades listed.
        auto* w = runShot(c, kit::RunTab::timeline);
        delete w;
        auto* window = shotWindow(c, {ShotRegistry::width, ShotRegistry::height});
        auto* model = modelOf(window);
        if (!model || !model->selectedRun()) return new QWidget;
        auto* tab = qobject_cast<TimelineTab*>(window->view()->pane()->results()->pane()->tabWidget());
        if (!tab || !tab->data() || tab->data()->count() < 400) return new QWidget;
        const int64_t n = tab->data()->count();
        const int64_t from = n / 3;
        auto spans = model->comparisons().timelines();
        spans[model->selectedRun()->id()] =
            kit::TimelineSpan{kit::ClosedSpan<int64_t>{from, from + 299}, kit::ClosedSpan<int64_t>{from + 100, from + 160},
                              from + 130};
        model->comparisons().setTimelines(spans);
        settle(800);
        return new LayeredShot(window->grab(), QPixmap(), {}, false);
    });
    r.add("project", "export-menu", [](ShotContext& c) -> QWidget* {
        auto* w = runShot(c, kit::RunTab::overview);
        delete w;
        auto* window = shotWindow(c, {ShotRegistry::width, ShotRegistry::height});
        return window ? menuShot(window, window->view()->pane()->results()->exportButton()) : new QWidget;
    });
    r.add("project", "no-runs", [](ShotContext& c) -> QWidget* {
        auto* window = shotWindow(c, {ShotRegistry::width, ShotRegistry::height});
        auto* model = modelOf(window);
        if (!model) return new QWidget;
        for (const auto& s : model->scripts()) {
            model->setSelection(kit::SidebarItem::script(s.relativePath));
            if (!model->selectedRun() && !model->selectedSearch()) break;
        }
        model->tabs().setEditorHidden(false);
        settle(500);
        return new LayeredShot(window->grab(), QPixmap(), {}, false);
    });
    r.add("project", "runs-history", [](ShotContext& c) -> QWidget* {
        // The window on its runs history: the runs search in the toolbar, the runs table below.
        auto* window = shotWindow(c, {ShotRegistry::width, ShotRegistry::height});
        auto* model = modelOf(window);
        if (!model) return new QWidget;
        model->setSelection(kit::SidebarItem::history());
        settle(1500);
        return new LayeredShot(window->grab(), QPixmap(), {}, false);
    });
    r.add("project", "running", [](ShotContext& c) -> QWidget* {
        auto* window = shotWindow(c, {ShotRegistry::width, ShotRegistry::height});
        auto* model = modelOf(window);
        if (!model) return new QWidget;
        model->setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
        model->tabs().setEditorHidden(false);
        ShotRegistry::waitFor([model] { return model->running().canRun(); }, 20000);
        // The script checked and its parameters read before the run starts, so that both pictures
        // show the editor's line results and the panel's parameters, not one of them still reading.
        ShotRegistry::waitFor(
            [window, model] {
                for (auto* pane : window->findChildren<EditorPane*>())
                    if (pane->isVisible() && pane->editor().check() && model->studies().searchPlan()) return true;
                return false;
            },
            30000);
        kit::ProjectLink(*model).perform(kit::Command::run);
        ShotRegistry::waitFor([model] { return model->jobs().activeRun() && model->jobs().activeProgress(); }, 20000);
        // The strip's labels took the run's first phase just now: the window lays them out anew
        // before it is drawn, as it would before the screen's next frame.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPixmap shot = window->grab();
        ShotRegistry::waitFor([model] { return !model->jobs().activeRun(); }, 60000);
        return new LayeredShot(shot, QPixmap(), {}, false);
    });
    r.add("project", "finished", [](ShotContext& c) -> QWidget* {
        auto* window = shotWindow(c, {ShotRegistry::width, ShotRegistry::height});
        auto* model = modelOf(window);
        if (!model) return new QWidget;
        ShotRegistry::waitFor([model] { return !model->jobs().activeRun(); }, 60000);
        if (!model->jobs().lastFinished()) {
            model->setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
            ShotRegistry::waitFor([model] { return model->running().canRun(); }, 20000);
            kit::ProjectLink(*model).perform(kit::Command::run);
            ShotRegistry::waitFor(
                [model] { return model->jobs().lastFinished().has_value() && !model->jobs().activeRun(); }, 60000);
        }
        ShotRegistry::waitFor([window] { return paneReady(window); });
        settle(800);
        return new LayeredShot(window->grab(), QPixmap(), {}, false);
    });
    r.add("project", "script-gone", [](ShotContext& c) -> QWidget* {
        // The project's search after its script left the folder: the script's place says it is
        // gone and the search's own pages show below it. The script steps out of the project for
        // the picture and comes back after it, so the views after it find the project as it was.
        auto* window = shotWindow(c, {ShotRegistry::width, ShotRegistry::height});
        auto* model = modelOf(window);
        if (!model || c.studies.empty()) return new QWidget;
        const std::string name = c.studies.front().filename().string();
        const auto entry = model->folders().searchEntry(name);
        if (!entry) return new QWidget;
        const std::filesystem::path script = c.project / (entry->script + ".qlm");
        const std::filesystem::path aside = c.home / (entry->script + ".qlm");
        std::error_code ec;
        std::filesystem::rename(script, aside, ec);
        if (ec) return new QWidget;
        model->refresh().refresh({kit::ProjectArea::files}, {});
        model->setSelection(kit::SidebarItem::search(name));
        model->tabs().setSearchTab(kit::ProjectTabs::SearchTab::verdict);
        model->tabs().setEditorHidden(false);
        auto* study = window->view()->pane()->results()->studyPage();
        ShotRegistry::waitFor([study] { return study->study() || study->failure(); });
        settle(800);
        QPixmap shot = window->grab();
        std::filesystem::rename(aside, script, ec);
        model->refresh().refresh({kit::ProjectArea::files}, {});
        return new LayeredShot(shot, QPixmap(), {}, false);
    });
    r.add("project", "cant-open", [](ShotContext& c) -> QWidget* {
        // A folder without its project file, as the window says when it loads it.
        std::filesystem::create_directories(c.home / "Missing");
        auto* window = new ProjectWindow(c.app, c.home / "Missing");
        window->load();
        window->resize(ShotRegistry::width, ShotRegistry::height);
        return window;
    });
}

}  // namespace qm::app
