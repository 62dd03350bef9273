/*
 * Builds the text for a trade's holding period from calendar days alone, so a trade entered and
 * left on the same day reads as one date whatever its times.
 */
#include "kit/Trades/TradeFormat.h"

#include "kit/Design/IcuText.h"

namespace qm::kit::TradeFormat {

std::string held(const core::TradeRow& trade, const QLocale& locale) {
    const core::Day& in = trade.entry.day;
    const std::string entry = IcuText::date(in.year, in.month, in.day, "yMMMd", locale);
    if (!trade.exit) return "Since " + entry;
    const core::Day& out = trade.exit->day;
    if (!(in < out)) return entry;
    return IcuText::dateInterval(in.year, in.month, in.day, out.year, out.month, out.day, "yMMMd", locale);
}

}  // namespace qm::kit::TradeFormat
