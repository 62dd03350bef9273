#pragma once
// Margins of instruments settled daily at their mark (futures, forex), as shares of the
// instrument's value, long or short, with rates of their own for particular instruments.
#include <map>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/settings/SettledRates.h"
#include "core/values/Ppm.h"

namespace qm::core {

struct SettledMargin {
    std::optional<Ppm> initial{};                                   // "initial"
    std::optional<Ppm> maint{};                                     // "maint"
    std::optional<std::map<std::string, SettledRates>> overrides{};  // "overrides", by instrument name

    // The engine's margins when none are set: futures 10% / 9%, forex 5% / 4%.
    static constexpr SettledRates futuresDefaults{Ppm{100'000}, Ppm{90'000}};
    static constexpr SettledRates forexDefaults{Ppm{50'000}, Ppm{40'000}};

    static SettledMargin fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const SettledMargin&, const SettledMargin&) = default;
};

}  // namespace qm::core
