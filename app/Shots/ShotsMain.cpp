// The shots tool.
//   quillmar-shots sample <home>     makes <home>/Projects/Sample when it is missing, with the engine
//   quillmar-shots render <folder>   makes a scratch home in <folder>/home with the sample project, a
//                                    few runs, a search and a walk-forward by the real engine, and
//                                    renders every registered view, light and dark, into <folder>
//   quillmar-shots render <folder> <area>…   renders only the views of those areas
//   quillmar-shots check <folder> [<area>…]  renders as render does, and fails when a view's light
//                                    and dark pictures show different states (their widgets'
//                                    texts, choices, places, scroll positions; not their colours)
#include <QApplication>
#include <QStyle>
#include <QDir>
#include <QFutureWatcher>
#include <QPalette>
#include <QSettings>
#include <QTemporaryDir>
#include <QStyleFactory>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app/App/QuillmarApp.h"
#include "app/Design/DesignStyle.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/SampleProject.h"

namespace fs = std::filesystem;
using namespace qm;

namespace {

template <class T>
bool wait(QFuture<T> future, int ms = 600000) {
    return app::ShotRegistry::waitFor([&] { return future.isFinished(); }, ms);
}

template <class T>
std::optional<T> resultOf(QFuture<T> future, const char* what) {
    if (!wait(future)) {
        std::cerr << what << ": no answer in time\n";
        return std::nullopt;
    }
    try {
        return future.result();
    } catch (const std::exception& e) {
        std::cerr << what << ": " << e.what() << "\n";
        return std::nullopt;
    }
}

QPalette darkPalette() {
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2e), base(0x1e, 0x1e, 0x20), text(0xe8, 0xe8, 0xea);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x90));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x46));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x34));
    p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x8b, 0xf2));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x6c, 0xa8, 0xff));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7a, 0x7a, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7a, 0x7a, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7a, 0x7a, 0x80));
    return p;
}

void setEnv(const char* name, const fs::path& value) { ::setenv(name, value.c_str(), 1); }

// Makes the sample project with the application's own model; its folder, or nothing.
std::optional<fs::path> makeSample(app::QuillmarApp& app) {
    auto folder = app.model().sampleFolderWithoutAsking();
    if (!folder) return std::nullopt;
    return resultOf(app.model().createSampleProject(*folder), "Making the sample project");
}

// Runs one job through the project model, as the window does, and waits for its end: its folder
// when it finished, nothing (with the reason on stderr) when it failed or was cancelled.
std::optional<fs::path> jobThroughModel(kit::ProjectModel& model, const char* what, const std::function<void()>& start) {
    start();
    const kit::ProjectJobs& jobs = model.jobs();
    if (!jobs.activeRun()) {
        std::cerr << what << ": the job did not start"
                  << (jobs.runFailure() ? std::string(": ") + jobs.runFailure()->what() : std::string()) << "\n";
        return std::nullopt;
    }
    const fs::path folder = jobs.activeRun()->folder;
    if (!app::ShotRegistry::waitFor([&] { return !jobs.activeRun(); }, 600000)) {
        std::cerr << what << ": no answer in time\n";
        return std::nullopt;
    }
    if (!jobs.lastFinished() || jobs.lastFinished()->folder != folder) {
        std::cerr << what << ": " << (jobs.runFailure() ? jobs.runFailure()->what() : "cancelled") << "\n";
        return std::nullopt;
    }
    return folder;
}

