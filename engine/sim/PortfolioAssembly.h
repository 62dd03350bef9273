#pragma once
// A portfolio's whole account put back together from its strategies' results, as the run folder
// keeps it.
#include <cstdint>
#include <vector>

#include "core/run/DailyRow.h"
#include "engine/sim/PortfolioSim.h"

namespace qm::engine::sim {

struct PortfolioAssembly {
    // The account day by day. In sleeves: each sleeve's row (carried over the days it has none)
    // plus the cash no sleeve holds, on every day any sleeve has a row; in shared cash: the one
    // account's rows.
    std::vector<core::DailyRow> daily;
    std::vector<core::Money> flows;                   // per row: the sleeves' flows that day, summed
    std::vector<std::vector<core::Money>> values;     // per row, per strategy: its sleeve's equity (shared cash: what it has made)
    std::vector<std::vector<int64_t>> sleeveFlows;    // per row, per sleeve: its flow that day, micros (empty in shared cash)
    // Every strategy's rows tagged with its index and numbered afresh in time order (fills point at
    // the orders' new numbers); trades in order of entry. In shared cash the account's interest,
    // rebate and liquidation events belong to no strategy.
    std::vector<core::OrderRow> orders;
    std::vector<core::FillRow> fills;
    std::vector<core::EventRow> events;
    std::vector<core::TradeRow> trades;
    std::vector<core::SecurityInfo> symbols;  // every strategy's, each id once, by id
};

PortfolioAssembly assemblePortfolio(const PortfolioSimResult& sim);

}  // namespace qm::engine::sim
