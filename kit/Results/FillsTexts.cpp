/*
 * Turns match rows and removed fills into the texts and colours of the table and its menus. The
 * functions keep no state; each works from the row it is given. Quantities below one step mean
 * that side is absent, and show as a dash.
 */
#include "kit/Results/FillsTexts.h"

#include "core/run/RunFolder.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"

namespace qm::kit::FillsTexts {

// The result points into the given vector, which must outlive it and must not be reallocated
// meanwhile.
std::vector<const core::MatchRow*> rows(const std::vector<core::MatchRow>& matches,
                                        std::optional<core::MatchRow::Status> filter) {
    std::vector<const core::MatchRow*> out;
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        if (!filter || it->status == *filter) out.push_back(&*it);
    return out;
}

std::string rowCount(size_t n, const QLocale& locale) {
    return n == 1 ? "1 row" : Format::count(int64_t(n), locale) + " rows";
}

std::string ticker(const core::MatchRow& row, const core::RunFolder* replay, const core::RunFolder* backtest) {
    // The ticker of the row's day in either folder first, then the last one either lists.
    for (const auto* folder : {replay, backtest})
        if (folder)
            if (const auto* security = folder->security(row.security))
                if (auto t = security->ticker(row.day)) return *t;
    for (const auto* folder : {replay, backtest})
        if (folder)
            if (const auto* security = folder->security(row.security); security && !security->tickers.empty())
                return security->tickers.back().ticker;
    // Reached when neither folder lists a ticker for the security; the id still tells the rows
    // apart.
    return "#" + std::to_string(row.security.rawValue);
}

std::string status(const core::MatchRow& row) {
    // Only a late row needs its count of sessions in the text; the other statuses have fixed
    // titles.
    if (row.status == core::MatchRow::Status::late)
        return "Late " + std::to_string(row.late) + (row.late == 1 ? " session" : " sessions");
    return std::string(core::MatchRow::title(row.status));
}

StatusInk statusInk(core::MatchRow::Status s) {
    using S = core::MatchRow::Status;
    switch (s) {
        case S::matched: return StatusInk::primary;
        case S::missed:
        case S::carried:
        case S::late: return StatusInk::warning;
        // Every status not named above, and any added later, gets the quiet colour.
        default: return StatusInk::secondary;
    }
}

namespace {

std::string side(const core::Quantity& qty, std::optional<core::Money> price, const core::Currency& currency,
                 const QLocale& locale) {
    // Checked before the price, so an absent side shows one dash rather than a zero quantity with
    // a price.
    if (qty.steps < 1) return "\u2014";
    return Format::quantity(qty.decimal(), locale) + " @ " + Format::price(price, currency, locale);
}

}  // namespace

std::string strategy(const core::MatchRow& row, const core::Currency& currency, const QLocale& locale) {
    return side(row.modelQty, row.modelPrice(), currency, locale);
}

std::string yours(const core::MatchRow& row, const core::Currency& currency, const QLocale& locale) {
    return side(row.qty, row.price(), currency, locale);
}

std::string priceGap(const core::MatchRow& row, const core::Currency& currency, const QLocale& locale) {
    if (row.matched.steps < 1) return "\u2014";
    return Format::money(row.priceGap, currency, true, locale);
}

Tone priceGapTone(const core::MatchRow& row) {
    // The same matched test as in priceGap, so a dash is never coloured as a loss. A zero or
    // negative gap stays neutral.
    return row.matched.steps >= 1 && row.priceGap.micros > 0 ? Tone::loss : Tone::neutral;
}

std::string putBack(const core::RemovedFill& fill, const core::Currency& currency, const QLocale& locale) {
    std::string date = fill.date;
    // A date that doesn't parse is shown as it was written, like the quantity below.
    if (auto day = core::Day::fromIso(fill.date)) date = DateText::day(*day, locale);
    // The quantity as the file has it, when it isn't a plain number.
    const auto qty = core::Decimal::parse(fill.qty);
    return std::string("Put Back: ") + (fill.side == "BUY" ? "Buy" : "Sell") + " " +
           (qty ? Format::quantity(*qty, locale) : fill.qty) + " " + fill.ticker +
           " at " + Format::price(fill.price, currency, locale) + ", " + date;
}

std::string removeTitle(size_t fills, const QLocale& locale) {
    return fills == 1 ? "Remove Your Fill" : "Remove Your " + Format::count(int64_t(fills), locale) + " Fills";
}

}  // namespace qm::kit::FillsTexts
