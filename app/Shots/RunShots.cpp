// The run panel in its three modes and the navigator's tabs, on the sample project's window model
// with runs made by the engine.
#include <algorithm>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QToolButton>
#include <QTreeWidget>

#include "app/App/QuillmarApp.h"
#include "core/io/Files.h"
#include "kit/App/AppModel.h"
#include "app/Design/DateField.h"
#include "app/Design/Inspector.h"
#include "app/Run/RunPanel.h"
#include "app/Run/RunPanelModels.h"
#include "app/Run/RunPanelNotices.h"
#include "app/Run/RunSettingsSections.h"
#include "app/Help/HelpMenuSearch.h"
#include "app/Shell/HelpWindow.h"
#include "app/Shell/MenuBar.h"
#include "app/Shell/Navigator.h"
#include "app/Shell/OpenQuicklyPanel.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/WelcomeWindow.h"
#include "kit/App/EngineStatus.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::app {

namespace {

// The sample project's window model, started with its data open; none when it did not start.
kit::ProjectModel* shotModel(ShotContext& c) {
    auto* window = c.app.showProject(c.project);
    if (!window) return nullptr;
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    ShotRegistry::waitFor([window] { return window->project() && window->project()->hasStarted(); });
    auto* model = window->session() ? window->session()->model() : nullptr;
    if (!model) return nullptr;
    ShotRegistry::waitFor([model] {
        return model->projectData().openData().has_value() || model->projectData().dataProblem().has_value();
    });
    return model;
}

const kit::ScriptFile* scriptNamed(kit::ProjectModel& m, const std::string& name) {
    for (const auto& s : m.scripts())
        if (s.name() == name) return &s;
    return nullptr;
}

// Selects the script, waits for its check, and gives it a second run with entry_level 15 so that
// the tried-values strip has two values to show.
void preparePanel(kit::ProjectModel& m, kit::PanelMode mode) {
    const auto* script = scriptNamed(m, "rsi2_pullback");
    if (!script) return;
    const kit::ScriptFile s = *script;
    m.setSelection(kit::SidebarItem::script(s.relativePath));
    m.tabs().setInspectorTab(kit::InspectorTab::settings);
    m.scriptChecks().ensureCheck(s);
    ShotRegistry::waitFor([&] { return m.scriptChecks().checks().count(s.relativePath) > 0; });
    size_t own = 0;
    for (const auto& r : m.runs()) own += r.script == "rsi2_pullback";
    for (double level : {20.0, 15.0}) {
        if (own >= 3) break;
        try {
            m.params().setParam("entry_level", level, s);
        } catch (const std::exception&) {
        }
        m.running().runCurrent(s, m.file().run);
        ShotRegistry::waitFor([&] { return !m.jobs().activeRun(); }, 120000);
        m.contents().reloadRuns();
        ++own;
    }
    m.runPanel().setMode(mode);
    m.setSelection(kit::SidebarItem::script(s.relativePath));
}

QWidget* framed(QWidget* content, int width, int height) {
    auto* frame = new QWidget;
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(content);
    frame->setFixedSize(width, height);
    frame->setAttribute(Qt::WA_DontShowOnScreen);
    frame->show();
    ShotRegistry::waitFor([] { return false; }, 800);  // digests, checks and look-ups arrive
    return frame;
}

QWidget* panelShot(ShotContext& c, kit::PanelMode mode, bool advanced, int width = 360) {
    auto* m = shotModel(c);
    if (!m) return new QWidget;
    preparePanel(*m, mode);
    m->runPanel().setShowsAdvanced(advanced);
    // Three panels on the same model, scrolled to the top, the middle and the foot of the form.
    auto* host = new QWidget;
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    std::vector<RunPanel*> panels;
    // On a small window the three share its width rather than run off its edge.
    const int each = std::min(width, (ShotRegistry::width - 2 * row->spacing()) / 3);
    for (int i = 0; i < 3; ++i) {
        panels.push_back(new RunPanel(runPanelModelsOf(*m), host));
        panels.back()->setFixedWidth(each);
        row->addWidget(panels.back());
    }
    auto* frame = framed(host, ShotRegistry::width, ShotRegistry::height);
    // The form is whole once the benchmark's look-up has named its security; each panel is then
    // scrolled to its place, which holds only while the form keeps its height.
    ShotRegistry::waitFor([&] {
        for (auto* label : panels.front()->findChildren<QLabel*>())
            if (!label->isHidden() && label->text().contains(QStringLiteral("Synthetic Market Fund"))) return true;
        return false;
    }, 60000);
    std::vector<int> ranges(panels.size(), -1);
    ShotRegistry::waitFor([&] {
        bool placed = true;
        for (size_t i = 0; i < panels.size(); ++i) {
            auto* form = panels[i]->form();
            if (!form) continue;
            QScrollBar* bar = form->verticalScrollBar();
            const int wanted = int(bar->maximum() * i / 2);
            // The bar stands beside a form that scrolls once the form has laid it out.
            const bool barShown = !bar->isHidden() && bar->parentWidget() && !bar->parentWidget()->isHidden();
            if (bar->maximum() != ranges[i] || bar->value() != wanted || barShown != (bar->maximum() > 0)) placed = false;
            ranges[i] = bar->maximum();
            bar->setValue(wanted);
        }
        return placed;
    }, 60000);
    return frame;
}

QWidget* navigatorShot(ShotContext& c, kit::NavigatorTab tab, const QString& filter = {}) {
    auto* m = shotModel(c);
    if (!m) return new QWidget;
    if (const auto* s = scriptNamed(*m, "rsi2_pullback")) m->setSelection(kit::SidebarItem::script(s->relativePath));
    m->tabs().setNavigator(tab);
    if (tab == kit::NavigatorTab::runs) m->setSelection(kit::SidebarItem::history());
    auto* nav = new Navigator(*m);
    if (!filter.isEmpty()) nav->setFilter(filter);
    return framed(nav, 260, 560);
}

// The Issues tab with the warnings of a run the engine made of a script that reads two tickers the
// data lacks, on a copy of the sample project so that the other pictures keep their runs.
QWidget* issuesWithRunWarningsShot(ShotContext& c) {
    namespace fs = std::filesystem;
    const fs::path copy = c.project.parent_path() / "Sample with warnings";
    std::error_code ec;
    if (!fs::exists(copy, ec)) fs::copy(c.project, copy, fs::copy_options::recursive, ec);
    const std::string source = core::readFile(c.project / "ma_trend.qlm");
    std::string text = source;
    const std::string universe = "universe   stocks, etfs";
    if (auto at = text.find(universe); at != std::string::npos)
        text.replace(at, universe.size(), "universe   stocks, etfs, symbols(\"ZZQT\", \"QQZX\")");
    core::writeFileAtomically(copy / "missing_tickers.qlm", text);
    auto* m = new kit::ProjectModel(kit::Project::load(copy), c.app.model().library(), c.app.model().engine());
    ShotRegistry::waitFor([f = m->start()] { return f.isFinished(); }, 120000);
    const auto* script = scriptNamed(*m, "missing_tickers");
    if (!script) return new QWidget;
    const kit::ScriptFile s = *script;
    m->setSelection(kit::SidebarItem::script(s.relativePath));
    ShotRegistry::waitFor([f = m->scriptChecks().ensureCheck(s)] { return f.isFinished(); }, 60000);
    m->running().runCurrent(s, m->file().run);
    ShotRegistry::waitFor([m] { return !m->jobs().activeRun(); }, 120000);
    m->tabs().setNavigator(kit::NavigatorTab::issues);
    auto* nav = new Navigator(*m);
    return framed(nav, 300, 560);
}

// The benchmark row's states on one project: the named security, and a ticker the data lacks
// while that security stays the benchmark. Each panel is scrolled to the row.
QWidget* benchmarkShot(ShotContext& c) {
    auto* m = shotModel(c);
    if (!m) return new QWidget;
    preparePanel(*m, kit::PanelMode::run);
    m->runPanel().setShowsAdvanced(false);
    auto* host = new QWidget;
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    std::vector<RunPanel*> panels;
    for (int i = 0; i < 2; ++i) {
        panels.push_back(new RunPanel(runPanelModelsOf(*m), host));
        panels.back()->setFixedWidth(360);
        row->addWidget(panels.back());
    }
    auto* frame = framed(host, 760, 560);
    const auto form = [&](size_t i) { return panels[i]->findChild<RunSettingsSections*>(); };
    if (auto* f = form(0)) f->resolveBenchmark(QStringLiteral("synspy"));
    ShotRegistry::waitFor([m] { return m->runPanel().benchmark().has_value(); }, 20000);
    ShotRegistry::waitFor([] { return false; }, 300);
    if (auto* f = form(1)) f->resolveBenchmark(QStringLiteral("ZZQX"));
    ShotRegistry::waitFor([] { return false; }, 1500);
    for (auto* panel : panels) {
        panel->redraw();
        auto* scroll = panel->form();
        if (!scroll) continue;
        for (auto* field : panel->findChildren<QLineEdit*>())
            if (field->accessibleName() == QStringLiteral("Ticker") && field->isVisibleTo(panel)) {
                scroll->widget()->adjustSize();
                scroll->ensureWidgetVisible(field, 0, 160);
            }
    }
    ShotRegistry::waitFor([] { return false; }, 100);
    return frame;
}

// A scan script in the panel (no mode picker, no settings, the Scan action), and the Run Info tab
// while no run is shown.
QWidget* scanAndInfoShot(ShotContext& c) {
    auto* m = shotModel(c);
    if (!m) return new QWidget;
    const auto* scan = scriptNamed(*m, "oversold_above_trend");
    if (!scan) return new QWidget;
    const kit::ScriptFile s = *scan;
    m->tabs().setInspectorTab(kit::InspectorTab::settings);
    m->setSelection(kit::SidebarItem::script(s.relativePath));
    ShotRegistry::waitFor([f = m->scriptChecks().ensureCheck(s)] { return f.isFinished(); }, 60000);
    // Each panel is shown off screen at its own size and pictured; the two pictures sit side by side.
    const auto pictured = [](RunPanel* panel) {
        panel->setFixedSize(360, 560);
        panel->setAttribute(Qt::WA_DontShowOnScreen);
        panel->show();
        ShotRegistry::waitFor([] { return false; }, 300);
        QPixmap grabbed = panel->grab();
        delete panel;
        return grabbed;
    };
    const QPixmap scanPicture = pictured(new RunPanel(runPanelModelsOf(*m)));
    // The second panel is the Info tab with the data page selected: no run shown.
    m->setSelection(kit::SidebarItem::data());
    m->tabs().setInspectorTab(kit::InspectorTab::info);
    const QPixmap infoPicture = pictured(new RunPanel(runPanelModelsOf(*m)));
    m->tabs().setInspectorTab(kit::InspectorTab::settings);
    QPixmap both(QSize(760, 560) * scanPicture.devicePixelRatio());
    both.setDevicePixelRatio(scanPicture.devicePixelRatio());
    both.fill(Qt::transparent);
    {
        QPainter p(&both);
        p.drawPixmap(0, 0, scanPicture);
        p.drawPixmap(372, 0, infoPicture);
    }
    auto* picture = new QLabel;
    picture->setPixmap(both);
    picture->setFixedSize(760, 560);
    return picture;
}

// The navigator's add menu, open over the Project tab.
QWidget* addMenuShot(ShotContext& c) {
    auto* m = shotModel(c);
    if (!m) return new QWidget;
    m->tabs().setNavigator(kit::NavigatorTab::project);
    auto* nav = new Navigator(*m);
    auto* frame = framed(nav, 260, 560);
    QToolButton* add = nullptr;
    for (auto* b : nav->findChildren<QToolButton*>())
        if (b->menu()) add = b;
    if (!add) return frame;
    QMenu* menu = add->menu();
    menu->ensurePolished();
    menu->adjustSize();
    const QPixmap below = frame->grab();
    const QPixmap above = menu->grab();
    const QPoint at = add->mapTo(frame, QPoint(0, 0)) - QPoint(0, above.deviceIndependentSize().toSize().height());
    delete frame;
    return new LayeredShot(below, above, at, false);
}

// The period's Start with a day its month doesn't have typed into it, key by key: the text stays
// as typed in the loss colour, with the sentence under it saying why.
QWidget* impossibleStartShot(ShotContext& c) {
    auto* m = shotModel(c);
    if (!m) return new QWidget;
    preparePanel(*m, kit::PanelMode::run);
    m->runPanel().setShowsAdvanced(false);
    auto* panel = new RunPanel(runPanelModelsOf(*m));
    panel->setFixedWidth(360);
    auto* frame = framed(panel, 380, 420);
    ShotRegistry::waitFor([&] {
        for (auto* field : panel->findChildren<DateField*>())
            if (field->accessibleName() == QStringLiteral("Start") && field->isVisibleTo(panel)) return true;
        return false;
    }, 30000);
    for (auto* field : panel->findChildren<DateField*>()) {
        if (field->accessibleName() != QStringLiteral("Start") || !field->isVisibleTo(panel)) continue;
        field->setFocus(Qt::MouseFocusReason);
        field->findChild<QLineEdit*>()->selectAll();
        for (const QChar ch : QStringLiteral("Feb 30, 2019")) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(field, &press);
        }
        if (auto* scroll = panel->form()) scroll->ensureWidgetVisible(field, 0, 120);
    }
    ShotRegistry::waitFor([] { return false; }, 200);
    return frame;
}

}  // namespace

