/*
 * Merges the strategies' separate results into one account. For sleeves it sums their rows over
 * the union of their days; for shared cash it copies the account's rows as they are. Orders,
 * fills, events and trades are then each sorted by time across strategies, tagged with the
 * strategy's index and, except for trades, numbered from 1. Orders must come before fills, because
 * the fills look up their orders' new numbers.
 */
#include "engine/sim/PortfolioAssembly.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace qm::engine::sim {

using data::DayNumber;

PortfolioAssembly assemblePortfolio(const PortfolioSimResult& sim) {
    const std::vector<SimResult>& res = sim.strategies;
    const size_t n = res.size();
    PortfolioAssembly out;

    std::vector<DayNumber> days;
    {
        // The set gives each day once and in ascending order, which the cursors below rely on.
        std::set<DayNumber> all;
        for (const auto& r : res)
            for (const auto& row : r.daily) all.insert(data::dayNumber(row.day));
        days.assign(all.begin(), all.end());
    }
    // Once a single row has futures or forex values, every summed row carries those fields, zero
    // where there is nothing to add; otherwise they stay absent.
    bool futures = false, forex = false;
    for (const auto& r : res)
        for (const auto& row : r.daily) {
            futures = futures || row.futuresLong.has_value();
            forex = forex || row.forexLong.has_value();
        }
    if (sim.shared) {
        out.daily = sim.daily;
        out.flows = sim.flows;
        out.values = sim.made;
        // With no days left the summing loop below doesn't run, so the copied rows stand and
        // sleeveFlows stays empty.
        days.clear();
    }
    std::vector<size_t> cursor(n, 0);
    std::vector<int> last(n, -1);
    for (DayNumber d : days) {
        core::DailyRow row;
        row.day = data::dayOf(d);
        row.cash.micros = sim.idle;
        row.equity.micros = sim.idle;
        row.buyingPower.micros = sim.idle;
        if (futures) row.futuresLong = row.futuresShort = core::Money{0};
        if (forex) row.forexLong = row.forexShort = core::Money{0};
        int64_t flow = 0;
        std::vector<core::Money> v(n);
        std::vector<int64_t> f(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const auto& daily = res[i].daily;
            // Moves the sleeve on to its latest row up to day d. A flow counts only on its own
            // day: a sleeve with rows on days 1 and 3 shows its day 1 values on day 2, but a flow
            // of 0.
            while (cursor[i] < daily.size() && data::dayNumber(daily[cursor[i]].day) <= d) {
                if (data::dayNumber(daily[cursor[i]].day) == d && cursor[i] < res[i].flows.size()) f[i] = res[i].flows[cursor[i]].micros;
                last[i] = static_cast<int>(cursor[i]);
                ++cursor[i];
            }
            // Before its first row a sleeve counts as its starting cash, so the account's total
            // doesn't jump when that sleeve begins.
            if (last[i] < 0) {
                row.cash.micros += sim.startCash[i];
                row.equity.micros += sim.startCash[i];
                row.buyingPower.micros += sim.startCash[i];
                v[i].micros = sim.startCash[i];
                continue;
            }
            const auto& s = daily[static_cast<size_t>(last[i])];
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
            v[i] = s.equity;
            flow += f[i];
        }
        out.daily.push_back(row);
        out.flows.push_back(core::Money{flow});
        out.values.push_back(std::move(v));
        out.sleeveFlows.push_back(std::move(f));
    }

    // Sort keys: time, strategy index, the row's own number, its position. Rows of the same moment
    // thus come in strategy order, and the result is the same on each run.
    std::vector<std::tuple<core::Moment, size_t, int64_t, size_t>> keys;
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < res[i].orders.size(); ++k) keys.emplace_back(res[i].orders[k].createdAt, i, res[i].orders[k].seq, k);
    std::sort(keys.begin(), keys.end());
    std::vector<std::map<int64_t, int64_t>> orderSeq(n);
    for (const auto& [m, i, seq, k] : keys) {
        core::OrderRow o = res[i].orders[k];
        o.strategy = static_cast<int64_t>(i);
        o.seq = static_cast<int64_t>(out.orders.size()) + 1;
        // Numbers repeat between strategies, so each strategy has its own map from old order
        // number to new.
        orderSeq[i][seq] = o.seq;
        out.orders.push_back(std::move(o));
    }
    keys.clear();
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < res[i].fills.size(); ++k) keys.emplace_back(res[i].fills[k].moment, i, res[i].fills[k].seq, k);
    std::sort(keys.begin(), keys.end());
    for (const auto& [m, i, seq, k] : keys) {
        core::FillRow f = res[i].fills[k];
        f.strategy = static_cast<int64_t>(i);
        f.seq = static_cast<int64_t>(out.fills.size()) + 1;
        // A fill whose order isn't among the strategy's orders keeps the number it had.
        if (auto it = orderSeq[i].find(f.orderSeq); it != orderSeq[i].end()) f.orderSeq = it->second;
        out.fills.push_back(std::move(f));
    }
    keys.clear();
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < res[i].events.size(); ++k) keys.emplace_back(res[i].events[k].moment, i, res[i].events[k].seq, k);
    std::sort(keys.begin(), keys.end());
    for (const auto& [m, i, seq, k] : keys) {
        core::EventRow e = res[i].events[k];
        e.strategy = static_cast<int64_t>(i);
        // The shared account's interest and margin calls belong to no strategy.
        if (sim.shared && (e.kind == core::EventKind::cashInterest || e.kind == core::EventKind::marginInterest ||
                           e.kind == core::EventKind::shortRebate || e.kind == core::EventKind::liquidation))
            e.strategy.reset();
        e.seq = static_cast<int64_t>(out.events.size()) + 1;
        out.events.push_back(std::move(e));
    }
    keys.clear();
    // Trades are sorted by entry, with their position standing in for a number.
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < res[i].trades.size(); ++k) keys.emplace_back(res[i].trades[k].entry, i, static_cast<int64_t>(k), k);
    std::sort(keys.begin(), keys.end());
    for (const auto& [m, i, seq, k] : keys) {
        core::TradeRow t = res[i].trades[k];
        t.strategy = static_cast<int64_t>(i);
        out.trades.push_back(std::move(t));
    }

    for (const auto& r : res) out.symbols.insert(out.symbols.end(), r.symbols.begin(), r.symbols.end());
    // Stable, so where several strategies have the same id, unique keeps the entry of the first of
    // them.
    std::stable_sort(out.symbols.begin(), out.symbols.end(),
                     [](const core::SecurityInfo& a, const core::SecurityInfo& b) { return a.id < b.id; });
    out.symbols.erase(std::unique(out.symbols.begin(), out.symbols.end(),
                                  [](const core::SecurityInfo& a, const core::SecurityInfo& b) { return a.id == b.id; }),
                      out.symbols.end());
    return out;
}

}  // namespace qm::engine::sim
