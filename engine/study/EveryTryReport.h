#pragma once
// The "tries" member of a run's analysis: how often the script was tried on the data, and the
// run's Sharpe ratio deflated by that many tries.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/DeflatedSharpe.h"
#include "core/results/EveryTry.h"
#include "core/results/TriesRef.h"
#include "engine/study/TriesLog.h"

namespace qm::engine::study {

// Deflates the analysed run's Sharpe ratio by the tries: gives the statistic, or nothing with the
// reason (a phrase that follows "No Deflated Sharpe: ") in `skipped`.
using SharpeDeflator =
    std::function<std::optional<core::DeflatedSharpe>(const TriesTally& tries, const TryEntry& run, std::string& skipped)>;

// The average correlation between the tries' returns, where their returns were measured: each
// search among the tries sampled its trials' returns and kept the average in its "luck.json";
// several searches' averages are pooled by their pairs. Nothing when no search's sample can be
// read (the tries then count as independent).
std::optional<double> measuredCorrelation(const TriesTally& tries);
// How many searches among the tries can no longer be read (moved, trashed or damaged), so that
// the correlation they measured is unknown.
int64_t unreadSearches(const TriesTally& tries);

// The Deflated Sharpe of a run whose per-period returns are `runReturns`, allowing for every try
// in the tally (the run among them), the spread of their per-period Sharpe ratios and the
// correlation between their returns that the searches among them measured, so that a search's
// best setting, run again, is judged as the search judged it.
SharpeDeflator deflateOverTries(std::vector<double> runReturns);

// The tries of `ref` with the run in `runFolder` among them (counted once even when the log
// doesn't hold it yet). The Deflated Sharpe is left to `deflate`; without one, none is given.
core::EveryTry everyTry(const TriesLog& log, const core::TriesRef& ref, const std::filesystem::path& runFolder,
                        const FingerprintFilter& counts, const SharpeDeflator& deflate);

}  // namespace qm::engine::study
