// The Trades tab's views for `make shots`: the first engine-made run of the sample project, its
// trades listed with the first trade's chart, against the project's open data.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QString>
#include <utility>

#include "app/App/QuillmarApp.h"
#include "app/Shots/ShotRegistry.h"
#include "app/Trades/TradeDistribution.h"
#include "app/Trades/TradeTable.h"
#include "app/Trades/TradesPane.h"
#include "kit/App/AppModel.h"
#include "kit/Engine/EngineClient.h"

namespace qm::app {

namespace {

// The pane's engine and data; the pictures never store column choices.
TradesPane::Project tradeShotProject(kit::EngineClient& engine, const core::RunFolder& run) {
    TradesPane::Project project;
    project.openData = [&engine] { return engine.openStore(); };
    project.bars = kit::TradesModel::engineBars(engine);
    project.analyze = kit::TradesModel::engineAnalyze(engine, run.url.string());
    project.loadColumns = [] { return QByteArray(); };
    project.saveColumns = [](const QByteArray&) {};
    return project;
}

}  // namespace

void registerTradeShots(ShotRegistry& r) {
    r.setPlace(ShotPlace::tab);
    // The list at the width of its place and, narrow, with the header in its later arrangements.
    for (const auto& [name, narrow] : {std::pair{"list", 0}, std::pair{"list-narrow", 720}}) {
        r.add("trades", name, [narrow = narrow](ShotContext& c) -> QWidget* {
            const int width = narrow > 0 ? narrow : ShotRegistry::width;
            if (c.runs.empty()) return nullptr;
            const core::RunFolder run = core::RunFolder::read(c.runs.front());
            auto* pane = new TradesPane(run, tradeShotProject(c.app.model().engine(), run));
            pane->waitForTrades(20000);
            if (width < ShotRegistry::width)
                pane->setFixedSize(width, ShotRegistry::height);
            else
                pane->resize(width, ShotRegistry::height);
            if (auto model = pane->model()) {
                model->setView(kit::TradesView::list);  // the run's model may come from another picture
                ShotRegistry::waitFor([model] { return model->chart().has_value() || model->chartProblem().has_value(); }, 20000);
            }
            // Lay the chart's title line out before the picture is taken.
            pane->show();
            ShotRegistry::waitFor([] { return false; }, 200);
            return pane;
        });
    }
    // The other views of the pane over the engine's breakdown of the run.
    auto viewShot = [&r](const char* name, kit::TradesView view, kit::MoneyGroup group) {
        r.add("trades", name, [view, group](ShotContext& c) -> QWidget* {
            if (c.runs.empty()) return nullptr;
            const core::RunFolder run = core::RunFolder::read(c.runs.front());
            auto* pane = new TradesPane(run, tradeShotProject(c.app.model().engine(), run));
            pane->waitForTrades(20000);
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

    // The distribution with the pointer over the fullest return bin: its readout.
    r.add("trades", "distribution-hover", [](ShotContext& c) -> QWidget* {
        if (c.runs.empty()) return nullptr;
        const core::RunFolder run = core::RunFolder::read(c.runs.front());
        auto* pane = new TradesPane(run, tradeShotProject(c.app.model().engine(), run));
        pane->waitForTrades(20000);
        pane->resize(ShotRegistry::width, ShotRegistry::height);
        auto model = pane->model();
        if (!model) return pane;
        model->setView(kit::TradesView::distribution);
        ShotRegistry::waitFor([model] { return model->breakdown().has_value() || model->breakdownProblem().has_value(); }, 20000);
        pane->show();
        ShotRegistry::waitFor([] { return false; }, 200);
        TradeDistribution* view = pane->distribution();
        if (!view || view->spans().empty()) return pane;
        size_t fullest = 0;
        for (size_t i = 0; i < view->spans().size(); ++i)
            if (view->spans()[i].count > view->spans()[fullest].count) fullest = i;
        QWidget* chart = view->chart(0);
        int seen = -1;
        QString last;
        for (int x = 0; x < chart->width(); ++x) {
            const QString card = view->readoutAt(0, QPointF(x, chart->height() / 2.0)).join('|');
            if (card.isEmpty() || card == last) continue;
            last = card;
            if (size_t(++seen) != fullest) continue;
            const QPointF at(x + 4, chart->height() / 2.0);
            QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(chart, &move);
            break;
        }
        return pane;
    });
}

}  // namespace qm::app
