/*
 * Turns next-session orders into the text shown for them: cell words, status note, subtitle,
 * totals, disclaimer and empty-list sentence. Most functions are pure mappings from the engine's
 * orders and a locale to strings, and share no state. The exception is runFacts(), which reads the
 * run folder's config; the rebalancing period it finds is what emptySentence() takes.
 * shownOrders() applies reason() to a copy of a list.
 */
#include "kit/Results/OrderWords.h"

#include <algorithm>
#include <QDate>

#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Design/RebalanceWords.h"
#include "kit/Results/StrategyDepth.h"
#include "core/io/Files.h"
#include "core/run/EngineConfig.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

// Only limit and stop orders carry a price, written in the order's own price currency. A kind
// outside the four cases gives an empty string.
std::string OrderWords::order(const core::NextOrders::Order& o, const QLocale& locale) {
    switch (o.kind) {
        case core::OrderKind::marketOpen: return "Market on open";
        case core::OrderKind::marketClose: return "Market on close";
        case core::OrderKind::limit: return "Limit " + Format::price(o.limit, o.priceCurrency(), locale);
        case core::OrderKind::stop: return "Stop " + Format::price(o.stop, o.priceCurrency(), locale);
    }
    return "";
}

std::string OrderWords::action(core::Side side) {
    switch (side) {
        case core::Side::buy: return "Buy";
        case core::Side::sell: return "Sell";
        case core::Side::short_: return "Short";
        case core::Side::cover: return "Cover";
    }
    return "";
}

std::string OrderWords::contract(const core::NextOrders::Order& o, const QLocale& locale) {
    if (!o.contract) return "";
    if (!o.pointValue) return *o.contract;
    return *o.contract + ", " + Format::price(o.pointValue, o.priceCurrency(), locale) + " a point";
}

// One coin or contract is enough to change the heading for the whole list; an empty list reads
// "Shares".
std::string OrderWords::quantityHeading(const std::vector<core::NextOrders::Order>& orders) {
    for (const auto& o : orders)
        if (o.isCoin() || o.contract) return "Quantity";
    return "Shares";
}

// Gives no note when the orders are current, since there is nothing to warn about. Stale orders
// and orders made on other data are warnings that offer a rerun or update; sealed and unknown ones
// are informational and offer neither, so their last field is false.
std::optional<OrderWords::StatusNote> OrderWords::statusNote(const core::NextOrders& n, const QLocale& locale) {
    // Falls back to the given text when the day is absent, so the sentence still reads: a missing
    // last data day becomes "now ends another day".
    auto dayText = [&](const std::optional<core::Day>& day, const std::string& fallback) {
        return day ? DateText::day(*day, locale) : fallback;
    };
    const std::string after = dayText(n.afterDay(), n.after);
    // An unset flag counts as a run, which selects the "Run again" wording rather than "Update the
    // account".
    const bool live = n.live.value_or(false);
    switch (n.status) {
        case core::OrdersStatus::current: return std::nullopt;
        // A live account's orders come from its replay: updating the account, not running the
        // script, brings them to the project's data.
        case core::OrdersStatus::stale:
            return StatusNote{NoticeKind::warning, "Out of date",
                              "These orders were for the session after " + after + ", but the project\u2019s data now ends " +
                                  dayText(n.dataLastDay(), "another day") +
                                  (live ? ". Update the account to get the orders for the next session."
                                        : ". Run again to get the orders for the next session."),
                              true};
        case core::OrdersStatus::otherData:
            return StatusNote{NoticeKind::warning, "Made on other data",
                              live ? "This account was replayed on other data than the project\u2019s, so its orders may "
                                     "not match. Update it on the project\u2019s data."
                                   : "This run used other data than the project\u2019s, so its orders may not match. Run "
                                     "again on the project\u2019s data.",
                              true};
        case core::OrdersStatus::sealed:
            return StatusNote{NoticeKind::info, "Behind the lockbox",
                              "This run stopped on " + after +
                                  ", before the data the lockbox holds back, so its orders are long past. Orders are "
                                  "offered for runs on all of the data.",
                              false};
        case core::OrdersStatus::unknown:
            return StatusNote{NoticeKind::info, "Not checked",
                              "The project\u2019s data isn\u2019t open, so these orders can\u2019t be priced or checked "
                              "against it.",
                              false};
    }
    return std::nullopt;
}

