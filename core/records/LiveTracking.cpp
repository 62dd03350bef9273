/*
 * Converts the tracking record to and from JSON, one nested part at a time. Input starts at
 * LiveTracking::read or LiveTracking::fromJson, which asks for each part by type, and output
 * starts at LiveTracking::toJson, which calls the toJson of its parts. Amounts of money are
 * written as their micros number, and values that may be missing go through putOptional. Gaps,
 * ratios and totals are carried as they were read and are not recomputed. Each key is spelled once
 * for reading and once for writing, and the two must agree.
 */
#include "core/records/LiveTracking.h"

#include "core/io/Files.h"

namespace qm::core {


LiveTracking::Account LiveTracking::Account::fromJson(const JsonIn& in) {
    auto o = in.object();
    // Filled by name rather than by position, so a member can be moved in the struct without
    // touching this code.
    Account a;
    a.name = o.required<std::string>("name");
    a.firstSession = o.required<std::string>("first_session");
    a.dataLast = o.required<std::string>("data_last");
    a.fills = o.required<int64_t>("fills");
    a.waitingFills = o.required<int64_t>("waiting_fills");
    a.transfers = o.required<int64_t>("transfers");
    a.statementLines = o.required<int64_t>("statement_lines");
    a.warnings = o.required<std::vector<std::string>>("warnings");
    return a;
}
Json LiveTracking::Account::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["first_session"] = firstSession;
    j["data_last"] = dataLast;
    j["fills"] = fills;
    j["waiting_fills"] = waitingFills;
    j["transfers"] = transfers;
    j["statement_lines"] = statementLines;
    // A list of strings is assigned directly; lists of records elsewhere go through core::toJson,
    // which turns each list into a Json value.
    j["warnings"] = warnings;
    return j;
}

LiveTracking::Headline LiveTracking::Headline::fromJson(const JsonIn& in) {
    auto o = in.object();
    Headline h;
    h.equity = o.required<Money>("equity");
    h.backtestEquity = o.required<Money>("backtest_equity");
    // The gap is taken from the input, not worked out from equity and backtest_equity. Code that
    // changes one of the three has to set the others itself.
    h.gap = o.required<Money>("gap");
    // The two ratios are optional while the three amounts are required, so a headline can have a
    // gap in money and no percentage.
    h.gapPct = o.optional<double>("gap_pct");
    h.returnGap = o.optional<double>("return_gap");
    h.since = o.required<std::string>("since");
    h.through = o.required<std::string>("through");
    return h;
}
Json LiveTracking::Headline::toJson() const {
    Json j = Json::object();
    j["equity"] = equity.micros;
    j["backtest_equity"] = backtestEquity.micros;
    j["gap"] = gap.micros;
    // An empty optional must not be written as 0, which would read back as a real gap of zero.
    putOptional(j, "gap_pct", gapPct);
    putOptional(j, "return_gap", returnGap);
    j["since"] = since;
    j["through"] = through;
    return j;
}

LiveTracking::Figures LiveTracking::Figures::fromJson(const JsonIn& in) {
    auto o = in.object();
    Figures f;
    f.endEquity = o.required<Money>("end_equity");
    // Total return, CAGR and Sharpe may each be missing on their own, while the end equity, the
    // drawdown and both trade counts have to be there.
    f.totalReturn = o.optional<double>("total_return");
    f.cagr = o.optional<double>("cagr");
    f.sharpe = o.optional<double>("sharpe");
    f.maxDrawdown = o.required<double>("max_drawdown");
    f.closedTrades = o.required<int64_t>("closed_trades");
    f.openTrades = o.required<int64_t>("open_trades");
    return f;
}
Json LiveTracking::Figures::toJson() const {
    Json j = Json::object();
    j["end_equity"] = endEquity.micros;
    putOptional(j, "total_return", totalReturn);
    putOptional(j, "cagr", cagr);
    putOptional(j, "sharpe", sharpe);
    // The core:: prefix reaches the namespace function, which the member toJson would otherwise
    // hide.
    j["max_drawdown"] = core::toJson(maxDrawdown);
    j["closed_trades"] = closedTrades;
    j["open_trades"] = openTrades;
    return j;
}

LiveTracking::Relation LiveTracking::Relation::fromJson(const JsonIn& in) {
    auto o = in.object();
    // Three values of the same type filled by position: the order has to stay correlation, beta,
    // tracking_error as declared, since the compiler can't notice a swap.
    return {o.optional<double>("correlation"), o.optional<double>("beta"), o.optional<double>("tracking_error")};
}
Json LiveTracking::Relation::toJson() const {
    Json j = Json::object();
    putOptional(j, "correlation", correlation);
    putOptional(j, "beta", beta);
    putOptional(j, "tracking_error", trackingError);
    return j;
}

LiveTracking::Execution LiveTracking::Execution::fromJson(const JsonIn& in) {
    auto o = in.object();
    Execution e;
    e.rows = o.required<int64_t>("rows");
    // The statuses are kept as text keys, so a status this code has never heard of still passes
    // through in both directions.
    e.byStatus = o.required<std::map<std::string, int64_t>>("by_status");
    e.priceGap = o.required<Money>("price_gap");
    // The one optional value of this part; the amount in price_gap stays available when there is
    // no figure in basis points.
    e.priceGapBps = o.optional<double>("price_gap_bps");
    e.commissionGap = o.required<Money>("commission_gap");
    e.missedValue = o.required<Money>("missed_value");
    e.extraValue = o.required<Money>("extra_value");
    e.lateFills = o.required<int64_t>("late_fills");
    e.lateDaysMax = o.required<int64_t>("late_days_max");
    e.sellsStillDue = o.required<int64_t>("sells_still_due");
    return e;
}
Json LiveTracking::Execution::toJson() const {
    Json j = Json::object();
    j["rows"] = rows;
    j["by_status"] = core::toJson(byStatus);
    j["price_gap"] = priceGap.micros;
    putOptional(j, "price_gap_bps", priceGapBps);
    j["commission_gap"] = commissionGap.micros;
    j["missed_value"] = missedValue.micros;
    j["extra_value"] = extraValue.micros;
    j["late_fills"] = lateFills;
    j["late_days_max"] = lateDaysMax;
    j["sells_still_due"] = sellsStillDue;
    return j;
}

