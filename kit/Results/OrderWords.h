#pragma once
// The words of the next session's orders: each order's type, action and contract, the grid's
// quantity heading, the note on orders that aren't due, the totals and the tab's sentences.
#include <QLocale>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/RebalancePeriod.h"
#include "core/results/NextOrders.h"
#include "kit/Design/NoticeKind.h"

namespace qm::kit {

struct OrderWords {
    // "Market on open", "Market on close", "Limit $12.50", "Stop $9.80".
    static std::string order(const core::NextOrders::Order& order, const QLocale& locale = QLocale());
    // "Buy", "Sell", "Short", "Cover".
    static std::string action(core::Side side);
    // "ESH6, $50.00 a point"; the contract alone without a point value.
    static std::string contract(const core::NextOrders::Order& order, const QLocale& locale = QLocale());
    // "Quantity" when any order is a coin or a contract, else "Shares".
    static std::string quantityHeading(const std::vector<core::NextOrders::Order>& orders);

    struct StatusNote {
        NoticeKind severity = NoticeKind::info;
        std::string title;
        std::string sentence;
        // Whether the note offers to bring the orders to the project's data: Run Again for a run,
        // Update for a live account.
        bool runAgain = false;
    };
    static std::optional<StatusNote> statusNote(const core::NextOrders& orders, const QLocale& locale = QLocale());
    // "For the session after Monday, January 6, 2025".
    static std::string subtitle(const core::NextOrders& orders, const QLocale& locale = QLocale());
    // A side's market total in whole units of its currency; "—" when the engine gave none.
    static std::string total(const std::optional<core::Money>& amount, const core::NextOrders& orders, bool buys,
                             const core::Currency& account, const QLocale& locale = QLocale());
    static std::string disclaimer(const core::NextOrders& orders);
    // An order's reason as the grid shows it: where the account's list of differences names the
    // order's security, without the engine's note of what the account and the strategy hold
    // ("rebalance (the account holds 4,827, the strategy 1,262)" reads "rebalance"), which the list
    // says once already.
    static std::string reason(const core::NextOrders::Order& order, const core::NextOrders& orders);
    // The orders with their reasons as the grid shows them.
    static std::vector<core::NextOrders::Order> shownOrders(const std::vector<core::NextOrders::Order>& list,
                                                            const core::NextOrders& orders);
    static constexpr const char* emptyText = "No orders: the last day gave no signals, and no open position has a stop or target.";
    // What the tab needs of a run folder's "config.json": whether it is a portfolio run (its grids
    // show the strategy column) and the rebalancing period of its first strategy that has one.
    // Read leniently: a missing or unreadable file gives a plain run without rebalancing.
    struct RunFacts {
        bool portfolio = false;
        std::optional<core::RebalancePeriod> rebalance;
    };
    static RunFacts runFacts(const std::filesystem::path& runFolder);
    // The empty text, followed by when the strategy rebalances when it does.
    static std::string emptySentence(const std::optional<core::RebalancePeriod>& rebalance);
    // Whether an engine failure's details code says the run has no next-session orders at all.
    static bool meansNoOrders(const std::optional<std::string>& detailsCode);
};

}  // namespace qm::kit
