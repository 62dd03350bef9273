// The Returns tab for `make shots`: the sample project's first run with the engine's breakdown, at
// its top (the best and worst year, the yearly table and heatmap) and scrolled to its end, where
// the run is split by whether the market fund closed above its 200-day average.
#include <QScrollArea>
#include <QScrollBar>
#include <memory>

#include "app/App/QuillmarApp.h"
#include "app/Results/ConditionSplitSection.h"
#include "app/Results/ReturnsTab.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/App/AppModel.h"
#include "kit/Engine/EngineClient.h"

namespace qm::app {

namespace {

ReturnsTab* returnsShotTab(ShotContext& c, bool split) {
    if (c.runs.empty()) return nullptr;
    kit::EngineClient& engine = c.app.model().engine();
    kit::ReturnsInputs in;
    in.run = std::make_shared<core::RunFolder>(core::RunFolder::read(c.runs.front()));
    in.analysis = std::make_shared<kit::RunAnalysis>(*in.run);
    auto breakdown = engine.analyze(QString::fromStdString(c.runs.front().string()));
    ShotRegistry::waitFor([&] { return breakdown.isFinished(); });
    try {
        if (breakdown.resultCount() > 0) in.breakdown = std::make_shared<core::RunBreakdown>(breakdown.result());
    } catch (const std::exception&) {
        // Without the breakdown the tab leaves out the rolling figures and the worst falls.
    }
    auto condition = std::make_shared<std::string>(split ? "close(\"SYNSPY\") > sma(close(\"SYNSPY\"), 200)" : "");
    in.split.engine = &engine;
    in.split.dataFingerprint = [&engine]() -> std::optional<std::string> {
        if (auto open = engine.openStore()) return open->fingerprint;
        return std::nullopt;
    };
    in.split.condition = [condition] { return *condition; };
    in.split.setCondition = [condition](std::string s) { *condition = std::move(s); };
    auto* tab = new ReturnsTab;
    tab->setInputs(std::move(in));
    if (!split) return tab;
    tab->setAttribute(Qt::WA_DontShowOnScreen);
    tab->resize(ShotRegistry::width, ShotRegistry::height);
    tab->show();
    if (auto* s = tab->conditionSplit()) ShotRegistry::waitFor([s] { return !s->load().loading(); });
    if (auto* scroll = tab->findChild<QScrollArea*>()) {
        ShotRegistry::waitFor([] { return false; }, 50);  // let the layout settle
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    }
    return tab;
}

}  // namespace

void registerReturnsShots(ShotRegistry& r) {
    r.setPlace(ShotPlace::tab);
    r.add("returns", "top", [](ShotContext& c) -> QWidget* { return returnsShotTab(c, false); });
    r.add("returns", "condition-split", [](ShotContext& c) -> QWidget* { return returnsShotTab(c, true); });
}

}  // namespace qm::app
