/*
 * Combines market sets and translates them between bits and JSON. One table of words and bits
 * serves both reading and writing of lists, and its order is the order in which words are written.
 */
#include "core/messages/Markets.h"

#include <array>
#include <string_view>
#include <utility>

namespace qm::core {

namespace {

constexpr std::array<std::pair<std::string_view, int64_t>, 4> kWords{{
    {"exchange", 1},
    {"crypto", 2},
    {"futures", 4},
    {"forex", 8},
}};

}  // namespace

Markets Markets::of(const std::vector<Markets>& sets) {
    if (sets.empty()) return exchange();
    Markets out;
    for (auto m : sets) out.insert(m);
    return out;
}

Markets Markets::fromJson(const JsonIn& in) {
    if (in.json().is_string()) {
        std::string word = in.string();
        if (word == "both") return both();
        // Futures or forex alone have no bare-word form; they are read from a list, as toJson
        // writes them.
        if (word == "exchange") return exchange();
        if (word == "crypto") return crypto();
        in.corrupted("unknown markets `" + word + "`");
    }
    std::vector<std::string> words;
    for (const auto& e : in.array()) words.push_back(e.string());
    Markets out;
    for (const auto& word : words) {
        bool known = false;
        for (const auto& [w, bit] : kWords) {
            if (w == word) {
                // Bits are or-ed in, so a repeated word changes nothing: exchange, futures,
                // exchange gives 1 | 4 = 5.
                out.rawValue |= bit;
                known = true;
            }
        }
        if (!known) in.corrupted("unknown market `" + word + "`");
    }
    if (out.isEmpty()) in.corrupted("no markets");
    return out;
}

Json Markets::toJson() const {
    if (rawValue == 3) return "both";
    if (rawValue == 2) return "crypto";
    if (rawValue == 1) return "exchange";
    // For example 7 has no word of its own and becomes the list exchange, crypto, futures.
    Json out = Json::array();
    for (const auto& [w, bit] : kWords)
        if (rawValue & bit) out.push_back(std::string(w));
    return out;
}

}  // namespace qm::core
