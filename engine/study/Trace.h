#pragma once
// "run.trace": how the strategy of a finished run saw one security, bar by bar. The run's script is
// evaluated column-wise over the open store (cross-sections see every security, as in the run),
// then the security's bars within the run's days are taken: universe membership, the script's
// named values with their units, each condition's truth, the ranking score, the bars on which
// each kind of statement would have made a row, and its futures rolls. Bars the open store holds
// back (a sealed lockbox) are never read.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/results/RunTrace.h"
#include "core/results/TraceWritten.h"
#include "core/run/RunFolder.h"
#include "engine/data/OpenStore.h"

namespace qm::engine::study {

// The trace of security `id` in `run`, of strategy `strategy` of a portfolio run (0 when none is
// named). Throws ServeError: BAD_REQUEST, with a lower-case fragment, when the run can't be traced
// (a signals run, a strategy it doesn't have, a security it never read, other data than the run's),
// SCRIPT_ERROR when its script no longer checks, CANCELLED when `cancelled` says so.
core::RunTrace traceRun(const core::RunFolder& run, const data::OpenStore& open, int64_t id,
                        std::optional<int64_t> strategy, const std::function<bool()>& cancelled = {});

// Writes the trace to `out` atomically, making the missing parent folders.
core::TraceWritten writeTrace(const core::RunTrace& trace, const std::filesystem::path& out);

}  // namespace qm::engine::study
