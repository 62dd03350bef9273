#pragma once
// What a search ranks its trials by: one of six preset measures, or a formula over named measures
// that the engine evaluates. One JSON string everywhere: the preset's name or the formula's text.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace qm::core {

class SearchFitness {
public:
    enum class Preset { sharpe, sortino, cagr, mar, upi, totalReturn };

    static SearchFitness preset(Preset p) { return SearchFitness(p, {}); }
    static SearchFitness formula(std::string text) { return SearchFitness(std::nullopt, std::move(text)); }
    // From typed or stored text; never fails. Space separators and tabs are trimmed from both ends
    // (line breaks stay); a preset's exact name gives the preset, any other text a formula.
    static SearchFitness fromText(std::string_view text);

    // The presets in the order a picker lists them.
    static const std::array<Preset, 6>& presets();
    // The measure names a formula may use, in order.
    static const std::array<std::string_view, 9>& formulaNames();
    static std::string_view presetText(Preset p);

    bool isFormula() const { return !preset_; }
    std::optional<Preset> presetValue() const { return preset_; }
    // The preset's name or the formula's text.
    std::string text() const;
    std::string id() const { return text(); }
    // The name a person reads: a preset's title ("Sharpe", "Total return"), else the formula's text.
    std::string title() const;

    static SearchFitness fromJson(const JsonIn& in) { return fromText(in.string()); }
    Json toJson() const { return text(); }

    // Presets by case; formulas by text; a preset never equals a formula.
    friend bool operator==(const SearchFitness&, const SearchFitness&) = default;

private:
    SearchFitness(std::optional<Preset> p, std::string f) : preset_(p), formula_(std::move(f)) {}
    std::optional<Preset> preset_;
    std::string formula_;  // empty for a preset
};

}  // namespace qm::core

template <>
struct std::hash<qm::core::SearchFitness> {
    size_t operator()(const qm::core::SearchFitness& f) const noexcept {
        if (auto p = f.presetValue()) return static_cast<size_t>(*p);
        return std::hash<std::string>()(f.text()) ^ 0x9e3779b97f4a7c15ull;
    }
};
