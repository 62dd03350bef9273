/*
 * Carries a run's breakdown to and from JSON, section by section, and answers a few questions
 * about it: costs paid and earned, findings by trade, and result rows by strategy. The top-level
 * reader requires the costs and the trade shape and takes the other sections as they come, several
 * of them with a companion text under a "_skipped" key. Rolling figures get special care: their
 * lists must be as long as their dates, and a short one turns the section into a skip reason.
 * Security and group rows share one pair of helpers for their tally, so the two stay alike.
 */
#include "core/results/RunBreakdown.h"

#include "core/values/Values.h"

namespace qm::core {

namespace {

using Series = std::vector<std::optional<double>>;

// Shared by the strict check and by shortList, so both word the gap the same way: three values
// against five dates give "holds 3 values for 5 dates".
std::string coverText(const Series& values, size_t dates) {
    return "holds " + std::to_string(values.size()) + " values for " + std::to_string(dates) + " dates";
}

// A per-window list must cover every window of "dates"; a shorter one would leave windows
// without an entry for every reader that walks the dates.
void checkCovers(const JsonObjectIn& o, std::string_view key, const Series& values, size_t dates) {
    // Only a shorter list is reported, and at its own key. Five values for four dates pass, and
    // the fifth belongs to no date.
    if (values.size() < dates) o.at(key).corrupted(coverText(values, dates));
}

// Out here plain toJson finds the free functions for values. Inside a member function the name
// would find the member toJson first, which is why the writers below spell out core::toJson.
Json seriesJson(const Series& s) { return toJson(s); }

// The trade counts and money a security's row and a group's row share, read and written in the
// same place in each: "closed", "open", "wins", "win_rate", "pnl", "pnl_open", "pnl_pct".
template <class Row>
void readTally(const JsonObjectIn& o, Row& r) {
    // Works for any row type with these field names. The win rate and the percentage may be
    // missing, while the counts and the money must be there. A key added here must also be added
    // to writeTally, or it is lost when the record is written.
    r.closed = o.required<int64_t>("closed");
    r.open = o.required<int64_t>("open");
    r.wins = o.required<int64_t>("wins");
    r.winRate = o.optional<double>("win_rate");
    r.pnl = o.required<double>("pnl");
    r.pnlOpen = o.required<double>("pnl_open");
    r.pnlPct = o.optional<double>("pnl_pct");
}

// The mirror of readTally. It adds to an object the caller has already started, so the caller
// writes its naming keys first and any further keys afterwards.
template <class Row>
void writeTally(Json& j, const Row& r) {
    j["closed"] = r.closed;
    j["open"] = r.open;
    j["wins"] = r.wins;
    putOptional(j, "win_rate", r.winRate);
    j["pnl"] = core::toJson(r.pnl);
    j["pnl_open"] = core::toJson(r.pnlOpen);
    putOptional(j, "pnl_pct", r.pnlPct);
}

}  // namespace

// ---- Costs ------------------------------------------------------------------------------

double RunBreakdown::Costs::paid() const {
    // The cost fields are added as they stand, so they are expected as positive amounts. Slippage
    // stays out because it is held in basis points, not money.
    double sum = commissions + borrowFees + shortDividends + marginInterest;
    // Carry is one signed figure that counts on one side only. With commissions of 10, borrow fees
    // of 5 and a carry of -3, paid gives 18 and earned gets nothing from the carry. A missing or
    // zero carry adds to neither side.
    if (carry && *carry < 0) sum += -*carry;
    return sum;
}

double RunBreakdown::Costs::earned() const {
    double sum = dividendsReceived + cashInterest + shortRebate;
    // The other half of the carry rule in paid: a carry of 3 adds 3 here and nothing there.
    // Because of this split, earned less paid counts the carry exactly once.
    if (carry && *carry > 0) sum += *carry;
    return sum;
}

RunBreakdown::Costs RunBreakdown::Costs::fromJson(const JsonIn& in) {
    auto o = in.object();
    Costs c;
    c.commissions = o.required<double>("commissions");
    c.borrowFees = o.required<double>("borrow_fees");
    c.shortDividends = o.required<double>("short_dividends");
    c.marginInterest = o.required<double>("margin_interest");
    c.dividendsReceived = o.required<double>("dividends_received");
    c.cashInterest = o.required<double>("cash_interest");
    c.shortRebate = o.required<double>("short_rebate");
    c.slippageBps = o.required<double>("slippage_bps");
    c.carry = o.optional<double>("carry");
    return c;
}

Json RunBreakdown::Costs::toJson() const {
    Json j = Json::object();
    j["commissions"] = core::toJson(commissions);
    j["borrow_fees"] = core::toJson(borrowFees);
    j["short_dividends"] = core::toJson(shortDividends);
    j["margin_interest"] = core::toJson(marginInterest);
    j["dividends_received"] = core::toJson(dividendsReceived);
    j["cash_interest"] = core::toJson(cashInterest);
    j["short_rebate"] = core::toJson(shortRebate);
    j["slippage_bps"] = core::toJson(slippageBps);
    putOptional(j, "carry", carry);
    return j;
}

// ---- Rolling ----------------------------------------------------------------------------

std::optional<std::string> RunBreakdown::Rolling::shortList() const {
    // The table points at this object's own lists, so nothing is copied. A missing benchmark list
    // is a null pointer, which the loop passes over: having no benchmark is not a gap.
    const std::pair<const char*, const Series*> lists[] = {
        {"ret", &ret}, {"vol", &vol}, {"sharpe", &sharpe}, {"benchmark_ret", benchmarkRet ? &*benchmarkRet : nullptr}};
    for (const auto& [key, values] : lists)
        if (values && values->size() < dates.size()) {
            // The first short list in table order is the one named, even if later ones are short
            // too. With three dates and two volatility values the text is "vol" in quotes, then:
            // holds 2 values for 3 dates. The caller adds the words around it and the full stop.
            std::string text = "\"";
            text.append(key).append("\" ").append(coverText(*values, dates.size()));
            return text;
        }
    return std::nullopt;
}

// Reads the lists without comparing their lengths. fromJson adds the strict check, while the
// breakdown's reader calls this directly so that it can turn a gap into a skip reason. Code that
// uses the result must call shortList before it walks the dates.
RunBreakdown::Rolling RunBreakdown::Rolling::readAsIs(const JsonIn& in) {
    auto o = in.object();
    Rolling r;
    r.window = o.required<int64_t>("window");
    r.step = o.required<int64_t>("step");
    r.dates = o.required<std::vector<Day>>("dates");
    r.ret = o.required<Series>("ret");
    r.vol = o.required<Series>("vol");
    r.sharpe = o.required<Series>("sharpe");
    r.benchmarkRet = o.optional<Series>("benchmark_ret");
    return r;
}

RunBreakdown::Rolling RunBreakdown::Rolling::fromJson(const JsonIn& in) {
    auto o = in.object();
    // The object is opened here as well as in readAsIs because the checks need it to report a gap
    // at the key of the list concerned.
    Rolling r = readAsIs(in);
    checkCovers(o, "ret", r.ret, r.dates.size());
    checkCovers(o, "vol", r.vol, r.dates.size());
    checkCovers(o, "sharpe", r.sharpe, r.dates.size());
    // The benchmark list may be absent, but once present it must cover the dates like the others.
    if (r.benchmarkRet) checkCovers(o, "benchmark_ret", *r.benchmarkRet, r.dates.size());
    return r;
}

Json RunBreakdown::Rolling::toJson() const {
    Json j = Json::object();
    j["window"] = window;
    j["step"] = step;
    j["dates"] = core::toJson(dates);
    j["ret"] = seriesJson(ret);
    j["vol"] = seriesJson(vol);
    j["sharpe"] = seriesJson(sharpe);
    // Left out when there is no benchmark. An empty list that is present is still written, so the
    // two cases stay apart.
    if (benchmarkRet) j["benchmark_ret"] = seriesJson(*benchmarkRet);
    return j;
}

// ---- Trade shape ------------------------------------------------------------------------

RunBreakdown::Histogram RunBreakdown::Histogram::fromJson(const JsonIn& in) {
    auto o = in.object();
    Histogram h;
    h.edges = o.required<std::vector<double>>("edges");
    h.counts = o.required<std::vector<int64_t>>("counts");
    h.below = o.required<int64_t>("below");
    h.above = o.required<int64_t>("above");
    return h;
}

Json RunBreakdown::Histogram::toJson() const {
    Json j = Json::object();
    j["edges"] = core::toJson(edges);
    j["counts"] = core::toJson(counts);
    j["below"] = below;
    j["above"] = above;
    return j;
}

RunBreakdown::ExitGroup RunBreakdown::ExitGroup::fromJson(const JsonIn& in) {
    auto o = in.object();
    ExitGroup g;
    g.reason = o.required<std::string>("reason");
    g.count = o.required<int64_t>("count");
    g.wins = o.required<int64_t>("wins");
    // The average may be missing even though the counts are required, so test it before use.
    g.avgReturn = o.optional<double>("avg_return");
    return g;
}

Json RunBreakdown::ExitGroup::toJson() const {
    Json j = Json::object();
    j["reason"] = reason;
    j["count"] = count;
    j["wins"] = wins;
    putOptional(j, "avg_return", avgReturn);
    return j;
}

RunBreakdown::TradeShape RunBreakdown::TradeShape::fromJson(const JsonIn& in) {
    auto o = in.object();
    TradeShape t;
    t.closedTrades = o.required<int64_t>("closed_trades");
    t.returns = o.required<Histogram>("returns");
    t.holding = o.required<Histogram>("holding");
    t.byExit = o.required<std::vector<ExitGroup>>("by_exit");
    return t;
}

Json RunBreakdown::TradeShape::toJson() const {
    Json j = Json::object();
    j["closed_trades"] = closedTrades;
    j["returns"] = returns.toJson();
    j["holding"] = holding.toJson();
    j["by_exit"] = core::toJson(byExit);
    return j;
}

// ---- Results by security and group ------------------------------------------------------

RunBreakdown::SecurityResult RunBreakdown::SecurityResult::fromJson(const JsonIn& in) {
    auto o = in.object();
    SecurityResult s;
    s.id = o.required<SecurityID>("id");
    s.ticker = o.required<std::string>("ticker");
    s.name = o.optional<std::string>("name");
    s.sector = o.optional<std::string>("sector");
    s.industry = o.optional<std::string>("industry");
    // Values are looked up by key, so this call's place among the reads matters only for matching
    // the writer.
    readTally(o, s);
    s.commissions = o.required<double>("commissions");
    s.borrowFees = o.required<double>("borrow_fees");
    s.dividends = o.required<double>("dividends");
    s.barsHeld = o.required<int64_t>("bars_held");
    s.firstEntry = o.required<Day>("first_entry");
    // The first entry is required but the last exit is not, so a row can stand without an exit
    // date.
    s.lastExit = o.optional<Day>("last_exit");
    return s;
}

Json RunBreakdown::SecurityResult::toJson() const {
    Json j = Json::object();
    j["id"] = core::toJson(id);
    j["ticker"] = ticker;
    putOptional(j, "name", name);
    putOptional(j, "sector", sector);
    putOptional(j, "industry", industry);
    // Puts the shared tally between the naming keys and the security's own costs.
    writeTally(j, *this);
    j["commissions"] = core::toJson(commissions);
    j["borrow_fees"] = core::toJson(borrowFees);
    j["dividends"] = core::toJson(dividends);
    j["bars_held"] = barsHeld;
    j["first_entry"] = core::toJson(firstEntry);
    putOptional(j, "last_exit", lastExit);
    return j;
}

RunBreakdown::StrategySecurities RunBreakdown::StrategySecurities::fromJson(const JsonIn& in) {
    auto o = in.object();
    StrategySecurities s;
    s.strategy = o.required<int64_t>("strategy");
    // Here "securities" is a list of full rows. In a group's row the same key holds a number.
    s.securities = o.required<std::vector<SecurityResult>>("securities");
    return s;
}

Json RunBreakdown::StrategySecurities::toJson() const {
    Json j = Json::object();
    j["strategy"] = strategy;
    j["securities"] = core::toJson(securities);
    return j;
}

RunBreakdown::GroupResult RunBreakdown::GroupResult::fromJson(const JsonIn& in) {
    auto o = in.object();
    GroupResult g;
    g.name = o.required<std::string>("name");
    // A count, not a list: a group's row does not carry the securities behind it.
    g.securities = o.required<int64_t>("securities");
    readTally(o, g);
    return g;
}

Json RunBreakdown::GroupResult::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["securities"] = securities;
    writeTally(j, *this);
    return j;
}

