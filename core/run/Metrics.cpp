/*
 * Converts a run's summary figures to and from JSON without computing or checking them.
 * Metrics::fromJson reads the keys and hands nested objects to the small types' own fromJson;
 * toJson writes the same keys back. Figures that may not exist stay empty optionals and their keys
 * are left out, so an absent ratio is never confused with zero. A new figure needs a member, a
 * read and a write, with the same key and the same choice between required and optional.
 */
#include "core/run/Metrics.h"

namespace qm::core {

Metrics::YearReturn Metrics::YearReturn::fromJson(const JsonIn& in) {
    auto o = in.object();
    // Filled by position, so it depends on year being declared before ret.
    return {o.required<int64_t>("year"), o.required<double>("ret")};
}
Json Metrics::YearReturn::toJson() const {
    Json j = Json::object();
    j["year"] = year;
    // Qualified because the member toJson hides the namespace's function of that name inside this
    // method.
    j["ret"] = core::toJson(ret);
    return j;
}

Metrics::MonthReturn Metrics::MonthReturn::fromJson(const JsonIn& in) {
    auto o = in.object();
    // Year and month share a type, so swapping them here or in the declaration would compile and
    // mix up the two.
    return {o.required<int64_t>("year"), o.required<int64_t>("month"), o.required<double>("ret")};
}
Json Metrics::MonthReturn::toJson() const {
    Json j = Json::object();
    j["year"] = year;
    j["month"] = month;
    j["ret"] = core::toJson(ret);
    return j;
}

Metrics::DirectionStats Metrics::DirectionStats::fromJson(const JsonIn& in) {
    auto o = in.object();
    // Assigned by name rather than by position, because the struct declares the trade counts first
    // while the JSON starts with the wins.
    DirectionStats d;
    d.wins = o.required<int64_t>("wins");
    d.losses = o.required<int64_t>("losses");
    d.pnl = o.required<double>("pnl");
    d.closedTrades = o.required<int64_t>("closed_trades");
    d.openTrades = o.required<int64_t>("open_trades");
    return d;
}
Json Metrics::DirectionStats::toJson() const {
    Json j = Json::object();
    j["wins"] = wins;
    j["losses"] = losses;
    j["pnl"] = core::toJson(pnl);
    j["closed_trades"] = closedTrades;
    j["open_trades"] = openTrades;
    return j;
}

// Each value is looked up by its key, so the sequence here need not follow the struct's
// declaration order.
Metrics Metrics::fromJson(const JsonIn& in) {
    auto o = in.object();
    Metrics m;
    m.years = o.required<double>("years");
    m.cagr = o.optional<double>("cagr");
    m.mar = o.optional<double>("mar");
    m.sharpe = o.optional<double>("sharpe");
    m.sortino = o.optional<double>("sortino");
    m.upi = o.optional<double>("upi");
    m.exposure = o.required<double>("exposure");
    m.turnover = o.optional<double>("turnover");
    m.beta = o.optional<double>("beta");
    m.correlation = o.optional<double>("correlation");
    // Both directions are required objects, so a run that traded one way still needs the other
    // side's counts and pnl.
    m.longSide = o.required<DirectionStats>("long");
    m.shortSide = o.required<DirectionStats>("short");
    // Left empty when missing instead of being set to 252 here; daysPerYear() applies that
    // fallback. Writing the metrics back therefore does not add a key that was not read.
    m.periodsPerYear = o.optional<int64_t>("periods_per_year");
    m.firstDate = o.required<Day>("first_date");
    m.lastDate = o.required<Day>("last_date");
    m.calendarDays = o.required<int64_t>("calendar_days");
    // The keys "n_days" and "n_returns" map to the shorter members days and returns;
    // "calendar_days" is a separate count.
    m.days = o.required<int64_t>("n_days");
    m.returns = o.required<int64_t>("n_returns");
    // The two equities are read as Money, unlike the other figures in currency, such as pnl, which
    // are plain doubles.
    m.startEquity = o.required<Money>("start_equity");
    m.endEquity = o.required<Money>("end_equity");
    m.totalReturn = o.optional<double>("total_return");
    m.maxDrawdown = o.required<double>("max_drawdown");
    m.ulcerIndex = o.required<double>("ulcer_index");
    m.avgGrossExposure = o.optional<double>("avg_gross_exposure");
    m.closedTrades = o.required<int64_t>("closed_trades");
    m.openTrades = o.required<int64_t>("open_trades");
    m.winRate = o.optional<double>("win_rate");
    m.avgWin = o.optional<double>("avg_win");
    m.avgLoss = o.optional<double>("avg_loss");
    m.expectancy = o.optional<double>("expectancy");
    m.profitFactor = o.optional<double>("profit_factor");
    m.avgBarsHeld = o.optional<double>("avg_bars_held");
    m.longestDrawdownDays = o.required<int64_t>("longest_drawdown_days");
    // Optional, unlike the longest drawdown above, so the drawdown length can be known without a
    // recovery length.
    m.longestRecoveryDays = o.optional<int64_t>("longest_recovery_days");
    m.bestYear = o.optional<YearReturn>("best_year");
    m.worstYear = o.optional<YearReturn>("worst_year");
    // Required even when there is nothing to list: an empty vector is still written by toJson,
    // whereas a missing best or worst year drops its key.
    m.yearlyReturns = o.required<std::vector<YearReturn>>("yearly_returns");
    m.monthlyReturns = o.required<std::vector<MonthReturn>>("monthly_returns");
    m.benchmarkCagr = o.optional<double>("benchmark_cagr");
    m.benchmarkMaxDrawdown = o.optional<double>("benchmark_max_drawdown");
    return m;
}

// Adds the keys one after another in the sequence the stored file uses, which differs from the
// struct's declaration order. Keep a new key's place deliberate, and use putOptional for an
// optional member so that absence is not written as a number.
Json Metrics::toJson() const {
    Json j = Json::object();
    j["years"] = core::toJson(years);
    putOptional(j, "cagr", cagr);
    putOptional(j, "mar", mar);
    putOptional(j, "sharpe", sharpe);
    putOptional(j, "sortino", sortino);
    putOptional(j, "upi", upi);
    j["exposure"] = core::toJson(exposure);
    putOptional(j, "turnover", turnover);
    putOptional(j, "beta", beta);
    putOptional(j, "correlation", correlation);
    j["long"] = longSide.toJson();
    j["short"] = shortSide.toJson();
    putOptional(j, "periods_per_year", periodsPerYear);
    j["first_date"] = core::toJson(firstDate);
    j["last_date"] = core::toJson(lastDate);
    j["calendar_days"] = calendarDays;
    j["n_days"] = days;
    j["n_returns"] = returns;
    j["start_equity"] = core::toJson(startEquity);
    j["end_equity"] = core::toJson(endEquity);
    putOptional(j, "total_return", totalReturn);
    j["max_drawdown"] = core::toJson(maxDrawdown);
    j["ulcer_index"] = core::toJson(ulcerIndex);
    putOptional(j, "avg_gross_exposure", avgGrossExposure);
    j["closed_trades"] = closedTrades;
    j["open_trades"] = openTrades;
    putOptional(j, "win_rate", winRate);
    putOptional(j, "avg_win", avgWin);
    putOptional(j, "avg_loss", avgLoss);
    putOptional(j, "expectancy", expectancy);
    putOptional(j, "profit_factor", profitFactor);
    putOptional(j, "avg_bars_held", avgBarsHeld);
    j["longest_drawdown_days"] = longestDrawdownDays;
    putOptional(j, "longest_recovery_days", longestRecoveryDays);
    putOptional(j, "best_year", bestYear);
    putOptional(j, "worst_year", worstYear);
    j["yearly_returns"] = core::toJson(yearlyReturns);
    j["monthly_returns"] = core::toJson(monthlyReturns);
    // The benchmark's two figures are independent optionals, so either may appear without the
    // other.
    putOptional(j, "benchmark_cagr", benchmarkCagr);
    putOptional(j, "benchmark_max_drawdown", benchmarkMaxDrawdown);
    return j;
}

}  // namespace qm::core
