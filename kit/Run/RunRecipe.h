/*
 * Defines the result as plain values: the constructor fills every member, and the query methods
 * read them without going back to the settings. Each entry pairs the value used with a Now
 * verdict, so unknown, same, changed and gone are handled alike for parameters, settings and whole
 * items. Defaulted equality lets two recipes be compared member by member.
 */
#pragma once
// What a run used set against what the project has now: for every parameter and run setting the
// run recorded, the value it used and whether the project now has the same, another value, or no
// longer has the item at all.
#include <optional>
#include <string>
#include <vector>

#include "core/messages/ParamInfo.h"
#include "core/settings/RunSettings.h"
#include "core/values/Decimal.h"
#include "kit/Run/RunSettingsField.h"

namespace qm::kit {

// Exact decimal equality (1.50 equals 1.5).
struct ExactDecimal {
    // Equality goes through compareDecimals because the same number can have several coefficient
    // and exponent pairs.
    core::Decimal value;
    friend bool operator==(const ExactDecimal& a, const ExactDecimal& b) { return compareDecimals(a.value, b.value) == 0; }
};

// A snapshot: it doesn't follow later edits of the project, so build a new one after a change.
struct RunRecipe {
    template <class T>
    struct Now {
        enum class Case { unknown, same, changed, gone };
        Case kind = Case::unknown;
        std::optional<T> value;  // when changed

        static Now unknown() { return {Case::unknown, std::nullopt}; }
        static Now same() { return {Case::same, std::nullopt}; }
        static Now changed(T v) { return {Case::changed, std::move(v)}; }
        static Now gone() { return {Case::gone, std::nullopt}; }
        // Unknown isn't a difference: with nothing to compare against, no change is claimed.
        bool differs() const { return kind == Case::changed || kind == Case::gone; }
        friend bool operator==(const Now&, const Now&) = default;
    };

    template <class T>
    struct Item {
        T used;
        Now<T> now;
        friend bool operator==(const Item&, const Item&) = default;
    };

    struct Param {
        std::string name;
        double used = 0;
        Now<double> now;
        friend bool operator==(const Param&, const Param&) = default;
    };

    struct Setting {
        RunSettingsField field;
        std::optional<ExactDecimal> used;
        // The value is optional twice over: a changed verdict holding an empty value means the
        // project now has no value for the field, such as a removed exposure limit.
        Now<std::optional<ExactDecimal>> now;
        friend bool operator==(const Setting&, const Setting&) = default;
    };

    struct Account {
        // A cash account keeps both margins empty, so any two cash accounts compare equal.
        AccountKind kind = AccountKind::cash;
        std::optional<core::Ppm> initialMargin;
        std::optional<core::Ppm> maintenanceMargin;
        explicit Account(const core::RunSettings& settings);
        // Needed because RunRecipe's constructor assigns its account item in the body, after the
        // member was default-constructed.
        Account() = default;
        friend bool operator==(const Account&, const Account&) = default;
    };

    std::vector<Param> params;
    std::vector<Setting> settings;
    Item<Account> account;
    Item<BorrowSource> borrow;
    Item<bool> stressDelistings;
    Item<std::optional<core::Day>> start;
    Item<std::optional<core::Day>> end;
    Item<std::optional<core::SecurityID>> benchmark;

    RunRecipe(const core::RunSettings& run, const std::optional<std::map<std::string, double>>& runParams,
              const std::optional<core::RunSettings>& current,
              const std::optional<std::vector<core::ParamInfo>>& declared, const std::map<std::string, double>& saved);

    bool settingsDiffer() const;
    bool differs() const;
    std::vector<Param> changedParams() const;

    friend bool operator==(const RunRecipe&, const RunRecipe&) = default;
};

}  // namespace qm::kit
