#include "engine/study/PortfolioReplay.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>
#include <system_error>

#include "core/io/Files.h"
#include "core/records/PortfolioSpec.h"
#include "engine/serve/ServeError.h"
#include "engine/data/DataTypes.h"

namespace qm::engine::study {

namespace fs = std::filesystem;
using core::EngineErrorCode;

namespace {

core::PortfolioRun prRunOf(const core::RunFolder& folder) {
    const std::string where = "The portfolio run " + folder.url.string();
    core::PortfolioSpec spec;
    try {
        spec = core::PortfolioSpec::decoded(core::readFile(folder.url / "portfolio.json"));
    } catch (const std::exception& e) {
        throw ServeError(EngineErrorCode::badRequest, where + " has no readable portfolio.json: " + e.what());
    }
    core::PortfolioRun run;
    run.mode = spec.mode;
    run.rebalance = spec.rebalance;
    const fs::path root = fs::weakly_canonical(folder.url);
    for (size_t i = 0; i < spec.strategies.size(); ++i) {
        const auto& s = spec.strategies[i];
        // The scripts the run keeps lie in its own folder; a path leading out of it is not one.
        const fs::path file = fs::weakly_canonical(folder.url / s.script);
        const auto rel = file.lexically_relative(root);
        if (s.script.empty() || rel.empty() || *rel.begin() == "..")
            throw ServeError(EngineErrorCode::badRequest,
                             where + " names the script \"" + s.script + "\", which is not a file of the run folder.");
        core::PortfolioRun::Strategy st;
        try {
            st.source = core::readFile(file);
        } catch (const std::exception& e) {
            throw ServeError(EngineErrorCode::badRequest, where + " lacks its script " + s.script + ": " + e.what());
        }
        st.params = s.params;
        st.weight = s.weight;
        st.name = s.name;
        run.strategies.push_back(std::move(st));
    }
    // Weights that changed from a day on are kept only in the configuration.
    if (folder.config.portfolio) {
        const core::Json& p = folder.config.portfolio->json();
        if (p.is_object() && p.contains("weight_segments") && !p["weight_segments"].is_null()) {
            try {
                run.weightSegments =
                    core::JsonIn(p["weight_segments"], {"portfolio", "weight_segments"}).arrayOf<core::PortfolioRun::WeightSegment>();
            } catch (const std::exception& e) {
                throw ServeError(EngineErrorCode::badRequest, where + " has weight segments config.json can’t give: " + e.what());
            }
        }
    }
    return run;
}

}  // namespace

std::shared_ptr<const PortfolioRecipe> portfolioRecipe(const core::RunFolder& folder) {
    auto recipe = std::make_shared<PortfolioRecipe>();
    recipe->run = prRunOf(folder);
    try {
        auto compiled = std::make_shared<sim::CompiledPortfolio>(sim::compilePortfolio(recipe->run));
        recipe->input = compiled->input(recipe->run);
        for (const auto& s : compiled->strategies) recipe->names.push_back(s.name);
        recipe->compiled = std::move(compiled);
    } catch (const sim::SimError& e) {
        throw ServeError(EngineErrorCode(e.code()), "The portfolio of the run " + folder.name() + " can’t be made again: " + e.what());
    }
    if (recipe->size() < 2)
        throw ServeError(EngineErrorCode::badRequest, "The portfolio of the run " + folder.name() + " has fewer than 2 strategies.");
    return recipe;
}

ReplayRun replayPortfolio(const PortfolioRecipe& pf, const data::OpenStore& open, const core::RunSettings& settings,
                          const std::vector<sim::SimOptions>& options, const sim::SimControl& control) {
    sim::PortfolioSimResult sim = sim::simulatePortfolio(open, pf.input, settings, control, options);
    const size_t n = sim.strategies.size();
    ReplayRun out;
    sim::SimResult& whole = out.whole;

    // The account day by day, as the run folder keeps it: each sleeve's row (carried over the
    // days it has none) plus the cash no sleeve holds; the flows are the sleeves' own.
    std::set<data::DayNumber> all;
    bool futures = false, forex = false;
    for (const auto& r : sim.strategies)
        for (const auto& row : r.daily) {
            all.insert(data::dayNumber(row.day));
            futures = futures || row.futuresLong.has_value();
            forex = forex || row.forexLong.has_value();
        }
    std::vector<size_t> cursor(n, 0);
    std::vector<int> last(n, -1);
    for (const data::DayNumber d : all) {
        core::DailyRow row;
        row.day = data::dayOf(d);
        row.cash.micros = sim.idle;
        row.equity.micros = sim.idle;
        row.buyingPower.micros = sim.idle;
        if (futures) row.futuresLong = row.futuresShort = core::Money{0};
        if (forex) row.forexLong = row.forexShort = core::Money{0};
        int64_t flow = 0;
        for (size_t i = 0; i < n; ++i) {
            const auto& r = sim.strategies[i];
            while (cursor[i] < r.daily.size() && data::dayNumber(r.daily[cursor[i]].day) <= d) {
                if (data::dayNumber(r.daily[cursor[i]].day) == d && cursor[i] < r.flows.size()) flow += r.flows[cursor[i]].micros;
                last[i] = static_cast<int>(cursor[i]);
                ++cursor[i];
            }
            if (last[i] < 0) {
                row.cash.micros += sim.startCash[i];
                row.equity.micros += sim.startCash[i];
                row.buyingPower.micros += sim.startCash[i];
                continue;
            }
            const auto& s = r.daily[static_cast<size_t>(last[i])];
            row.cash.micros += s.cash.micros;
            row.shortProceeds.micros += s.shortProceeds.micros;
            row.longValue.micros += s.longValue.micros;
            row.shortValue.micros += s.shortValue.micros;
            row.equity.micros += s.equity.micros;
            row.maintenance.micros += s.maintenance.micros;
            row.buyingPower.micros += s.buyingPower.micros;
            row.longs += s.longs;
            row.shorts += s.shorts;
            if (futures) {
                row.futuresLong->micros += s.futuresLong.value_or(core::Money{0}).micros;
                row.futuresShort->micros += s.futuresShort.value_or(core::Money{0}).micros;
            }
            if (forex) {
                row.forexLong->micros += s.forexLong.value_or(core::Money{0}).micros;
                row.forexShort->micros += s.forexShort.value_or(core::Money{0}).micros;
            }
        }
        whole.daily.push_back(row);
        whole.flows.push_back(core::Money{flow});
    }

    // Every sleeve's rows, tagged with its index and numbered afresh in time order.
    std::vector<std::tuple<core::Moment, size_t, int64_t, size_t>> keys;
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < sim.strategies[i].orders.size(); ++k)
            keys.emplace_back(sim.strategies[i].orders[k].createdAt, i, sim.strategies[i].orders[k].seq, k);
    std::sort(keys.begin(), keys.end());
    std::vector<std::map<int64_t, int64_t>> orderSeq(n);
    for (const auto& [m, i, seq, k] : keys) {
        core::OrderRow o = sim.strategies[i].orders[k];
        o.strategy = static_cast<int64_t>(i);
        o.seq = static_cast<int64_t>(whole.orders.size()) + 1;
        orderSeq[i][seq] = o.seq;
        whole.orders.push_back(std::move(o));
    }
    keys.clear();
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < sim.strategies[i].fills.size(); ++k)
            keys.emplace_back(sim.strategies[i].fills[k].moment, i, sim.strategies[i].fills[k].seq, k);
    std::sort(keys.begin(), keys.end());
    for (const auto& [m, i, seq, k] : keys) {
        core::FillRow f = sim.strategies[i].fills[k];
        f.strategy = static_cast<int64_t>(i);
        f.seq = static_cast<int64_t>(whole.fills.size()) + 1;
        if (auto it = orderSeq[i].find(f.orderSeq); it != orderSeq[i].end()) f.orderSeq = it->second;
        whole.fills.push_back(std::move(f));
    }
    keys.clear();
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < sim.strategies[i].events.size(); ++k)
            keys.emplace_back(sim.strategies[i].events[k].moment, i, sim.strategies[i].events[k].seq, k);
    std::sort(keys.begin(), keys.end());
    for (const auto& [m, i, seq, k] : keys) {
        core::EventRow e = sim.strategies[i].events[k];
        e.strategy = static_cast<int64_t>(i);
        e.seq = static_cast<int64_t>(whole.events.size()) + 1;
        whole.events.push_back(std::move(e));
    }
    keys.clear();
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < sim.strategies[i].trades.size(); ++k)
            keys.emplace_back(sim.strategies[i].trades[k].entry, i, static_cast<int64_t>(k), k);
    std::sort(keys.begin(), keys.end());
    for (const auto& [m, i, seq, k] : keys) {
        core::TradeRow t = sim.strategies[i].trades[k];
        t.strategy = static_cast<int64_t>(i);
        whole.trades.push_back(std::move(t));
    }

    // Symbols each id once; the figures the checks and costs read, summed.
    for (const auto& r : sim.strategies) {
        whole.symbols.insert(whole.symbols.end(), r.symbols.begin(), r.symbols.end());
        whole.eligibleLong += r.eligibleLong;
        whole.eligibleShort += r.eligibleShort;
        whole.tradedValue += r.tradedValue;
        whole.periodsPerYear = std::max(whole.periodsPerYear, r.periodsPerYear);
    }
    std::stable_sort(whole.symbols.begin(), whole.symbols.end(),
                     [](const core::SecurityInfo& a, const core::SecurityInfo& b) { return a.id < b.id; });
    whole.symbols.erase(std::unique(whole.symbols.begin(), whole.symbols.end(),
                                    [](const core::SecurityInfo& a, const core::SecurityInfo& b) { return a.id == b.id; }),
                        whole.symbols.end());
    out.sleeves = std::move(sim.strategies);
    return out;
}

}  // namespace qm::engine::study
