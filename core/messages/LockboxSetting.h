#pragma once
// The lockbox the user chose: its first day and the embargo before it.
#include <cstdint>

#include "core/json/Json.h"
#include "core/messages/LockboxRequest.h"
#include "core/values/Day.h"

namespace qm::core {

struct LockboxSetting {
    Day start;
    int64_t embargoDays = 0;

    // Bars a position is assumed to be held when a script declares no maximum.
    static constexpr int64_t assumedHolding = 20;

    // The request that seals this lockbox.
    LockboxRequest sealedRequest() const { return LockboxRequest{start, embargoDays, LockboxState::sealed, std::nullopt}; }

    // Strict: exactly "start" and "embargo_days".
    static LockboxSetting fromJson(const JsonIn& in);
    // "start", "embargo_days"
    Json toJson() const;

    friend bool operator==(const LockboxSetting&, const LockboxSetting&) = default;
};

}  // namespace qm::core
