/*
 * Turns a run's trade rows into list items and works out figures over them. TradeItem::all builds
 * one item per row through the constructor, which looks up the security, computes the return,
 * decodes the flags and prices a closing corporate action. TradeSummary and TradeExcursion then
 * reduce rows or items to totals and chart points. The run is only read, which is what lets the
 * items be built on several threads.
 */
#include "kit/Trades/TradeItem.h"

#include "core/run/FillReasonWords.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace qm::kit {

// Two units at 50.00 with a point value of 20 give 2,000. The absolute value covers units and
// price but not the point value.
double entryNotional(const core::TradeRow& trade) {
    const double units = trade.qty.units();
    const double price = double(trade.entryPrice.micros) / 1'000'000.0;
    return trade.pointValue * std::fabs(units * price);
}

std::optional<double> returnOnEntry(const core::TradeRow& trade) {
    const double notional = entryNotional(trade);
    // Written as a negated comparison so that a NaN notional is refused along with zero and
    // negative ones.
    if (trade.foreign || !(notional > 0) || !std::isfinite(notional)) return std::nullopt;
    return (double(trade.pnl.micros) / 1'000'000.0) / notional;
}

// TradeQuery searches these words for "exit:" terms and the list sorts by them, so rewording one
// changes both.
std::string_view exitWords(core::FillReason reason) { return core::fillReasonWords(reason); }

