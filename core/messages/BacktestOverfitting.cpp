/*
 * Converts the overfitting result of a search from and to JSON, key by key. Reading throws at the
 * first required key that is missing or null, so no half-filled record is returned. Writing
 * inserts the keys in the order they are to appear, since Json keeps insertion order.
 */
#include "core/messages/BacktestOverfitting.h"

namespace qm::core {

BacktestOverfitting BacktestOverfitting::fromJson(const JsonIn& in) {
    auto o = in.object();
    BacktestOverfitting b;
    b.configurations = o.required<int64_t>("n_configs");
    b.periods = o.required<int64_t>("n_periods");
    b.blocks = o.required<int64_t>("n_blocks");
    b.splits = o.required<int64_t>("n_splits");
    b.fitness = o.required<SearchFitness>("fitness");
    b.pbo = o.required<double>("pbo");
    b.lambda = o.required<Distribution>("lambda");
    b.outOfSampleLoss = o.required<double>("prob_oos_loss");
    b.isOosSlope = o.optional<double>("is_oos_slope");
    b.meanInSampleFitness = o.optional<double>("mean_is_fitness");
    b.meanOutOfSampleFitness = o.optional<double>("mean_oos_fitness");
    return b;
}

Json BacktestOverfitting::toJson() const {
    Json j = Json::object();
    j["n_configs"] = configurations;
    j["n_periods"] = periods;
    j["n_blocks"] = blocks;
    j["n_splits"] = splits;
    j["fitness"] = fitness.toJson();
    // Goes through the codec so that NaN or an infinity throws JsonEncodeError instead of entering
    // the document; core:: is needed because the member toJson hides the free function.
    j["pbo"] = core::toJson(pbo);
    j["lambda"] = lambda.toJson();
    j["prob_oos_loss"] = core::toJson(outOfSampleLoss);
    putOptional(j, "is_oos_slope", isOosSlope);
    putOptional(j, "mean_is_fitness", meanInSampleFitness);
    putOptional(j, "mean_oos_fitness", meanOutOfSampleFitness);
    return j;
}

}  // namespace qm::core
