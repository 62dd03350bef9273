#pragma once
// The parts of a project model a live account's page and an Orders tab are built with, as their
// window passes them: Run Again runs the model's selection.
#include "app/Live/LivePage.h"
#include "app/Orders/OrdersTab.h"
#include "kit/Model/ProjectModel.h"

namespace qm::test {

inline app::LivePageModels livePageModels(kit::ProjectModel& m) {
    kit::ProjectModel* model = &m;
    return {m.live(),    m.selectionState(), m.projectData(), m.lockbox(),
            m.tabs(),    m.navigation(),     m.engine(),      m.contents(),
            m.folders(), m.library(),        [model] { return model->canRunSelection(); },
            [model] { model->runSelection(); }};
}

inline app::OrdersTabModels ordersTabModels(kit::ProjectModel& m) {
    kit::ProjectModel* model = &m;
    return {m.projectData(), m.contents(), m.folders(), m.library(), m.engine(), m.live(),
            [model] { return model->canRunSelection(); }, [model] { model->runSelection(); }};
}

}  // namespace qm::test
