// The results pane's own views for `make shots`: a portfolio run's "By strategy" section (a sleeves
// portfolio of three of the sample's scripts, rebalanced monthly, run by the engine), the
// late-start callout with its "Start on …" on the sample project's first run, the detail of the
// compared-changes line between two of its runs, and the Summary of a run that made no trades (with
// the engine's funnel headline and "Show What Each Line Did"); a second run of the first script with
// a param changed, beside the first (benchmark, change column and the compared-changes line); the
// equity panel's hover and measure readouts; "No Daily Records" and "Can’t Read This Run".
#pragma push_macro("signals")
#undef signals
#include "core/messages/RunRequest.h"
#pragma pop_macro("signals")

#include <QFile>
#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/App/QuillmarApp.h"
#include "app/Results/ComparedChangesLine.h"
#include "app/Results/EquityPanel.h"
#include "app/Results/ResultsPane.h"
#include "app/Results/StrategiesSection.h"
#include "app/Results/SummaryTab.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/Design/Format.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Results/RunAnalysis.h"
#include "kit/Model/ProjectStartup.h"

namespace qm::app {

namespace {

std::string resultsShotSource(const std::filesystem::path& file) {
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

// The portfolio run, made once by the sample project's own engine.
std::optional<std::filesystem::path> portfolioShotRun(ShotContext& c) {
    static std::optional<std::filesystem::path> made;
    if (made) return made;
    const auto out = c.home / "shot-runs" / "portfolio";
    if (std::filesystem::exists(out / "config.json")) return made = out;
    auto* window = c.app.showProject(c.project);
    auto* model = window && window->session() ? window->session()->model() : nullptr;
    if (!model) return std::nullopt;
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    ShotRegistry::waitFor([model] { return model->startup().hasStarted() && model->projectData().openData().has_value(); },
                          120000);
    core::RunRequest request;
    core::PortfolioRun pf;
    pf.mode = core::PortfolioMode::sleeves;
    pf.rebalance = core::PortfolioRebalance{core::RebalancePeriod::month(), 0, false};
    for (const char* name : {"rsi2_pullback", "ma_trend", "momentum_rotation"}) {
        core::PortfolioRun::Strategy s;
        s.source = resultsShotSource(c.project / (std::string(name) + ".qlm"));
        s.name = name;
        s.weight = name == std::string("rsi2_pullback") ? 400'000 : 300'000;
        pf.strategies.push_back(std::move(s));
    }
    request.portfolio = pf;
    std::filesystem::create_directories(out.parent_path());
    request.outDir = out;
    auto job = model->engine().run(request);
    ShotRegistry::waitFor([&job] { return job.task.isFinished(); }, 600000);
    if (!std::filesystem::exists(out / "config.json")) return std::nullopt;
    return made = out;
}

// rsi2_pullback run once more by the sample project's own engine with `params` into shot-runs/`name`
// (kept there for later pictures); the window's model (for its engine) is handed back too.
std::optional<std::filesystem::path> paramsShotRun(ShotContext& c, kit::ProjectModel*& model, const char* name,
                                                   const std::map<std::string, double>& params, bool lineStats) {
    auto* window = c.app.showProject(c.project);
    model = window && window->session() ? window->session()->model() : nullptr;
    if (!model) return std::nullopt;
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    ShotRegistry::waitFor([model] { return model->startup().hasStarted() && model->projectData().openData().has_value(); },
                          120000);
    const auto out = c.home / "shot-runs" / name;
    if (std::filesystem::exists(out / "config.json")) return out;
    auto request = core::RunRequest::script(resultsShotSource(c.project / "rsi2_pullback.qlm"), params,
                                            model->file().run, out);
    request.lineStats = lineStats;
    std::filesystem::create_directories(out.parent_path());
    auto job = model->engine().run(request);
    ShotRegistry::waitFor([&job] { return job.task.isFinished(); }, 600000);
    if (!std::filesystem::exists(out / "config.json")) return std::nullopt;
    return out;
}

// An entry level it never reaches, with its line results.
std::optional<std::filesystem::path> noTradesShotRun(ShotContext& c, kit::ProjectModel*& model) {
    return paramsShotRun(c, model, "no-trades", {{"entry_level", 0}}, true);
}

// A longer stop, to set beside Run 1.
std::optional<std::filesystem::path> changedShotRun(ShotContext& c, kit::ProjectModel*& model) {
    return paramsShotRun(c, model, "changed", {{"stop_pct", 12}}, false);
}

// The Summary of the changed run beside Run 1, with the compared-changes line under its figures;
// `hovered` sets the hover (and `measured` the measured span) of the equity panel.
QWidget* comparedSummaryShot(ShotContext& c, bool hovered, bool measured) {
    kit::ProjectModel* model = nullptr;
    auto out = changedShotRun(c, model);
    if (!out || !model || c.runs.empty()) return new QWidget;
    auto folder = core::RunFolder::read(*out);
    auto first = core::RunFolder::read(c.runs.front());
    SummaryComparison compared{first, kit::EquityCurve(first.daily, nullptr), QStringLiteral("Run 1")};
    SummaryHost host;
    host.knowsRun = true;
    host.inspect = [](kit::IndexSpan) {};
    auto line = std::make_shared<ComparedChangesLine*>(nullptr);
    kit::EngineClient* engine = &model->engine();
    const auto runA = c.runs.front(), runB = *out;
    host.changesLine = [line, engine, runA, runB]() -> QWidget* {
        return *line = new ComparedChangesLine(engine, runA, 1, runB, 2);
    };
    kit::RunAnalysis analysis(folder);
    const auto days = int64_t(folder.daily.size());
    // The engine's breakdown: the rows against the benchmark, the best trades and the costs.
    std::optional<core::RunBreakdown> breakdown;
    auto asked = engine->analyze(QString::fromStdString(out->string()));
    ShotRegistry::waitFor([&asked] { return asked.isFinished(); }, 60000);
    try {
        if (asked.isFinished()) breakdown = asked.result();
    } catch (...) {
    }
    auto* tab = new SummaryTab(folder, analysis, breakdown, std::nullopt, compared, host);
    tab->resize(ShotRegistry::width, ShotRegistry::height);
    tab->setAttribute(Qt::WA_DontShowOnScreen);
    tab->show();
    if (auto* shown = *line) ShotRegistry::waitFor([shown] { return !shown->text().isEmpty(); }, 60000);
    if (measured) tab->hover()->drag(days / 3, days / 2);
    else if (hovered) tab->hover()->setIndex(days * 2 / 3);
    ShotRegistry::waitFor([] { return false; }, 300);
    // Where the chart stands below the figures (a narrow pane), the page is scrolled to it, as a
    // person hovering it would have.
    if (hovered && tab->equityPanel() && tab->scrollArea()) {
        tab->scrollArea()->ensureWidgetVisible(tab->equityPanel(), 0, 0);
        ShotRegistry::waitFor([] { return false; }, 100);
    }
    return tab;
}

QWidget* inScroll(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(24, 20, 24, 20);
    v->addWidget(content);
    v->addStretch(1);
    scroll->setWidget(holder);
    scroll->resize(ShotRegistry::width, ShotRegistry::height);
    return scroll;
}

}  // namespace

void registerResultsAreaShots(ShotRegistry& r) {
    r.setPlace(ShotPlace::tab);
    r.add("results", "by-strategy", [](ShotContext& c) -> QWidget* {
        auto out = portfolioShotRun(c);
        if (!out) return new QWidget;
        return inScroll(new StrategiesSection(core::RunFolder::read(*out)));
    });
    r.add("results", "compared-changes", [](ShotContext& c) -> QWidget* {
        if (c.runs.size() < 2) return new QWidget;
        auto* holder = new QWidget;
        holder->resize(ShotRegistry::width, ShotRegistry::height);
        auto* v = new QVBoxLayout(holder);
        v->setContentsMargins(24, 20, 24, 20);
        auto* line = new ComparedChangesLine(&c.app.model().engine(), c.runs[0], 1, c.runs[1], 2);
        v->addWidget(line, 0, Qt::AlignLeft);
        v->addStretch(1);
        holder->setAttribute(Qt::WA_DontShowOnScreen);
        holder->show();
        ShotRegistry::waitFor([line] { return !line->text().isEmpty(); }, 60000);
        QFrame* detail = line->showDetail();
        if (!detail) return holder;
        ShotRegistry::waitFor([] { return false; }, 300);
        const QPoint at = line->mapTo(holder, QPoint(0, line->height() + 4));
        auto* shot = new LayeredShot(holder->grab(), detail->grab(), at, false);
        detail->close();
        delete holder;
        return shot;
    });
    r.add("results", "no-trades", [](ShotContext& c) -> QWidget* {
        kit::ProjectModel* model = nullptr;
        auto out = noTradesShotRun(c, model);
        if (!out || !model) return new QWidget;
        auto folder = core::RunFolder::read(*out);
        auto funnel = model->engine().choicesFunnel(QString::fromStdString(out->string()));
        ShotRegistry::waitFor([&funnel] { return funnel.isFinished(); }, 120000);
        SummaryHost host;
        host.knowsRun = true;
        if (funnel.isFinished() && funnel.resultCount() == 1)
            host.noTradesHeadline = QString::fromStdString(kit::Format::groupedCounts(funnel.result().headline));
        host.offersLineResults = [] { return true; };
        host.showLineResults = [] {};
        kit::RunAnalysis analysis(folder);
        auto* tab = new SummaryTab(folder, analysis, std::nullopt, std::nullopt, std::nullopt, host);
        tab->resize(ShotRegistry::width, ShotRegistry::height);
        return tab;
    });
    r.add("results", "summary-compared", [](ShotContext& c) { return comparedSummaryShot(c, false, false); });
    r.add("results", "equity-hover", [](ShotContext& c) { return comparedSummaryShot(c, true, false); });
    r.add("results", "equity-measure", [](ShotContext& c) { return comparedSummaryShot(c, true, true); });
    r.add("results", "no-daily-records", [](ShotContext& c) -> QWidget* {
        if (c.runs.empty()) return new QWidget;
        auto folder = core::RunFolder::read(c.runs.front());
        folder.metrics.reset();
        folder.daily.clear();
        folder.trades.clear();
        auto* tab = new SummaryTab(folder, kit::RunAnalysis(folder), std::nullopt, std::nullopt, std::nullopt);
        tab->resize(ShotRegistry::width, ShotRegistry::height);
        return tab;
    });
    r.add("results", "cant-read", [](ShotContext& c) -> QWidget* {
        // A copy of the first run without its trades file, as the reader refuses it.
        if (c.runs.empty()) return new QWidget;
        const auto broken = c.home / "shot-runs" / "unreadable";
        std::filesystem::remove_all(broken);
        std::filesystem::create_directories(broken.parent_path());
        std::filesystem::copy(c.runs.front(), broken, std::filesystem::copy_options::recursive);
        std::filesystem::remove(broken / "trades.csv");
        auto* pane = new ResultsPane(ResultsSource{});
        pane->resize(ShotRegistry::width, ShotRegistry::height);
        pane->show(broken, RunTab::overview);
        ShotRegistry::waitFor([pane] { return pane->failure().has_value(); }, 20000);
        return pane;
    });
    r.add("results", "late-start", [](ShotContext& c) -> QWidget* {
        if (c.runs.empty()) return new QWidget;
        auto folder = core::RunFolder::read(c.runs.front());
        // The late security is one the run really traded, named by its ticker as the engine names it.
        std::string late = "the security";
        if (!folder.trades.empty()) {
            const auto& first = folder.trades.front();
            late = folder.ticker(first.security, first.entry.day).value_or(late);
        }
        folder.warnings.push_back({"SYMBOL_STARTS_LATE", core::Day{2016, 1, 4}, std::nullopt,
                                   "data for " + late + " begins on 2016-01-04, after the period’s start"});
        folder.warnings.push_back({"BENCHMARK_UNAVAILABLE", core::Day{2015, 6, 1}, std::nullopt,
                                   "the benchmark has no bars before 2015-06-01"});
        SummaryHost host;
        host.knowsRun = true;
        host.settingsStart = [] { return std::optional<core::Day>(); };
        host.startOn = [](core::Day) {};
        kit::RunAnalysis analysis(folder);
        auto* tab = new SummaryTab(folder, analysis, std::nullopt, std::nullopt, std::nullopt, host);
        tab->resize(ShotRegistry::width, ShotRegistry::height);
        return tab;
    });
}

}  // namespace qm::app
