/*
 * Turns raw holdings into display values: absent fields fall back to a default, and a figure that
 * can't be stated comes back as nothing. Each call works from its argument alone.
 */
#include "kit/Results/HoldingsFigures.h"

#include <limits>

namespace qm::kit {

core::Quantity HoldingsFigures::quantity(const core::Holdings::Position& p) {
    return core::Quantity{p.steps, static_cast<int>(p.decimals.value_or(0))};
}

core::Currency HoldingsFigures::priceCurrency(const core::Holdings::Position& p) {
    return p.currency.value_or(core::Currency::usd());
}

bool HoldingsFigures::isSettled(const core::Holdings::Position& p) { return p.settled.value_or(false); }

std::optional<core::Money> HoldingsFigures::invested(const core::Holdings& h) {
    // 128 bits keep the running sum of 64-bit amounts from overflowing; only the total is checked.
    __int128 sum = 0;
    for (const auto& p : h.positions)
        if (!isSettled(p)) sum += p.value.micros;
    if (sum > std::numeric_limits<int64_t>::max() || sum < std::numeric_limits<int64_t>::min()) return std::nullopt;
    return core::Money{static_cast<int64_t>(sum)};
}

std::optional<double> HoldingsFigures::grossExposure(const core::Holdings& h) {
    // Gross 150 over equity 100 gives 1.5.
    if (h.equity.micros <= 0) return std::nullopt;
    return h.gross.asDollars() / h.equity.asDollars();
}

std::optional<double> HoldingsFigures::netExposure(const core::Holdings& h) {
    if (h.equity.micros <= 0) return std::nullopt;
    return h.net.asDollars() / h.equity.asDollars();
}

}  // namespace qm::kit
