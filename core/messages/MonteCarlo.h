#pragma once
// The record of a run folder's "bootstrap.json": the run's daily returns replayed many times in
// random blocks, and the spread of growth and deepest fall across the replays.
#include <cstdint>

#include "core/json/Json.h"
#include "core/results/Distribution.h"

namespace qm::core {

struct MonteCarlo {
    int64_t observations = 0;  // "n_obs"
    int64_t paths = 0;
    double meanBlock = 0;  // "mean_block", days
    uint64_t seed = 0;
    double spanDays = 0;  // "span_days"
    Distribution cagr;
    Distribution maxDrawdown;  // "max_drawdown"

    // Every key is required.
    static MonteCarlo fromJson(const JsonIn& in) {
        auto o = in.object();
        MonteCarlo m;
        m.observations = o.required<int64_t>("n_obs");
        m.paths = o.required<int64_t>("paths");
        m.meanBlock = o.required<double>("mean_block");
        m.seed = o.required<uint64_t>("seed");
        m.spanDays = o.required<double>("span_days");
        m.cagr = o.required<Distribution>("cagr");
        m.maxDrawdown = o.required<Distribution>("max_drawdown");
        return m;
    }
    // Keys in field order.
    Json toJson() const {
        Json j = Json::object();
        j["n_obs"] = observations;
        j["paths"] = paths;
        j["mean_block"] = core::toJson(meanBlock);
        j["seed"] = seed;
        j["span_days"] = core::toJson(spanDays);
        j["cagr"] = cagr.toJson();
        j["max_drawdown"] = maxDrawdown.toJson();
        return j;
    }

    friend bool operator==(const MonteCarlo&, const MonteCarlo&) = default;
};

}  // namespace qm::core
