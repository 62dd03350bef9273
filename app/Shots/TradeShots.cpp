// The Trades tab's views for `make shots`: the first engine-made run of the sample project, its
// trades listed with the first trade's chart, against the project's open data.
#include <QString>

#include "app/App/QuillmarApp.h"
#include "app/Shots/ShotRegistry.h"
#include "app/Trades/TradeTable.h"
#include "app/Trades/TradesPane.h"
#include "kit/App/AppModel.h"
#include "kit/Engine/EngineClient.h"

namespace qm::app {

void registerTradeShots(ShotRegistry& r) {
    r.add("trades", "list", [](ShotContext& c) -> QWidget* {
        if (c.runs.empty()) return nullptr;
        const core::RunFolder run = core::RunFolder::read(c.runs.front());
        kit::EngineClient& engine = c.app.model().engine();
        TradesPane::Project project;
        project.openData = [&engine] { return engine.openStore(); };
        project.bars = kit::TradesModel::engineBars(engine);
        project.analyze = kit::TradesModel::engineAnalyze(engine, run.url.string());
        auto* pane = new TradesPane(run, project);
        pane->resize(ShotRegistry::width, ShotRegistry::height);
        if (auto model = pane->model())
            ShotRegistry::waitFor([model] { return model->chart().has_value() || model->chartProblem().has_value(); }, 20000);
        return pane;
    });
    // The other views of the pane over the engine's breakdown of the run.
    auto viewShot = [&r](const char* name, kit::TradesView view, kit::MoneyGroup group) {
        r.add("trades", name, [view, group](ShotContext& c) -> QWidget* {
            if (c.runs.empty()) return nullptr;
            const core::RunFolder run = core::RunFolder::read(c.runs.front());
            kit::EngineClient& engine = c.app.model().engine();
            TradesPane::Project project;
            project.openData = [&engine] { return engine.openStore(); };
            project.bars = kit::TradesModel::engineBars(engine);
            project.analyze = kit::TradesModel::engineAnalyze(engine, run.url.string());
            auto* pane = new TradesPane(run, project);
            pane->resize(ShotRegistry::width, ShotRegistry::height);
            if (auto model = pane->model()) {
                model->setMoneyGroup(group);
                model->setView(view);
                ShotRegistry::waitFor([model] { return model->breakdown().has_value() || model->breakdownProblem().has_value(); },
                                      20000);
            }
            // Lay the nested scrolling page out before the picture is taken.
            pane->show();
            ShotRegistry::waitFor([] { return false; }, 200);
            return pane;
        });
    };
    viewShot("by-security", kit::TradesView::bySecurity, kit::MoneyGroup::security);
    viewShot("by-sector", kit::TradesView::bySecurity, kit::MoneyGroup::sector);
    viewShot("distribution", kit::TradesView::distribution, kit::MoneyGroup::security);
    viewShot("excursions", kit::TradesView::excursions, kit::MoneyGroup::security);
}

}  // namespace qm::app