// The runs, the search and the walk-forward the views show, made by a project model of their own
// (with its own engine, as a project window has) through the window's job path: progress, the
// job's follower, tries recorded.
void makeJobs(app::QuillmarApp& app, app::ShotContext& context) {
    auto engine = app.model().makeEngine(context.project);
    {
        kit::ProjectModel model(kit::Project::load(context.project), app.model().library(), *engine);
        if (!wait(model.start(), 120000) || !model.projectData().openData()) {
            std::cerr << "Opening the sample data: "
                      << model.projectData().dataProblem().value_or("the engine did not start") << "\n";
        } else {
            std::optional<kit::ScriptFile> first, second;
            for (const char* name : {"rsi2_pullback", "ma_trend"}) {
                auto script = std::find_if(model.scripts().begin(), model.scripts().end(),
                                           [&](const kit::ScriptFile& s) { return s.name() == name; });
                if (script == model.scripts().end()) continue;
                const kit::ScriptFile chosen = *script;
                (first ? second : first) = chosen;
                wait(model.scriptChecks().ensureCheck(chosen), 60000);
                if (auto run = jobThroughModel(model, "Running the example",
                                               [&] { model.running().runCurrent(chosen, model.file().run); }))
                    context.runs.push_back(*run);
            }
            if (first) {
                model.setSelection(kit::SidebarItem::script(first->relativePath));
                if (auto subject = model.studies().searchSubject()) {
                    model.studies().setSpace("entry_level", kit::SpaceAxis{{5, 30, 5}, true}, *subject);
                    model.studies().setSpace("stop_pct", kit::SpaceAxis{{4, 16, 4}, true}, *subject);
                }
                if (auto search = jobThroughModel(model, "Searching", [&] { model.studies().startSearch(); }))
                    context.studies.push_back(*search);
                model.setSelection(kit::SidebarItem::script(first->relativePath));
                if (auto walk = jobThroughModel(model, "Walking forward", [&] { model.studies().startWalkForward(); }))
                    context.studies.push_back(*walk);
            }
            // A search of the second script over enough settings (42) for the engine to report
            // the probability of backtest overfitting beside the Deflated Sharpe: its verdict
            // shows the luck map.
            if (second) {
                model.setSelection(kit::SidebarItem::script(second->relativePath));
                if (auto subject = model.studies().searchSubject()) {
                    model.studies().setSpace("fast", kit::SpaceAxis{{5, 30, 5}, true}, *subject);
                    model.studies().setSpace("slow", kit::SpaceAxis{{50, 200, 25}, true}, *subject);
                }
                if (auto search = jobThroughModel(model, "Searching", [&] { model.studies().startSearch(); }))
                    context.judgedSearch = *search;
            }
            // The windows open on the sample's first script, as a new user's would.
            if (first) model.setSelection(kit::SidebarItem::script(first->relativePath));
        }
        wait(model.shutdown(), 30000);
    }
}

int sampleMode(const fs::path& home) {
    fs::path folder = home / "Projects" / "Sample";
    if (fs::exists(folder / kit::ProjectFile::fileName)) {
        std::cout << folder.string() << "\n";
        return 0;
    }
    setEnv("QUILLMAR_HOME", home);
    int argc = 1;
    char name[] = "quillmar-shots";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath("s.ini"), QSettings::IniFormat);
    kit::AppModel model({{{"QUILLMAR_HOME", home.string()}}, QString(QM_QLM_PATH), std::nullopt}, settings);
    std::cerr << "Making the sample project in " << folder.string() << "\n";
    auto made = resultOf(model.createSampleProject(folder), "Making the sample project");
    wait(model.engine().shutdown(), 5000);
    if (!made) return 1;
    std::cout << made->string() << "\n";
    return 0;
}

// Sets the window size the views are laid out at from "WIDTHxHEIGHT" or "least" (the project
// window's least size).
bool leastSize = false;

const char* placeName(app::ShotPlace place) {
    switch (place) {
        case app::ShotPlace::window: return "window";
        case app::ShotPlace::detail: return "detail";
        case app::ShotPlace::beside: return "detail beside the inspector";
        case app::ShotPlace::besideNavigator: return "detail and inspector";
        case app::ShotPlace::source: return "editor";
        case app::ShotPlace::tab: return "run tab";
        case app::ShotPlace::scan: return "scan";
    }
    return "";
}

bool windowSize(const std::string& text) {
    int w = 0, h = 0;
    leastSize = text == "least";
    if (leastSize) {
        w = app::ProjectWindow::minimumWindowWidth;
        h = app::ProjectWindow::minimumWindowHeight;
    } else {
        char x = 0, rest = 0;
        if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x') return false;
        if (w < 200 || h < 200 || w > 8000 || h > 8000) return false;
    }
    app::ShotRegistry::width = w;
    app::ShotRegistry::height = h;
    return true;
}

