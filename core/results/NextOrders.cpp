/*
 * Carries the answer about a run's next orders between JSON and structs. NextOrders reads its own
 * members and hands the nested ones to Order, Written and Difference, each with a matching reader
 * and writer; writing follows the same tree. Optional members stay empty when absent and are left
 * out on writing, so "not sent" survives a round trip. The one method that works something out is
 * marketCurrency, which searches the orders already read.
 */
#include "core/results/NextOrders.h"

#include "core/values/Values.h"

namespace qm::core {

NextOrders::Order NextOrders::Order::fromJson(const JsonIn& in) {
    auto o = in.object();
    Order r;
    r.strategy = o.required<std::string>("strategy");
    // The security is a plain integer here and in Difference, not a SecurityID.
    r.security = o.required<int64_t>("id");
    r.ticker = o.required<std::string>("ticker");
    r.name = o.optional<std::string>("name");
    r.action = o.required<Side>("action");
    r.steps = o.required<int64_t>("quantity");
    r.decimals = o.optional<int64_t>("decimals");
    r.coin = o.optional<bool>("coin");
    r.contract = o.optional<std::string>("contract");
    r.pointValue = o.optional<Money>("point_value");
    r.currency = o.optional<Currency>("currency");
    r.forex = o.optional<bool>("forex");
    r.kind = o.required<OrderKind>("type");
    r.limit = o.optional<Money>("limit");
    r.stop = o.optional<Money>("stop");
    r.estimate = o.optional<Money>("estimate");
    r.value = o.optional<Money>("value");
    r.reason = o.required<std::string>("reason");
    r.dueSince = o.optional<std::string>("due_since");
    // Tested after the other members have been read, so a missing "reason" is reported before a
    // bad "decimals". The range 0 to 18 also keeps the cast to int in Order::quantity() exact:
    // 1500 steps with 2 decimals stand for 15.00.
    if (r.decimals && (*r.decimals < 0 || *r.decimals > 18))
        o.at("decimals").corrupted("number " + std::to_string(*r.decimals) + " is out of range");
    return r;
}

Json NextOrders::Order::toJson() const {
    Json j = Json::object();
    j["strategy"] = strategy;
    j["id"] = security;
    j["ticker"] = ticker;
    putOptional(j, "name", name);
    j["action"] = core::toJson(action);
    j["quantity"] = steps;
    putOptional(j, "decimals", decimals);
    putOptional(j, "coin", coin);
    putOptional(j, "contract", contract);
    putOptional(j, "point_value", pointValue);
    putOptional(j, "currency", currency);
    putOptional(j, "forex", forex);
    j["type"] = core::toJson(kind);
    putOptional(j, "limit", limit);
    putOptional(j, "stop", stop);
    putOptional(j, "estimate", estimate);
    putOptional(j, "value", value);
    j["reason"] = reason;
    putOptional(j, "due_since", dueSince);
    return j;
}

NextOrders::Written NextOrders::Written::fromJson(const JsonIn& in) {
    auto o = in.object();
    Written w;
    w.path = o.required<std::string>("path");
    // `template` is a C++ keyword, so the field has another name than its key.
    w.templateText = o.required<std::string>("template");
    w.orders = o.required<int64_t>("orders");
    w.leftOut = o.optional<int64_t>("left_out");
    return w;
}

Json NextOrders::Written::toJson() const {
    Json j = Json::object();
    j["path"] = path;
    j["template"] = templateText;
    j["orders"] = orders;
    putOptional(j, "left_out", leftOut);
    return j;
}

// Walks `orders` in their given sequence and stops at the first match; later orders in another
// currency do not change the answer. With a limit buy in EUR, a market sell in USD and a market
// buy in GBP, asking for buys gives GBP and asking for sells gives USD.
std::optional<Currency> NextOrders::marketCurrency(bool buys) const {
    for (const auto& o : orders) {
        if (!o.isMarket()) continue;
        // Covering a short position is a purchase, so it counts with the buys; any other action
        // falls on the selling side.
        bool buying = o.action == Side::buy || o.action == Side::cover;
        // A matching order without a currency gives USD through priceCurrency(), so an empty
        // result means that no market order is on that side.
        if (buying == buys) return o.priceCurrency();
    }
    return std::nullopt;
}

NextOrders NextOrders::fromJson(const JsonIn& in) {
    auto o = in.object();
    NextOrders n;
    n.run = o.required<std::string>("run");
    n.after = o.required<std::string>("after");
    n.dataLast = o.optional<std::string>("data_last");
    n.status = o.required<Status>("status");
    n.orders = o.required<std::vector<Order>>("orders");
    // Required like "orders", so a list with nothing in it must still be sent, and it is written
    // even when empty.
    n.excluded = o.required<std::vector<Order>>("excluded");
    n.marketBuys = o.optional<Money>("market_buys");
    n.marketSells = o.optional<Money>("market_sells");
    n.written = o.optional<Written>("written");
    n.text = o.optional<std::string>("text");
    n.live = o.optional<bool>("live");
    n.differences = o.optional<std::vector<Difference>>("differences");
    return n;
}

NextOrders::Difference NextOrders::Difference::fromJson(const JsonIn& in) {
    auto o = in.object();
    Difference d;
    d.security = o.required<int64_t>("id");
    d.ticker = o.required<std::string>("ticker");
    d.account = o.required<int64_t>("account");
    // A signed number of steps, although the same key in an Order holds a text.
    d.strategy = o.required<int64_t>("strategy");
    d.decimals = o.optional<int64_t>("decimals");
    d.sentence = o.required<std::string>("sentence");
    return d;
}

Json NextOrders::Difference::toJson() const {
    Json j = Json::object();
    j["id"] = security;
    j["ticker"] = ticker;
    j["account"] = account;
    j["strategy"] = strategy;
    putOptional(j, "decimals", decimals);
    j["sentence"] = sentence;
    return j;
}

Json NextOrders::toJson() const {
    Json j = Json::object();
    j["run"] = run;
    j["after"] = after;
    putOptional(j, "data_last", dataLast);
    j["status"] = core::toJson(status);
    j["orders"] = core::toJson(orders);
    j["excluded"] = core::toJson(excluded);
    putOptional(j, "market_buys", marketBuys);
    putOptional(j, "market_sells", marketSells);
    putOptional(j, "written", written);
    putOptional(j, "text", text);
    // isLive() treats an absent value and false alike, but operator== tells them apart.
    putOptional(j, "live", live);
    putOptional(j, "differences", differences);
    return j;
}

}  // namespace qm::core
