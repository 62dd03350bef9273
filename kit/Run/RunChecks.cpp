/*
 * Decides whether a follow-up check can be run on a saved run, and words the outcome of the
 * random-entries check. blocker() takes the texts for the chosen check from RunCheckRefusals::of
 * and returns the first reason that applies, or nothing when the check may start.
 */
#include "kit/Run/RunChecks.h"

namespace qm::kit {

// Each set of texts is built once and lives until the program ends, so the returned reference
// stays valid. The texts go in by position, so their order must match across the three sets.
const RunCheckRefusals& RunCheckRefusals::of(RunCheck check) {
    static const RunCheckRefusals random{
        "A walk-forward\u2019s joined run changes its settings from window to window, so random entries can\u2019t "
        "stand in for its own. Its verdict says whether it held up.",
        "A live account follows your own fills, so there\u2019s no backtest to compare.",
        "This run was made from a signals folder. Random entries are drawn from a script\u2019s universe, so they need "
        "its script.",
        "This run made no trades, so it has no entries for random ones to stand in for.",
        "This run was made on other data. Open the data it was made on to compare it."};
    static const RunCheckRefusals stress{
        "A walk-forward\u2019s joined run changes its settings from window to window, so it can\u2019t be run again "
        "under stress as one run. Its verdict says whether it held up.",
        "A live account follows your own fills, so there\u2019s no backtest to stress.",
        "This run was made from a signals folder. Stress tests change a script\u2019s signals, so they need its script.",
        "This run made no trades, so there is nothing to stress.",
        "This run was made on other data. Open the data it was made on to stress-test it."};
    static const RunCheckRefusals capacity{
        "A walk-forward\u2019s joined run changes its settings from window to window, so it can\u2019t be run again "
        "with more money as one run. Its verdict says whether it held up.",
        "A live account follows your own fills, so there\u2019s no backtest to scale.",
        "This run was made from a signals folder. A capacity test runs a script again, so it needs its script.",
        "This run made no trades, so there is nothing to scale.",
        "This run was made on other data. Open the data it was made on to test its capacity."};
    switch (check) {
    case RunCheck::randomEntries: return random;
    case RunCheck::stressTests: return stress;
    case RunCheck::capacityTest: break;
    }
    return capacity;
}

namespace RunChecks {

// The order decides which reason is shown: what the run is comes first, then its trades, then the
// open data, and a running job last. A run that can never be checked is thus not told to wait.
std::optional<std::string> blocker(RunCheck check, const BlockerState& s) {
    const auto& r = RunCheckRefusals::of(check);
    std::error_code ec;
    // With an error code passed in, a failed lookup counts as a missing file and doesn't throw.
    auto holds = [&](const char* name) { return std::filesystem::exists(s.folder / name, ec); };
    if (holds("walkforward.json")) return r.walkForward;
    if (holds("live.json")) return r.live;
    if (!holds("script.qlm") && !holds("portfolio.json")) return r.signalsFolder;
    // Without a cached run, the trade and fingerprint tests are skipped and don't block.
    if (s.cached && s.cached->trades.empty()) return r.noTrades;
    // Must come before the comparison below, which dereferences the fingerprint.
    if (!s.openFingerprint) return std::string(openDataFirst);
    if (s.cached && s.cached->manifest.dataFingerprint != *s.openFingerprint) return r.otherData;
    if (s.jobRunning) return std::string(waitForJob);
    return std::nullopt;
}

std::string randomPhrase(std::optional<double> p) {
    if (!p) return "Not enough to tell";
    // The lower bound is inclusive and the upper one is not: 0.05 reads as better, 0.5 as
    // undecided and 0.51 as no better.
    if (*p <= 0.05) return "Better than random entries";
    if (*p > 0.5) return "No better than random entries";
    return "Can\u2019t tell";
}

}  // namespace RunChecks
}  // namespace qm::kit
