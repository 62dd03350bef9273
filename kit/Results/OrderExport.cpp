/*
 * Composes the words and file name of the panel that saves next-session orders. Orders are first
 * counted by leftOut(); savePanel() then turns those counts into sentences appended to the
 * basket's message. For any other template the counts go unused.
 */
#include "kit/Results/OrderExport.h"

#include "kit/Results/OrderFileName.h"

namespace qm::kit {

namespace {

// Builds one sentence that agrees in number: 1 coin gives "the coin order" and "it", 3 give "the 3
// coin orders" and "them". Below one it returns an empty string, so callers can append the result
// without testing the count.
std::string basketSentence(int64_t n, std::string_view kind, std::string_view middle, std::string_view ending) {
    if (n < 1) return {};
    std::string s = " It leaves out ";
    if (n == 1) s += "the " + std::string(kind) + " order";
    else s += "the " + std::to_string(n) + " " + std::string(kind) + " orders";
    s += middle;
    s += n == 1 ? "it" : "them";
    s += ending;
    return s;
}

}  // namespace

std::string BasketWords::leftOut(int64_t coins) {
    return basketSentence(coins, "coin", ": BasketTrader\u2019s fields for coins aren\u2019t confirmed, so place ",
                          " yourself.");
}

std::string BasketWords::leftOutFutures(int64_t futures) {
    return basketSentence(futures, "futures", ": place ", " yourself, in the contract the order names.");
}

std::string BasketWords::leftOutForex(int64_t forex) {
    return basketSentence(forex, "forex",
                          ": BasketTrader\u2019s fields for currency pairs aren\u2019t confirmed, so place ",
                          " yourself.");
}

OrderExport::LeftOut OrderExport::leftOut(const core::NextOrders& orders) {
    LeftOut n;
    for (const auto& o : orders.orders) {
        // Each test adds 0 or 1 independently of the others, so an order that met two of them
        // would be counted under both.
        n.coins += o.isCoin();
        n.futures += o.contract.has_value();
        n.forex += o.isForex();
    }
    return n;
}

OrderExport::SavePanel OrderExport::savePanel(std::string_view script, std::string_view after,
                                              const core::OrderTemplate& t, const LeftOut& counts) {
    SavePanel p;
    const bool basket = t.kind == core::OrderTemplate::Kind::ibkrBasket;
    p.title = basket ? "Export Interactive Brokers Basket" : "Export Orders";
    // Each sentence brings its own leading blank, so the joined text stays evenly spaced whichever
    // kinds are absent.
    p.message = basket ? "For TWS BasketTrader. Check the basket in TWS before you transmit it." +
                             BasketWords::leftOut(counts.coins) + BasketWords::leftOutFutures(counts.futures) +
                             BasketWords::leftOutForex(counts.forex)
                       : "Orders for the next session. Check each one before you place it.";
    p.prompt = "Export";
    p.fileName = OrderFileName::make(script, after, t);
    return p;
}

}  // namespace qm::kit
