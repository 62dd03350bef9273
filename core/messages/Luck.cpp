/*
 * Reads and writes the luck statistics of a search and handles the texts that say why one was
 * skipped. A statistic and its skip reason travel as two separate optional keys, and the reason
 * accessors decide between them.
 */
#include "core/messages/Luck.h"

namespace qm::core {

bool Luck::hasNoBenchmark() const {
    auto reason = realityCheckReason();
    // rfind from position 0 can match only at the start, so this is a prefix test: further words
    // after the phrase still match, but a reason already capitalised by skipReasonSentence does
    // not.
    return reason && reason->rfind("no benchmark is set", 0) == 0;
}

std::string skipReasonSentence(std::string_view reason) {
    std::string out(reason);
    // Only ASCII letters are raised, whatever the locale; a digit or a UTF-8 lead byte stays as it
    // is.
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    // The empty test must come first, since back() on an empty string is undefined. An empty
    // reason becomes a lone full stop.
    if (out.empty() || out.back() != '.') out += '.';
    return out;
}

Luck Luck::fromJson(const JsonIn& in) {
    auto o = in.object();
    Luck l;
    l.fitness = o.required<SearchFitness>("fitness");
    l.trials = o.required<int64_t>("n_trials");
    l.priorTrials = o.required<int64_t>("prior_trials");
    l.bestTrial = o.optional<int64_t>("best_trial");
    l.deflatedSharpe = o.optional<DeflatedSharpe>("dsr");
    l.deflatedSharpeSkipped = o.optional<std::string>("dsr_skipped");
    l.sharpeTrials = o.required<int64_t>("sharpe_trials");
    l.correlation = o.optional<CorrelationSample>("correlation");
    l.overfitting = o.optional<BacktestOverfitting>("pbo");
    l.overfittingSkipped = o.optional<std::string>("pbo_skipped");
    l.realityCheck = o.optional<RealityCheck>("reality_check");
    l.realityCheckSkipped = o.optional<std::string>("reality_check_skipped");
    l.periodsPerYear = o.optional<int64_t>("periods_per_year");
    return l;
}

Json Luck::toJson() const {
    Json j = Json::object();
    j["fitness"] = fitness.toJson();
    j["n_trials"] = trials;
    j["prior_trials"] = priorTrials;
    putOptional(j, "best_trial", bestTrial);
    putOptional(j, "dsr", deflatedSharpe);
    putOptional(j, "dsr_skipped", deflatedSharpeSkipped);
    j["sharpe_trials"] = sharpeTrials;
    putOptional(j, "correlation", correlation);
    putOptional(j, "pbo", overfitting);
    putOptional(j, "pbo_skipped", overfittingSkipped);
    putOptional(j, "reality_check", realityCheck);
    putOptional(j, "reality_check_skipped", realityCheckSkipped);
    putOptional(j, "periods_per_year", periodsPerYear);
    return j;
}

}  // namespace qm::core
