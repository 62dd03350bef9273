/*
 * Checks the words shown for the next session's orders: the cells and headings of their table, the
 * note on their status, the totals, the disclaimer and the sentence for an empty list. The inputs
 * are orders and a NextOrders built by hand, whose live, status and differences fields decide
 * which wording comes out. Run facts are instead read from a config.json in a temporary folder,
 * and the rebalance period found there is the kind of value the empty sentence takes. Locales are
 * passed in with each call that formats numbers or dates, so the expected texts don't depend on
 * the machine's settings.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/io/Files.h"
#include "kit/Results/OrderWords.h"

using namespace qm;
using namespace qm::kit;
using Order = core::NextOrders::Order;

namespace {
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Fills in just the ticker and the kind. Limit, contract, point value and reason stay unset, so a
// test adds the one it is about.
Order order(core::OrderKind kind) {
    Order o;
    o.ticker = "AAA";
    o.kind = kind;
    return o;
}
}  // namespace

TEST(OrderWordsTest, OrdersContractsAndHeadings) {
    auto limit = order(core::OrderKind::limit);
    EXPECT_EQ(OrderWords::order(limit, kEnglish), "Limit \u2014");  // a missing limit
    // Money counts millionths of a unit, so 12'500'000 is $12.50.
    limit.limit = core::Money{12'500'000};
    // A result of 0 from rfind with start position 0 means the text begins with these words. What
    // follows the price is left open.
    EXPECT_EQ(OrderWords::order(limit, kEnglish).rfind("Limit $12.50", 0), 0u);
    EXPECT_EQ(OrderWords::order(order(core::OrderKind::marketClose), kEnglish), "Market on close");
    auto future = order(core::OrderKind::marketOpen);
    future.contract = "ESH6";
    EXPECT_EQ(OrderWords::contract(future, kEnglish), "ESH6");
    // The point value is optional: without it the contract stands alone, and with 50'000'000
    // millionths it gains "$50.00 a point".
    future.pointValue = core::Money{50'000'000};
    EXPECT_EQ(OrderWords::contract(future, kEnglish), "ESH6, $50.00 a point");
    EXPECT_EQ(OrderWords::quantityHeading({order(core::OrderKind::stop)}), "Shares");
    // One order with a contract is enough to change the heading of the whole column, because
    // futures aren't counted in shares.
    EXPECT_EQ(OrderWords::quantityHeading({order(core::OrderKind::stop), future}), "Quantity");
    EXPECT_EQ(OrderWords::action(core::Side::cover), "Cover");
}

TEST(OrderWordsTest, NotesTotalsAndTheDisclaimer) {
    core::NextOrders n;
    n.after = "2025-01-03";
    n.status = core::OrdersStatus::current;
    // Orders that are current have no note at all, so callers must test the optional before they
    // use it.
    EXPECT_FALSE(OrderWords::statusNote(n, kEnglish));
    n.status = core::OrdersStatus::stale;
    auto note = OrderWords::statusNote(n, kEnglish);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->runAgain);
    EXPECT_NE(note->sentence.find("now ends another day."), std::string::npos);
    EXPECT_NE(note->sentence.find("Run again"), std::string::npos);
    // A live account's orders come from its replay: the note asks for the account's update.
    n.live = true;
    for (auto status : {core::OrdersStatus::stale, core::OrdersStatus::otherData}) {
        n.status = status;
        note = OrderWords::statusNote(n, kEnglish);
        ASSERT_TRUE(note);
        // The flag stays true for a live account although the sentence no longer says "Run again":
        // the flag and the wording are chosen separately.
        EXPECT_TRUE(note->runAgain);
        EXPECT_EQ(note->sentence.find("Run again"), std::string::npos) << note->sentence;
        EXPECT_NE(note->sentence.find("Update"), std::string::npos) << note->sentence;
    }
    // Back to a run's orders, so that the checks below don't see the live wording. A sealed status
    // still has a note, but one that doesn't offer to run again.
    n.live.reset();
    n.status = core::OrdersStatus::sealed;
    EXPECT_FALSE(OrderWords::statusNote(n, kEnglish)->runAgain);
    EXPECT_EQ(OrderWords::subtitle(n, kEnglish), "For the session after Friday, January 3, 2025");
    // Written as every other date of the application, whatever order the platform's long format has.
    EXPECT_EQ(OrderWords::subtitle(n, QLocale::c()), "For the session after Friday, January 3, 2025");
    // The locale supplies the names and the order of day and month, while the words around the
    // date stay English.
    EXPECT_EQ(OrderWords::subtitle(n, QLocale(QLocale::German, QLocale::Germany)),
              "For the session after Freitag, 3. Januar 2025");
    // Text that isn't a date is shown as it stands instead of being dropped or replaced.
    n.after = "soon";
    EXPECT_EQ(OrderWords::subtitle(n, kEnglish), "For the session after soon");
    EXPECT_EQ(OrderWords::total(std::nullopt, n, true, core::Currency::usd(), kEnglish), "\u2014");
    // 1'234'600'000 millionths are $1,234.60, which is rounded to whole dollars as $1,235. A
    // missing total gives a dash, not a zero.
    EXPECT_EQ(OrderWords::total(core::Money{1'234'600'000}, n, true, core::Currency::usd(), kEnglish), "$1,235");
    EXPECT_EQ(OrderWords::disclaimer(n).rfind("Hypothetical results", 0), 0u);
    n.live = true;
    EXPECT_EQ(OrderWords::disclaimer(n).rfind("Your fills, replayed", 0), 0u);
    // Only a code that says there are no orders counts here; another code, or none, does not.
    EXPECT_TRUE(OrderWords::meansNoOrders("FLAT_AT_CLOSE_NO_ORDERS"));
    EXPECT_FALSE(OrderWords::meansNoOrders("NOT_FOUND"));
    EXPECT_FALSE(OrderWords::meansNoOrders(std::nullopt));
}

TEST(OrderWordsTest, RunFactsComeFromTheRunsConfig) {
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    // Every case shares one folder, so a null config has to delete the file an earlier call may
    // have left. Removing a file that isn't there is no error for std::filesystem::remove, which
    // the first case relies on.
    auto facts = [&](const char* config) {
        if (config) core::writeFileAtomically(folder / "config.json", config);
        else std::filesystem::remove(folder / "config.json");
        return OrderWords::runFacts(folder);
    };
    struct Case {
        const char* what;
        const char* config;
        bool portfolio;
        std::optional<core::RebalancePeriod> rebalance;
    };
    // A missing file and one that can't be parsed both give the plain answer, no portfolio and no
    // rebalance, instead of an exception. In the portfolio the first strategy has no period, the
    // second says month and the third week: the month is reported.
    const std::vector<Case> cases = {
        {"no file", nullptr, false, std::nullopt},
        {"not JSON", "{", false, std::nullopt},
        {"a plain strategy", R"({"strategy":{"markets":"exchange"},"run":{}})", false, std::nullopt},
        {"a rebalancing strategy", R"({"strategy":{"rebalance":{"every":"week"}},"run":{}})", false,
         core::RebalancePeriod::week()},
        {"a portfolio whose second strategy rebalances",
         R"({"portfolio":{"mode":"fixed","strategies":[{"strategy":{}},{"strategy":{"rebalance":{"every":"month"}}},)"
         R"({"strategy":{"rebalance":{"every":"week"}}}]},"run":{}})",
         true, core::RebalancePeriod::month()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto f = facts(c.config);
        EXPECT_EQ(f.portfolio, c.portfolio);
        EXPECT_EQ(f.rebalance, c.rebalance);
    }
    EXPECT_EQ(OrderWords::emptySentence(std::nullopt), OrderWords::emptyText);
    // The monthly hint is added after the usual empty text and doesn't replace it, hence the
    // leading space.
    std::string monthly(OrderWords::emptyText);
    monthly += " The strategy rebalances on the first trading day of each month: run it after that day\u2019s close for "
               "its rebalance orders.";
    EXPECT_EQ(OrderWords::emptySentence(core::RebalancePeriod::month()), monthly);
}

// The grid's reason leaves out what the account and the strategy hold where the list of differences
// under the grid says it for that security, and keeps every other reason whole.
TEST(OrderWordsTest, AReasonSaysTheHoldingsOnlyWhereTheDifferencesDoNot) {
    core::NextOrders n;
    n.live = true;
    // Security 7 is the one listed difference. Its id is what the orders below are matched by.
    core::NextOrders::Difference listed;
    listed.security = 7;
    listed.ticker = "AAA";
    listed.account = 4827;
    listed.strategy = 1262;
    listed.sentence = "AAA: the account holds 4,827 shares, its strategy 1,262.";
    n.differences = std::vector{listed};
    struct Case {
        int64_t security;
        std::string reason;
        std::string shown;
    };
    // The second case names other holdings than the listed difference, 10 short against 4,827, and
    // still loses its parenthesis: the match goes by security and not by the figures. Security 8
    // isn't listed, so its reason is the only place that gives its holdings and must stay whole.
    const Case cases[] = {
        {7, "rebalance (the account holds 4,827, the strategy 1,262)", "rebalance"},
        {7, "exit signal (the account holds 10 short, the strategy none)", "exit signal"},
        {7, "trim", "trim"},
        {8, "rebalance (the account holds 20, the strategy 5)", "rebalance (the account holds 20, the strategy 5)"},
    };
    std::vector<Order> orders;
    for (const auto& c : cases) {
        Order o = order(core::OrderKind::marketOpen);
        o.security = c.security;
        o.reason = c.reason;
        EXPECT_EQ(OrderWords::reason(o, n), c.shown) << c.reason;
        orders.push_back(o);
    }
    // The list version must agree with the single one, order by order, and keep length and
    // sequence. The size is asserted first because the loop indexes both lists.
    const auto shown = OrderWords::shownOrders(orders, n);
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].reason, cases[i].shown);
        EXPECT_EQ(shown[i].security, cases[i].security);
    }
    // A run's orders (no differences listed) keep their reasons whole.
    core::NextOrders run;
    // The same security and reason as the first case, so the missing differences are all that
    // keeps the parenthesis.
    Order o = order(core::OrderKind::marketOpen);
    o.security = 7;
    o.reason = cases[0].reason;
    EXPECT_EQ(OrderWords::reason(o, run), cases[0].reason);
}
