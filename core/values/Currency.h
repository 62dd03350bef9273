#pragma once
// A currency code of exactly three ASCII capital letters.
#include <compare>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm::core {

class Currency {
public:
    static std::optional<Currency> fromRaw(std::string_view code) {
        if (code.size() != 3) return std::nullopt;
        for (char c : code)
            if (c < 'A' || c > 'Z') return std::nullopt;
        return Currency(std::string(code));
    }
    static Currency usd() { return Currency("USD"); }

    const std::string& rawValue() const { return code_; }
    // False for JPY and KRW: amounts in them show no decimals.
    bool hasCents() const { return code_ != "JPY" && code_ != "KRW"; }

    friend bool operator==(const Currency&, const Currency&) = default;
    friend auto operator<=>(const Currency&, const Currency&) = default;

private:
    explicit Currency(std::string code) : code_(std::move(code)) {}
    std::string code_;
};

}  // namespace qm::core

template <>
struct std::hash<qm::core::Currency> {
    size_t operator()(const qm::core::Currency& c) const noexcept {
        return std::hash<std::string>()(c.rawValue());
    }
};
