#pragma once
// Where a run's money came from: the engine's per-security results summed by sector or industry,
// the account's reconciliation sentence, and the days a security was traded.
#include <QLocale>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/results/RunBreakdown.h"
#include "core/values/Currency.h"
#include "kit/Trades/TradesView.h"

namespace qm::kit {

struct GroupRow {
    std::string name;
    int64_t securities = 0;
    int64_t closed = 0;
    int64_t open = 0;
    std::optional<double> winRate;
    double pnl = 0;
    std::optional<double> pnlPct;

    // The securities gathered by trimmed sector or industry ("Unclassified" when none), summed, the
    // largest P&L first and equal ones by name; `start` gives each group's share of the start.
    static std::vector<GroupRow> summed(const std::vector<core::RunBreakdown::SecurityResult>& rows, MoneyGroup by,
                                        std::optional<double> start);
    friend bool operator==(const GroupRow&, const GroupRow&) = default;
};

struct SecurityGroups {
    // The group rows shown: the engine's own list when no strategy is picked and it sent one, else
    // the security rows summed.
    static std::vector<GroupRow> groups(const core::RunBreakdown& breakdown,
                                        const std::vector<core::RunBreakdown::SecurityResult>& rows, MoneyGroup by,
                                        std::optional<int64_t> strategy);
    // "From $100,000 to $152,340: the trades made +$50,000, … and +$1,340 came from no trade
    // (interest and rebates)."
    static std::string notInTrades(const core::RunBreakdown::NotInTrades& n, const core::Currency& currency,
                                   const QLocale& locale = QLocale());
    // The days to show a security over on the chart: first entry to last exit (to the first entry
    // while a trade is open), in order even when the engine's days are not.
    static std::pair<core::Day, core::Day> chartDays(const core::RunBreakdown::SecurityResult& row);
};

}  // namespace qm::kit
