#pragma once
// The settings of a run beside its script: period, starting cash and account currency, the
// account, costs, limits, the benchmark, cash transfers and quantity steps. Every field is
// optional; an absent field is left out of the JSON and the engine applies its default.
//
// Build with designated initialisers in field order: RunSettings{.start = …, .slippage = …}.
// Reading is strict: the eighteen keys below are the only ones a settings object may hold.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "core/settings/Account.h"
#include "core/settings/Borrow.h"
#include "core/settings/Commission.h"
#include "core/settings/DelistingPolicy.h"
#include "core/settings/ExposureLimits.h"
#include "core/settings/QuantitySteps.h"
#include "core/settings/TickRule.h"
#include "core/settings/Transfer.h"
#include "core/values/Currency.h"
#include "core/values/Day.h"
#include "core/values/Money.h"
#include "core/values/Ppm.h"
#include "core/values/SecurityID.h"

namespace qm::core {

struct RunSettings {
    std::optional<Day> start{};                       // "start": absent, the data's first day
    std::optional<Day> end{};                         // "end": absent, the data's last day
    std::optional<Money> initialCash{};               // "initial_cash": absent, defaultInitialCash
    std::optional<Account> account{};                 // "account": absent, a cash account
    std::optional<ExposureLimits> exposure{};         // "exposure"
    std::optional<Ppm> volumeCap{};                   // "volume_cap": absent, every order fills in full
    std::optional<TickRule> tick{};                   // "tick"
    std::optional<Commission> commission{};           // "commission"
    std::optional<Ppm> slippage{};                    // "slippage"
    std::optional<Ppm> cashRate{};                    // "cash_rate": earned on idle cash
    std::optional<Ppm> marginRate{};                  // "margin_rate": paid on borrowed cash
    std::optional<Ppm> shortRebate{};                 // "short_rebate": earned on short collateral
    std::optional<Borrow> borrow{};                   // "borrow": absent, a flat rate at the default
    std::optional<DelistingPolicy> delisting{};       // "delisting"
    std::optional<SecurityID> benchmark{};            // "benchmark": absent, no comparison
    std::optional<std::vector<Transfer>> transfers{};  // "transfers": by date; [] differs from absent
    std::optional<QuantitySteps> quantity{};          // "quantity"
    std::optional<Currency> currency{};               // "currency": absent, USD

    // Starting cash when `initialCash` is absent: 100,000.
    static constexpr Money defaultInitialCash{100'000'000'000};

    // The keys of a settings object, in writing order.
    static constexpr std::array<std::string_view, 18> keys = {
        "start",    "end",      "account",      "exposure",   "tick",      "commission",
                "slippage", "borrow",   "delisting",    "benchmark",  "transfers", "quantity",
                "currency", "initial_cash", "volume_cap", "cash_rate", "margin_rate", "short_rebate"};

    // `currency`, else USD.
    Currency accountCurrency() const { return currency.value_or(Currency::usd()); }
    // `initialCash`, else defaultInitialCash.
    Money initialCashInForce() const { return initialCash.value_or(defaultInitialCash); }
    // `account`, else a cash account.
    Account accountInForce() const { return account.value_or(Account::cash()); }
    // The quantity steps, else the defaults (whole shares, coins in 8 decimals).
    QuantitySteps quantityInForce() const { return quantity.value_or(QuantitySteps{}); }
    // True only when the delisting policy asks for total losses.
    bool stressDelistings() const { return delisting && delisting->isStressTest(); }

    // Strict: any key but the eighteen fails with "unknown key `…`" at that key's path. Values
    // are not checked for range or against each other here; editing enforces limits.
    static RunSettings fromJson(const JsonIn& in);
    // Present fields only, in key order; a present empty list of transfers is written as [].
    Json toJson() const;

    friend bool operator==(const RunSettings&, const RunSettings&) = default;
};

}  // namespace qm::core

// Equal settings write the same JSON and unequal ones differ in it, so the compact text hashes
// over every field.
template <>
struct std::hash<qm::core::RunSettings> {
    size_t operator()(const qm::core::RunSettings& s) const {
        return std::hash<std::string>()(qm::core::dumpCompact(s.toJson()));
    }
};