// Says where a view's light and dark states differ: the first few lines of their signatures that
// are not alike.
void reportTwins(const std::string& name, const std::vector<std::string>& light, const std::vector<std::string>& dark) {
    std::cerr << name << ": the light and dark pictures show different states\n";
    int shown = 0;
    for (size_t i = 0; i < std::max(light.size(), dark.size()) && shown < 6; ++i) {
        const std::string a = i < light.size() ? light[i] : "(nothing)";
        const std::string b = i < dark.size() ? dark[i] : "(nothing)";
        if (a == b) continue;
        std::cerr << "  light: " << a << "\n  dark:  " << b << "\n";
        ++shown;
    }
}

int renderMode(const fs::path& out, const std::vector<std::string>& areas, bool checkTwins) {
    fs::path home = fs::absolute(out / "home");
    fs::remove_all(home);
    fs::create_directories(home / "config");
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    setEnv("QUILLMAR_HOME", home);
    setEnv("XDG_CONFIG_HOME", home / "config");
    setEnv("XDG_RUNTIME_DIR", home / "run");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "quillmar-shots";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Quillmar");
    QApplication::setStyle(new qm::app::DesignStyle(QStyleFactory::create("Fusion")));
    // Each palette as the application's style finishes it for the window (readable placeholders and
    // disabled text), as a desktop theme's palette is.
    auto polished = [](QPalette p) {
        QApplication::style()->polish(p);
        return p;
    };
    const QPalette light = polished(QApplication::style()->standardPalette());
    QApplication::setPalette(light);

    QSettings settings;
    app::QuillmarApp app({{{"QUILLMAR_HOME", home.string()}}, QString(QM_QLM_PATH), std::nullopt}, settings);
    app.setQuitAction([] {});
    wait(app.model().checkEngine(), 60000);
    auto project = makeSample(app);
    if (!project) return 1;
    app::ShotContext context{app, home, *project, {}, {}, {}};
    makeJobs(app, context);
    // At the least size a view inside the project window gets only its part of it: each place is
    // measured on a real window at that size.
    const QSize window(app::ShotRegistry::width, app::ShotRegistry::height);
    if (leastSize) {
        // Measuring selects and arranges in the project's window, which the project keeps: the
        // pictures start from the project as it was before.
        const fs::path before = out / "project-measured";
        fs::remove_all(before);
        fs::copy(*project, before, fs::copy_options::recursive);
        // The item each project shows when it opens is remembered beside the application's settings.
        QSettings remembered(QStringLiteral("Quillmar"), QStringLiteral("Quillmar"));
        remembered.beginGroup(QStringLiteral("shown"));
        QVariantMap shown;
        for (const QString& key : remembered.childKeys()) shown.insert(key, remembered.value(key));
        app::ShotRegistry::places = app::ShotRegistry::measurePlaces(context, window);
        remembered.remove(QString());
        for (auto it = shown.cbegin(); it != shown.cend(); ++it) remembered.setValue(it.key(), it.value());
        remembered.sync();
        fs::remove_all(*project);
        fs::copy(before, *project, fs::copy_options::recursive);
        fs::remove_all(before);
        // Every place but the whole window.
        if (app::ShotRegistry::places.size() != 6) {
            std::cerr << "quillmar-shots: could not measure the project window at its least size\n";
            return 1;
        }
        for (const auto& [place, size] : app::ShotRegistry::places)
            std::cerr << placeName(place) << ": " << size.width() << "x" << size.height() << "\n";
    }

    app::ShotRegistry registry;
    // Each area sets the place of its views; the next starts from the whole window.
    for (auto* add : {&app::registerShellShots, &app::registerDesignShots, &app::registerTradeShots,
          &app::registerSearchShots, &app::registerDataShots, &app::registerProjectShots,
          &app::registerRunShots, &app::registerEditorShots, &app::registerSupportShots,
          &app::registerScanShots, &app::registerChartShots, &app::registerPortfolioShots,
          &app::registerLiveShots, &app::registerOrdersShots, &app::registerHistoryShots,
          &app::registerReturnsShots, &app::registerEveningShots, &app::registerInspectorShots,
          &app::registerHelpShots, &app::registerDataPageShots, &app::registerRobustnessShots,
          &app::registerResultsAreaShots}) {
        registry.setPlace(app::ShotPlace::window);
        add(registry);
    }
    int failures = 0;
    // A view's light and dark pictures show one state: each is made from fresh windows on the
    // project as it was before the light one was made, one right after the other. Some pictures run
    // the script on the way (the strip while it runs, the finished run), so the dark one would
    // otherwise show one run more; and pictures made a pass apart would show what every view
    // between them changed (recents, data entries, a zoom).
    const fs::path kept = out / "project-before";
    // A picture starts on fresh windows: a window still closing would be handed out again and
    // go from under the picture, so the closing is awaited however long a loaded machine takes.
    auto closeWindows = [&app] {
        for (auto* window : app.projectWindows()) window->closeForQuit();
        return app::ShotRegistry::waitFor([&] { return app.projectWindows().empty(); }, 60000);
    };
    int twinsDiffer = 0;
    for (const auto& shot : registry.shots()) {
        if (!areas.empty() && std::find(areas.begin(), areas.end(), shot.area) == areas.end()) continue;
        std::vector<std::vector<std::string>> signatures;
        fs::remove_all(kept);
        fs::copy(*project, kept, fs::copy_options::recursive);
        for (const auto& [theme, palette] : {std::pair{"light", light}, std::pair{"dark", polished(darkPalette())}}) {
            if (!closeWindows()) {
                std::cerr << "quillmar-shots: the project windows did not close before " << shot.area << "-" << shot.view
                          << "\n";
                return 1;
            }
            if (std::string(theme) == "dark") {
                fs::remove_all(*project);
                fs::copy(kept, *project, fs::copy_options::recursive);
            }
            QApplication::setPalette(palette);
            // The application's engine has the project's data open, whatever store a picture
            // before opened (an entry of the data library's pictures, say): pictures that run the
            // script straight through it show the sample's runs.
            if (const auto data = kit::Project::load(*project).file.data)
                wait(app.model().engine().ensureOpen(QString::fromStdString(app.model().library().store(*data).string())),
                     60000);
            const QSize placed = app::ShotRegistry::sizeOf(shot.place, window);
            app::ShotRegistry::width = placed.width();
            app::ShotRegistry::height = placed.height();
            QWidget* widget = shot.make(context);
            if (!widget) {
                ++failures;
                continue;
            }
            QImage image = app::ShotRegistry::render(*widget);
            signatures.push_back(app::ShotRegistry::stateSignature(*widget));
            fs::path file = out / (shot.area + "-" + shot.view + "-" + theme + ".png");
            if (!image.save(QString::fromStdString(file.string()))) ++failures;
            else std::cout << file.string() << "\n";
            delete widget;
            // What the view left to the event loop as it went (a sheet's window deleted once the
            // sheet is gone, the library's conversion let go) is done before the next view is
            // made, so that it can't close what the next view opens.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            for (auto* shown : app.projectWindows()) shown->hide();
            app::ShotRegistry::width = window.width();
            app::ShotRegistry::height = window.height();
        }
        if (signatures.size() == 2 && signatures[0] != signatures[1]) {
            reportTwins(shot.area + "-" + shot.view, signatures[0], signatures[1]);
            ++twinsDiffer;
        }
    }
    for (auto* window : app.projectWindows()) window->closeForQuit();
    fs::remove_all(kept);
    wait(app.model().engine().shutdown(), 5000);
    if (twinsDiffer) std::cerr << twinsDiffer << " views show different states light and dark\n";
    return failures == 0 && (!checkTwins || twinsDiffer == 0) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "sample") return sampleMode(fs::absolute(argv[2]));
    const std::string mode = argc >= 3 ? argv[1] : "";
    if (mode == "render" || mode == "check") {
        std::vector<std::string> areas(argv + 3, argv + argc);
        // --size WxH or --size least: the window size the views are laid out at.
        if (areas.size() >= 2 && areas[0] == "--size") {
            if (!windowSize(areas[1])) {
                std::cerr << "quillmar-shots: --size takes WIDTHxHEIGHT or least, not '" << areas[1] << "'\n";
                return 2;
            }
            areas.erase(areas.begin(), areas.begin() + 2);
        }
        return renderMode(fs::absolute(argv[2]), areas, mode == "check");
    }
    std::cerr << "usage: quillmar-shots sample <home> | quillmar-shots render|check <folder> [--size WxH|least] [area…]\n";
    return 2;
}
