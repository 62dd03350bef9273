#pragma once
// The borrow cost of short positions: a flat yearly rate, or rates taken from a data series.
// JSON: {"type": "flat", "rate": ppm} or {"type": "series", "rate": name, "htb": name}.
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/values/Ppm.h"

namespace qm::core {

class Borrow {
public:
    enum class Kind { flat, series };

    // The names of the data series the application writes.
    static constexpr std::string_view rateSeriesName = "borrow_rate";
    static constexpr std::string_view hardToBorrowSeriesName = "htb";
    // The engine's flat rate when the settings hold no borrow member.
    static constexpr Ppm defaultFlatRate{0};

    // A flat rate of 0.
    Borrow() = default;
    static Borrow flat(Ppm rate) { return Borrow(Kind::flat, rate, {}, std::nullopt); }
    // Each stock's rate from the series `rate`; `htb` names a series marking hard-to-borrow
    // stocks, in which new shorts are blocked.
    static Borrow series(std::string rate, std::optional<std::string> htb = std::nullopt) {
        return Borrow(Kind::series, Ppm{0}, std::move(rate), std::move(htb));
    }

    Kind kind() const { return kind_; }
    bool isFlat() const { return kind_ == Kind::flat; }
    bool isSeries() const { return kind_ == Kind::series; }
    // The rate of a flat borrow (0 for a series).
    Ppm flatRate() const { return flatRate_; }
    // The rate series of a series borrow (empty for a flat one).
    const std::string& rateSeries() const { return rateSeries_; }
    // The hard-to-borrow series of a series borrow, when named.
    const std::optional<std::string>& htb() const { return htb_; }

    static Borrow fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const Borrow&, const Borrow&) = default;

private:
    Borrow(Kind kind, Ppm flat, std::string series, std::optional<std::string> htb)
        : kind_(kind), flatRate_(flat), rateSeries_(std::move(series)), htb_(std::move(htb)) {}
    Kind kind_ = Kind::flat;
    Ppm flatRate_{0};
    std::string rateSeries_;
    std::optional<std::string> htb_{};
};

}  // namespace qm::core
