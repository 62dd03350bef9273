#pragma once
// Scans: a scan script's universe, filters, bindings and rank evaluated over the open store on
// the requested days, one CSV row per member (or, for a strategy, its entry candidates), as the
// application's scan table reads it.
//
// The CSV: UTF-8, LF line ends, the header equal to the columns' names; a field holding a comma,
// a double quote or a line break is quoted with doubled double quotes (line breaks in names are
// written as spaces, since the reader splits lines first); unknown values are empty fields;
// truths are "true"/"false"; numbers are the shortest text that reads back to the same double;
// Percent bindings are written in percentage points. Rows are ordered by date, passing rows
// first, then by position (or by ticker without a rank), then by id.
#include <functional>
#include <string>

#include "core/results/ScanParams.h"
#include "core/results/ScanResult.h"
#include "engine/data/OpenStore.h"

namespace qm::engine::study {

// A scan lists at most this many rows; a larger one is refused before anything is written.
inline constexpr int64_t kScanMaxRows = 1'000'000;

// Runs the scan and writes `p.out` (creating its folder). Throws sim::SignalsError with the
// protocol's code: "SCRIPT_ERROR" (with the diagnostics as details), "BAD_REQUEST" (days the data
// doesn't hold), "SCAN_TOO_LARGE" (details {"code", "rows"}) for more than `maxRows` rows,
// "CANCELLED".
core::ScanResult runScan(const data::OpenStore& open, const core::ScanParams& p,
                         const std::function<bool()>& cancelled = {}, int64_t maxRows = kScanMaxRows);

}  // namespace qm::engine::study
