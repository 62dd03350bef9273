#pragma once

#include <QObject>
#include <functional>

#include "../../kit/ProjectFlows/ProjectFlowsSupport.h"
#include "app/Live/LivePage.h"

namespace qm::kit::testing {

// Runs `start`, then the event loop until the page has shown the load it began.
inline bool nextLivePageLoad(app::LivePage& page, const std::function<void()>& start) {
    bool shown = false;
    auto c = QObject::connect(&page, &app::LivePage::loadShown, [&] { shown = true; });
    start();
    const bool ok = spinUntil([&] { return shown; }, 300000);
    QObject::disconnect(c);
    return ok;
}

}  // namespace qm::kit::testing
