/*
 * Words the comparison of a live account with its backtest: headline, table rows, notes, execution
 * items and warnings. Dates arrive as ISO text and are shown as given when they don't parse, so a
 * malformed one still appears. Amounts go through `Format`, and a figure that one side lacks gets
 * a placeholder text. `execution` reads its counts from the record but its amounts from the match
 * rows when there are any, so both must describe the same run.
 */
#include "kit/Results/TrackingTexts.h"

#include <cstdlib>

#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Results/MetricGroups.h"

namespace qm::kit::TrackingTexts {

namespace {

std::string sinceText(const std::string& since) {
    if (auto day = core::Day::fromIso(since)) return DateText::day(*day);
    return since;
}

// For wording where "behind" or "ahead of" already carries the sign.
core::Money absolute(core::Money m) { return core::Money{m.micros < 0 ? -m.micros : m.micros}; }

std::string count(int64_t n) { return MetricGroups::count(n); }

std::string wholeUnits(core::Money m, const core::Currency& c) { return Format::money(m, c, false); }

}  // namespace

std::string headline(const core::LiveTracking::Headline& h, const core::Currency& currency) {
    const std::string since = sinceText(h.since);
    // Only a gap of exactly zero micros counts as level; any other goes on to the worded
    // difference.
    if (h.gap.micros == 0) return "Your account is level with the backtest since " + since + ".";
    std::string out = "Your account is " + wholeUnits(absolute(h.gap), currency);
    // The percentage loses its sign as the amount does, since the word that follows gives the
    // direction. Without a percentage the brackets are left out altogether.
    if (h.gapPct) out += " (" + Format::percent(std::abs(*h.gapPct), 2) + ")";
    out += h.gap.micros < 0 ? " behind" : " ahead of";
    return out + " the backtest since " + since + ".";
}

std::vector<MetricRow> rows(const core::LiveTracking& t, const core::Currency& currency) {
    using Figures = core::LiveTracking::Figures;
    // The row type is made for a value beside a benchmark: here your figure fills `value` and the
    // backtest's fills `benchmark`.
    auto row = [](std::string label, std::string yours, std::string backtest, std::optional<std::string> help = {}) {
        MetricRow r;
        r.label = std::move(label);
        r.value = std::move(yours);
        r.benchmark = std::move(backtest);
        r.help = std::move(help);
        return r;
    };
    // A side without figures gets the text the percent formatter gives for no value, in the Sharpe
    // row too, so a missing side looks the same in each row built with this.
    auto side = [](const std::optional<Figures>& f, auto text) -> std::string {
        return f ? text(*f) : Format::percent(std::nullopt, 1);
    };
    // Unlike `side`, this shows a missing side as a count of 0, not as a missing figure. The
    // member pointer lets one lambda serve both closed and open trades.
    auto trades = [](const std::optional<Figures>& f, int64_t Figures::*member) { return count(f ? (*f).*member : 0); };
    auto ret = [](const Figures& f) { return Format::signedPercent(f.totalReturn, 2); };
    auto sharpe = [](const Figures& f) { return Format::ratio(f.sharpe, 2); };
    auto drawdown = [](const Figures& f) { return Format::percent(f.maxDrawdown, 1); };
    return {
        row("Equity", wholeUnits(t.headline.equity, currency), wholeUnits(t.headline.backtestEquity, currency)),
        // Not the Your Account summary's total return: that one is the change of equity from the
        // first day's close, deposits and withdrawals included.
        row("Time-weighted return", side(t.yours, ret), side(t.backtest, ret),
            "From the starting capital, deposits and withdrawals left out. Your Account\u2019s Summary shows the total "
            "return: the change of equity from the first day\u2019s close, deposits and withdrawals included."),
        // Nor is this the Summary's Sharpe, which starts a day later, at the first day's close.
        row("Sharpe", side(t.yours, sharpe), side(t.backtest, sharpe),
            "Of the time-weighted daily returns from the starting capital, the first day\u2019s among them. Your "
            "Account\u2019s Summary reads its Sharpe from the days after the first day\u2019s close."),
        row("Max drawdown", side(t.yours, drawdown), side(t.backtest, drawdown)),
        row("Closed trades", trades(t.yours, &Figures::closedTrades), trades(t.backtest, &Figures::closedTrades)),
        row("Open trades", trades(t.yours, &Figures::openTrades), trades(t.backtest, &Figures::openTrades)),
    };
}

// Both dates go through `sinceText`, so either may be text that isn't a date and still be shown.
std::string figuresNote(const core::LiveTracking::Headline& h, core::Money startCash, const core::Currency& currency) {
    return "From the " + wholeUnits(startCash, currency) + " you started with on " + sinceText(h.since) + " through " +
           sinceText(h.through) + ", both sides time-weighted: deposits aren\u2019t returns.";
}

std::string accountNote(core::Money firstClose, const core::Day& firstDay, const core::Day& lastDay,
                        std::optional<core::Money> startCash, const core::Currency& currency) {
    const std::string close = wholeUnits(firstClose, currency);
    std::string out = "Your account as a run: its figures go from its first close, " + close + " on " +
                      DateText::day(firstDay) + ", through " + DateText::day(lastDay) + ".";
    // Compares the formatted texts, not the amounts. A difference too small to show leaves the
    // sentence out, where comparing amounts would name the same figure twice as if it had moved.
    if (startCash && wholeUnits(*startCash, currency) != close)
        out += " The first session\u2019s fills and costs had moved it from the " + wholeUnits(*startCash, currency) +
               " you started with, where Tracking\u2019s figures start.";
    return out;
}

// The tone stays neutral whatever the values, as none of these figures is a gain or a loss in
// itself.
std::vector<Item> relation(const core::LiveTracking::Relation& r) {
    return {
        {"Correlation", Format::ratio(r.correlation, 2), Tone::neutral, std::nullopt},
        {"Beta", Format::ratio(r.beta, 2), Tone::neutral, std::nullopt},
        {"Tracking error", Format::percent(r.trackingError, 1), Tone::neutral,
         "How far your daily returns strayed from the backtest\u2019s, a year\u2019s worth"},
    };
}

std::vector<Item> execution(const core::LiveTracking::Execution& e, const core::Currency& currency,
                            const std::vector<core::MatchRow>& matches) {
    // A status that never occurred has no entry in the map and counts as 0.
    auto status = [&](const char* name) -> int64_t {
        auto it = e.byStatus.find(name);
        return it == e.byStatus.end() ? 0 : it->second;
    };
    std::vector<Item> out;
    // Partial and over fills are matches too, so they count here and again in their own lines
    // below. With 8 matched, 2 partial and 1 over this reads 11, and the lines must not be added
    // up to a total.
    out.push_back({"Matched", count(status("matched") + status("partial") + status("over")), Tone::neutral,
                   "Days and securities where you traded on the same side as the strategy"});
    std::string gap = Format::money(e.priceGap, currency, true);
    // The basis points are added only when the record has them; the amount stands alone otherwise.
    if (e.priceGapBps) gap += " (" + Format::ratio(*e.priceGapBps, 1) + " bp)";
    // A positive gap is a cost and takes the loss tone. A negative one, where you did better,
    // stays neutral and isn't shown as a gain; the commission gap follows the same rule.
    out.push_back({"Price gap", gap, e.priceGap.micros > 0 ? Tone::loss : Tone::neutral,
                   "What your prices cost you beside the strategy\u2019s on the shares you matched; positive is worse"});
    out.push_back({"Commission gap", Format::money(e.commissionGap, currency, true),
                   e.commissionGap.micros > 0 ? Tone::loss : Tone::neutral, std::nullopt});
    // The record's missed and extra values also hold what smaller fills left short of their orders
    // and what larger fills went beyond them. With the match rows at hand, each amount stands beside
    // the count of the rows it sums, and the smaller and larger fills get their own lines.
    using Status = core::MatchRow::Status;
    // Adds up one amount over the rows of one status. Staying in whole micros keeps the sum exact,
    // and the member pointer picks between the missed and the extra value.
    auto sum = [&](Status s, core::Money core::MatchRow::*member) {
        int64_t micros = 0;
        for (const auto& m : matches)
            if (m.status == s) micros += (m.*member).micros;
        return core::Money{micros};
    };
    // Without match rows the amounts fall back to the record's own totals, which can't be divided
    // by status. The lines for smaller and larger fills are then left out.
    const bool split = !matches.empty();
    const core::Money missed = split ? sum(Status::missed, &core::MatchRow::missedValue) : e.missedValue;
    const core::Money extra = split ? sum(Status::extra, &core::MatchRow::extraValue) : e.extraValue;
    // The count comes from the record whether or not there are rows; only the amount beside it
    // changes its source.
    out.push_back({"Missed", count(status("missed")) + " (" + wholeUnits(missed, currency) + ")", Tone::neutral,
                   "Orders you didn\u2019t place, by the strategy\u2019s value"});
    out.push_back({"Not ordered", count(status("extra")) + " (" + wholeUnits(extra, currency) + ")", Tone::neutral,
                   "Your fills the strategy didn\u2019t call for"});
    // Needs both the rows, for the amount, and a count above zero, so a run without smaller fills
    // has no empty line. The same goes for larger fills below.
    if (split && status("partial") > 0)
        out.push_back({"Smaller than ordered",
                       count(status("partial")) + " (" +
                           wholeUnits(sum(Status::partial, &core::MatchRow::missedValue), currency) + " short)",
                       Tone::neutral, "Matched fills for less than the strategy\u2019s order: what they left unfilled, by the strategy\u2019s value"});
    if (split && status("over") > 0)
        out.push_back({"Larger than ordered",
                       count(status("over")) + " (" + wholeUnits(sum(Status::over, &core::MatchRow::extraValue), currency) +
                           " beyond)",
                       Tone::neutral, "Matched fills for more than the strategy\u2019s order: the value of the shares beyond it"});
    // The singular follows the longest delay, not the number of fills: 3 late fills of at most 1
    // session read "3, up to 1 session".
    const std::string late = e.lateFills == 0 ? "None"
                                              : count(e.lateFills) + ", up to " + count(e.lateDaysMax) +
                                                    (e.lateDaysMax == 1 ? " session" : " sessions");
    out.push_back({"Sold late", late, Tone::neutral, "Sells the strategy called for that you made on a later day"});
    // Left out at zero, unlike "Sold late", which then says "None". Whenever it appears it has the
    // loss tone, because a sell is still waiting to be made.
    if (e.sellsStillDue >= 1)
        out.push_back({"Sells still due", count(e.sellsStillDue), Tone::loss,
                       "A sell the strategy called for that you haven\u2019t made: it\u2019s on tomorrow\u2019s orders"});
    return out;
}

std::optional<std::string> warnings(const std::vector<std::string>& codes) {
    if (codes.empty()) return std::nullopt;
    auto words = [](const std::string& code) -> std::string {
        if (code == "FILL_OUTSIDE_BAR")
            return "a fill\u2019s price is outside that day\u2019s low\u2013high (check the ticker and the date)";
        if (code == "FILL_WITHOUT_BAR") return "a fill is on a day your data has no bar for it";
        if (code == "CASH_NEGATIVE") return "the cash account went below zero";
        if (code == "MARGIN_BREACH") return "the account fell below its maintenance requirement";
        // A code without wording here is shown as it is, so a new one still reaches the reader
        // until a sentence is added above.
        return code;
    };
    std::string out = "Warnings: ";
    // The separator goes before each entry but the first, and repeated codes are listed each time.
    // Two codes read "Warnings: the cash account went below zero; the account fell below its
    // maintenance requirement."
    for (size_t i = 0; i < codes.size(); ++i) out += (i ? "; " : "") + words(codes[i]);
    return out + ".";
}

std::string notReplayed(const std::string& firstSession, const std::optional<core::Day>& dataLast) {
    const auto first = core::Day::fromIso(firstSession);
    // The explanation needs both days to be known and the data to end before the first session.
    // Data that ends on that very day is enough to replay, so it gets the general advice below, as
    // does a session that doesn't parse.
    if (first && dataLast && *dataLast < *first)
        return "Your first session, " + DateText::day(*first) + ", comes after your data\u2019s last day, " +
               DateText::day(*dataLast) + ", so there is nothing to replay yet. Once the data reaches that day, press Update.";
    return "Import your broker\u2019s file, or press Update.";
}

std::string monthTitle(const std::string& month) {
    // A month such as "2024-03" becomes a full date by adding its first day, since the parser
    // takes whole days. Text that still doesn't parse is returned without the addition.
    if (auto day = core::Day::fromIso(month + "-01")) return DateText::tick(*day, DateText::Tick::month);
    return month;
}

std::string dayText(const std::optional<std::string>& day) {
    // No day at all gives a dash, which keeps it apart from a day whose text merely can't be read.
    if (!day) return "\u2014";
    if (auto d = core::Day::fromIso(*day)) return DateText::day(*d);
    return *day;
}

// The gap is the record's own figure, not worked out here from the model and statement amounts.
std::string categorySubtitle(const core::LiveTracking::Statement::Total& total, const core::Currency& currency) {
    return "Model " + Format::money(total.model, currency, true) + " \u00b7 statement " +
           Format::money(total.statement, currency, true) + " \u00b7 gap " + Format::money(total.gap, currency, true);
}

}  // namespace qm::kit::TrackingTexts
