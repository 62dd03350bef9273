// The Robustness and Assumptions tabs for `make shots`, on a copy of the sample project's first run:
// the checks offered, then their results as the engine wrote them into the folder (at the top and
// at the capacity chart); the Assumptions tab with its rule diagrams and the script open; and the
// look-ahead sheet with the verdict on a command that reads later prices; the Summary tab's trust
// strip with every try of the script counted.
#include <QScrollArea>
#include <QScrollBar>
#include <fstream>
#include <memory>

#include "app/App/QuillmarApp.h"
#include "app/Results/AssumptionsTab.h"
#include "app/Results/CapacityChart.h"
#include "app/Results/LookAheadSheet.h"
#include "app/Results/RobustnessTab.h"
#include "app/Results/SummaryTab.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shots/ShotRegistry.h"
#include "core/results/TriesRef.h"
#include "core/results/TriesStatus.h"
#include "kit/App/AppModel.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectStartup.h"

namespace qm::app {

namespace {

namespace fs = std::filesystem;

template <class T>
bool robustShotAwait(QFuture<T> f, int ms = 120000) {
    ShotRegistry::waitFor([&f] { return f.isFinished(); }, ms);
    if (!f.isFinished()) return false;
    try {
        f.waitForFinished();
        return f.resultCount() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// A copy of the first run with the engine's breakdown; with `checked`, the three checks done on it.
struct RobustShotRun {
    std::shared_ptr<core::RunFolder> run;
    std::shared_ptr<core::RunBreakdown> breakdown;
};

RobustShotRun robustShotRun(ShotContext& c, bool checked) {
    RobustShotRun out;
    if (c.runs.empty()) return out;
    kit::EngineClient& engine = c.app.model().engine();
    const fs::path copy = c.home / "shots-robustness" / (checked ? "checked" : "offered");
    std::error_code ec;
    fs::remove_all(copy, ec);
    fs::create_directories(copy.parent_path(), ec);
    fs::copy(c.runs.front(), copy, fs::copy_options::recursive, ec);
    const QString path = QString::fromStdString(copy.string());
    if (checked) {
        // As many runs as the window asks for, so the results tell the counts its offers name.
        robustShotAwait(engine.randomEntries(path, std::nullopt, 7).task, 300000);
        robustShotAwait(engine.stressTests(path, std::nullopt, 7).task, 300000);
        robustShotAwait(engine.capacityTest(path).task, 300000);
    }
    out.run = std::make_shared<core::RunFolder>(core::RunFolder::read(copy));
    auto breakdown = engine.analyze(path);
    if (robustShotAwait(breakdown)) out.breakdown = std::make_shared<core::RunBreakdown>(breakdown.result());
    return out;
}

QWidget* robustnessShot(ShotContext& c, bool checked, bool atCapacity) {
    RobustShotRun made = robustShotRun(c, checked);
    if (!made.run) return new QWidget;
    RobustnessInputs in;
    in.run = made.run;
    in.breakdown = made.breakdown;
    in.blocker = [](RunCheckKind) { return std::optional<std::string>(); };
    in.start = [](RunCheckKind) {};
    auto* tab = new RobustnessTab;
    tab->setInputs(std::move(in));
    if (!atCapacity) return tab;
    tab->setAttribute(Qt::WA_DontShowOnScreen);
    tab->resize(ShotRegistry::width, ShotRegistry::height);
    tab->show();
    ShotRegistry::waitFor([] { return false; }, 50);
    if (auto* scroll = tab->findChild<QScrollArea*>())
        if (auto* chart = tab->capacityChart())
            scroll->verticalScrollBar()->setValue(chart->mapTo(scroll->widget(), QPoint(0, 0)).y() - 120);
    return tab;
}

// The Summary tab scrolled to its trust strip, with the breakdown the engine gives when it is told
// the project's tries log: the strip then says how many ways the script was tried.
QWidget* summaryTrustShot(ShotContext& c) {
    if (c.runs.empty()) return new QWidget;
    kit::EngineClient& engine = c.app.model().engine();
    const fs::path folder = c.runs.front();
    auto run = core::RunFolder::read(folder);
    std::optional<core::RunBreakdown> breakdown;
    auto asked = engine.analyze(QString::fromStdString(folder.string()),
                                core::TriesRef::at(c.project / core::TriesLog::fileName, "rsi2_pullback.qlm", "Sample"));
    if (robustShotAwait(asked)) breakdown = asked.result();
    kit::RunAnalysis analysis(run);
    SummaryHost host;
    host.knowsRun = true;
    host.checkBlocker = [](SummaryHost::Check) { return std::optional<QString>(); };
    host.startCheck = [](SummaryHost::Check) {};
    auto* tab = new SummaryTab(std::move(run), std::move(analysis), std::move(breakdown), std::nullopt, std::nullopt, host);
    tab->setAttribute(Qt::WA_DontShowOnScreen);
    tab->resize(ShotRegistry::width, ShotRegistry::height);
    tab->show();
    ShotRegistry::waitFor([] { return false; }, 50);
    if (auto* scroll = tab->findChild<QScrollArea*>()) scroll->verticalScrollBar()->setValue(240);
    return tab;
}

QWidget* assumptionsShot(ShotContext& c) {
    if (c.runs.empty()) return new QWidget;
    AssumptionsInputs in;
    in.folder = c.runs.front();
    in.run = std::make_shared<core::RunFolder>(core::RunFolder::read(c.runs.front()));
    in.analysis = std::make_shared<kit::RunAnalysis>(*in.run);
    if (auto open = c.app.model().engine().openStore()) in.openFingerprint = open->fingerprint;
    // The project the tab is shown in, as in its window: its library names the run's data.
    if (auto* window = c.app.showProject(c.project)) {
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        kit::ProjectModel* model = nullptr;
        ShotRegistry::waitFor([window, &model] {
            model = window->session() ? window->session()->model() : nullptr;
            return model && model->startup().hasStarted() && model->projectData().openData().has_value();
        });
        if (model) {
            in.library = &model->library();
            in.lateStart.follows = &model->contents();
        }
    }
    AssumptionsTab::showsScript() = true;
    auto* tab = new AssumptionsTab;
    tab->setInputs(std::move(in));
    // The script stays open while this picture is taken, and closed for the pictures after it.
    QObject::connect(tab, &QObject::destroyed, [] { AssumptionsTab::showsScript() = false; });
    return tab;
}

// A signals command that reads the next day's close for each signal it dates today.
constexpr const char* kPeekingCommand =
    "#!/bin/sh\n"
    "mkdir -p \"$2\" || exit 1\n"
    "{\n"
    "  echo \"date,id\"\n"
    "  awk -F, 'NR > 1 { if (($1 in last) && $6 + 0 > last[$1] + 0) print day[$1] \",\" $1; last[$1] = $6; "
    "day[$1] = $2 }' \"$1/bars.csv\" | sort -t, -k1,1 -k2,2n\n"
    "} > \"$2/entries_long.csv\"\n";

QWidget* lookAheadShot(ShotContext& c) {
    auto* window = c.app.showProject(c.project);
    if (!window) return new QWidget;
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    kit::ProjectModel* model = nullptr;
    ShotRegistry::waitFor([window, &model] {
        model = window->session() ? window->session()->model() : nullptr;
        return model && model->startup().hasStarted() && model->projectData().openData().has_value();
    });
    if (!model) return new QWidget;
    std::ofstream(c.project / "make_signals.sh") << kPeekingCommand;
    auto check = std::make_shared<kit::LookAheadModel>("rsi2_pullback signals", "sh make_signals.sh {data} {out}");
    // The rows it reports are named by the tickers a run on the same data recorded, as in the window.
    if (!c.runs.empty()) check->setRunFolder(c.runs.front());
    auto* sheet = new LookAheadSheet(check, model->runChecks(), model->engine(), model->folder());
    sheet->check();
    ShotRegistry::waitFor([check] { return !check->running(); }, 300000);
    return sheet;
}

}  // namespace

void registerRobustnessShots(ShotRegistry& r) {
    r.setPlace(ShotPlace::tab);
    r.add("returns", "robustness-offered", [](ShotContext& c) { return robustnessShot(c, false, false); });
    r.add("returns", "robustness-checked", [](ShotContext& c) { return robustnessShot(c, true, false); });
    r.add("returns", "robustness-capacity", [](ShotContext& c) { return robustnessShot(c, true, true); });
    r.add("returns", "assumptions-script", [](ShotContext& c) { return assumptionsShot(c); });
    r.add("returns", "summary-trust", [](ShotContext& c) { return summaryTrustShot(c); });
    r.add("returns", "look-ahead-sheet", [](ShotContext& c) { return lookAheadShot(c); });
}

}  // namespace qm::app
