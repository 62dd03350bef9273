/*
 * Finds a script's kind by decoding the whole text into characters, gathering them line by line,
 * and letting the first line with a deciding word settle the answer. Each character keeps its byte
 * position and size, so words are cut from the original text rather than encoded again. Decoding
 * accepts malformed input, which can then only fail to match a keyword.
 */
#include "kit/Results/ScriptKindOf.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm::kit {

namespace {

// One decoded character: its code point and the bytes it took. Bytes that are not UTF-8 stand
// for themselves as U+FFFD.
struct Char {
    char32_t cp;
    size_t at;
    size_t size;
};

std::vector<Char> decode(std::string_view s) {
    std::vector<Char> out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length; 0 marks a byte that can't start a character.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t cp = 0xFFFD;
        if (n == 1) {
            cp = c;
        } else if (n > 1 && i + n <= s.size()) {
            // The mask keeps the lead byte's payload: for C3 A9, n is 2, C3 & 1F gives 3, and 3 <<
            // 6 | 29 gives E9.
            cp = c & (0x7F >> n);
            bool ok = true;
            for (size_t k = 1; k < n; ++k) {
                unsigned char d = static_cast<unsigned char>(s[i + k]);
                if ((d >> 6) != 2) {
                    ok = false;
                    break;
                }
                cp = (cp << 6) | (d & 0x3F);
            }
            if (!ok) {
                cp = 0xFFFD;
                // Stepping one byte keeps a broken sequence from swallowing a line end that
                // follows it.
                n = 1;
            }
        } else {
            n = 1;
        }
        out.push_back({cp, i, n});
        i += n;
    }
    return out;
}

bool isNewline(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhite(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680) return true;
    if (c >= 0x2000 && c <= 0x200A) return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The first word of a line, before any "//"; empty when the line has none.
std::string firstWord(std::string_view text, const std::vector<Char>& line) {
    std::string word;
    for (size_t k = 0; k < line.size(); ++k) {
        const Char& ch = line[k];
        if (ch.cp == '/' && k + 1 < line.size() && line[k + 1].cp == '/') break;
        if (isWhite(ch.cp)) {
            if (!word.empty()) break;
            continue;
        }
        word.append(text.substr(ch.at, ch.size));
    }
    return word;
}

}  // namespace

std::optional<core::ScriptKind> scriptKindOf(std::string_view text) {
    const auto chars = decode(text);
    std::vector<Char> line;
    auto decide = [&](bool& decided) -> std::optional<core::ScriptKind> {
        std::string w = firstWord(text, line);
        line.clear();
        // Leaves decided false, so the scan goes on; the empty line between CR and LF passes here
        // too.
        if (w.empty() || w == "language") return std::nullopt;
        decided = true;
        if (w == "strategy") return core::ScriptKind::strategy;
        if (w == "scan") return core::ScriptKind::scan;
        return std::nullopt;
    };
    bool decided = false;
    for (const Char& ch : chars) {
        if (!isNewline(ch.cp)) {
            line.push_back(ch);
            continue;
        }
        auto kind = decide(decided);
        if (decided) return kind;
    }
    // The last line may have no line end, so what remains is judged here.
    auto kind = decide(decided);
    if (decided) return kind;
    return std::nullopt;
}

}  // namespace qm::kit