RunBreakdown::NotInTrades RunBreakdown::NotInTrades::fromJson(const JsonIn& in) {
    auto o = in.object();
    NotInTrades n;
    n.start = o.required<double>("start");
    n.end = o.required<double>("end");
    n.transfers = o.required<double>("transfers");
    n.trades = o.required<double>("trades");
    // The rest is read like the other figures and is not worked out from them, so code that
    // changes one of the four must set this one too.
    n.rest = o.required<double>("rest");
    return n;
}

Json RunBreakdown::NotInTrades::toJson() const {
    Json j = Json::object();
    j["start"] = core::toJson(start);
    j["end"] = core::toJson(end);
    j["transfers"] = core::toJson(transfers);
    j["trades"] = core::toJson(trades);
    j["rest"] = core::toJson(rest);
    return j;
}

// ---- Falls, relation, concentration -----------------------------------------------------

RunBreakdown::Fall RunBreakdown::Fall::fromJson(const JsonIn& in) {
    auto o = in.object();
    Fall f;
    f.peak = o.required<Day>("peak");
    f.bottom = o.required<Day>("bottom");
    // The recovery date and the days to recover are each optional on their own, while the length
    // is required with or without them.
    f.recovered = o.optional<Day>("recovered");
    f.depth = o.required<double>("depth");
    f.toBottomDays = o.required<int64_t>("to_bottom_days");
    f.toRecoverDays = o.optional<int64_t>("to_recover_days");
    f.lengthDays = o.required<int64_t>("length_days");
    return f;
}

