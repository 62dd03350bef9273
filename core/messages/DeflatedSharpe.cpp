/*
 * Carries the result of a deflated Sharpe ratio test to and from JSON without computing or
 * checking any figure. Both directions use the same keys, so a rename must be made in both. Only
 * the average correlation may be absent; reading requires every other key.
 */
#include "core/messages/DeflatedSharpe.h"

namespace qm::core {

DeflatedSharpe DeflatedSharpe::fromJson(const JsonIn& in) {
    auto o = in.object();
    DeflatedSharpe d;
    d.sharpe = o.required<double>("sharpe");
    d.observations = o.required<int64_t>("n_obs");
    d.skew = o.required<double>("skew");
    d.kurtosis = o.required<double>("kurtosis");
    d.trials = o.required<int64_t>("n_trials");
    d.averageCorrelation = o.optional<double>("avg_correlation");
    d.sharpeVariance = o.required<double>("sharpe_variance");
    d.trialsLabel = o.required<std::string>("n_trials_label");
    d.effectiveTrials = o.required<double>("n_eff");
    d.expectedMaxSharpe = o.required<double>("sr0");
    d.z = o.required<double>("z");
    d.dsr = o.required<double>("dsr");
    return d;
}

Json DeflatedSharpe::toJson() const {
    Json j = Json::object();
    // The core:: prefix is needed: inside this member the plain name finds the member toJson,
    // which takes no argument.
    j["sharpe"] = core::toJson(sharpe);
    j["n_obs"] = observations;
    j["skew"] = core::toJson(skew);
    j["kurtosis"] = core::toJson(kurtosis);
    j["n_trials"] = trials;
    putOptional(j, "avg_correlation", averageCorrelation);
    j["sharpe_variance"] = core::toJson(sharpeVariance);
    j["n_trials_label"] = trialsLabel;
    j["n_eff"] = core::toJson(effectiveTrials);
    j["sr0"] = core::toJson(expectedMaxSharpe);
    j["z"] = core::toJson(z);
    j["dsr"] = core::toJson(dsr);
    return j;
}

}  // namespace qm::core