std::string_view TradeFlagInfo::title(TradeFlag f) {
    switch (f) {
        case TradeFlag::corporateAction: return "Corporate action";
        case TradeFlag::delistingHaircut: return "Delisting haircut";
        case TradeFlag::approximateFill: return "Approximate fill";
        case TradeFlag::assumedBorrow: return "Assumed borrow";
        case TradeFlag::rolled: return "Rolled";
        case TradeFlag::rateAssumed: return "Assumed rate";
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // about an unhandled flag.
    return "";
}

std::string_view TradeFlagInfo::explanation(TradeFlag f) {
    switch (f) {
        case TradeFlag::corporateAction: return "Closed by a spinoff or stock merger at the last traded price.";
        case TradeFlag::delistingHaircut: return "Closed at delisting at the last close less the run\u2019s delisting haircut.";
        case TradeFlag::approximateFill:
            return "Filled at the close of the signal\u2019s own bar: an approximation, not a tradable price.";
        case TradeFlag::assumedBorrow:
            return "Borrow fees use the run\u2019s assumed flat rate: the data has no borrow rate for this stock.";
        case TradeFlag::rolled:
            return "Held through a futures roll: sold the old contract and bought the next at the close, paying "
                   "slippage and commission on both. The entry price is the first contract\u2019s.";
        case TradeFlag::rateAssumed:
            return "Carry counted a currency\u2019s interest rate as zero: the data\u2019s rates.csv has none for it yet.";
    }
    return "";
}

// A flag's bit is its position in the enum: a raw value of 5 has bits 0 and 2 set and gives
// corporateAction and approximateFill. Reordering the enum would change what existing raw values
// mean.
std::vector<TradeFlag> TradeFlagInfo::decode(core::TradeFlags flags) {
    std::vector<TradeFlag> out;
    for (TradeFlag f : allCases)
        if (flags.rawValue & bit(f)) out.push_back(f);
    return out;
}

std::string_view TradeFilterInfo::rawValue(TradeFilter f) {
    switch (f) {
        case TradeFilter::all: return "all";
        case TradeFilter::long_: return "long";
        case TradeFilter::short_: return "short";
        case TradeFilter::winners: return "winners";
        case TradeFilter::losers: return "losers";
    }
    return "all";
}

// Searches through rawValue, so the two directions can't drift apart. The match is exact and
// case-sensitive: "long" is found, "Long" gives nothing.
std::optional<TradeFilter> TradeFilterInfo::fromRaw(std::string_view raw) {
    for (TradeFilter f : allCases)
        if (rawValue(f) == raw) return f;
    return std::nullopt;
}

std::string_view TradeFilterInfo::title(TradeFilter f) {
    switch (f) {
        case TradeFilter::all: return "All";
        case TradeFilter::long_: return "Long";
        case TradeFilter::short_: return "Short";
        case TradeFilter::winners: return "Winners";
        case TradeFilter::losers: return "Losers";
    }
    return "All";
}

// A trade with zero P&L is neither a winner nor a loser. Open trades pass by their current P&L,
// whereas TradeSummary::add leaves them out of its winners.
bool TradeFilterInfo::includes(TradeFilter f, const core::TradeRow& trade) {
    switch (f) {
        case TradeFilter::all: return true;
        case TradeFilter::long_: return trade.direction == core::Direction::long_;
        case TradeFilter::short_: return trade.direction == core::Direction::short_;
        case TradeFilter::winners: return trade.pnl.micros > 0;
        case TradeFilter::losers: return trade.pnl.micros < 0;
    }
    return true;
}

void TradeSummary::add(const core::TradeRow& r, int64_t& winners) {
    ++count;
    if (r.isOpen()) ++open;
    else if (r.pnl.micros > 0) ++winners;
    pnl.micros += r.pnl.micros;
}

// Call once, after the last add. Five trades with one open and three winners give 3 / 4 = 0.75; a
// closed trade at exactly zero lowers the rate.
void TradeSummary::finish(int64_t winners) {
    const int64_t closed = count - open;
    winRate = closed > 0 ? std::optional<double>(double(winners) / double(closed)) : std::nullopt;
}

namespace {

// The cash beyond the last price that the corporate action closing the trade paid: the
// CORPORATE_ACTION_CLOSE events of its security (and strategy) on its exit day.
core::Money actionCashOf(const core::TradeRow& row, const std::vector<core::EventRow>& events) {
    core::Money cash;
    if (!row.exit || row.exitReason != core::FillReason::corporateAction) return cash;
    // Amounts are summed, since several events may match. Two absent strategies compare equal, so
    // runs without strategies match too.
    for (const auto& e : events)
        if (e.kind == core::EventKind::corporateActionClose && e.security == row.security && e.strategy == row.strategy &&
            e.moment.day == row.exit->day)
            cash.micros += e.amount.micros;
    return cash;
}

std::optional<core::Money> dealPriceOf(const core::TradeRow& row, core::Money cash) {
    if (cash.micros == 0 || !row.exitPrice || row.foreign || row.pointValue != 1.0) return std::nullopt;
    // The event's cash is signed for the account; per unit it moves the price the trade's way.
    const auto perUnit = row.qty.priceOf(cash);
    if (!perUnit) return std::nullopt;
    // The sum is done in 128 bits because adding two 64-bit amounts, or negating the smallest one,
    // could overflow before the range check below.
    const __int128 price = __int128(row.exitPrice->micros) +
                           (row.direction == core::Direction::long_ ? __int128(perUnit->micros) : -__int128(perUnit->micros));
    if (price > std::numeric_limits<int64_t>::max() || price < std::numeric_limits<int64_t>::min()) return std::nullopt;
    return core::Money{int64_t(price)};
}

}  // namespace

TradeItem::TradeItem(const core::TradeRow& row, const core::RunFolder& run) : trade(row) {
    const core::SecurityInfo* security = run.security(row.security);
    // The ticker is asked for as of the entry day, because a security's ticker can change over
    // time.
    std::optional<std::string> t = security ? security->ticker(row.entry.day) : std::nullopt;
    ticker = t ? *t : "#" + std::to_string(row.security.rawValue);
    if (security) {
        name = security->name;
        exchange = security->exchange;
    }
    // The qualifier is needed: inside the constructor the plain name means the member, which hides
    // the free function.
    returnOnEntry = kit::returnOnEntry(row);
    flags = TradeFlagInfo::decode(row.flags);
    actionCash = actionCashOf(row, run.events);
    // Must follow the line that sets actionCash, which it takes as input.
    dealPrice = dealPriceOf(row, actionCash);
    // Only an open trade gets a last bar. Warnings are matched by security alone, and if several
    // match, the last one in the run's list wins.
    if (!row.exit)
        for (const auto& w : run.warnings)
            if (w.code == core::RunWarning::dataEndsWhileHeld && w.security == row.security && w.date) lastBar = w.date;
    if (row.strategy && run.portfolio) {
        for (const auto& s : run.portfolio->strategies)
            if (s.index == *row.strategy) {
                strategyName = s.name;
                break;
            }
    }
}

TradeItems TradeItem::all(const core::RunFolder& run) {
    const size_t n = run.trades.size();
    // Sized in full before any thread starts, so the vector never reallocates and each thread
    // writes only its own range of slots.
    TradeItems out(n);
    auto fill = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) out[i] = TradeItem(run.trades[i], run);
    };
    // A long list is made in a few parts at once; each item reads only the run.
    constexpr size_t perPart = 20'000;
    // The part count is rounded up and capped by the processor count, which may be reported as 0
    // and then counts as 1. With 50,000 trades and four processors there are 3 parts of at most
    // 16,667 items: 0 to 16,667, to 33,334 and to 50,000. An empty run gives 0 parts and takes the
    // direct path.
    const size_t parts = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), (n + perPart - 1) / perPart);
    if (parts <= 1) {
        fill(0, n);
        return out;
    }
    std::vector<std::thread> helpers;
    const size_t step = (n + parts - 1) / parts;
    for (size_t p = 1; p < parts; ++p) helpers.emplace_back(fill, std::min(n, p * step), std::min(n, (p + 1) * step));
    // The calling thread does the first part itself, so only parts - 1 helpers are started.
    fill(0, std::min(n, step));
    // The helpers hold references to this function's locals, so all must finish before it returns.
    for (auto& t : helpers) t.join();
    return out;
}

std::vector<TradeExcursion> TradeExcursion::of(const TradeItems& items) {
    std::vector<const TradeItem*> rows;
    rows.reserve(items.size());
    for (const auto& item : items) rows.push_back(&item);
    return of(rows);
}

std::vector<TradeExcursion> TradeExcursion::of(const std::vector<const TradeItem*>& rows) {
    std::vector<TradeExcursion> out;
    for (const TradeItem* row : rows) {
        const TradeItem& item = *row;
        const auto& t = item.trade;
        if (t.isOpen() || !item.returnOnEntry) continue;
        const double notional = entryNotional(t);
        // The stored return is a public field that may have been set apart from the trade, so the
        // divisor is checked again here.
        if (!(notional > 0)) continue;
        out.push_back({item.id(), *item.returnOnEntry, double(t.mae.micros) / 1'000'000.0 / notional,
                       double(t.mfe.micros) / 1'000'000.0 / notional});
    }
    return out;
}

}  // namespace qm::kit
