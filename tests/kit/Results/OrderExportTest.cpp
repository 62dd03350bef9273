// The save panel of an order export: the basket's message with the sentences for the orders it
// leaves out, the list's message, and the proposed file names.
#include <gtest/gtest.h>

#include "kit/Results/OrderExport.h"

using namespace qm;
using namespace qm::kit;

namespace {

// Each basket message starts with this text. The sentences for orders left out are appended to it
// as they are, so each of them has to bring its own leading space.
const std::string basketMessage = "For TWS BasketTrader. Check the basket in TWS before you transmit it.";

// Sets only the field that marks one kind of order. With all three flags false, the result is an
// order that no count of left-out orders picks up.
core::NextOrders::Order exportOrder(bool coin, bool future, bool forex) {
    core::NextOrders::Order o;
    if (coin) o.coin = true;
    // Naming a contract is enough to have an order counted among the futures; no other field is
    // set for it here.
    if (future) o.contract = "ESH6";
    if (forex) o.forex = true;
    return o;
}

}  // namespace

TEST(BasketWordsTest, SentencesForOneAndManyOrders) {
    struct Case {
        std::string got, want;
    };
    // A count of zero or below gives an empty string, so a caller can append all three sentences
    // without testing the counts first. A count of one switches to the singular wording without
    // the number, and 12000 is written without a thousands separator.
    const Case cases[] = {
        {BasketWords::leftOut(0), ""},
        {BasketWords::leftOut(-1), ""},
        {BasketWords::leftOutFutures(0), ""},
        {BasketWords::leftOutForex(0), ""},
        {BasketWords::leftOut(2),
         " It leaves out the 2 coin orders: BasketTrader\u2019s fields for coins aren\u2019t confirmed, so place them yourself."},
        {BasketWords::leftOut(1),
         " It leaves out the coin order: BasketTrader\u2019s fields for coins aren\u2019t confirmed, so place it yourself."},
        {BasketWords::leftOutFutures(1), " It leaves out the futures order: place it yourself, in the contract the order names."},
        {BasketWords::leftOutFutures(12000),
         " It leaves out the 12000 futures orders: place them yourself, in the contract the order names."},
        {BasketWords::leftOutForex(3),
         " It leaves out the 3 forex orders: BasketTrader\u2019s fields for currency pairs aren\u2019t confirmed, so place "
         "them yourself."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(OrderExportTest, BasketMessageNamesWhatItLeavesOutInOrder) {
    // Without the counts argument the message is the bare text, as if nothing had been left out.
    EXPECT_EQ(OrderExport::savePanel("s", "2026-01-05", core::OrderTemplate::ibkrBasket()).message, basketMessage);

    core::NextOrders n;
    // Seven orders: one coin, three futures, two forex and one plain order. The three expected
    // counts differ, so a mix-up between kinds would show, and they add up to six because the
    // plain order stays in the basket.
    n.orders = {exportOrder(true, false, false), exportOrder(false, true, false), exportOrder(false, true, false),
                exportOrder(false, true, false), exportOrder(false, false, true), exportOrder(false, false, true),
                exportOrder(false, false, false)};
    // Excluded orders are never counted.
    n.excluded = {exportOrder(true, false, false)};
    const auto counts = OrderExport::leftOut(n);
    EXPECT_EQ(counts.coins, 1);
    EXPECT_EQ(counts.futures, 3);
    EXPECT_EQ(counts.forex, 2);
    const auto p = OrderExport::savePanel("s", "2026-01-05", core::OrderTemplate::ibkrBasket(), counts);
    EXPECT_EQ(p.title, "Export Interactive Brokers Basket");
    EXPECT_EQ(p.prompt, "Export");
    EXPECT_EQ(p.message, basketMessage + BasketWords::leftOut(1) + BasketWords::leftOutFutures(3) + BasketWords::leftOutForex(2));
    EXPECT_NE(p.message.find("coin order: BasketTrader\u2019s fields for coins aren\u2019t confirmed, so place it"), std::string::npos);
    // The order is coins, futures, forex, whatever the order in the list.
    EXPECT_LT(p.message.find("coin"), p.message.find("futures"));
    EXPECT_LT(p.message.find("futures"), p.message.find("forex"));
}

TEST(OrderExportTest, ListAndTemplateFilePanels) {
    for (const auto& t : {core::OrderTemplate::list(), core::OrderTemplate::fromFile("/tmp/t.txt")}) {
        // Counts don't matter to these panels.
        const auto p = OrderExport::savePanel("..a/b:c.v2", "2026-01-05", t, OrderExport::LeftOut{1, 2, 3});
        EXPECT_EQ(p.title, "Export Orders");
        EXPECT_EQ(p.message, "Orders for the next session. Check each one before you place it.");
        // The strategy name is made fit for a file name: the leading dots go, the slash and the
        // colon become hyphens, and the dot inside "c.v2" stays.
        EXPECT_EQ(p.fileName, "a-b-c.v2 orders 2026-01-05.csv");
    }
    EXPECT_EQ(OrderExport::savePanel("..a/b:c.v2", "2026-01-05", core::OrderTemplate::ibkrBasket()).fileName,
              "a-b-c.v2 basket 2026-01-05.csv");
}
