#pragma once
// The funnel answer of "run.choices" ("summary": true): how candidates became orders over the
// whole run, counted by outcome and by order status.
#include <cstdint>
#include <map>
#include <string>

#include "core/json/Json.h"
#include "core/results/ChoiceOutcome.h"
#include "core/run/OrderStatus.h"
#include "core/values/Moment.h"

namespace qm::core {

struct ChoicesFunnel {
    int64_t strategies = 0;
    Moment first;
    Moment last;
    int64_t candidates = 0;
    std::map<ChoiceOutcome, int64_t> dropped;     // dropped before the ranking
    int64_t ranked = 0;
    int64_t ordered = 0;
    std::map<ChoiceOutcome, int64_t> notOrdered;  // "not_ordered": ranked but not ordered
    std::map<OrderStatus, int64_t> orders;        // the orders placed, by status
    std::string headline;

    // Every key is required; a dictionary key outside its enumeration fails the whole answer.
    static ChoicesFunnel fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const ChoicesFunnel&, const ChoicesFunnel&) = default;
};

}  // namespace qm::core
