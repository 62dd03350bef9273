// The portfolio editor (shared cash and fixed sleeves) and the portfolio run panel, on portfolios of
// the sample project's scripts, with the scripts checked and the data opened by the real engine.
#include <QHBoxLayout>
#include <QScrollBar>

#include "app/App/QuillmarApp.h"
#include "app/Design/Inspector.h"
#include "app/Search/SearchPanel.h"
#include "app/Portfolio/PortfolioEditor.h"
#include "app/Portfolio/PortfolioRunPanel.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/Model/PortfolioEdits.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Run/PanelMode.h"

namespace qm::app {

namespace {

// The window model of the shots' sample project, made once, with two portfolios written into it.
kit::ProjectModel* portfolioShotModel(ShotContext& c) {
    // Later calls return this model whatever context they pass, so the two portfolio files are
    // written and the checks asked for only on the first call.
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
    // A copy, so entry_level 15 carries over while growth keeps its three strategies. Dropping the
    // last one and raising the first leaves weights of 600'000 and 300'000.
    core::PortfolioSpec sleeves = growth;
    sleeves.mode = core::PortfolioMode::sleeves;
    sleeves.strategies.pop_back();
    sleeves.strategies[0].weight = 600'000;
    sleeves.rebalance = core::PortfolioSpec::Rebalance{core::RebalancePeriod::month(), 50'000, false};
    for (const auto& [name, spec] : {std::pair{"Growth", growth}, std::pair{"Two sleeves", sleeves}}) {
        kit::PortfolioFile file{std::string(name) + ".qlmp", c.project / (std::string(name) + ".qlmp")};
        file.write(spec);
    }
    // Both files are on disk before the model is built and started, because the shots look the
    // portfolios up by name in the list it gives.
    model = new kit::ProjectModel(project, c.app.model().library(), c.app.model().engine());
    ShotRegistry::waitFor([f = model->start()] { return f.isFinished(); }, 120000);
    // The checks go one portfolio at a time, each awaited for up to 60 seconds before the next is
    // asked for.
    for (const auto& p : model->portfolios())
        ShotRegistry::waitFor([f = model->portfolioActions().ensureChecks(p)] { return f.isFinished(); }, 60000);
    return model;
}

std::optional<kit::PortfolioFile> shotPortfolio(kit::ProjectModel& m, const std::string& name) {
    for (const auto& p : m.portfolios())
        if (p.name() == name) return p;
    // The callers answer a missing name with an empty widget, so the lookup itself needs no error.
    return std::nullopt;
}

QWidget* shotEditor(ShotContext& c, const std::string& name) {
    auto* m = portfolioShotModel(c);
    auto p = shotPortfolio(*m, name);
    if (!p) return new QWidget;
    auto* editor = new PortfolioEditor(m->contents(), m->portfolioActions(), m->scriptChecks(), m->renames(), *p);
    editor->resize(ShotRegistry::width, ShotRegistry::height);
    return editor;
}

// The portfolio's run panel in a mode, scrolled to the top of its form or to its trials. In the
// search modes the first strategy's weight is searched.
QWidget* shotRunPanel(ShotContext& c, kit::PanelMode mode, int page) {
    auto* m = portfolioShotModel(c);
    auto p = shotPortfolio(*m, "Growth");
    if (!p) return new QWidget;
    m->setSelection(kit::SidebarItem::portfolio(p->relativePath));
    const auto subject = kit::SearchSubject::portfolio(*p);
    if (mode != kit::PanelMode::run) {
        // The first strategy's weight and entry level searched, the rest held.
        m->studies().setSpace("0.weight", kit::SpaceAxis{core::SearchRange{25, 55, 5}, true}, subject);
        // The plan supplies each axis's own range, which is written back with the flag off: an
        // axis such as 1.entry_level is held without losing its range. Weight axes and
        // 0.entry_level are passed over and stay as they are.
        if (auto plan = m->studies().searchPlan())
            for (const auto& axis : plan->axes)
                if (!axis.isWeight && axis.name() != "0.entry_level")
                    m->studies().setSpace(axis.name(), kit::SpaceAxis{axis.range, false}, subject);
    }
    // The mode lives in the shared model and outlasts a shot, so each shot sets its own before
    // building the panel.
    m->runPanel().setMode(mode);
    auto* panel = new PortfolioRunPanel(PortfolioRunModels{m->contents(), m->portfolioActions(), m->studies(), m->params(),
                                                           m->projectData(), m->selectionState(), m->scriptChecks(), m->jobs(),
                                                           m->unsaved(), m->runPanel(), m->engine(), m->home},
                                        *p);
    panel->setFixedSize(340, 760);
    // Lets show() lay the panel out as a visible widget without a window appearing on the screen.
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    panel->show();
    // The predicate is never true, so this is a fixed pause of 300 ms before the redraw, not a
    // wait for a state.
    ShotRegistry::waitFor([] { return false; }, 300);
    panel->redraw();
    if (page > 0 && panel->form()) {
        auto* bar = panel->form()->verticalScrollBar();
        QWidget* trials = panel->optimizeSection() ? panel->optimizeSection()->findChild<QWidget*>(QStringLiteral("trials")) : nullptr;
        // mapTo() needs the form's widget to be an ancestor of trials, hence the test first. With
        // trials at y 900 the bar goes to 700, leaving 200 pixels of the form above it; a negative
        // result is clamped by the bar to its minimum.
        if (trials && panel->form()->widget()->isAncestorOf(trials))
            bar->setValue(trials->mapTo(panel->form()->widget(), QPoint(0, 0)).y() - 200);
        else
            bar->setValue(bar->maximum() / 3);
    }
    return panel;
}

}  // namespace

void registerPortfolioShots(ShotRegistry& r) {
    r.setPlace(ShotPlace::source);
    r.add("portfolio", "editor-shared", [](ShotContext& c) { return shotEditor(c, "Growth"); });
    r.add("portfolio", "editor-sleeves", [](ShotContext& c) { return shotEditor(c, "Two sleeves"); });
    r.add("portfolio", "run-panel", [](ShotContext& c) { return shotRunPanel(c, kit::PanelMode::run, 0); });
    r.add("portfolio", "run-panel-optimize", [](ShotContext& c) { return shotRunPanel(c, kit::PanelMode::optimize, 0); });
    // Differs from the shot above only in its page: any value over 0 scrolls the form.
    r.add("portfolio", "run-panel-optimize-foot", [](ShotContext& c) { return shotRunPanel(c, kit::PanelMode::optimize, 1); });
    r.add("portfolio", "run-panel-walk-forward", [](ShotContext& c) { return shotRunPanel(c, kit::PanelMode::walkForward, 0); });
}

}  // namespace qm::app
