#pragma once
// The engine's answer to "run.holdings": what a run held at one day's close, with the account's
// cash, equity and exposure. Account amounts are in `currency`; a position's prices are in its
// own price currency.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/run/Direction.h"
#include "core/values/Currency.h"
#include "core/values/Day.h"
#include "core/values/Moment.h"
#include "core/values/Money.h"
#include "core/values/SecurityID.h"

namespace qm::core {

struct Holdings {
    struct Position {
        SecurityID security;  // "id"
        std::string ticker;
        std::string name;
        std::string kind;  // the security kind's lower-case word ("stock", "future", "crypto", …)
        std::optional<int64_t> strategy;  // index into `strategies`
        Direction side = Direction::long_;
        int64_t steps = 0;  // "quantity"
        std::optional<int64_t> decimals;
        std::optional<std::string> contract;
        std::optional<Money> pointValue;  // "point_value"
        std::optional<Currency> currency;
        Moment entry;
        Money cost;   // average cost of one unit, price currency
        Money close;  // closing price of one unit, price currency
        Money value;  // account currency
        std::optional<double> weight;
        Money openPnL;  // "open_pnl", account currency
        int64_t barsHeld = 0;  // "bars_held"
        std::optional<bool> settled;  // futures and forex pairs settle at every close

        // Read in the order "ticker", "name", "kind", "strategy", "side", "decimals", "contract",
        // "currency", "entry", "cost", "close", "value", "weight", "settled", "id", "quantity",
        // "point_value", "open_pnl", "bars_held".
        static Position fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Position&, const Position&) = default;
    };

    Day date;
    Day first;
    Day last;
    Currency currency = Currency::usd();
    std::optional<std::vector<std::string>> strategies;
    std::vector<Position> positions;
    Money cash;
    Money shortProceeds;  // "short_proceeds"
    Money equity;
    Money gross;
    Money net;

    // Read in the order "date", "first", "last", "currency", "strategies", "positions", "cash",
    // "equity", "gross", "net", "short_proceeds".
    static Holdings fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const Holdings&, const Holdings&) = default;
};

}  // namespace qm::core
