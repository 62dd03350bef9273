#pragma once
// Figures drawn from the holdings at a close: the money invested, the exposures as fractions of
// equity, and each position's quantity, price currency and settlement.
#include <optional>

#include "core/results/Holdings.h"
#include "core/values/Currency.h"
#include "core/values/Money.h"
#include "core/values/Quantity.h"

namespace qm::kit {

struct HoldingsFigures {
    // steps × 10^-decimals, no decimals when absent.
    static core::Quantity quantity(const core::Holdings::Position& p);
    // The position's currency; USD when it names none.
    static core::Currency priceCurrency(const core::Holdings::Position& p);
    // True only when "settled" is there and true.
    static bool isSettled(const core::Holdings::Position& p);

    // The sum of the values of the positions that do not settle at every close. Nothing when the
    // sum leaves the range of an amount.
    static std::optional<core::Money> invested(const core::Holdings& h);
    // Gross and net over equity, in currency units; nothing when equity is 0 or below.
    static std::optional<double> grossExposure(const core::Holdings& h);
    static std::optional<double> netExposure(const core::Holdings& h);
};

}  // namespace qm::kit