void registerRunShots(ShotRegistry& r) {
    r.add("run", "panel-start-not-a-date", [](ShotContext& c) { return impossibleStartShot(c); });
    r.add("run", "panel-benchmark", [](ShotContext& c) { return benchmarkShot(c); });
    r.add("run", "panel-scan-and-info", [](ShotContext& c) { return scanAndInfoShot(c); });
    r.add("run", "navigator-add-menu", [](ShotContext& c) { return addMenuShot(c); });
    r.add("run", "panel-run", [](ShotContext& c) { return panelShot(c, kit::PanelMode::run, false); });
    r.add("run", "panel-advanced", [](ShotContext& c) { return panelShot(c, kit::PanelMode::run, true); });
    r.add("run", "panel-optimize", [](ShotContext& c) { return panelShot(c, kit::PanelMode::optimize, false); });
    r.add("run", "panel-walk-forward", [](ShotContext& c) { return panelShot(c, kit::PanelMode::walkForward, false); });
    // At the inspector column's least width.
    r.add("run", "panel-optimize-narrow", [](ShotContext& c) { return panelShot(c, kit::PanelMode::optimize, false, 260); });
    r.add("run", "panel-walk-forward-narrow", [](ShotContext& c) { return panelShot(c, kit::PanelMode::walkForward, false, 260); });
    r.add("run", "notices", [](ShotContext& c) -> QWidget* {
        auto* m = shotModel(c);
        if (!m) return new QWidget;
        auto* host = new QWidget;
        auto* col = new QVBoxLayout(host);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        m->undo().setUndoNotice(kit::UndoNotice{"Moved down_days_overtuned to the Trash.", "Move to Trash", QUuid::createUuid()});
        // The reason the engine client gives when an engine never greets.
        m->jobs().setRunFailure(
            kit::EngineError::launchFailed("the engine did not greet within 30 seconds, so it was stopped."));
        m->runPanel().setSettingsProblem(std::string("The file \u201cquillmar-project.json\u201d couldn\u2019t be saved."));
        col->addWidget(new UndoNoticeBar(m->undo()));
        col->addWidget(new RunFailureNotice(m->jobs(), m->runPanel(), m->selectionState(), m->tabs()));
        col->addWidget(new SettingsProblemNotice(m->runPanel()));
        col->addStretch(1);
        return framed(host, 760, 200);
    });
    r.add("run", "open-quickly", [](ShotContext& c) -> QWidget* {
        auto* window = c.app.showProject(c.project);
        auto* m = shotModel(c);
        if (!m || !window) return new QWidget;
        if (const auto* s = scriptNamed(*m, "rsi2_pullback")) m->setSelection(kit::SidebarItem::script(s->relativePath));
        ShotRegistry::waitFor([] { return false; }, 300);
        const QPixmap below = window->grab();
        kit::HelpModel& reference = c.app.model().helpModel();
        OpenQuicklyPanel panel(kit::QuickModels{m->contents(), m->scriptChecks(), m->live(), m->folders(), m->projectData(),
                                                m->selectionState(), m->navigation(), m->tabs(), m->runsView()},
                               reference, {});
        panel.setAttribute(Qt::WA_DontShowOnScreen);
        panel.showOver(window);
        ShotRegistry::waitFor([&] { return !reference.topics().empty(); }, 20000);
        panel.setQuery(QStringLiteral("rsi2"));
        ShotRegistry::waitFor([] { return false; }, 800);  // details of runs and studies arrive
        panel.setQuery(QStringLiteral("rsi"));
        panel.setQuery(QStringLiteral("rsi2"));
        panel.adjustSize();
        const QPixmap above = panel.grab();
        panel.hide();
        return new LayeredShot(below, above, QPoint((below.width() - above.width()) / 2, 40), false);
    });
    r.add("welcome", "with-recents", [](ShotContext& c) -> QWidget* {
        c.app.model().noteOpened(c.project);
        auto* w = new WelcomeWindow(c.app);
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->show();
        ShotRegistry::waitFor([&] { return c.app.model().engineStatus().state != kit::EngineStatus::State::starting; });
        ShotRegistry::waitFor([] { return false; }, 300);
        return w;
    });
    r.add("welcome", "without-recents", [](ShotContext& c) -> QWidget* {
        c.app.model().clearRecents();
        auto* w = new WelcomeWindow(c.app);
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->show();
        ShotRegistry::waitFor([&] { return c.app.model().engineStatus().state != kit::EngineStatus::State::starting; });
        c.app.model().clearRecents();
        ShotRegistry::waitFor([] { return false; }, 300);
        return w;
    });
    r.add("welcome", "engine-failed", [](ShotContext& c) -> QWidget* {
        auto* w = new WelcomeWindow(c.app);
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->show();
        ShotRegistry::waitFor([&] { return c.app.model().engineStatus().state != kit::EngineStatus::State::starting; });
        // The line as it reads when the engine could not start.
        w->showStatus(kit::EngineStatus::failed(
            QStringLiteral("The engine could not be started: qlm was not found beside the application, so no project can run.")));
        return w;
    });
    r.add("help", "search", [](ShotContext& c) -> QWidget* {
        auto* help = c.app.showHelp();
        help->setAttribute(Qt::WA_DontShowOnScreen);
        help->show();
        ShotRegistry::waitFor([help] { return !help->currentTopic().isEmpty(); });
        help->searchField()->setText(QStringLiteral("walk forward"));
        ShotRegistry::waitFor([] { return false; }, 300);
        return help;
    });
    r.add("help", "menu-search", [](ShotContext& c) -> QWidget* {
        auto* welcome = c.app.showWelcome();
        welcome->setAttribute(Qt::WA_DontShowOnScreen);
        welcome->show();
        // The action rows laid out, as the window's first paint shows them.
        ShotRegistry::waitFor(
            [welcome] {
                const QStringList titles = welcome->actionTitles();
                for (const QString& title : titles)
                    if (auto* row = welcome->action(title); !row || !row->isVisible() || row->width() <= 100) return false;
                return titles.size() == 4;
            },
            5000);
        // The window is made once and shown again for the second picture, focused then: no focus
        // ring in either.
        if (QWidget* focused = welcome->focusWidget()) focused->clearFocus();
        QMenu* menu = MenuBar::of(*welcome)->menu(QStringLiteral("Help"));
        auto* search = menu->findChild<HelpMenuSearch*>();
        emit menu->aboutToShow();
        ShotRegistry::waitFor([&] { return !c.app.model().helpModel().topics().empty(); }, 20000);
        search->setText(QStringLiteral("lockbox"));
        // The field's clear button fades in and the ring leaves the focus it had: both done.
        ShotRegistry::waitFor([] { return false; }, 400);
        menu->ensurePolished();
        menu->adjustSize();
        // A row that took the focus back as the window settled shows no ring either.
        if (QWidget* focused = welcome->focusWidget()) focused->clearFocus();
        QCoreApplication::processEvents();
        const QPixmap below = welcome->grab();
        const QRect title = welcome->menuBar()->actionGeometry(menu->menuAction());
        const QPoint at = welcome->menuBar()->mapTo(welcome, title.bottomLeft());
        return new LayeredShot(below, menu->grab(), at, false);
    });
    r.add("run", "navigator-project", [](ShotContext& c) { return navigatorShot(c, kit::NavigatorTab::project); });
    r.add("run", "navigator-filter", [](ShotContext& c) { return navigatorShot(c, kit::NavigatorTab::project, QStringLiteral("rsi")); });
    r.add("run", "navigator-runs", [](ShotContext& c) { return navigatorShot(c, kit::NavigatorTab::runs); });
    r.add("run", "navigator-issues", [](ShotContext& c) { return navigatorShot(c, kit::NavigatorTab::issues); });
    r.add("run", "navigator-data", [](ShotContext& c) { return navigatorShot(c, kit::NavigatorTab::data); });
    r.add("run", "navigator-issues-run", [](ShotContext& c) { return issuesWithRunWarningsShot(c); });
}

}  // namespace qm::app
