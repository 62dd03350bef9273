// The live page on a live account the shots make with the real engine from the sample project's
// rsi2_pullback run: a fills file made from the run's own fills (one left out, one at a worse price,
// one not ordered) and a statement, imported and replayed; each tab, the page while the account
// updates, and the two sheets.
#include <QComboBox>
#include <fstream>
#include <map>
#include <set>

#include "app/App/QuillmarApp.h"
#include "app/Live/LivePage.h"
#include "app/Live/LiveSheets.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/Model/FolderMark.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::app {

namespace {

namespace fs = std::filesystem;

struct LiveShotState {
    kit::ProjectModel* model = nullptr;
    std::optional<kit::LiveAccountEntry> account;
    std::optional<kit::RunEntry> run;
};

std::string liveShotFills(const core::RunFolder& run, size_t from) {
    std::string out = "date,ticker,side,qty,price,commission\n";
    std::string lastTicker;
    // The account starts with nothing: a sale of shares the run bought before the account's first
    // session is not the account's.
    std::map<int64_t, int64_t> held;
    for (size_t i = from + 1; i < run.fills.size(); ++i) {
        const auto& f = run.fills[i];
        const auto* s = run.security(f.security);
        if (!s) continue;
        int64_t& h = held[f.security.rawValue];
        if (f.side == core::Side::buy) {
            h += f.qty.steps;
        } else if (f.side == core::Side::sell) {
            if (h < f.qty.steps) continue;
            h -= f.qty.steps;
        }
        lastTicker = s->ticker(f.moment.day).value_or(s->name);
        core::Money price = f.price;
        if (i == from + 2) price.micros += f.side == core::Side::buy ? 30'000 : -30'000;
        out += f.moment.day.iso() + "," + lastTicker + "," + (f.side == core::Side::buy ? "BUY" : "SELL") + "," +
               f.qty.formatted("") + "," + price.description() + "," + f.commission.description() + "\n";
    }
    out += run.fills.back().moment.day.iso() + "," + lastTicker + ",BUY,3,50,1\n";
    return out;
}

LiveShotState& liveShotState(ShotContext& c) {
    static LiveShotState state;
    // Each theme renders a fresh copy of the sample project: an account of the last copy is gone.
    if (state.model && (!state.account || fs::exists(state.account->url / "live.json"))) return state;
    if (state.model) state.model->deleteLater();
    state = {};
    auto* m = new kit::ProjectModel(kit::Project::load(c.project), c.app.model().library(), c.app.model().engine());
    state.model = m;
    ShotRegistry::waitFor([f = m->start()] { return f.isFinished(); }, 120000);
    for (const auto& r : m->runs())
        if (r.script == "rsi2_pullback" && holds(r.url, kit::FolderMark::script)) state.run = r;
    if (!state.run) return state;
    std::shared_ptr<const core::RunFolder> folder;
    try {
        folder = std::make_shared<const core::RunFolder>(core::RunFolder::read(state.run->url));
    } catch (const std::exception&) {
        return state;
    }
    if (folder->fills.size() < 40) return state;
    // The account takes the run's last quarter or so: its first session is a fill day 40 fills from the end.
    const size_t from = folder->fills.size() - 40;
    auto* sheet =
        new kit::TradeLiveModel(*state.run, "IRA rsi2", folder->fills[from].moment.day,
                                folder->config.run.initialCash.value_or(core::RunSettings::defaultInitialCash),
                                m->projectData().openData() ? m->projectData().openData()->lastDate : std::nullopt);
    ShotRegistry::waitFor([f = m->live().createLiveAccount(sheet)] { return f.isFinished(); }, 120000);
    sheet->deleteLater();
    if (m->live().liveAccounts().empty()) return state;
    state.account = m->live().liveAccounts().front();
    const fs::path fills = c.home / "broker-fills.csv";
    std::ofstream(fills) << liveShotFills(*folder, from);
    const fs::path statement = c.home / "broker-statement.csv";
    const core::Day last = folder->fills.back().moment.day;
    std::ofstream(statement) << "date,category,ticker,amount\n"
                             << last.iso() << ",interest,,12.40\n"
                             << last.iso() << ",other_fees,,-10\n";
    ShotRegistry::waitFor([f = m->live().importBrokerFiles({fills, statement}, *state.account)] { return f.isFinished(); }, 120000);
    return state;
}

// The page on `tab`; with `updating`, as it shows while the account's replay runs.
QWidget* liveShotPage(ShotContext& c, kit::LiveTab tab, kit::RunTab runTab = kit::RunTab::overview,
                      bool updating = false) {
    auto& s = liveShotState(c);
    if (!s.account) return new QWidget;
    s.model->live().liveState().setUpdating(updating ? std::set<std::string>{s.account->id()} : std::set<std::string>{});
    s.model->live().liveState().setTab(tab);
    s.model->tabs().setRunTab(runTab);
    kit::ProjectModel* m = s.model;
    auto* page = new LivePage({m->live(), m->selectionState(), m->projectData(), m->lockbox(), m->tabs(), m->navigation(),
                               m->engine(), m->contents(), m->folders(), m->library(), [m] { return m->canRunSelection(); },
                               [m] { m->runSelection(); }},
                              *s.account);
    page->resize(ShotRegistry::width, ShotRegistry::height);
    // Shown while it loads, as on screen: the tabs lay out, line their charts up and fit their
    // axis labels at the picture's size before it is taken.
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->show();
    page->load();
    ShotRegistry::waitFor([page] { return page->loaded().has_value() || page->failure().has_value(); }, 60000);
    ShotRegistry::waitFor([] { return false; }, 1500);  // the account tab's own loads
    return page;
}

}  // namespace