LiveTracking::Statement::Month LiveTracking::Statement::Month::fromJson(const JsonIn& in) {
    auto o = in.object();
    // By position again: model and statement are both Money, and a swap would exchange the two
    // sides of the comparison without an error.
    return {o.required<std::string>("month"), o.required<Money>("model"), o.required<Money>("statement")};
}
Json LiveTracking::Statement::Month::toJson() const {
    Json j = Json::object();
    j["month"] = month;
    j["model"] = model.micros;
    j["statement"] = statement.micros;
    return j;
}

LiveTracking::Statement::Total LiveTracking::Statement::Total::fromJson(const JsonIn& in) {
    auto o = in.object();
    // Same layout as Month but with the gap last; it is read as given, not derived from model and
    // statement.
    return {o.required<Money>("model"), o.required<Money>("statement"), o.required<Money>("gap")};
}
Json LiveTracking::Statement::Total::toJson() const {
    Json j = Json::object();
    j["model"] = model.micros;
    j["statement"] = statement.micros;
    j["gap"] = gap.micros;
    return j;
}

// Looks the name up in a small table that is built once, on the first call. The codes are
// distinct, so the order of the table has no effect on the result. For example, "withholding"
// gives "Withholding tax", and "other_fees" gives "Other fees", which is different from the
// fallback.
std::string LiveTracking::Statement::Category::title() const {
    static const std::pair<const char*, const char*> titles[] = {
        {"dividends", "Dividends"},         {"interest", "Interest"},       {"margin_interest", "Margin interest"},
        {"cash_interest", "Cash interest"}, {"borrow_fees", "Borrow fees"}, {"withholding", "Withholding tax"},
        {"other_fees", "Other fees"},
    };
    // The binding named title hides the member function inside the loop. The test below it
    // compares text, not pointers, because name is a std::string.
    for (const auto& [code, title] : titles)
        if (name == code) return title;
    return "Other";
}
LiveTracking::Statement::Category LiveTracking::Statement::Category::fromJson(const JsonIn& in) {
    auto o = in.object();
    return {o.required<std::string>("name"), o.required<std::vector<Month>>("months"), o.required<Total>("total")};
}
Json LiveTracking::Statement::Category::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["months"] = core::toJson(months);
    // A single nested record uses its own toJson, while the list of months needs the namespace
    // function.
    j["total"] = total.toJson();
    return j;
}

LiveTracking::Statement::Dividend LiveTracking::Statement::Dividend::fromJson(const JsonIn& in) {
    auto o = in.object();
    // None of the five values is required, so a row can hold a model amount with no statement
    // amount, or the reverse. The order must follow the struct, where ticker, ex_date and paid
    // share one type and model and statement another.
    return {o.optional<std::string>("ticker"), o.optional<std::string>("ex_date"), o.optional<Money>("model"),
            o.optional<std::string>("paid"), o.optional<Money>("statement")};
}
Json LiveTracking::Statement::Dividend::toJson() const {
    Json j = Json::object();
    putOptional(j, "ticker", ticker);
    putOptional(j, "ex_date", exDate);
    putOptional(j, "model", model);
    putOptional(j, "paid", paid);
    putOptional(j, "statement", statement);
    return j;
}

LiveTracking::Statement LiveTracking::Statement::fromJson(const JsonIn& in) {
    auto o = in.object();
    Statement s;
    s.lines = o.required<int64_t>("lines");
    // Each category brings its months and its total, so the whole tree below the statement is read
    // by this one call.
    s.categories = o.required<std::vector<Category>>("categories");
    s.dividends = o.required<std::vector<Dividend>>("dividends");
    s.notes = o.required<std::vector<std::string>>("notes");
    return s;
}
Json LiveTracking::Statement::toJson() const {
    Json j = Json::object();
    j["lines"] = lines;
    j["categories"] = core::toJson(categories);
    j["dividends"] = core::toJson(dividends);
    j["notes"] = notes;
    return j;
}

LiveTracking LiveTracking::fromJson(const JsonIn& in) {
    auto o = in.object();
    LiveTracking t;
    t.account = o.required<Account>("account");
    t.headline = o.required<Headline>("headline");
    // Both sets of figures may be missing, each without the other; the remaining five parts are
    // required.
    t.yours = o.optional<Figures>("yours");
    t.backtest = o.optional<Figures>("backtest");
    t.relation = o.required<Relation>("relation");
    t.execution = o.required<Execution>("execution");
    t.statement = o.required<Statement>("statement");
    return t;
}

Json LiveTracking::toJson() const {
    Json j = Json::object();
    j["account"] = account.toJson();
    j["headline"] = headline.toJson();
    // Written with putOptional because an empty std::optional has no Figures on which to call
    // toJson.
    putOptional(j, "yours", yours);
    putOptional(j, "backtest", backtest);
    j["relation"] = relation.toJson();
    j["execution"] = execution.toJson();
    j["statement"] = statement.toJson();
    return j;
}

// The whole file is read into memory first and then parsed, so a file that can't be read fails
// before any parsing starts.
LiveTracking LiveTracking::read(const std::filesystem::path& file) { return readJson<LiveTracking>(readFile(file)); }

}  // namespace qm::core
