/*
 * Turns a reality check record into JSON and back, and picks the name its benchmark is shown
 * under. The benchmark is a nested object with its own reader and writer, which the record's own
 * pair calls, so a change to its keys stays in one place. The figures are carried as they stand: p
 * is read, not worked out again from count and resamples.
 */
#include "core/results/RealityCheck.h"

#include "core/values/Values.h"

namespace qm::core {

RealityCheck::Benchmark RealityCheck::Benchmark::fromJson(const JsonIn& in) {
    auto o = in.object();
    // The braces fill the fields in the order the struct declares them, so id must stay declared
    // before ticker.
    return {o.required<SecurityID>("id"), o.optional<std::string>("ticker")};
}

Json RealityCheck::Benchmark::toJson() const {
    Json j = Json::object();
    j["id"] = core::toJson(id);
    putOptional(j, "ticker", ticker);
    return j;
}

std::string RealityCheck::benchmarkName() const {
    if (benchmark.ticker) return *benchmark.ticker;
    return "id " + benchmark.id.description();
}

RealityCheck RealityCheck::fromJson(const JsonIn& in) {
    auto o = in.object();
    RealityCheck r;
    r.p = o.required<double>("p");
    r.count = o.required<int64_t>("count");
    r.resamples = o.required<int64_t>("resamples");
    r.meanBlock = o.required<double>("mean_block");
    r.seed = o.required<uint64_t>("seed");
    r.trials = o.required<int64_t>("trials");
    r.bestTrial = o.required<int64_t>("best_trial");
    r.bestSharpe = o.required<double>("best_sharpe");
    r.benchmarkSharpe = o.required<double>("benchmark_sharpe");
    r.benchmark = o.required<Benchmark>("benchmark");
    return r;
}

Json RealityCheck::toJson() const {
    Json j = Json::object();
    j["p"] = core::toJson(p);
    j["count"] = count;
    j["resamples"] = resamples;
    j["seed"] = seed;
    j["trials"] = trials;
    j["benchmark"] = benchmark.toJson();
    j["mean_block"] = core::toJson(meanBlock);
    j["best_trial"] = bestTrial;
    j["best_sharpe"] = core::toJson(bestSharpe);
    j["benchmark_sharpe"] = core::toJson(benchmarkSharpe);
    return j;
}

}  // namespace qm::core
