/*
 * Turns typed or stored text into a search's ranking measure and back. fromText trims both ends
 * with the two space helpers, then compares the rest with each preset's text; whatever matches
 * none is kept as a formula, unchecked. The same preset texts serve reading and writing, while
 * title() is for display only.
 */
#include "core/messages/SearchFitness.h"

namespace qm::core {

namespace {

// The length of the Unicode space separator or tab that starts at `i`, 0 for anything else.
size_t spaceAt(std::string_view s, size_t i) {
    // Bytes past the end read as 0, which matches no continuation byte, so a sequence cut short is
    // not a space. The unsigned cast keeps bytes from 0x80 up from turning negative.
    auto b = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    unsigned c0 = b(0);
    if (c0 == 0x20 || c0 == 0x09) return 1;
    if (c0 == 0xC2 && b(1) == 0xA0) return 2;                               // U+00A0
    if (c0 == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;               // U+1680
    if (c0 == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A && b(2) >= 0x80)) return 3;  // U+2000..U+200A
    if (c0 == 0xE2 && b(1) == 0x80 && b(2) == 0xAF) return 3;               // U+202F
    if (c0 == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;               // U+205F
    if (c0 == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;               // U+3000
    return 0;
}

// The length of a space separator or tab that ends just before `end`, 0 for anything else.
size_t spaceBefore(std::string_view s, size_t end) {
    // Tries each length backwards and accepts only an exact fit. For "x" followed by C2 A0, length
    // 1 sees A0 and fails, then length 2 matches. `len <= end` stops the offset from wrapping
    // below zero.
    for (size_t len = 1; len <= 3 && len <= end; ++len)
        if (spaceAt(s, end - len) == len) return len;
    return 0;
}

}  // namespace

const std::array<SearchFitness::Preset, 6>& SearchFitness::presets() {
    static const std::array<Preset, 6> list{Preset::sharpe, Preset::sortino, Preset::cagr,
                                            Preset::mar,    Preset::upi,     Preset::totalReturn};
    return list;
}

const std::array<std::string_view, 9>& SearchFitness::formulaNames() {
    static const std::array<std::string_view, 9> names{"cagr", "total_return", "volatility", "sharpe", "sortino",
                                                       "max_drawdown", "mar", "ulcer", "upi"};
    return names;
}

std::string_view SearchFitness::presetText(Preset p) {
    switch (p) {
        case Preset::sharpe: return "sharpe";
        case Preset::sortino: return "sortino";
        case Preset::cagr: return "cagr";
        case Preset::mar: return "mar";
        case Preset::upi: return "upi";
        case Preset::totalReturn: return "total_return";
    }
    return {};
}

SearchFitness SearchFitness::fromText(std::string_view text) {
    size_t begin = 0;
    while (size_t n = spaceAt(text, begin)) begin += n;
    size_t end = text.size();
    // Text of nothing but spaces leaves begin at the end, so this loop is skipped and the result
    // is an empty formula.
    while (end > begin) {
        size_t n = spaceBefore(text, end);
        if (!n) break;
        end -= n;
    }
    std::string_view trimmed = text.substr(begin, end - begin);
    // The match is exact, case included: "  sharpe" with a trailing tab gives the preset, "Sharpe"
    // a formula.
    for (auto p : presets())
        if (presetText(p) == trimmed) return preset(p);
    return formula(std::string(trimmed));
}

std::string SearchFitness::text() const { return preset_ ? std::string(presetText(*preset_)) : formula_; }

std::string SearchFitness::title() const {
    if (preset_) switch (*preset_) {
            case Preset::sharpe: return "Sharpe";
            case Preset::sortino: return "Sortino";
            case Preset::cagr: return "CAGR";
            case Preset::mar: return "MAR";
            case Preset::upi: return "UPI";
            case Preset::totalReturn: return "Total return";
        }
    // Reached by formulas, which are shown as written.
    return text();
}

}  // namespace qm::core
