#pragma once
// One corporate action of a security: a split, dividend, spin-off, merger or futures roll.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/values/Day.h"
#include "core/values/Money.h"

namespace qm::core {

struct CorporateAction {
    enum class Kind { split, dividend, spinoff, merger, roll };

    Kind kind = Kind::split;
    Day date;
    // split: num:den
    int64_t num = 0;
    int64_t den = 0;
    // dividend
    Money amount;
    // merger: the cash amount, when any
    std::optional<Money> cash;
    // roll: the contract rolled to, and the two prices ("price" and "c")
    std::string contract;
    Money price;
    Money from;

    static CorporateAction split(Day date, int64_t num, int64_t den);
    static CorporateAction dividend(Day date, Money amount);
    static CorporateAction spinoff(Day date);
    static CorporateAction merger(Day date, std::optional<Money> cash);
    static CorporateAction roll(Day date, std::string contract, Money price, Money from);

    // "date" and "kind" ("SPLIT", "DIVIDEND", "SPINOFF", "MERGER", "ROLL") select the payload; any other
    // kind fails with "unknown action `k`" at "kind".
    static CorporateAction fromJson(const JsonIn& in);
    // "date", "kind", then the kind's own keys.
    Json toJson() const;

    friend bool operator==(const CorporateAction&, const CorporateAction&) = default;
};

}  // namespace qm::core
