#pragma once
// Naming a benchmark security: the common benchmark tickers to resolve, and two ways to turn a
// security id into its ticker and name.
#include <QFuture>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/TickerResolution.h"
#include "core/values/Day.h"
#include "core/values/SecurityID.h"
#include "kit/Run/BenchmarkName.h"

namespace qm::kit {

namespace BenchmarkLookup {

const std::vector<std::string>& commonTickers();

// The first match carrying the id, with its ticker and name (empty when it has none).
std::optional<BenchmarkName> name(core::SecurityID id, const core::TickerResolution& resolution);

// The name a run folder's "symbols.json" records for the id, trying the folders in order; the
// ticker in use on `on` (else the last one). Unreadable folders are passed over.
std::optional<BenchmarkName> recordedNow(core::SecurityID id, const std::vector<std::filesystem::path>& runs,
                                         std::optional<core::Day> on);
// The same, read off the calling thread.
QFuture<std::optional<BenchmarkName>> recorded(core::SecurityID id, std::vector<std::filesystem::path> runs,
                                               std::optional<core::Day> on);

}  // namespace BenchmarkLookup

}  // namespace qm::kit
