#pragma once
// Finds the straight apostrophe where a sentence uses one as an apostrophe ("can't", "the run's",
// "the members' mean"): a person's sentences take the typographic ’ instead. `Code spans` are left
// alone, as are quotes around a word ('x') and a lone ' of a syntax message.
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace qm::test {

// Each word of `text` that holds a straight apostrophe as an apostrophe, outside code spans.
inline std::vector<std::string> straightApostropheWords(std::string_view text) {
    auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    std::vector<std::string> words;
    bool code = false, quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '`') code = !code;
        if (code || text[i] != '\'') continue;
        const bool before = i > 0 && letter(text[i - 1]);
        const bool after = i + 1 < text.size() && letter(text[i + 1]);
        if (!before) {
            quoted = quoted || after;  // opens a quote: 'x'
            continue;
        }
        // After a letter and before none: it closes a quote, or ends a plural's possessive
        // ("the members' mean").
        if (!after && quoted) {
            quoted = false;
            continue;
        }
        if (!after && text[i - 1] != 's') continue;
        size_t from = i, to = i + 1;
        while (from > 0 && letter(text[from - 1])) --from;
        while (to < text.size() && letter(text[to])) ++to;
        words.emplace_back(text.substr(from, to - from));
    }
    return words;
}

}  // namespace qm::test
