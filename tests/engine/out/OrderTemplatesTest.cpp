// The three ways orders are written: the order list, the Interactive Brokers basket and user
// templates, each byte for byte; template faults with their lines, and the output bound.
#include <gtest/gtest.h>

#include "core/results/NextOrders.h"
#include "engine/lang/ReferenceText.h"
#include "engine/out/OrderTemplates.h"

using namespace qm;
using core::Money;
using core::NextOrders;
using engine::out::OrderTemplateError;
using engine::out::UserOrderTemplate;

namespace {

// Checks the three order writers against expected text worked out by hand. templOrder fills the
// fields each order needs and templOrders adds prices, names and asset kinds, so the tests share
// one list that covers the special cases. That list goes through the order list file, the basket
// file and parsed user templates, and whole outputs are compared, so a changed byte, column or
// line end fails. The remaining tests cover templates that must be refused, the size limits and
// the example in the language reference. A change to a fixture order shifts the expected text of
// several tests at once.
NextOrders::Order templOrder(int64_t id, std::string ticker, core::Side side, int64_t steps, core::OrderKind kind,
                             std::string reason) {
    NextOrders::Order o;
    o.strategy = "Dip";
    o.security = id;
    o.ticker = std::move(ticker);
    o.action = side;
    o.steps = steps;
    o.kind = kind;
    o.reason = std::move(reason);
    return o;
}

// Five orders: a stock bought at the open, a late stop on a stock whose ticker and name would
// be formulas, a coin, a future and a currency pair.
NextOrders templOrders() {
    NextOrders n;
    n.run = "r1";
    n.after = "2024-01-05";
    n.status = NextOrders::Status::current;
    auto a = templOrder(1, "AAA", core::Side::buy, 100, core::OrderKind::marketOpen, "entry signal");
    a.name = "Alpha, Inc";
    // Money counts millionths, so 10'500'000 is written 10.5. The value is that estimate times 100
    // shares, 1050.
    a.estimate = Money{10'500'000};
    a.value = Money{1'050'000'000};
    auto b = templOrder(2, "=EVIL", core::Side::sell, 50, core::OrderKind::stop, "stop");
    b.name = "-Bad \"Co\"";
    b.stop = Money{9'250'000};
    b.value = Money{462'500'000};
    b.dueSince = "2024-01-04";
    // Steps count the smallest unit the decimals allow: 150'000'000 steps at 8 decimals is a
    // quantity of 1.5.
    auto c = templOrder(3, "BTC", core::Side::buy, 150'000'000, core::OrderKind::marketOpen, "entry signal");
    c.decimals = 8;
    c.coin = true;
    auto f = templOrder(4, "ESH6", core::Side::short_, 2, core::OrderKind::limit, "entry signal");
    f.contract = "ESH6";
    f.pointValue = Money{50'000'000};
    f.limit = Money{5'000'250'000};
    auto x = templOrder(5, "USDJPY", core::Side::cover, 1000, core::OrderKind::marketClose, "exit signal");
    x.forex = true;
    x.currency = core::Currency::fromRaw("JPY");
    n.orders = {a, b, c, f, x};
    // Equals the first order's value alone, since the coin's buy carries no value. The sells'
    // total stays unset, which is why a template prints nothing for it.
    n.marketBuys = Money{1'050'000'000};
    return n;
}

}  // namespace

TEST(OrderTemplates, TheOrderListByteForByte) {
    auto w = engine::out::orderListFile(templOrders());
    // The second row stacks two rules: a leading = or - gets an apostrophe so a spreadsheet reads
    // text, then a field holding quotes or a comma is quoted, with inner quotes doubled. Amounts
    // that are not set leave their column empty, not 0.
    EXPECT_EQ(w.bytes,
              "strategy,id,ticker,name,contract,action,quantity,type,limit,stop,estimate,value,currency,reason,due_since\n"
              "Dip,1,AAA,\"Alpha, Inc\",,BUY,100,MARKET_OPEN,,,10.5,1050,USD,entry signal,\n"
              "Dip,2,'=EVIL,\"'-Bad \"\"Co\"\"\",,SELL,50,STOP,,9.25,,462.5,USD,stop,2024-01-04\n"
              "Dip,3,BTC,,,BUY,1.5,MARKET_OPEN,,,,,USD,entry signal,\n"
              "Dip,4,ESH6,,ESH6,SHORT,2,LIMIT,5000.25,,,,USD,entry signal,\n"
              "Dip,5,USDJPY,,,COVER,1000,MARKET_CLOSE,,,,,JPY,exit signal,\n");
    EXPECT_EQ(w.orders, 5);
    // The order list takes every kind of order, so it has no count of left out orders at all,
    // unlike the basket, which reports one even when it is zero.
    EXPECT_FALSE(w.leftOut);
}

TEST(OrderTemplates, TheBasketLeavesOutCoinsFuturesAndCurrencyPairs) {
    auto w = engine::out::ibkrBasketFile(templOrders());
    // A market order for the open becomes MKT with time in force OPG, while the stop is a DAY
    // order with its price in AuxPrice. The overdue stop is written like any other.
    EXPECT_EQ(w.bytes,
              "Action,Quantity,Symbol,SecType,Exchange,Currency,TimeInForce,OrderType,LmtPrice,AuxPrice\n"
              "BUY,100,AAA,STK,SMART,USD,OPG,MKT,,\n"
              "SELL,50,'=EVIL,STK,SMART,USD,DAY,STP,,9.25\n");
    EXPECT_EQ(w.orders, 2);
    ASSERT_TRUE(w.leftOut);
    EXPECT_EQ(*w.leftOut, 3);

    // Covers buy and shorts sell; closes go as MOC and limits as LMT.
    NextOrders n;
    n.orders = {templOrder(7, "CCC", core::Side::cover, 3, core::OrderKind::marketClose, "exit signal"),
                templOrder(8, "DDD", core::Side::short_, 4, core::OrderKind::limit, "entry signal")};
    // Set afterwards because templOrder takes no prices; 20'125'000 millionths is written 20.125.
    n.orders[1].limit = Money{20'125'000};
    auto v = engine::out::ibkrBasketFile(n);
    EXPECT_EQ(v.bytes,
              "Action,Quantity,Symbol,SecType,Exchange,Currency,TimeInForce,OrderType,LmtPrice,AuxPrice\n"
              "BUY,3,CCC,STK,SMART,USD,DAY,MOC,,\n"
              "SELL,4,DDD,STK,SMART,USD,DAY,LMT,20.125,\n");
    EXPECT_EQ(*v.leftOut, 0);
}

TEST(OrderTemplates, AUserTemplateByteForByte) {
    // The lines that hold just a block tag vanish whole, with their spaces and line end. Limit and
    // stop can share a column because no order here has both. The C++ text \\{{ reaches the parser
    // as \{{, which prints the braces literally, and the note prints nothing.
    const std::string text =
        "# {{run}} after {{ after }}: {{count}} orders, {{status}}, live {{live}}\n"
        "  {{#orders}}  \n"
        "{{number}};{{action}};{{quantity}};{{ticker|csv}};{{limit}}{{stop}};{{name|xml}};{{due_since}}\n"
        "{{/orders}}\n"
        "\\{{literal}} {{! a note }}end {{market_buys}}/{{market_sells}}\n";
    auto w = UserOrderTemplate::parse(text).render(templOrders());
    EXPECT_EQ(w.bytes,
              "# r1 after 2024-01-05: 5 orders, current, live false\n"
              "1;BUY;100;AAA;;Alpha, Inc;\n"
              "2;SELL;50;'=EVIL;9.25;-Bad &quot;Co&quot;;2024-01-04\n"
              "3;BUY;1.5;BTC;;;\n"
              "4;SHORT;2;ESH6;5000.25;;\n"
              "5;COVER;1000;USDJPY;;;\n"
              "{{literal}} end 1050/\n");
    EXPECT_EQ(w.orders, 5);

    // A block inside a line keeps the line's text around it; every order field is known.
    auto inline_ = UserOrderTemplate::parse("[{{#orders}}{{ticker}}:{{type}} {{/orders}}]").render(templOrders());
    // Without a filter the ticker comes out raw, so =EVIL has no apostrophe here. The space before
    // the closing bracket belongs to the last pass of the block.
    EXPECT_EQ(inline_.bytes, "[AAA:MARKET_OPEN =EVIL:STOP BTC:MARKET_OPEN ESH6:LIMIT USDJPY:MARKET_CLOSE ]");
    auto more = UserOrderTemplate::parse(
                    "{{#orders}}{{id}} {{steps}}/{{decimals}} {{coin}} {{forex}} {{contract}} {{point_value}} "
                    "{{currency}} {{estimate}} {{value}} {{strategy}} {{reason}}\n{{/orders}}")
                    .render(templOrders());
    // An unset field prints as nothing but the spaces around it stay, hence the runs of blanks.
    // Steps are printed unscaled, 150000000 with 8 decimals, where quantity gives 1.5.
    EXPECT_EQ(more.bytes,
              "1 100/0 false false   USD 10.5 1050 Dip entry signal\n"
              "2 50/0 false false   USD  462.5 Dip stop\n"
              "3 150000000/8 true false   USD   Dip entry signal\n"
              "4 2/0 false false ESH6 50 USD   Dip entry signal\n"
              "5 1000/0 false true   JPY   Dip exit signal\n");
    // No orders: the block writes nothing.
    NextOrders none;
    none.run = "r2";
    EXPECT_EQ(UserOrderTemplate::parse("{{run}}\n{{#orders}}\n{{ticker}}\n{{/orders}}\n").render(none).bytes, "r2\n");
}

TEST(OrderTemplates, FaultsNameTheirLine) {
    struct Case {
        std::string text;
        int line;
        std::string says;
    };
    // An unclosed block is reported at its opening tag, not at the end of the text, and a tag may
    // not run on to the next line. The NUL case passes its length, 5, because a plain literal
    // would be cut at the NUL.
    const std::vector<Case> cases = {
        {"a\n{{tickr}}", 2, "unknown field “tickr”"},
        {"{{ticker}}", 1, "belongs to an order"},
        {"x\n{{#orders}}\n{{ticker}}\n", 2, "never closed"},
        {"x\n\n{{/orders}}", 3, "closes no {{#orders}}"},
        {"{{#orders}}\n{{#orders}}", 2, "inside another"},
        {"\n\n{{ticker\n}}", 3, "not closed with }}"},
        {"{{#orders}}\n\n{{name|shell}}{{/orders}}", 3, "unknown filter “shell”"},
        {"{{#trades}}{{/trades}}", 1, "unknown block “trades”"},
        {"ok\n{{ }}", 2, "names no field"},
        {std::string("a\nb\0c", 5), 2, "NUL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            UserOrderTemplate::parse(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const OrderTemplateError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("line " + std::to_string(c.line) + ":"), std::string::npos) << e.what();
        }
    }
}

TEST(OrderTemplates, TheOutputAndTheTemplateAreBounded) {
    const auto t = UserOrderTemplate::parse("{{#orders}}{{ticker}} {{name}}\n{{/orders}}");
    const std::string whole = t.render(templOrders()).bytes;
    // The bound is inclusive: output of exactly that many bytes passes, and one byte less is
    // refused.
    EXPECT_EQ(t.render(templOrders(), whole.size()).bytes, whole);
    try {
        t.render(templOrders(), whole.size() - 1);
        ADD_FAILURE() << "rendered past the bound";
    } catch (const OrderTemplateError& e) {
        EXPECT_EQ(e.line(), 0);
        EXPECT_NE(std::string(e.what()).find(std::to_string(whole.size() - 1) + " bytes"), std::string::npos) << e.what();
    }

    // At the default bound: 100 orders of a block near the largest template size pass 4 MiB.
    const std::string big = "{{#orders}}" + std::string(engine::out::kOrderTemplateMaxBytes - 40, 'x') + "{{/orders}}";
    NextOrders many = templOrders();
    while (many.orders.size() < 100) many.orders.push_back(many.orders[0]);
    EXPECT_THROW(UserOrderTemplate::parse(big).render(many), OrderTemplateError);
    many.orders.resize(50);
    // The block prints no fields, so each of the 50 orders adds exactly the block's text and the
    // tags add nothing.
    EXPECT_EQ(UserOrderTemplate::parse(big).render(many).bytes.size(), 50 * (engine::out::kOrderTemplateMaxBytes - 40));

    EXPECT_THROW(UserOrderTemplate::parse(std::string(engine::out::kOrderTemplateMaxBytes + 1, 'x')), OrderTemplateError);
}

TEST(OrderTemplates, TheReferencesExampleWorksAsDocumented) {
    // The example of the language reference's orders topic, taken from its fenced block.
    const std::string_view doc = engine::lang::referenceText::orders;
    const size_t section = doc.find("{#order-templates}");
    ASSERT_NE(section, std::string_view::npos);
    // Matches a bare fence only; with a language name after the backticks the search would run on
    // to a later fence. The 4 skipped below is the fence and its line end.
    const size_t open = doc.find("```\n", section);
    ASSERT_NE(open, std::string_view::npos);
    const size_t close = doc.find("```", open + 4);
    ASSERT_NE(close, std::string_view::npos);
    const std::string example(doc.substr(open + 4, close - open - 4));
    auto w = UserOrderTemplate::parse(example).render(templOrders());
    // Orders without a price keep the space before the empty field, so those lines end in a blank.
    EXPECT_EQ(w.bytes,
              "Orders for the session after 2024-01-05\n"
              "BUY 100 AAA MARKET_OPEN \n"
              "SELL 50 =EVIL STOP 9.25\n"
              "BUY 1.5 BTC MARKET_OPEN \n"
              "SHORT 2 ESH6 LIMIT 5000.25\n"
              "COVER 1000 USDJPY MARKET_CLOSE \n");
}
