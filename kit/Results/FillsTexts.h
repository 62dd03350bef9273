#pragma once
// What a live account's Fills tab shows of each line of the replay's match file: the rows in
// order under a status filter, the ticker, the status words, the strategy's and the user's side,
// the price gap, the removed fills' menu titles and the Remove item's title; every figure in the
// reader's locale.
#include <QLocale>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/LiveShow.h"
#include "core/records/MatchRow.h"
#include "core/values/Currency.h"
#include "kit/Design/Tone.h"

namespace qm::core {
struct RunFolder;
}

namespace qm::kit::FillsTexts {

// The match rows the table shows: the last line of the file first, only `filter`'s status with one.
std::vector<const core::MatchRow*> rows(const std::vector<core::MatchRow>& matches,
                                        std::optional<core::MatchRow::Status> filter);
// "1 row", "0 rows", "12 rows", "1,204 rows".
std::string rowCount(size_t n, const QLocale& locale = QLocale());
// The security's ticker on the row's day: from the replay, else from the backtest (a security only
// the strategy traded, a missed order, is listed there alone), else the last ticker either lists,
// else "#" and the security id.
std::string ticker(const core::MatchRow& row, const core::RunFolder* replay, const core::RunFolder* backtest = nullptr);
// "Matched", "Smaller", …, "Late 1 session", "Late 2 sessions".
std::string status(const core::MatchRow& row);
// How the status cell is coloured when the row is not selected.
enum class StatusInk { primary, secondary, warning };
StatusInk statusInk(core::MatchRow::Status status);
// "100 @ $12.34" of the strategy's order, or "—" without one.
std::string strategy(const core::MatchRow& row, const core::Currency& currency, const QLocale& locale = QLocale());
// "100 @ $12.30" of the user's fill, or "—" without one.
std::string yours(const core::MatchRow& row, const core::Currency& currency, const QLocale& locale = QLocale());
// The price gap with cents, "—" when nothing matched; a loss when positive.
std::string priceGap(const core::MatchRow& row, const core::Currency& currency, const QLocale& locale = QLocale());
Tone priceGapTone(const core::MatchRow& row);
// "Put Back: Buy 100 AAPL at $12.34, Mar 3, 2025".
std::string putBack(const core::RemovedFill& fill, const core::Currency& currency, const QLocale& locale = QLocale());
// "Remove Your Fill" for one fill number, else "Remove Your N Fills".
std::string removeTitle(size_t fills, const QLocale& locale = QLocale());

}  // namespace qm::kit::FillsTexts
