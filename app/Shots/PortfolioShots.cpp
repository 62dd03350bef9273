// The portfolio editor (shared cash and fixed sleeves) and the portfolio run panel, on portfolios of
// the sample project's scripts, with the scripts checked and the data opened by the real engine.
#include <QHBoxLayout>

#include "app/App/QuillmarApp.h"
#include "app/Portfolio/PortfolioEditor.h"
#include "app/Portfolio/PortfolioRunPanel.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/Model/PortfolioEdits.h"
#include "kit/Model/ProjectModel.h"

namespace qm::app {

namespace {

// The window model of the shots' sample project, made once, with two portfolios written into it.
kit::ProjectModel* portfolioShotModel(ShotContext& c) {
    static kit::ProjectModel* model = nullptr;
    if (model) return model;
    kit::Project project = kit::Project::load(c.project);
    auto strategy = [](const char* script, int64_t weight) {
        core::PortfolioSpec::Strategy s;
        s.script = script;
        s.weight = weight;
        return s;
    };
    core::PortfolioSpec growth;
    growth.strategies = {strategy("rsi2_pullback.qlm", 400'000), strategy("ma_trend.qlm", 300'000),
                         strategy("momentum_rotation.qlm", 300'000)};
    growth.strategies[0].params["entry_level"] = 15;
    core::PortfolioSpec sleeves = growth;
    sleeves.mode = core::PortfolioMode::sleeves;
    sleeves.strategies.pop_back();
    sleeves.strategies[0].weight = 600'000;
    sleeves.rebalance = core::PortfolioSpec::Rebalance{core::RebalancePeriod::month(), 50'000, false};
    for (const auto& [name, spec] : {std::pair{"Growth", growth}, std::pair{"Two sleeves", sleeves}}) {
        kit::PortfolioFile file{std::string(name) + ".qlmp", c.project / (std::string(name) + ".qlmp")};
        file.write(spec);
    }
    model = new kit::ProjectModel(project, c.app.model().library(), c.app.model().engine());
    ShotRegistry::waitFor([f = model->start()] { return f.isFinished(); }, 120000);
    for (const auto& p : model->portfolios())
        ShotRegistry::waitFor([f = model->ensureChecks(p)] { return f.isFinished(); }, 60000);
    return model;
}

std::optional<kit::PortfolioFile> shotPortfolio(kit::ProjectModel& m, const std::string& name) {
    for (const auto& p : m.portfolios())
        if (p.name() == name) return p;
    return std::nullopt;
}

QWidget* shotEditor(ShotContext& c, const std::string& name) {
    auto* m = portfolioShotModel(c);
    auto p = shotPortfolio(*m, name);
    if (!p) return new QWidget;
    auto* editor = new PortfolioEditor(*m, *p);
    editor->resize(ShotRegistry::width, ShotRegistry::height);
    return editor;
}

}  // namespace

void registerPortfolioShots(ShotRegistry& r) {
    r.add("portfolio", "editor-shared", [](ShotContext& c) { return shotEditor(c, "Growth"); });
    r.add("portfolio", "editor-sleeves", [](ShotContext& c) { return shotEditor(c, "Two sleeves"); });
    r.add("portfolio", "run-panel", [](ShotContext& c) -> QWidget* {
        auto* m = portfolioShotModel(c);
        auto p = shotPortfolio(*m, "Growth");
        if (!p) return new QWidget;
        m->setSelection(kit::SidebarItem::portfolio(p->relativePath));
        auto* panel = new PortfolioRunPanel(*m, *p);
        panel->setFixedSize(320, 560);
        return panel;
    });
}

}  // namespace qm::app
