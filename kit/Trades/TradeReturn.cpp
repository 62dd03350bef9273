/*
 * Divides a trade's P&L by its absolute entry value, so a negative quantity can't flip the sign;
 * NaN also gives nothing.
 */
#include "kit/Trades/TradeReturn.h"

#include <cmath>

namespace qm::kit {

std::optional<double> returnOnEntry(const core::TradeRow& trade) {
    if (trade.foreign) return std::nullopt;
    const double entryValue = trade.pointValue * std::fabs(trade.qty.units() * trade.entryPrice.asDollars());
    if (!(entryValue > 0) || !std::isfinite(entryValue)) return std::nullopt;
    return trade.pnl.asDollars() / entryValue;
}

}  // namespace qm::kit