std::string OrderWords::subtitle(const core::NextOrders& n, const QLocale& locale) {
    auto day = n.afterDay();
    // Without a parsed day the engine's own text is shown as it stands.
    if (!day) return "For the session after " + n.after;
    return "For the session after " + DateText::full(*day, locale);
}

std::string OrderWords::total(const std::optional<core::Money>& amount, const core::NextOrders& n, bool buys,
                              const core::Currency& account, const QLocale& locale) {
    if (!amount) return "\u2014";
    // The currency is chosen in three steps: the one the engine gives for this side, else the
    // first order's price currency, else the account's. The account's is therefore used only when
    // the engine names none and there are no orders.
    core::Currency c = account;
    if (auto given = n.marketCurrency(buys)) c = *given;
    else if (!n.orders.empty()) c = n.orders.front().priceCurrency();
    return Format::money(amount, c, false, locale);
}

std::string OrderWords::disclaimer(const core::NextOrders& n) {
    if (n.isLive())
        return "Your fills, replayed with your data and Quillmar\u2019s accounting. Your broker\u2019s statement is the "
               "record. Orders come from your script and your data. Verify before placing.";
    return "Hypothetical results, based on hindsight, not actual trading. Orders come from your script and your data. "
           "Verify before placing.";
}

// Shortens the reason only when the order's security is among the listed differences; otherwise
// the note is the only place that tells of the mismatch, so it stays.
std::string OrderWords::reason(const core::NextOrders::Order& order, const core::NextOrders& n) {
    if (!n.differences) return order.reason;
    const bool listed = std::any_of(n.differences->begin(), n.differences->end(),
                                    [&](const core::NextOrders::Difference& d) { return d.security == order.security; });
    if (!listed) return order.reason;
    static const std::string note = " (the account holds ";
    // Searching from the end keeps any earlier text intact. In "rebalance (the account holds
    // 4,827, the strategy 1,262)" the note starts at index 9, so the first 9 characters,
    // "rebalance", remain.
    const size_t at = order.reason.rfind(note);
    // The reason stays whole if the note is absent, is all there is (cutting would leave nothing),
    // or is not closed by a final parenthesis. The npos test comes first, so back() is never
    // called on an empty string.
    if (at == std::string::npos || at == 0 || order.reason.back() != ')') return order.reason;
    return order.reason.substr(0, at);
}

std::vector<core::NextOrders::Order> OrderWords::shownOrders(const std::vector<core::NextOrders::Order>& list,
                                                             const core::NextOrders& n) {
    // Works on a copy, so the caller's list keeps the full reasons.
    std::vector<core::NextOrders::Order> shown = list;
    for (auto& o : shown) o.reason = reason(o, n);
    return shown;
}

bool OrderWords::meansNoOrders(const std::optional<std::string>& code) {
    // An absent code gives false, as does any code other than these two.
    return code && (*code == "INTRADAY_NO_ORDERS" || *code == "FLAT_AT_CLOSE_NO_ORDERS");
}

OrderWords::RunFacts OrderWords::runFacts(const std::filesystem::path& runFolder) {
    RunFacts facts;
    core::EngineConfig config;
    // Reading and decoding both sit inside the try, so a failure in either returns the defaults:
    // not a portfolio, no rebalancing.
    try {
        config = core::readJson<core::EngineConfig>(RegularFile::read(runFolder / "config.json"));
    } catch (const std::exception&) {
        return facts;
    }
    facts.portfolio = config.portfolio.has_value();
    // Stops at the first strategy with a rebalancing period; later strategies with different
    // periods are not reported.
    for (const auto& depth : StrategyDepth::of(config))
        if (depth.rebalance) {
            facts.rebalance = depth.rebalance->every;
            break;
        }
    return facts;
}

std::string OrderWords::emptySentence(const std::optional<core::RebalancePeriod>& rebalance) {
    std::string text = emptyText;
    if (rebalance)
        text += " The strategy rebalances " + RebalanceWords::when(*rebalance) +
                ": run it after that day\u2019s close for its rebalance orders.";
    return text;
}

}  // namespace qm::kit