void registerLiveShots(ShotRegistry& r) {
    r.setPlace(ShotPlace::detail);
    r.add("live", "tracking", [](ShotContext& c) { return liveShotPage(c, kit::LiveTab::tracking); });
    r.add("live", "fills", [](ShotContext& c) { return liveShotPage(c, kit::LiveTab::fills); });
    r.add("live", "orders", [](ShotContext& c) { return liveShotPage(c, kit::LiveTab::orders); });
    r.add("live", "statement", [](ShotContext& c) { return liveShotPage(c, kit::LiveTab::statement); });
    r.add("live", "account", [](ShotContext& c) { return liveShotPage(c, kit::LiveTab::account); });
    r.add("live", "account-chart", [](ShotContext& c) { return liveShotPage(c, kit::LiveTab::account, kit::RunTab::chart); });
    r.add("live", "updating", [](ShotContext& c) {
        return liveShotPage(c, kit::LiveTab::tracking, kit::RunTab::overview, true);
    });
    r.add("live", "trade-sheet", [](ShotContext& c) -> QWidget* {
        auto& s = liveShotState(c);
        if (!s.run) return new QWidget;
        static kit::TradeLiveModel* model = nullptr;
        if (!model)
            model = new kit::TradeLiveModel(
                *s.run, "rsi2_pullback", std::nullopt, core::Money{25'000'500'000},
                s.model->projectData().openData() ? s.model->projectData().openData()->lastDate : std::nullopt);
        auto* sheet = new TradeLiveSheet(s.model->live(), *model);
        sheet->sessionPicker()->setCurrentIndex(1);
        sheet->adjustSize();
        return sheet;
    });
    r.add("live", "import-sheet", [](ShotContext& c) -> QWidget* {
        auto& s = liveShotState(c);
        if (!s.model || !s.model->live().liveState().importOutcome()) return new QWidget;
        auto* sheet = new LiveImportSheet(*s.model->live().liveState().importOutcome());
        sheet->adjustSize();
        return sheet;
    });
}

}  // namespace qm::app
