/*
 * Turns security and action kinds into words and back. Both directions search the same table, so a
 * new enumerator needs a row there and a larger array size; without the row, writing it falls back
 * to “stock” or “SPLIT” and reading its word gives nothing.
 */
#include "engine/data/DataTypes.h"

#include <array>
#include <utility>

namespace qm::engine::data {

namespace {
constexpr std::array<std::pair<SecurityKind, std::string_view>, 6> kKindWords{{
    {SecurityKind::stock, "stock"},
    {SecurityKind::etf, "etf"},
    {SecurityKind::index, "index"},
    {SecurityKind::crypto, "crypto"},
    {SecurityKind::future, "future"},
    {SecurityKind::forex, "forex"},
}};
constexpr std::array<std::pair<ActionKind, std::string_view>, 5> kActionWords{{
    {ActionKind::split, "SPLIT"},
    {ActionKind::dividend, "DIVIDEND"},
    {ActionKind::spinoff, "SPINOFF"},
    {ActionKind::merger, "MERGER"},
    {ActionKind::roll, "ROLL"},
}};
}  // namespace

// Changes only the bytes a to z, so the bytes of other UTF-8 letters stay whole.
std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string_view kindWord(SecurityKind kind) {
    for (const auto& [k, w] : kKindWords)
        if (k == kind) return w;
    return "stock";
}

std::optional<SecurityKind> kindFromWord(std::string_view word) {
    std::string lower(word);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Other accepted words, compared after lower-casing. They work for reading only: “Coins” is
    // read as crypto, and kindWord writes that back as “crypto”.
    if (lower == "futures") lower = "future";
    if (lower == "coin" || lower == "coins") lower = "crypto";
    if (lower == "fund") lower = "etf";
    for (const auto& [k, w] : kKindWords)
        if (w == lower) return k;
    return std::nullopt;
}

std::string_view actionWord(ActionKind kind) {
    for (const auto& [k, w] : kActionWords)
        if (k == kind) return w;
    return "SPLIT";
}

std::optional<ActionKind> actionFromWord(std::string_view word) {
    std::string upper = upperAscii(word);
    for (const auto& [k, w] : kActionWords)
        if (w == upper) return k;
    return std::nullopt;
}

}  // namespace qm::engine::data
