#pragma once
// The runs search language's pieces that other searches share: the comparison of a figure with a
// number (">", ">=", "<", "<=").
#include <optional>
#include <string_view>

namespace qm::kit {

struct RunFilter {
    enum class Comparison { above, atLeast, below, atMost };

    // ">", ">=", "<", "<=".
    static std::string_view rawValue(Comparison c) {
        switch (c) {
            case Comparison::above: return ">";
            case Comparison::atLeast: return ">=";
            case Comparison::below: return "<";
            case Comparison::atMost: return "<=";
        }
        return ">";
    }
    static std::optional<Comparison> comparison(std::string_view raw) {
        if (raw == ">") return Comparison::above;
        if (raw == ">=") return Comparison::atLeast;
        if (raw == "<") return Comparison::below;
        if (raw == "<=") return Comparison::atMost;
        return std::nullopt;
    }
    // Whether `value` stands in relation `c` to `number` (false when either is not a number).
    static bool holds(Comparison c, double value, double number) {
        switch (c) {
            case Comparison::above: return value > number;
            case Comparison::atLeast: return value >= number;
            case Comparison::below: return value < number;
            case Comparison::atMost: return value <= number;
        }
        return false;
    }
};

}  // namespace qm::kit
