#pragma once
// A deposit (positive) or withdrawal (negative) of cash on a day.
#include "core/json/Json.h"
#include "core/values/Day.h"
#include "core/values/Money.h"

namespace qm::core {

struct Transfer {
    Day date{};      // "date"
    Money amount{};  // "amount", signed

    // Not strict: other keys in a transfer object are passed over.
    static Transfer fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const Transfer&, const Transfer&) = default;
};

}  // namespace qm::core