Json RunBreakdown::Fall::toJson() const {
    Json j = Json::object();
    j["peak"] = core::toJson(peak);
    j["bottom"] = core::toJson(bottom);
    putOptional(j, "recovered", recovered);
    j["depth"] = core::toJson(depth);
    j["to_bottom_days"] = toBottomDays;
    putOptional(j, "to_recover_days", toRecoverDays);
    j["length_days"] = lengthDays;
    return j;
}

RunBreakdown::Relation RunBreakdown::Relation::fromJson(const JsonIn& in) {
    auto o = in.object();
    Relation r;
    // The day count is the one required key, so a relation may arrive with no other figure at all.
    r.days = o.required<int64_t>("days");
    r.alpha = o.optional<double>("alpha");
    r.trackingError = o.optional<double>("tracking_error");
    r.informationRatio = o.optional<double>("information_ratio");
    r.upCapture = o.optional<double>("up_capture");
    r.downCapture = o.optional<double>("down_capture");
    return r;
}

Json RunBreakdown::Relation::toJson() const {
    Json j = Json::object();
    j["days"] = days;
    putOptional(j, "alpha", alpha);
    putOptional(j, "tracking_error", trackingError);
    putOptional(j, "information_ratio", informationRatio);
    putOptional(j, "up_capture", upCapture);
    putOptional(j, "down_capture", downCapture);
    return j;
}

