#pragma once
// A progress event of an engine job: the stage it is in and how far that stage has come.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

// The order of the cases is fixed: the measured stages are the odd positions below 6
// (simulate, trials, runs).
enum class RunPhase { evaluate, simulate, write, trials, statistics, runs, folders };

template <>
struct EnumText<RunPhase> {
    static constexpr std::array<std::pair<RunPhase, std::string_view>, 7> values = {{
        {RunPhase::evaluate, "evaluate"},
        {RunPhase::simulate, "simulate"},
        {RunPhase::write, "write"},
        {RunPhase::trials, "trials"},
        {RunPhase::statistics, "statistics"},
        {RunPhase::runs, "runs"},
        {RunPhase::folders, "folders"},
    }};
};

struct RunProgress {
    RunPhase phase = RunPhase::evaluate;
    int64_t done = 0;
    int64_t total = 0;

    // done / total when total >= 1, else 0; not clamped.
    double fraction() const { return total >= 1 ? double(done) / double(total) : 0.0; }
    // Whether the stage's counts measure the work left: simulate, trials and runs.
    bool isMeasured() const {
        return phase == RunPhase::simulate || phase == RunPhase::trials || phase == RunPhase::runs;
    }

    static RunProgress fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const RunProgress&, const RunProgress&) = default;
};

}  // namespace qm::core
