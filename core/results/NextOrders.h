#pragma once
// The engine's answer to "run.orders": the orders a run's strategy places in the session after
// its last day, the orders the backtest filled at the last close, market totals, and whether the
// orders are still current. With a template the engine also writes them out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "core/run/OrderKind.h"
#include "core/run/Side.h"
#include "core/values/Currency.h"
#include "core/values/Day.h"
#include "core/values/Money.h"
#include "core/values/Quantity.h"

namespace qm::core {

// Whether a run's orders are still for the coming session.
enum class OrdersStatus { current, stale, otherData, sealed, unknown };

template <>
struct EnumText<OrdersStatus> {
    static constexpr std::array<std::pair<OrdersStatus, std::string_view>, 5> values{{
        {OrdersStatus::current, "current"},
        {OrdersStatus::stale, "stale"},
        {OrdersStatus::otherData, "other_data"},
        {OrdersStatus::sealed, "sealed"},
        {OrdersStatus::unknown, "unknown"},
    }};
};

struct NextOrders {
    using Status = OrdersStatus;

    struct Order {
        std::string strategy;
        int64_t security = 0;  // "id"
        std::string ticker;
        std::optional<std::string> name;
        Side action = Side::buy;
        int64_t steps = 0;  // "quantity"
        std::optional<int64_t> decimals;
        std::optional<bool> coin;
        std::optional<std::string> contract;
        std::optional<Money> pointValue;  // "point_value"
        std::optional<Currency> currency;
        std::optional<bool> forex;
        OrderKind kind = OrderKind::marketOpen;  // "type"
        std::optional<Money> limit;
        std::optional<Money> stop;
        std::optional<Money> estimate;
        std::optional<Money> value;
        std::string reason;
        std::optional<std::string> dueSince;  // "due_since"

        // steps × 10^-decimals, no decimals when absent.
        Quantity quantity() const { return Quantity{steps, static_cast<int>(decimals.value_or(0))}; }
        bool isCoin() const { return coin.value_or(false); }
        bool isForex() const { return forex.value_or(false); }
        // The currency of its prices; USD when the order names none.
        Currency priceCurrency() const { return currency.value_or(Currency::usd()); }
        bool isMarket() const { return kind == OrderKind::marketOpen || kind == OrderKind::marketClose; }

        static Order fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Order&, const Order&) = default;
    };

    struct Written {
        std::string path;
        std::string templateText;  // "template"
        int64_t orders = 0;
        std::optional<int64_t> leftOut;  // "left_out": orders to be placed by hand

        static Written fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Written&, const Written&) = default;
    };

    // A live account's position that the account and its strategy hold in different amounts: the
    // orders cover what the account holds, and `sentence` says what differs.
    struct Difference {
        int64_t security = 0;  // "id"
        std::string ticker;
        int64_t account = 0;   // signed steps the account holds (short negative)
        int64_t strategy = 0;  // signed steps its strategy's backtest holds
        std::optional<int64_t> decimals;
        std::string sentence;

        static Difference fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Difference&, const Difference&) = default;
    };

    std::string run;
    std::string after;  // the run's last day, "YYYY-MM-DD"
    std::optional<std::string> dataLast;  // "data_last"
    Status status = Status::unknown;
    std::vector<Order> orders;
    std::vector<Order> excluded;  // filled at the last close, which has passed
    std::optional<Money> marketBuys;   // "market_buys"
    std::optional<Money> marketSells;  // "market_sells"
    std::optional<Written> written;
    std::optional<std::string> text;
    std::optional<bool> live;
    std::optional<std::vector<Difference>> differences;  // a live account's only; absent when none

    // Current and unknown orders are due; stale, other-data and sealed ones are not.
    static bool isDue(Status s) { return s == Status::current || s == Status::unknown; }
    bool isDue() const { return isDue(status); }
    bool isLive() const { return live.value_or(false); }
    std::optional<Day> afterDay() const { return Day::fromIso(after); }
    std::optional<Day> dataLastDay() const { return dataLast ? Day::fromIso(*dataLast) : std::nullopt; }
    // The price currency of the first market order on the side asked for (buys and covers, or
    // sells and shorts); `excluded` is not looked at.
    std::optional<Currency> marketCurrency(bool buys) const;

    static NextOrders fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const NextOrders&, const NextOrders&) = default;
};

}  // namespace qm::core
