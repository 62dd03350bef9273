#pragma once
// The lockbox the engine applied, as it reports it with open data and in run manifests.
#include <cstdint>
#include <optional>

#include "core/json/Json.h"
#include "core/messages/LockboxState.h"
#include "core/values/Day.h"

namespace qm::core {

struct LockboxStamp {
    LockboxState state = LockboxState::sealed;
    Day start;
    int64_t embargoDays = 0;
    Day dataThrough;  // the last day of data the lockbox let through
    std::optional<Day> revealedAt;

    // `dataThrough` while sealed; nothing once revealed.
    std::optional<Day> cutoff() const {
        if (state == LockboxState::sealed) return dataThrough;
        return std::nullopt;
    }

    static LockboxStamp fromJson(const JsonIn& in);
    // "state", "start", "embargo_days", "data_through", "revealed_at" (when present)
    Json toJson() const;

    friend bool operator==(const LockboxStamp&, const LockboxStamp&) = default;
};

}  // namespace qm::core
