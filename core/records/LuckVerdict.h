#pragma once
// Whether a result looks like luck, judged on its Deflated Sharpe ratio.
#include <cmath>
#include <string_view>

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

// At least 0.95: probably not luck; below 0.5: probably luck; else (a NaN too) can't tell.
inline LuckVerdict luckVerdictOfDeflatedSharpe(double dsr) {
    if (dsr < 0.5) return LuckVerdict::probablyLuck;
    if (dsr >= 0.95) return LuckVerdict::probablyNotLuck;
    return LuckVerdict::cantTell;
}

}  // namespace qm::core
