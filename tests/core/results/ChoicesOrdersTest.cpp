/*
 * Decodes the answers about candidates, their way to orders and the orders due next, then checks
 * the lookups and defaults built on them. Four helpers wrap raw JSON pieces in an otherwise valid
 * answer, so a case shows just the piece it is about. One bad member anywhere makes the whole
 * answer fail, with a message that begins with its path, list positions counted from 0. Enumerated
 * words are matched with their case.
 */
#include <gtest/gtest.h>

#include <string>

#include "Decode.h"
#include "core/results/ChoicesFunnel.h"
#include "core/results/DayChoices.h"
#include "core/results/NextOrders.h"

using namespace qm::core;
using qm::test::decode;
using qm::test::decodeError;
using qm::test::roundTrip;

namespace {

const std::string kCandidate = R"({"id":5,"ticker":"AAA","side":"LONG","score":2.5,"position":2,"outcome":"NO_SLOT"})";

// The security piece goes in front of the closes key, so it has to bring its own trailing comma.
std::string choices(const std::string& candidates, const std::string& security = "") {
    return R"({"strategies":2,"first":"2020-01-02","last":"2024-12-31 15:59",)" + security +
           R"("closes":[{"date":"2024-12-31","strategy":0,"slots":1,"ranked":14,"candidates":)" + candidates + "}]}";
}

// The fixed counts agree with each other: 60 ranked less 41 ordered leaves 19, and 40 filled and 1
// pending make 41. Decoding doesn't check such sums, since an empty dropped is accepted with the
// same totals.
std::string funnel(const std::string& dropped, const std::string& orders = R"({"FILLED":40,"PENDING":1})") {
    return R"({"strategies":1,"first":"2020-01-02","last":"2024-12-31","candidates":100,"dropped":)" + dropped +
           R"(,"ranked":60,"ordered":41,"not_ordered":{"NO_SLOT":19},"orders":)" + orders + R"(,"headline":"h"})";
}

// Status is put in quotes here, while orders is a raw JSON list. The extra piece comes last and
// has to begin with a comma.
std::string nextOrders(const std::string& status, const std::string& orders, const std::string& extra = "") {
    return R"({"run":"momentum 2024-05-31","after":"2024-05-31","status":")" + status + R"(","orders":)" + orders +
           R"(,"excluded":[])" + extra + "}";
}

// The quantity is a bare integer whose meaning depends on the decimals, which a caller can add
// through extra.
std::string order(const std::string& action, const std::string& type, const std::string& extra = "") {
    return R"({"strategy":"0","id":7,"ticker":"AAA","action":")" + action + R"(","quantity":150000000,"type":")" + type +
           R"(","reason":"entry")" + extra + "}";
}

}  // namespace

TEST(DayChoices, DecodesClosesAndCandidates) {
    // Both candidates are security 5, one long and one short, so that the lookups below have to
    // tell them apart by side.
    auto d = decode<DayChoices>(choices(
        "[" + kCandidate + R"(,{"id":5,"ticker":"AAA","side":"SHORT","score":1,"outcome":"ORDERED","holder":1,"seq":12,)"
                           R"("status":"PARTIALLY_FILLED","ordered":5000000000,"filled":4999999999,"new_key":true}])",
        R"("security":{"id":5,"ticker":"AAA","name":"Triple A","kind":"stock"},)"));
    EXPECT_EQ(d.strategies, 2);
    // The time of day is kept as minutes since midnight: 15:59 is 959.
    EXPECT_EQ(d.last.minute, 15 * 60 + 59);
    ASSERT_TRUE(d.security);
    EXPECT_EQ(d.security->kind, "stock");
    const auto& close = d.closes[0];
    EXPECT_EQ(close.freeSlots, 1);
    const auto& c = close.candidates[1];
    EXPECT_EQ(c.side, Direction::short_);
    EXPECT_FALSE(c.position);
    EXPECT_EQ(c.status, OrderStatus::partiallyFilled);
    // Both quantities are beyond 32 bits, and they differ by one, so a rounded or cut value would
    // show.
    EXPECT_EQ(c.ordered, 5000000000);
    EXPECT_EQ(c.filled, 4999999999);
    EXPECT_EQ(roundTrip(d), d);

    // Without a side the first candidate with that id is returned, in list order; with a side, the
    // first that fits both. The result points into the close's own list, so it is good only while
    // that list is unchanged, and it is null when nothing matches.
    EXPECT_EQ(close.candidate(SecurityID{5}), &close.candidates[0]);
    EXPECT_EQ(close.candidate(SecurityID{5}, Direction::short_), &close.candidates[1]);
    EXPECT_EQ(close.candidate(SecurityID{6}), nullptr);
}

TEST(DayChoices, EmptyListsDecode) {
    auto d = decode<DayChoices>(R"({"strategies":1,"first":"2020-01-02","last":"2020-01-03","closes":[]})");
    EXPECT_TRUE(d.closes.empty());
    EXPECT_FALSE(d.security);
    EXPECT_TRUE(decode<DayChoices>(choices("[]")).closes[0].candidates.empty());
}

