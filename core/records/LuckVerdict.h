#pragma once
// Whether a result looks like luck, judged on its Deflated Sharpe ratio.
#include <cmath>
#include <optional>
#include <string_view>

#include "core/messages/Luck.h"

namespace qm::core {

enum class LuckVerdict { probablyNotLuck, probablyLuck, cantTell, notEnough };

inline std::string_view luckVerdictTitle(LuckVerdict v) {
    switch (v) {
    case LuckVerdict::probablyNotLuck:
        return "Probably not luck";
    case LuckVerdict::probablyLuck:
        return "Probably luck";
    case LuckVerdict::cantTell:
        return "Can\u2019t tell";
    case LuckVerdict::notEnough:
        return "Not enough to tell";
    }
    return {};
}

// The verdict on a search from both statistics the engine computes over its trials, either of which
// may be missing: the Deflated Sharpe probability of the best trial and the probability of
// backtest overfitting (PBO). The first rule that applies decides:
//   PBO at least highPBO → probably luck, whatever the Deflated Sharpe says;
//   no Deflated Sharpe → not enough to tell without a PBO, else can't tell;
//   Deflated Sharpe below weakDSR → probably luck;
//   Deflated Sharpe at least confidentDSR and PBO absent or at most lowPBO → probably not luck;
//   otherwise can't tell.
// A NaN fails every comparison (a NaN PBO counts as present).
struct LuckThresholds {
    static constexpr double confidentDSR = 0.95;
    static constexpr double weakDSR = 0.5;
    static constexpr double lowPBO = 0.2;
    static constexpr double highPBO = 0.5;
};

inline LuckVerdict luckVerdictOf(std::optional<double> dsr, std::optional<double> pbo) {
    if (pbo && *pbo >= LuckThresholds::highPBO) return LuckVerdict::probablyLuck;
    if (!dsr) return pbo ? LuckVerdict::cantTell : LuckVerdict::notEnough;
    if (*dsr < LuckThresholds::weakDSR) return LuckVerdict::probablyLuck;
    if (*dsr >= LuckThresholds::confidentDSR && (!pbo || *pbo <= LuckThresholds::lowPBO)) return LuckVerdict::probablyNotLuck;
    return LuckVerdict::cantTell;
}

inline LuckVerdict luckVerdictOf(const Luck& luck) {
    return luckVerdictOf(luck.deflatedSharpe ? std::optional<double>(luck.deflatedSharpe->dsr) : std::nullopt,
                         luck.overfitting ? std::optional<double>(luck.overfitting->pbo) : std::nullopt);
}

// At least 0.95: probably not luck; below 0.5: probably luck; else (a NaN too) can't tell.
inline LuckVerdict luckVerdictOfDeflatedSharpe(double dsr) {
    if (dsr < 0.5) return LuckVerdict::probablyLuck;
    if (dsr >= 0.95) return LuckVerdict::probablyNotLuck;
    return LuckVerdict::cantTell;
}

}  // namespace qm::core
