// The Orders tab of the sample project's engine-made runs.
#include "app/App/QuillmarApp.h"
#include "app/Orders/CandidatesSection.h"
#include "app/Orders/OrdersTab.h"
#include "app/Shots/ShotRegistry.h"

#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include "kit/Model/ProjectModel.h"

namespace qm::app {

namespace {

// Makes the pictures of the orders tab under three registered names. Each shot looks for a run
// whose file name contains the script's name, builds an OrdersTab for it over a project model the
// shots share, and waits while the orders and candidates load. The model is created and started on
// the first such call and then reused, so later calls get it whatever context they pass.
kit::ProjectModel* ordersShotModel(ShotContext& c) {
    static kit::ProjectModel* model = nullptr;
    if (model) return model;
    model = new kit::ProjectModel(kit::Project::load(c.project), c.app.model().library(), c.app.model().engine());
    // The capture calls start() once and the predicate polls that same future, so polling doesn't
    // start the model again.
    ShotRegistry::waitFor([f = model->start()] { return f.isFinished(); }, 120000);
    return model;
}

QWidget* ordersShot(ShotContext& c, const std::string& script, bool atFoot = false) {
    for (const auto& run : c.runs) {
        if (run.filename().string().find(script) == std::string::npos) continue;
        kit::ProjectModel* m = ordersShotModel(c);
        auto* tab = new OrdersTab({m->projectData(), m->contents(), m->folders(), m->library(), m->engine(), m->live(),
                                   [m] { return m->canRunSelection(); }, [m] { m->runSelection(); }},
                                  run, core::Currency::usd());
        tab->resize(ShotRegistry::width, ShotRegistry::height);
        tab->load();
        // A failure ends the wait too, so a run whose orders can't be had doesn't hold the shot
        // for the full minute.
        ShotRegistry::waitFor([tab] { return tab->orders() || tab->failure(); }, 60000);
        // The candidates load once they are shown.
        tab->show();
        ShotRegistry::waitFor([tab] { return !tab->candidates() || !tab->candidates()->loading(); }, 120000);
        if (auto* scroll = qobject_cast<QScrollArea*>(tab->content()); scroll && atFoot) {
            // At the foot once the content has stopped growing: the rows laid out late would
            // otherwise leave one picture short of the other's foot.
            int last = -1;
            ShotRegistry::waitFor(
                [&] {
                    tab->layout()->activate();
                    scroll->widget()->adjustSize();
                    QScrollBar* bar = scroll->verticalScrollBar();
                    bar->setValue(bar->maximum());
                    // Two passes in a row must see the same maximum: with 900, 1200 and 1200 the
                    // third one ends the wait. Starting from -1 keeps the first pass from counting
                    // as still.
                    const bool still = bar->maximum() == last && bar->value() == bar->maximum();
                    last = bar->maximum();
                    return still;
                },
                5000);
        }
        return tab;
    }
    return new QWidget;
}

}  // namespace

void registerOrdersShots(ShotRegistry& r) {
    r.setPlace(ShotPlace::tab);
    r.add("orders", "rsi2_pullback", [](ShotContext& c) { return ordersShot(c, "rsi2_pullback"); });
    r.add("orders", "rsi2_pullback-candidates", [](ShotContext& c) { return ordersShot(c, "rsi2_pullback", true); });
    r.add("orders", "ma_trend", [](ShotContext& c) { return ordersShot(c, "ma_trend"); });
}

}  // namespace qm::app