TEST(DayChoices, RefusalsFailTheWholeAnswer) {
    struct Case {
        std::string json;
        std::string error;
    };
    // Status may be left out of a candidate, but one that is present has to be a known word. The
    // last case shows that a day and its time are parted by a space, as in "2024-12-31 15:59", and
    // not by a T.
    const Case cases[] = {
        {choices(R"([{"id":5,"ticker":"AAA","side":"long","score":1,"outcome":"HELD"}])"),
         "closes.0.candidates.0.side: unknown value `long`"},
        {choices(R"([{"id":5,"ticker":"AAA","side":"LONG","score":1,"outcome":"GONE"}])"),
         "closes.0.candidates.0.outcome: unknown value `GONE`"},
        {choices(R"([{"id":5,"ticker":"AAA","side":"LONG","score":1,"outcome":"HELD","status":"DONE"}])"),
         "closes.0.candidates.0.status: unknown value `DONE`"},
        {choices(R"([{"id":5,"ticker":"AAA","side":"LONG","outcome":"HELD"}])"), "closes.0.candidates.0: missing key `score`"},
        {choices("[]", R"("security":{"id":5,"ticker":"AAA","name":"Triple A"},)"), "security: missing key `kind`"},
        {R"({"strategies":1,"first":"2020-01-02T10:00","last":"2020-01-03","closes":[]})",
         "first: `2020-01-02T10:00` is not a moment"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeError<DayChoices>(c.json), c.error) << c.json;
}

TEST(ChoicesFunnel, DictionariesAreKeyedByRawValues) {
    // The JSON keys become enumerators, so a key that isn't a known word is an error and not an
    // entry to be skipped.
    auto f = decode<ChoicesFunnel>(funnel(R"({"NO_SLOT":12,"HELD":3})"));
    EXPECT_EQ(f.dropped.at(ChoiceOutcome::noSlot), 12);
    EXPECT_EQ(f.dropped.at(ChoiceOutcome::held), 3);
    EXPECT_EQ(f.notOrdered.at(ChoiceOutcome::noSlot), 19);
    EXPECT_EQ(f.orders.at(OrderStatus::pending), 1);
    EXPECT_EQ(roundTrip(f), f);
    EXPECT_TRUE(decode<ChoicesFunnel>(funnel("{}")).dropped.empty());

    // The key itself is part of the path, which tells the bad entry from the others in the
    // dictionary.
    EXPECT_EQ(decodeError<ChoicesFunnel>(funnel(R"({"no_slot":1})")), "dropped.no_slot: unknown value `no_slot`");
    EXPECT_EQ(decodeError<ChoicesFunnel>(funnel("{}", R"({"FILLED":1.5})")), "orders.FILLED: expected a whole number, found 1.5");
    // An empty dictionary is fine, as above, but null is refused.
    EXPECT_EQ(decodeError<ChoicesFunnel>(funnel("null")), "dropped: expected a value, found null");
    std::string noHeadline = funnel("{}");
    noHeadline.erase(noHeadline.find(R"(,"headline":"h")"), 15);
    EXPECT_EQ(decodeError<ChoicesFunnel>(noHeadline), "missing key `headline`");
}

TEST(NextOrders, DecodesOrdersWithTheirRenamedKeys) {
    // Three members go by other names than their JSON keys: id is read into security, type into
    // kind, and after the quantity integer comes decimals to scale it.
    auto n = decode<NextOrders>(nextOrders(
        "stale",
        "[" + order("COVER", "MARKET_OPEN", R"(,"decimals":8,"coin":null,"currency":"EUR","point_value":50000000,"due_since":"2024-05-30")") +
            "]",
        R"(,"data_last":"2024-06-03","market_buys":null,"market_sells":12000000,"written":{"path":"/tmp/x.csv","template":"default","orders":1},"live":true)"));
    const auto& o = n.orders[0];
    EXPECT_EQ(o.security, 7);
    EXPECT_EQ(o.action, Side::cover);
    EXPECT_EQ(o.kind, OrderKind::marketOpen);
    // 150000000 with 8 decimals is 150000000 / 10^8 = 1.5 units.
    EXPECT_EQ(o.quantity(), (Quantity{150000000, 8}));
    EXPECT_DOUBLE_EQ(o.quantity().units(), 1.5);
    // A null coin counts as absent, and 8 decimals alone don't make an order one for a coin.
    EXPECT_FALSE(o.isCoin());
    EXPECT_EQ(o.priceCurrency().rawValue(), "EUR");
    EXPECT_EQ(o.pointValue, Money{50000000});
    EXPECT_EQ(o.dueSince, "2024-05-30");
    EXPECT_FALSE(n.marketBuys);
    EXPECT_EQ(n.marketSells, Money{12000000});
    EXPECT_FALSE(n.written->leftOut);
    EXPECT_TRUE(n.isLive());
    EXPECT_EQ(n.dataLastDay(), (Day{2024, 6, 3}));
    EXPECT_EQ(roundTrip(n), n);
}

TEST(NextOrders, StatusDecidesWhetherOrdersAreDue) {
    struct Case {
        std::string raw;
        OrdersStatus status;
        bool due;
    };
    // An unknown status still counts as due. The three that hold orders back are stale, other_data
    // and sealed.
    const Case cases[] = {{"current", OrdersStatus::current, true},
                          {"stale", OrdersStatus::stale, false},
                          {"other_data", OrdersStatus::otherData, false},
                          {"sealed", OrdersStatus::sealed, false},
                          {"unknown", OrdersStatus::unknown, true}};
    for (const auto& c : cases) {
        auto n = decode<NextOrders>(nextOrders(c.raw, "[]"));
        EXPECT_EQ(n.status, c.status) << c.raw;
        EXPECT_EQ(n.isDue(), c.due) << c.raw;
        EXPECT_TRUE(n.orders.empty());
    }
    EXPECT_EQ(decodeError<NextOrders>(nextOrders("Current", "[]")), "status: unknown value `Current`");
}

TEST(NextOrders, PlainOrdersTakeTheirDefaults) {
    auto o = decode<NextOrders>(nextOrders("current", "[" + order("BUY", "LIMIT") + "]")).orders[0];
    // The same integer as in the order with 8 decimals now means 150,000,000 whole units, because
    // decimals default to 0.
    EXPECT_EQ(o.quantity(), (Quantity{150000000, 0}));
    EXPECT_FALSE(o.isCoin());
    EXPECT_FALSE(o.isForex());
    EXPECT_EQ(o.priceCurrency(), Currency::usd());
}

TEST(NextOrders, MarketCurrencyLooksAtMarketOrdersOnTheAskedSide) {
    // The JPY order is on the buying side but is a limit order, so it must be passed over. The
    // last order names no currency and would give the default, US dollars, if it were reached
    // first.
    auto n = decode<NextOrders>(nextOrders(
        "current",
        "[" + order("BUY", "LIMIT", R"(,"currency":"JPY")") + "," + order("SELL", "MARKET_OPEN", R"(,"currency":"GBP")") +
            "," + order("COVER", "MARKET_CLOSE", R"(,"currency":"CHF")") + "," + order("BUY", "MARKET_OPEN") + "]"));
    // COVER counts as buying, and the first market order on that side in list order decides, at
    // the open or at the close.
    EXPECT_EQ(n.marketCurrency(true)->rawValue(), "CHF");
    EXPECT_EQ(n.marketCurrency(false)->rawValue(), "GBP");

    // The one market order sits in the excluded list, which the lookup doesn't consult, so there
    // is no currency to give.
    auto onlyExcluded = decode<NextOrders>(R"({"run":"r","after":"2024-05-31","status":"current","orders":[],"excluded":[)" +
                                           order("BUY", "MARKET_OPEN") + "]}");
    EXPECT_FALSE(onlyExcluded.marketCurrency(true));
}

TEST(NextOrders, AfterThatIsNotADayStillDecodes) {
    // The month has one digit, so the text is no ISO day. It is kept as text and turned into a day
    // when asked for, which is why decoding succeeds and afterDay is empty. data_last is missing
    // here, so its day is empty too.
    auto n = decode<NextOrders>(R"({"run":"r","after":"2024-5-31","status":"current","orders":[],"excluded":[]})");
    EXPECT_FALSE(n.afterDay());
    EXPECT_FALSE(n.dataLastDay());
}

TEST(NextOrders, RefusalsFailTheWholeAnswer) {
    struct Case {
        std::string json;
        std::string error;
    };
    // Decimals and currency are optional, yet a bad value is refused instead of being replaced by
    // the default. The last case shows that excluded has to be present even when there is nothing
    // in it.
    const Case cases[] = {
        {nextOrders("current", "[" + order("HOLD", "LIMIT") + "]"), "orders.0.action: unknown value `HOLD`"},
        {nextOrders("current", "[" + order("BUY", "MOC") + "]"), "orders.0.type: unknown value `MOC`"},
        {nextOrders("current", "[" + order("BUY", "LIMIT", R"(,"currency":"usd")") + "]"),
         "orders.0.currency: `usd` is not a currency code"},
        {nextOrders("current", "[" + order("BUY", "LIMIT", R"(,"decimals":40)") + "]"),
         "orders.0.decimals: number 40 is out of range"},
        {nextOrders("current", "[]", R"(,"written":{"path":"p","orders":1})"), "written: missing key `template`"},
        {R"({"run":"r","after":"2024-05-31","status":"current","orders":[]})", "missing key `excluded`"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeError<NextOrders>(c.json), c.error) << c.json;
}