RunBreakdown::Concentration RunBreakdown::Concentration::fromJson(const JsonIn& in) {
    auto o = in.object();
    Concentration c;
    c.closedTrades = o.required<int64_t>("closed_trades");
    c.best = o.required<int64_t>("best");
    c.pnl = o.required<double>("pnl");
    c.bestPnl = o.required<double>("best_pnl");
    // The share and the two figures without the best trades may each be missing, though the
    // amounts and the text line are required.
    c.share = o.optional<double>("share");
    c.profitFactorWithout = o.optional<double>("profit_factor_without");
    c.expectancyWithout = o.optional<double>("expectancy_without");
    c.line = o.required<std::string>("line");
    return c;
}

Json RunBreakdown::Concentration::toJson() const {
    Json j = Json::object();
    j["closed_trades"] = closedTrades;
    j["best"] = best;
    j["pnl"] = core::toJson(pnl);
    j["best_pnl"] = core::toJson(bestPnl);
    putOptional(j, "share", share);
    putOptional(j, "profit_factor_without", profitFactorWithout);
    putOptional(j, "expectancy_without", expectancyWithout);
    j["line"] = line;
    return j;
}

// ---- Doubtful trades --------------------------------------------------------------------

RunBreakdown::Finding RunBreakdown::Finding::fromJson(const JsonIn& in) {
    auto o = in.object();
    Finding f;
    f.code = o.required<std::string>("code");
    f.date = o.required<Day>("date");
    return f;
}

Json RunBreakdown::Finding::toJson() const {
    Json j = Json::object();
    j["code"] = code;
    j["date"] = core::toJson(date);
    return j;
}

RunBreakdown::DoubtfulTrade RunBreakdown::DoubtfulTrade::fromJson(const JsonIn& in) {
    auto o = in.object();
    DoubtfulTrade t;
    t.tradeID = o.required<int64_t>("trade_id");
    t.strategy = o.optional<int64_t>("strategy");
    // The key "id" names the security. The trade's own number is under "trade_id".
    t.security = o.required<SecurityID>("id");
    t.entry = o.required<Day>("entry");
    t.exit = o.optional<Day>("exit");
    t.pnl = o.required<double>("pnl");
    t.findings = o.required<std::vector<Finding>>("findings");
    return t;
}

