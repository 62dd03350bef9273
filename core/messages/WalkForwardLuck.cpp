/*
 * Carries the walk-forward luck figures to and from JSON. The fitness and the three counts must be
 * present, while the statistics may each be missing, and a missing one stays distinct from a zero.
 */
#include "core/messages/WalkForwardLuck.h"

namespace qm::core {

WalkForwardLuck WalkForwardLuck::fromJson(const JsonIn& in) {
    auto o = in.object();
    WalkForwardLuck l;
    l.fitness = o.required<SearchFitness>("fitness");
    l.configurations = o.required<int64_t>("n_configs");
    l.folds = o.required<int64_t>("n_folds");
    l.distinctWinners = o.required<int64_t>("distinct_winners");
    // The statistic and the reason it was skipped are read separately, with no check that only one
    // is given. If both arrive, deflatedSharpeReason() returns nothing, since the statistic wins.
    l.deflatedSharpe = o.optional<DeflatedSharpe>("dsr");
    l.deflatedSharpeSkipped = o.optional<std::string>("dsr_skipped");
    l.meanInSampleFitness = o.optional<double>("mean_is_fitness");
    l.meanOutOfSampleFitness = o.optional<double>("mean_oos_fitness");
    l.efficiency = o.optional<double>("efficiency");
    return l;
}

Json WalkForwardLuck::toJson() const {
    Json j = Json::object();
    j["fitness"] = fitness.toJson();
    j["n_configs"] = configurations;
    j["n_folds"] = folds;
    j["distinct_winners"] = distinctWinners;
    putOptional(j, "dsr", deflatedSharpe);
    putOptional(j, "dsr_skipped", deflatedSharpeSkipped);
    putOptional(j, "mean_is_fitness", meanInSampleFitness);
    putOptional(j, "mean_oos_fitness", meanOutOfSampleFitness);
    putOptional(j, "efficiency", efficiency);
    return j;
}

}  // namespace qm::core
