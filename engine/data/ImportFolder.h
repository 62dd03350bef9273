#pragma once
// Reading a folder in the import format into market data.
//
// The folder holds four required files and some optional ones; names match in any letter case.
// Every file is comma-separated text with a header line naming its columns (any order, any case;
// unknown columns are ignored with a warning), one row a line, LF or CRLF line ends. A cell may be
// put in double quotes to hold a comma. Days are YYYY-MM-DD, prices and amounts plain decimals in
// the security's currency (kept exactly, to the millionth), volumes whole numbers.
//
//   securities.csv  id, name [, kind, exchange, currency, sector, industry, tradable, point_value,
//                   tick, delisted, delist_reason]
//                   kind: STOCK (default), ETF, INDEX, CRYPTO, FUTURE or FOREX; exchange: 2-16 of
//                   A-Z, 0-9, _ starting with a letter (default US; FX for pairs, CRYPTO for coins);
//                   currency: three letters (default USD); tradable: 1 (default) or 0 for data
//                   that is only read, such as an index; delisted: the last day, with a reason.
//   tickers.csv     id, ticker, from [, to]    the ticker the security carried from..to inclusive
//   bars.csv        id, date, open, high, low, close, volume [, time]   time HH:MM for intraday bars
//   actions.csv     id or ticker, date, kind [, num, den, amount, cash]
//                   kind SPLIT (num:den new shares for old), DIVIDEND (amount per share), SPINOFF,
//                   MERGER (cash per share, optional); a ticker is resolved on the action's day
//   rolls.csv       id or ticker, date, contract, price, from   (optional) a futures chain's rolls
//   rates.csv       currency, date, rate        (optional) annual interest rate in percent
//   sessions.csv    exchange, open, close       (optional) session hours HH:MM; intraday bars that
//                   start outside them are left out and counted
//   series.csv      id or ticker, date, name, value   (optional) extra named series, e.g. borrow_rate
//   members.csv     index, id or ticker, from [, to]  (optional) index memberships
//
// A row that breaks a rule (a bad day, high below low, a negative volume, a duplicate bar, an
// unknown security or ticker) is skipped with a warning, or refuses the import in strict mode.
// Missing files or columns, and data with no bars at all, always refuse it.
#include <filesystem>
#include <functional>
#include <memory>

#include "core/messages/ImportReport.h"
#include "engine/data/MarketData.h"

namespace qm::engine::data {

// The data fingerprint of an import folder's data, hashed while the folder was read (see readBars).
class FingerprintAhead;

struct ImportRead {
    MarketData data;
    core::ImportReport report;
    bool failed = false;  // the report holds errors: nothing may be written
    std::shared_ptr<FingerprintAhead> fingerprint;  // with ReadControl::fingerprintAhead
};

struct ReadControl {
    std::function<bool()> cancelled;            // checked between rows; throws DataError CANCELLED
    std::function<void(double)> progress;       // 0..1, called on the caller's thread
    int threads = 0;                            // threads the work may use; 0: dataThreads' default
    // The data's fingerprint is wanted (it is to become a store): hashed while the bars are read,
    // on a thread of its own, as far as the data allows.
    bool fingerprintAhead = false;
};

// Reads the folder. Throws DataError "NOT_FOUND" when it is not a folder and "CANCELLED" when
// cancelled; everything wrong with its content goes into the report instead.
ImportRead readImportFolder(const std::filesystem::path& folder, bool strict, const ReadControl& control = {});

// The fingerprint of `read.data`, once finished (MarketData::finish): the one hashed while it was
// read, when there is one, else made now.
std::string fingerprintOf(ImportRead& read);

// The file of `folder` whose name matches `name` in any letter case, or an empty path.
std::filesystem::path findFileNoCase(const std::filesystem::path& folder, std::string_view name);

}  // namespace qm::engine::data
