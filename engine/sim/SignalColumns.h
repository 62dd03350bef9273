#pragma once
// A run made from a signals folder (see SignalsFolder.h) instead of a script: the folder's rows
// stand in for the columns a script's plan would evaluate, and the strategy description that goes
// with them ("strategy" of the full configuration) gives the settings the day loop follows.
//
//     SignalsStrategy s = signalsStrategy(folder, config["strategy"], open);   // throws SimError
//     SimOptions o;  o.signals = &s.columns;
//     simulate(open, s.analysis, s.plan, settings, control, o);
//
// The outputs, as the day loop reads them:
//  - the filter is universe.csv's `passes` (1 on every bar when the folder has no universe.csv);
//  - entries and exits are 1 on the bars their file lists and 0 elsewhere;
//  - the rank score is the long entry's `score`, else the short entry's negated back (the day loop
//    negates it again for shorts); the limit or stop price comes from each side's `price`, the risk
//    distance from either side's `risk`;
//  - stops, targets and trails come from levels.csv.
// The universe is every security named in universe.csv (or, without it, in any signal file),
// a member on the bars universe.csv lists. Every row must name a security of the open data on
// one of its visible bars: signals made on other data are refused, naming the file and line.
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "engine/data/DataTypes.h"
#include "engine/data/OpenStore.h"
#include "engine/lang/Checker.h"
#include "engine/lang/Plan.h"
#include "engine/sim/SignalsFolder.h"

namespace qm::engine::sim {

class SignalColumns {
public:
    // Where an output's value comes from: the first source with a row on the bar gives it.
    struct Source {
        SignalKind file = SignalKind::entriesLong;
        int column = -1;   // index among the file's value columns; -1: 1 when the row exists
        double sign = 1;
    };
    struct Output {
        std::vector<Source> sources;
        double none = 0;  // the value on bars no source lists
    };

    SignalColumns() = default;
    // Indexes the folder's rows by security; refuses rows the open data has no bar for.
    SignalColumns(SignalsFolder folder, const data::OpenStore& open);

    // Whether an output of this role is a condition (read as true, false or unknown).
    static bool isCondition(lang::Role role);

    // Adds an output; its index is the plan output's index.
    void addOutput(Output output) { outputs_.push_back(std::move(output)); }
    const SignalsFolder& folder() const { return folder_; }

    bool selects(int64_t id) const;
    // Membership per bar of the security's bars (`dates`, ascending); empty: a member on every bar.
    std::vector<uint8_t> membership(int64_t id, std::span<const data::DayNumber> dates) const;
    // The output's value on each of the security's bars.
    std::vector<double> column(int output, int64_t id, std::span<const data::DayNumber> dates) const;

private:
    using Rows = std::vector<std::pair<data::DayNumber, uint32_t>>;  // (bar day, row) ascending
    const SignalFile* file(SignalKind kind) const { return folder_.file(kind); }
    const Rows* rowsOf(SignalKind kind, int64_t id) const;

    SignalsFolder folder_;
    std::map<int, std::map<int64_t, Rows>> index_;  // by kind, then security id
    std::vector<Output> outputs_;
};

struct SignalsStrategy {
    lang::Analysis analysis;  // the strategy's name and markets only
    lang::Plan plan;          // outputs and settings, never evaluated
    SignalColumns columns;
};

// Reads the folder and the strategy description that goes with it. Throws SimError:
// "SIGNALS_ERROR" for a missing folder, a malformed file (named with its line) or rows on other
// data, "BAD_REQUEST" for a description that doesn't describe a strategy the folder can run.
SignalsStrategy signalsStrategy(const std::filesystem::path& folder, const core::Json& strategy,
                                const data::OpenStore& open);
// The same for a folder already read (SignalsFolder::read), which it takes over.
SignalsStrategy signalsStrategy(SignalsFolder folder, const core::Json& strategy, const data::OpenStore& open);
// Reads a signals folder, its failures as SimError "SIGNALS_ERROR" naming the folder.
SignalsFolder readSignalsForRun(const std::filesystem::path& folder);

}  // namespace qm::engine::sim
