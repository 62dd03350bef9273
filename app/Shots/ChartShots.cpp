// The Chart tab for `make shots`: the sample project's rsi2_pullback run charted on its most-traded
// security over the whole run, zoomed to a trade with a day's readout, and the security picker.
// The tab asks the engine of the project's window, with the project's data open, as it does in
// the application: the application's own engine holds whatever another picture opened last.
#include <QLineEdit>

#include "app/App/QuillmarApp.h"
#include "app/Chart/ChartPlot.h"
#include "app/Chart/ChartTab.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/App/AppModel.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Trades/BarHistoryCache.h"

namespace qm::app {

namespace {

// The engine of the sample project's window once the project's data is open; the application's
// engine when the window can't be had.
kit::EngineClient& chartShotEngine(ShotContext& c) {
    auto* window = c.app.showProject(c.project);
    if (!window) return c.app.model().engine();
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    ShotRegistry::waitFor([window] { return window->project() && window->project()->hasStarted(); });
    auto* m = window->session() ? window->session()->model() : nullptr;
    if (!m) return c.app.model().engine();
    ShotRegistry::waitFor(
        [m] { return m->projectData().openData().has_value() || m->projectData().dataProblem().has_value(); });
    return m->engine();
}

ChartTab::Project chartShotProject(ShotContext& c) {
    kit::EngineClient& engine = chartShotEngine(c);
    ChartTab::Project project;
    project.openFingerprint = [&engine]() -> std::optional<std::string> {
        if (auto open = engine.openStore()) return open->fingerprint;
        return std::nullopt;
    };
    project.lockboxCutoff = [&engine]() -> std::optional<core::Day> {
        if (auto open = engine.openStore()) return kit::BarHistoryCache::Key::cutoffOf(*open);
        return std::nullopt;
    };
    project.source = kit::ChartModel::engineSource(engine);
    project.traces = c.home / "traces";
    return project;
}

// The tab of the first run, loaded, at the shots' size.
ChartTab* loadedChartTab(ShotContext& c) {
    if (c.runs.empty()) return nullptr;
    auto* tab = new ChartTab(core::RunFolder::read(c.runs.front()), chartShotProject(c));
    tab->resize(ShotRegistry::width, ShotRegistry::height);
    auto model = tab->model();
    if (const auto security = model->security()) model->show(*security);  // no trade or zoom from an earlier shot
    ShotRegistry::waitFor([model] { return !model->loading() && (model->chart() || model->problem()); }, 30000);
    return tab;
}

}  // namespace

void registerChartShots(ShotRegistry& r) {
    r.setPlace(ShotPlace::tab);
    r.add("chart", "whole-run", [](ShotContext& c) -> QWidget* { return loadedChartTab(c); });
    r.add("chart", "trade-readout", [](ShotContext& c) -> QWidget* {
        auto* tab = loadedChartTab(c);
        if (!tab) return nullptr;
        auto model = tab->model();
        tab->flip(ChartTab::Flip::trade, 1);
        // The day before the trade's entry, when the run chose it among the candidates.
        if (const auto shown = model->shownTrade()) {
            const auto trade = model->securityTrades()[size_t(*shown)];
            const auto& days = model->chart()->days;
            auto at = int64_t(std::lower_bound(days.begin(), days.end(), trade.entryDay()) - days.begin());
            for (int64_t d = at; d >= std::max<int64_t>(at - 5, 0); --d)
                if (!model->choices(d).empty()) {
                    at = d;
                    break;
                }
            model->setHover(std::min<int64_t>(at, int64_t(days.size()) - 1));
        }
        return tab;
    });
    r.add("chart", "zoomed-out", [](ShotContext& c) -> QWidget* {
        auto* tab = loadedChartTab(c);
        if (!tab) return nullptr;
        tab->zoomBy(0.5);
        tab->zoomBy(0.5);
        tab->zoomBy(2);
        return tab;
    });
    r.add("chart", "picker", [](ShotContext& c) -> QWidget* {
        if (c.runs.empty()) return nullptr;
        auto model = kit::ChartModel::model(core::RunFolder::read(c.runs.front()));
        auto* picker = new SecurityPicker(model, chartShotProject(c).source.find);
        picker->setWindowFlags(Qt::Widget);
        ShotRegistry::waitFor([picker] { return picker->rows().join("\n").contains("In the data"); }, 10000);
        return picker;
    });
    r.add("chart", "picker-search", [](ShotContext& c) -> QWidget* {
        if (c.runs.empty()) return nullptr;
        auto model = kit::ChartModel::model(core::RunFolder::read(c.runs.front()));
        auto* picker = new SecurityPicker(model, chartShotProject(c).source.find);
        picker->setWindowFlags(Qt::Widget);
        picker->field()->setText(QStringLiteral("SYN"));
        ShotRegistry::waitFor([picker] { return picker->rows().join("\n").contains("Found"); }, 10000);
        return picker;
    });
}

}  // namespace qm::app