Json RunBreakdown::DoubtfulTrade::toJson() const {
    Json j = Json::object();
    j["trade_id"] = tradeID;
    putOptional(j, "strategy", strategy);
    j["id"] = core::toJson(security);
    j["entry"] = core::toJson(entry);
    putOptional(j, "exit", exit);
    j["pnl"] = core::toJson(pnl);
    j["findings"] = core::toJson(findings);
    return j;
}

// Gathers the findings under strategy and trade number together, so equal trade numbers in two
// strategies stay apart. The map holds copies and is ordered by that key.
std::map<RunBreakdown::TradeKey, std::vector<RunBreakdown::Finding>> RunBreakdown::Doubtful::findingsByTrade() const {
    std::map<TradeKey, std::vector<Finding>> out;
    for (const auto& t : trades) {
        // A trade without a strategy is filed under strategy 0, so it shares a key with the same
        // trade number of strategy 0. The lookup creates the list if needed, so a trade with no
        // findings still gets an empty one.
        auto& list = out[TradeKey{t.strategy.value_or(0), t.tradeID}];
        // Adds to the list rather than replacing it: if two entries share a key, with two findings
        // and one, the list ends with three, in the order read.
        list.insert(list.end(), t.findings.begin(), t.findings.end());
    }
    return out;
}

RunBreakdown::Doubtful RunBreakdown::Doubtful::fromJson(const JsonIn& in) {
    auto o = in.object();
    Doubtful d;
    d.trades = o.required<std::vector<DoubtfulTrade>>("trades");
    d.best = o.required<int64_t>("best");
    d.bestDoubtful = o.required<int64_t>("best_doubtful");
    d.line = o.required<std::string>("line");
    return d;
}

Json RunBreakdown::Doubtful::toJson() const {
    Json j = Json::object();
    j["trades"] = core::toJson(trades);
    j["best"] = best;
    j["best_doubtful"] = bestDoubtful;
    j["line"] = line;
    return j;
}

// ---- Condition split --------------------------------------------------------------------

RunBreakdown::ConditionSplit::State RunBreakdown::ConditionSplit::State::fromJson(const JsonIn& in) {
    auto o = in.object();
    State s;
    s.state = o.required<Kind>("state");
    s.days = o.required<int64_t>("days");
    // The figures from here to the exposure, and the win rate further down, may each be missing.
    // The day count, the trade counts and the profit are required, so a state with little to
    // measure can still be listed.
    s.growth = o.optional<double>("growth");
    s.benchmarkGrowth = o.optional<double>("benchmark_growth");
    s.sharpe = o.optional<double>("sharpe");
    s.maxDrawdown = o.optional<double>("max_drawdown");
    s.exposure = o.optional<double>("exposure");
    s.trades = o.required<int64_t>("trades");
    s.closed = o.required<int64_t>("closed");
    s.winRate = o.optional<double>("win_rate");
    s.pnl = o.required<double>("pnl");
    return s;
}

Json RunBreakdown::ConditionSplit::State::toJson() const {
    Json j = Json::object();
    j["state"] = core::toJson(state);
    j["days"] = days;
    putOptional(j, "growth", growth);
    putOptional(j, "benchmark_growth", benchmarkGrowth);
    putOptional(j, "sharpe", sharpe);
    putOptional(j, "max_drawdown", maxDrawdown);
    putOptional(j, "exposure", exposure);
    j["trades"] = trades;
    j["closed"] = closed;
    putOptional(j, "win_rate", winRate);
    j["pnl"] = core::toJson(pnl);
    return j;
}

RunBreakdown::ConditionSplit RunBreakdown::ConditionSplit::fromJson(const JsonIn& in) {
    auto o = in.object();
    ConditionSplit c;
    c.condition = o.required<std::string>("condition");
    c.states = o.required<std::vector<State>>("states");
    c.note = o.required<std::string>("note");
    return c;
}

Json RunBreakdown::ConditionSplit::toJson() const {
    Json j = Json::object();
    j["condition"] = condition;
    j["states"] = core::toJson(states);
    j["note"] = note;
    return j;
}

// ---- The breakdown ----------------------------------------------------------------------

