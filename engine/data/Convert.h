#pragma once
// "data.convert": foreign data into an import-format folder (ImportFolder.h describes the format).
//
//   "ohlcv"     one .csv or .txt file per ticker (the file's stem). The date (and an optional time
//               of day), open, high, low, close, adjusted close, volume and open interest columns
//               are found by their usual names in any order and letter case; cells are separated
//               by commas, semicolons or tabs. Dates are YYYY-MM-DD, YYYYMMDD, YYYY/MM/DD or
//               day and month in either order with the year last; under "auto" the order is read
//               from a day above 12, and when no day is above 12 the conversion fails with the
//               error AMBIGUOUS_DATES. With both a close and an adjusted close the close is used.
//   "futures"   roots.csv (root, name, point_value, tick, roll_days), contracts.csv (contract,
//               root, last_trade_date) and a file per contract: each root becomes one chain that
//               holds its nearest contract and rolls to the next roll_days sessions before the
//               last trading day; the rolls go to rolls.csv, each dated the session at whose
//               close it rolls (the chain's bar that day is still the old contract's), with
//               both contracts' closes then.
//   "sharadar"  the vendor's TICKERS, SEP and ACTIONS tables, with SFP and SP500 when present.
#include "core/messages/ConvertReport.h"
#include "core/messages/params/ConvertParams.h"
#include "engine/data/ImportFolder.h"
#include "engine/data/MarketData.h"

namespace qm::engine::data {

// Converts; throws DataError "IMPORT_ERROR" with the ConvertReport as details when the source
// can't be converted (AMBIGUOUS_DATES among the reasons), "BAD_REQUEST" for a bad kind or an
// output folder that holds files.
core::ConvertReport convertData(const core::ConvertParams& params, const ReadControl& control = {});

// The "sharadar" kind (ConvertSharadar.cpp).
core::ConvertReport convertSharadarTables(const core::ConvertParams& params, const ReadControl& control);

// Writes market data as an import-format folder into `folder` (which must be new or empty), on up
// to `threads` threads (0: dataThreads' default); the files never depend on it.
void writeImportFolder(const MarketData& data, const std::filesystem::path& folder, int threads = 0);

}  // namespace qm::engine::data
