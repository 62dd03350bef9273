#pragma once
// The inputs of a script's column-wise evaluation, taken from the open store: every security's
// bars in the form the plan reads (adjusted prices with their factors, session stamps, the data's
// extra series) and the universe's membership per bar.
//
//     StoreInputs in = StoreInputs::build(open, analysis);   // throws SignalsError on bad selectors
//     lang::Evaluation ev = plan.evaluate(in.plan());
//     in.day(s, t), in.minute(s, t)                          // the bar's session date and minute
//
// Membership follows the universe statement: class selectors by kind, `members("X")` by the
// data's point-in-time index spans, `symbols(...)` by the tickers carried on each date
// (case-insensitive), `with` refinements by the present classification and `except` exclusions.
// Bars after the open store's last visible day (a sealed lockbox) are never read.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "engine/data/DataTypes.h"
#include "engine/data/OpenStore.h"
#include "engine/lang/Checker.h"
#include "engine/lang/Plan.h"

namespace qm::engine::sim {

// A failure of the signals requests: `code` is the protocol's error code.
class SignalsError : public data::CodedError {
public:
    using CodedError::CodedError;
};

class StoreInputs {
public:
    // Every security of the store with at least one visible bar, in store (id) order.
    static StoreInputs build(const data::OpenStore& open, const lang::Analysis& analysis);

    lang::PlanInputs plan() const;
    size_t size() const { return securities_.size(); }
    int64_t id(size_t s) const { return securities_[s].id; }
    size_t storeIndex(size_t s) const { return securities_[s].index; }
    const lang::BarColumns& bars(size_t s) const { return *securities_[s].bars; }
    const std::vector<uint8_t>& member(size_t s) const { return securities_[s].member; }
    data::DayNumber day(size_t s, size_t t) const { return securities_[s].bars->day[t]; }
    // Minute of the bar's start on intraday data, -1 on daily data.
    int minute(size_t s, size_t t) const { return intraday_ ? int(securities_[s].bars->time[t]) : -1; }
    bool intraday() const { return intraday_; }
    // Bars as traded (micros), for the outputs that show the bar itself.
    const data::BarColumns& traded(size_t s) const { return securities_[s].traded; }

private:
    struct Security {
        int64_t id = 0;
        size_t index = 0;
        std::shared_ptr<lang::BarColumns> bars;
        data::BarColumns traded;
        std::vector<uint8_t> member;
    };
    const data::OpenStore* open_ = nullptr;
    std::vector<Security> securities_;
    std::vector<std::string> tickerKeys_;  // upper-case tickers, parallel to tickerOwner_
    std::vector<size_t> tickerOwner_;      // index into securities_
    bool intraday_ = false;
    int barsPerSession_ = 1;
};

}  // namespace qm::engine::sim
