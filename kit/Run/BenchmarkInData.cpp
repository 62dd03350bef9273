/*
 * Keeps a look-up's answer together with the data and ticker it was made for, and uses it to swap
 * the benchmark id in a job's settings just before they are sent.
 */
#include "kit/Run/BenchmarkInData.h"

namespace qm::kit {

BenchmarkInData BenchmarkInData::of(const std::string& fingerprint, const std::string& ticker,
                                    const core::TickerResolution& reply) {
    BenchmarkInData out{fingerprint, ticker, std::nullopt};
    // Only the first result counts; when it has no id, found stays empty even if later results
    // have one.
    if (!reply.results.empty() && reply.results.front().id) {
        const auto& m = reply.results.front();
        out.found = BenchmarkName{*m.id, m.ticker, m.name.value_or("")};
    }
    return out;
}

core::RunSettings BenchmarkInData::applied(core::RunSettings settings, const std::optional<std::string>& chosenTicker,
                                           const std::optional<BenchmarkInData>& lookedUp,
                                           const std::string& openFingerprint) {
    if (!settings.benchmark || !chosenTicker) return settings;
    // A look-up left from other data or another ticker clears the benchmark just as a failed one
    // does, so the old id never gets through.
    if (lookedUp && lookedUp->answers(openFingerprint, *chosenTicker) && lookedUp->found)
        settings.benchmark = lookedUp->found->id;
    else
        settings.benchmark.reset();
    return settings;
}

std::string BenchmarkInData::missingLine(const std::string& ticker, const std::string& dataName) {
    return "No " + ticker + " in " + dataName + ": runs show no benchmark comparison.";
}

}  // namespace qm::kit
