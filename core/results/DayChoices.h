#pragma once
// The engine's answer to "run.choices": for each close asked about, each strategy's candidates in
// ranked order with what became of each.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/results/ChoiceOutcome.h"
#include "core/run/Direction.h"
#include "core/run/OrderStatus.h"
#include "core/results/RunTrace.h"
#include "core/values/Moment.h"
#include "core/values/SecurityID.h"

namespace qm::core {

struct DayChoices {
    using Outcome = ChoiceOutcome;

    struct Candidate {
        SecurityID id;
        std::string ticker;
        Direction side = Direction::long_;
        double score = 0;
        std::optional<int64_t> position;  // place in the ranking, from 1; absent when not ranked
        Outcome outcome = Outcome::noSlot;
        std::optional<int64_t> holder;  // the strategy holding or entering the security, from 0
        std::optional<int64_t> seq;     // the order's "seq" in the run's order table
        std::optional<OrderStatus> status;
        std::optional<int64_t> ordered;  // quantity steps
        std::optional<int64_t> filled;   // quantity steps

        static Candidate fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    struct Close {
        Moment date;
        int64_t strategy = 0;  // from 0
        std::optional<int64_t> freeSlots;  // "slots": free slots on the close (a name Qt keeps for itself)
        std::optional<int64_t> ranked;  // candidates ranked on the close
        std::vector<Candidate> candidates;  // best ranked first, as the engine lists them

        // The first candidate of the security, on the given side when one is given.
        const Candidate* candidate(SecurityID id, std::optional<Direction> side = std::nullopt) const;

        static Close fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Close&, const Close&) = default;
    };

    int64_t strategies = 0;
    Moment first;
    Moment last;
    std::optional<RunTrace::Security> security;
    std::vector<Close> closes;

    static DayChoices fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const DayChoices&, const DayChoices&) = default;
};

}  // namespace qm::core
