/*
 * Turns a day's holdings and the positions inside them into structs from JSON and back. Holdings
 * reads and writes its "positions" as a list whose elements go through Position's own pair of
 * methods. Both directions spell out the same keys by hand, so a new field needs a line in each. A
 * member read as optional may be empty, and an empty one is left out again on writing.
 */
#include "core/results/Holdings.h"

#include "core/values/Values.h"

namespace qm::core {

Holdings::Position Holdings::Position::fromJson(const JsonIn& in) {
    auto o = in.object();
    Position p;
    p.ticker = o.required<std::string>("ticker");
    p.name = o.required<std::string>("name");
    p.kind = o.required<std::string>("kind");
    p.strategy = o.optional<int64_t>("strategy");
    p.side = o.required<Direction>("side");
    p.decimals = o.optional<int64_t>("decimals");
    // A "decimals" that is present must lie in 0 to 18, both ends included: 18 passes, 19 fails at
    // that member with "number 19 is out of range". The test runs before "contract" and the later
    // members are read, so this failure is reported ahead of theirs.
    if (p.decimals && (*p.decimals < 0 || *p.decimals > 18))
        o.at("decimals").corrupted("number " + std::to_string(*p.decimals) + " is out of range");
    p.contract = o.optional<std::string>("contract");
    p.currency = o.optional<Currency>("currency");
    p.entry = o.required<Moment>("entry");
    p.cost = o.required<Money>("cost");
    p.close = o.required<Money>("close");
    p.value = o.required<Money>("value");
    p.weight = o.optional<double>("weight");
    p.settled = o.optional<bool>("settled");
    p.security = o.required<SecurityID>("id");
    p.steps = o.required<int64_t>("quantity");
    p.pointValue = o.optional<Money>("point_value");
    p.openPnL = o.required<Money>("open_pnl");
    p.barsHeld = o.required<int64_t>("bars_held");
    return p;
}

Json Holdings::Position::toJson() const {
    Json j = Json::object();
    // The `core::` is needed: inside this method a bare toJson finds the member, which takes no
    // argument, and hides the namespace's functions.
    j["id"] = core::toJson(security);
    j["ticker"] = ticker;
    j["name"] = name;
    j["kind"] = kind;
    putOptional(j, "strategy", strategy);
    j["side"] = core::toJson(side);
    j["quantity"] = steps;
    putOptional(j, "decimals", decimals);
    putOptional(j, "contract", contract);
    putOptional(j, "point_value", pointValue);
    putOptional(j, "currency", currency);
    j["entry"] = core::toJson(entry);
    j["cost"] = core::toJson(cost);
    j["close"] = core::toJson(close);
    j["value"] = core::toJson(value);
    putOptional(j, "weight", weight);
    j["open_pnl"] = core::toJson(openPnL);
    j["bars_held"] = barsHeld;
    putOptional(j, "settled", settled);
    return j;
}

Holdings Holdings::fromJson(const JsonIn& in) {
    auto o = in.object();
    Holdings h;
    h.date = o.required<Day>("date");
    h.first = o.required<Day>("first");
    h.last = o.required<Day>("last");
    h.currency = o.required<Currency>("currency");
    // Position::strategy is an index into this list, which may be absent; code that uses the index
    // has to compare it with the list first.
    h.strategies = o.optional<std::vector<std::string>>("strategies");
    h.positions = o.required<std::vector<Position>>("positions");
    h.cash = o.required<Money>("cash");
    h.equity = o.required<Money>("equity");
    h.gross = o.required<Money>("gross");
    h.net = o.required<Money>("net");
    h.shortProceeds = o.required<Money>("short_proceeds");
    return h;
}

Json Holdings::toJson() const {
    Json j = Json::object();
    j["date"] = core::toJson(date);
    j["first"] = core::toJson(first);
    j["last"] = core::toJson(last);
    j["currency"] = core::toJson(currency);
    putOptional(j, "strategies", strategies);
    j["positions"] = core::toJson(positions);
    j["cash"] = core::toJson(cash);
    j["short_proceeds"] = core::toJson(shortProceeds);
    j["equity"] = core::toJson(equity);
    j["gross"] = core::toJson(gross);
    j["net"] = core::toJson(net);
    return j;
}

}  // namespace qm::core
