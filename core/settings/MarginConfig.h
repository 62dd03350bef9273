#pragma once
// The margins of a Reg T margin account. Every field is optional; an absent one takes the
// engine's default.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/settings/MaintOverride.h"
#include "core/settings/SettledMargin.h"
#include "core/settings/ShortTier.h"
#include "core/values/Ppm.h"

namespace qm::core {

struct MarginConfig {
    std::optional<Ppm> initialLong{};                                 // "initial_long"
    std::optional<Ppm> initialShort{};                                // "initial_short"
    std::optional<Ppm> maintLong{};                                   // "maint_long"
    std::optional<std::vector<ShortTier>> maintShortTiers{};          // "maint_short_tiers", as written
    std::optional<std::map<std::string, MaintOverride>> overrides{};  // "overrides", by security name
    std::optional<SettledMargin> futures{};                           // "futures"
    std::optional<SettledMargin> forex{};                             // "forex"

    // The engine's margins of stocks when none are set.
    static constexpr Ppm defaultInitialLong{500'000};
    static constexpr Ppm defaultInitialShort{500'000};
    static constexpr Ppm defaultMaintLong{250'000};

    // The margins in force: each number as set, else its default.
    Ppm initialLongInForce() const { return initialLong.value_or(defaultInitialLong); }
    Ppm initialShortInForce() const { return initialShort.value_or(defaultInitialShort); }
    Ppm maintLongInForce() const { return maintLong.value_or(defaultMaintLong); }
    SettledRates futuresInForce() const;
    SettledRates forexInForce() const;

    // The keys of a margin configuration, in writing order.
    static constexpr std::array<std::string_view, 7> keys = {"overrides", "futures", "forex", "initial_long", "initial_short", "maint_long",
                "maint_short_tiers"};
    // Reads strictly; `alsoAllowing` names keys of an enclosing record that share the object
    // ("type" of an account).
    static MarginConfig fromJson(const JsonIn& in, std::span<const std::string_view> alsoAllowing);
    static MarginConfig fromJson(const JsonIn& in) { return fromJson(in, {}); }
    Json toJson() const;
    // Writes the present fields into `object`, after what it holds.
    void writeInto(Json& object) const;

    friend bool operator==(const MarginConfig&, const MarginConfig&) = default;
};

}  // namespace qm::core