std::vector<RunBreakdown::SecurityResult> RunBreakdown::securityRows(std::optional<int64_t> strategy) const {
    // No strategy means the rows of the whole run, which is not the same as asking for strategy 0.
    // A missing list comes back as an empty one.
    if (!strategy) return bySecurity.value_or(std::vector<SecurityResult>{});
    // The first entry with the wanted number wins. An unknown strategy, a strategy without rows
    // and a missing section all give an empty list, so look at byStrategySecurity itself to tell
    // them apart.
    if (byStrategySecurity)
        for (const auto& s : *byStrategySecurity)
            if (s.strategy == *strategy) return s.securities;
    return {};
}

RunBreakdown RunBreakdown::fromJson(const JsonIn& in) {
    auto o = in.object();
    RunBreakdown b;
    b.costs = o.required<Costs>("costs");
    b.rollingSkipped = o.optional<std::string>("rolling_skipped");
    const auto rollingIn = o.find("rolling");
    // The rolling key may be left out, or be null, only when a skip reason is given. With no
    // reason it is demanded; with a reason and a value that is not null, the value is still read,
    // and both are kept if its lists are long enough.
    if (!b.rollingSkipped || (rollingIn && !rollingIn->json().is_null())) {
        // One short list costs the rolling figures only, never the rest of the answer.
        Rolling rolling = Rolling::readAsIs(o.at("rolling"));
        // The check must come before the move, which would empty the lists. On a gap the rolling
        // figures are dropped and the reason is set, replacing one that was read above, for
        // example: The rolling figures are left out: "vol" holds 2 values for 3 dates.
        if (auto gap = rolling.shortList())
            b.rollingSkipped = "The rolling figures are left out: " + *gap + ".";
        else
            b.rolling = std::move(rolling);
    }
    b.trades = o.required<TradeShape>("trades");
    // A section and its skip text are read independently here and below. Having one does not rule
    // out the other, and both may be missing, so test each before use.
    b.tradeOrder = o.optional<TradeOrder>("trade_order");
    b.tradeOrderSkipped = o.optional<std::string>("trade_order_skipped");
    b.tries = o.optional<EveryTry>("tries");
    b.triesSkipped = o.optional<std::string>("tries_skipped");
    // A missing list and an empty one stay distinct in the record, although securityRows returns
    // both as empty.
    b.bySecurity = o.optional<std::vector<SecurityResult>>("by_security");
    b.byStrategySecurity = o.optional<std::vector<StrategySecurities>>("by_strategy_security");
    b.bySector = o.optional<std::vector<GroupResult>>("by_sector");
    b.byIndustry = o.optional<std::vector<GroupResult>>("by_industry");
    b.notInTrades = o.optional<NotInTrades>("not_in_trades");
    b.drawdowns = o.optional<std::vector<Fall>>("drawdowns");
    b.benchmark = o.optional<Relation>("benchmark");
    b.concentration = o.optional<Concentration>("concentration");
    b.concentrationSkipped = o.optional<std::string>("concentration_skipped");
    b.doubtful = o.optional<Doubtful>("doubtful");
    b.doubtfulSkipped = o.optional<std::string>("doubtful_skipped");
    b.when = o.optional<ConditionSplit>("when");
    return b;
}

// A reason set while reading is written out like any other, with no rolling key beside it. Reading
// that output again therefore gives the same reason and does not ask for the figures.
Json RunBreakdown::toJson() const {
    Json j = Json::object();
    j["costs"] = costs.toJson();
    putOptional(j, "rolling", rolling);
    putOptional(j, "rolling_skipped", rollingSkipped);
    j["trades"] = trades.toJson();
    putOptional(j, "trade_order", tradeOrder);
    putOptional(j, "trade_order_skipped", tradeOrderSkipped);
    putOptional(j, "tries", tries);
    putOptional(j, "tries_skipped", triesSkipped);
    putOptional(j, "by_security", bySecurity);
    putOptional(j, "by_strategy_security", byStrategySecurity);
    putOptional(j, "by_sector", bySector);
    putOptional(j, "by_industry", byIndustry);
    putOptional(j, "not_in_trades", notInTrades);
    putOptional(j, "drawdowns", drawdowns);
    putOptional(j, "benchmark", benchmark);
    putOptional(j, "concentration", concentration);
    putOptional(j, "concentration_skipped", concentrationSkipped);
    putOptional(j, "doubtful", doubtful);
    putOptional(j, "doubtful_skipped", doubtfulSkipped);
    putOptional(j, "when", when);
    return j;
}

}  // namespace qm::core
