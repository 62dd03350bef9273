#pragma once
// The lockbox the application asks the engine to apply when it opens data.
#include <cstdint>
#include <optional>

#include "core/json/Json.h"
#include "core/messages/LockboxStamp.h"
#include "core/messages/LockboxState.h"
#include "core/values/Day.h"

namespace qm::core {

struct LockboxRequest {
    Day start;  // data from this day on is held back while sealed
    int64_t embargoDays = 0;  // trading days before `start` held back as well
    LockboxState state = LockboxState::sealed;
    std::optional<Day> revealedAt;

    // Whether the engine applied the lockbox asked for: both absent, or the same state, start,
    // embargo and reveal day (the stamp's data_through plays no part).
    static bool same(const std::optional<LockboxRequest>& request, const std::optional<LockboxStamp>& stamp);

    // Lenient reading (the engine reads it from the "data.open" params): other keys are ignored.
    static LockboxRequest fromJson(const JsonIn& in);
    // "start", "state", "embargo_days", "revealed_at" (when present)
    Json toJson() const;

    friend bool operator==(const LockboxRequest&, const LockboxRequest&) = default;
};

}  // namespace qm::core
