#pragma once
// What the day loop can tell an observer while it runs: at each close, every candidate the script
// looked at and what became of it; at the end of a day, the positions held. Nothing is recorded
// (and nothing costs) unless SimOptions::recorder is set and asks for the day.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/results/ChoiceOutcome.h"
#include "core/values/Moment.h"
#include "engine/data/Store.h"

namespace qm::engine::sim {

// One security the script could have entered at a close, on one side.
struct CandidateSeen {
    core::SecurityID id;
    std::string ticker;  // as of the close
    int dir = 1;         // +1 long, -1 short
    double score = 0;    // the script's ranking value (0 without `rank by`)
    std::optional<int64_t> position;  // place in the ranking, from 1; absent when dropped before it
    core::ChoiceOutcome outcome = core::ChoiceOutcome::noSlot;
    std::optional<size_t> orderRow;  // index into SimResult::orders of the order placed for it
};

// One close: ranked candidates first, best first, then those dropped before the ranking.
struct CloseSeen {
    int dayIndex = 0;
    data::DayNumber day = 0;
    bool last = false;                 // the run's last close: orders would fill after the run
    std::optional<int64_t> freeSlots;  // absent without a position limit
    std::optional<int64_t> ranked;     // absent when nothing was ranked
    std::vector<CandidateSeen> candidates;
};

// One position held at the end of a day.
struct HeldSeen {
    core::SecurityID id;
    std::string ticker;
    std::string name;
    data::SecurityKind kind = data::SecurityKind::stock;
    int dir = 1;
    int64_t qty = 0;  // steps of 10^-decimals units
    int decimals = 0;
    std::string currency;  // of its prices
    int64_t pointValue = 1'000'000;
    bool settled = false;  // futures and forex pairs
    core::Moment entry;
    size_t trade = 0;      // index into SimResult::trades
    int64_t close = 0;     // the latest close, price currency micros per unit
    int64_t value = 0;     // |value| at that close, account currency micros
    int64_t cost = 0;      // entry value of what is held, account currency micros
    int64_t barsHeld = 0;
};

struct HoldingsSeen {
    int dayIndex = 0;
    data::DayNumber day = 0;
    std::vector<HeldSeen> positions;  // in security order
};

class SimRecorder {
public:
    virtual ~SimRecorder() = default;
    // Asked once per close (run day index k) before anything is gathered.
    virtual bool wantsChoices(int /*dayIndex*/, data::DayNumber /*day*/) const { return false; }
    virtual void choices(CloseSeen&& /*close*/) {}
    // Asked once per day after the day's row is recorded.
    virtual bool wantsHoldings(int /*dayIndex*/, data::DayNumber /*day*/) const { return false; }
    virtual void holdings(HoldingsSeen&& /*held*/) {}
};

}  // namespace qm::engine::sim
