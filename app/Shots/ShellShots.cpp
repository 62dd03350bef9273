// The shell's windows, menus, panels and questions for `make shots`.
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QMessageBox>

#include "app/Design/Alert.h"
#include <QSettings>
#include <fstream>
#include <utility>

#include "app/App/QuillmarApp.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Shell/HelpWindow.h"
#include "app/Shell/MenuBar.h"
#include "app/Shell/ProjectPanels.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/ResultsPane.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowPane.h"
#include "app/Shell/ProjectWindowView.h"
#include "app/Shell/WelcomeWindow.h"
#include "app/Shots/ShotRegistry.h"
#include "app/Support/DockTile.h"
#include "kit/App/HelpModel.h"
#include "kit/Support/JobGuard.h"

namespace qm::app {

namespace {

// A project that runs a search of the first example, started a while ago.
struct SearchingProject : kit::OpenProject {
    std::filesystem::path path;
    explicit SearchingProject(std::filesystem::path p) : path(std::move(p)) {}
    std::filesystem::path folder() const override { return path; }
    bool hasStarted() const override { return true; }
    std::optional<kit::RunningJob> activeRun() const override {
        kit::RunningJob job;
        job.kind = kit::JobKind::search;
        job.name = "rsi2_pullback";
        job.started = std::chrono::system_clock::now() - std::chrono::seconds(42);
        return job;
    }
};

ProjectWindow* sampleWindow(ShotContext& c) {
    auto* window = c.app.showProject(c.project);
    if (window) {
        window->resize(ShotRegistry::width, ShotRegistry::height);
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        ShotRegistry::waitFor([window] { return window->project() && window->project()->hasStarted(); });
    }
    return window;
}

QWidget* menuOpen(ShotContext& c, const QString& title) {
    ProjectWindow* window = sampleWindow(c);
    if (!window) return new QWidget;
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    MenuBar* bar = MenuBar::of(*window);
    QMenu* menu = bar->menu(title);
    emit menu->aboutToShow();
    bar->refresh();
    menu->ensurePolished();
    menu->adjustSize();
    QPixmap below = window->grab();
    QRect titleRect = window->menuBar()->actionGeometry(menu->menuAction());
    QPoint at = window->menuBar()->mapTo(window, titleRect.bottomLeft());
    QPixmap above = menu->grab();
    return new LayeredShot(below, above, at, false);
}

QWidget* question(ShotContext& c, const kit::GuardQuestion& q) {
    ProjectWindow* window = sampleWindow(c);
    QStringList buttons;
    for (const auto& b : q.buttons) buttons << QString::fromStdString(b);
    // Made as the application asks it.
    auto made = Alert::question(QString::fromStdString(q.message), QString::fromStdString(q.informative), buttons, nullptr);
    QMessageBox& box = *made;
    box.setAttribute(Qt::WA_DontShowOnScreen);
    box.show();
    box.adjustSize();
    QPixmap above = box.grab();
    box.hide();
    QPixmap below;
    if (window) {
        window->show();
        below = window->grab();
    } else {
        below = QPixmap(ShotRegistry::width, ShotRegistry::height);
        below.fill(box.palette().color(QPalette::Window));
    }
    QPoint at((below.width() - above.width()) / 2, below.height() / 4);
    return new LayeredShot(below, above, at, true);
}

}  // namespace

void registerShellShots(ShotRegistry& r) {
    r.add("shell", "welcome", [](ShotContext& c) -> QWidget* { return new WelcomeWindow(c.app); });
    r.add("shell", "welcome-crash", [](ShotContext& c) -> QWidget* {
        // An engine log holding a panic, written after the last offer.
        std::filesystem::create_directories(c.home / "Logs");
        std::ofstream(c.home / "Logs" / "engine-crashed.log")
            << "--- qlm serve, launch 1, 2025-01-31T14:05:09Z\nqlm: panicked at engine/src/sim/fills.rs:212:9\n";
        QSettings().setValue(kit::CrashOffer::seenKey, QStringLiteral("2020-01-01T00:00:00.000Z"));
        auto looked = c.app.model().checkForCrash();
        while (!looked.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        auto* window = new WelcomeWindow(c.app);
        // The crash is this picture's alone: once it is taken, the log goes and the offer is
        // declined, so that the welcome windows of later pictures show no crash line.
        const std::filesystem::path log = c.home / "Logs" / "engine-crashed.log";
        kit::AppModel* model = &c.app.model();
        QObject::connect(window, &QObject::destroyed, model, [model, log] {
            std::error_code ignored;
            std::filesystem::remove(log, ignored);
            model->dismissCrash();
        });
        return window;
    });
    r.add("shell", "project", [](ShotContext& c) -> QWidget* {
        auto* window = sampleWindow(c);
        // The run it opens on, read: not "Reading run…" in one picture and the run in the other.
        if (window && window->view())
            ShotRegistry::waitFor([window] {
                auto* pane = window->view()->pane()->results()->pane();
                return pane && !pane->loading() && pane->tabWidget();
            }, 30000);
        return window ? static_cast<QWidget*>(new LayeredShot(window->grab(), QPixmap(), {}, false)) : new QWidget;
    });
    r.add("shell", "data-library", finishedLibraryWindow);
    r.add("shell", "help", [](ShotContext& c) -> QWidget* {
        auto* help = c.app.showHelp();
        help->setAttribute(Qt::WA_DontShowOnScreen);
        // Laid out at the picture's size before the topic is chosen, so that the list centres the
        // topic's row in the height it is shown at.
        help->resize(ShotRegistry::width, ShotRegistry::height);
        help->show();
        ShotRegistry::waitFor([help] { return !help->model().topics().empty() || help->model().problem(); }, 60000);
        // The help model outlives its windows: it starts from its first section, as a window opened
        // afresh does, so that choosing the topic moves the list in each picture alike.
        kit::HelpModel& model = help->model();
        if (!model.topics().empty() && !model.sections(0).empty())
            model.setSelection(kit::HelpItem::section(model.topics().front().id, model.sections(0).front().id));
        help->showTopic(QStringLiteral("language"));
        // Until the list's place and its whole length have held for a moment: a list still laying
        // out its rows scrolls over less than its length.
        std::pair<int, int> place{-1, -1};
        QElapsedTimer held;
        held.start();
        ShotRegistry::waitFor([help, &place, &held] {
            if (help->currentTopic() != QStringLiteral("language")) return false;
            const QScrollBar* bar = help->sidebar()->verticalScrollBar();
            const std::pair<int, int> now{bar->value(), bar->maximum()};
            if (std::exchange(place, now) != now) held.restart();
            return held.elapsed() >= 200;
        }, 60000);
        return help;
    });
    for (const char* menu : {"File", "Edit", "View", "Editor", "Run", "Window", "Help"}) {
        QString title = QString::fromLatin1(menu);
        r.add("shell", "menu-" + title.toLower().toStdString(), [title](ShotContext& c) { return menuOpen(c, title); });
    }
    r.add("shell", "new-project", [](ShotContext& c) -> QWidget* {
        auto* panel = new NewProjectDialog(c.app.model().library().entries(), c.app.model().proposedData(std::nullopt),
                                           QString::fromStdString((c.home / "Projects").string()));
        panel->resize(900, 560);
        panel->setMinimumSize(900, 560);
        panel->setMaximumSize(900, 560);
        panel->setAttribute(Qt::WA_DontShowOnScreen);
        panel->show();
        ShotRegistry::waitFor([] { return false; }, 700);  // the folder's list fills in the background
        return panel;
    });
    r.add("shell", "progress-tile", [](ShotContext&) -> QWidget* {
        auto* tiles = new QWidget;
        // The four states side by side in the middle of the picture, at every size.
        auto* row = new QHBoxLayout(tiles);
        row->setSpacing(24);
        row->addStretch(1);
        for (std::optional<double> fraction : {std::optional<double>(), std::optional(0.0), std::optional(0.42), std::optional(1.0)}) {
            auto* tile = new QLabel(tiles);
            tile->setPixmap(DockTile::pixmap(192, fraction));
            row->addWidget(tile);
        }
        row->addStretch(1);
        return tiles;
    });
    r.add("shell", "quit-question", [](ShotContext& c) -> QWidget* {
        SearchingProject p(c.project);
        auto q = kit::JobGuard::quitQuestion({&p}, std::chrono::system_clock::now());
        return question(c, *q);
    });
    r.add("shell", "close-question", [](ShotContext& c) -> QWidget* {
        SearchingProject p(c.project);
        return question(c, kit::JobGuard::closeQuestion(c.project.filename().string(), *p.activeRun()));
    });
}

}  // namespace qm::app
