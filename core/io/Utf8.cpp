/*
 * Walks bytes one UTF-8 sequence at a time. utf8StepAt judges the sequence at one offset, and the
 * validity check and the escaping both advance by its answer, so they agree on what is well
 * formed.
 */
#include "core/io/Utf8.h"

namespace qm::core {

// `i` must be below s.size(), since the first byte is read unchecked.
Utf8Step utf8StepAt(std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {1, true};
    size_t len = 0;
    // Narrowed for four lead bytes: after E0 and F0 it shuts out overlong forms, after ED
    // surrogates, after F4 code points past U+10FFFF.
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) len = 3, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC) len = 3;
    else if (c == 0xED) len = 3, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF) len = 3;
    else if (c == 0xF0) len = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) len = 4;
    else if (c == 0xF4) len = 4, hi = 0x8F;
    // A stray continuation byte, C0, C1 or F5 and above can't begin a sequence.
    if (len == 0) return {1, false};
    size_t k = 1;
    while (k < len && i + k < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? lo : 0x80u) || b > (k == 1 ? hi : 0xBFu)) break;
        ++k;
    }
    // E2 82 followed by "A", or by the end of the text, gives {2, false}.
    return {k, k == len};
}

namespace {
// The length of the well-formed sequence starting at `i`, or 0 when the byte there starts none.
size_t utf8SequenceAt(std::string_view s, size_t i) {
    const Utf8Step step = utf8StepAt(s, i);
    return step.complete ? step.length : 0;
}
}  // namespace

size_t firstInvalidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = utf8SequenceAt(bytes, i);
        if (n == 0) return i;
        i += n;
    }
    return std::string_view::npos;
}

bool isValidUtf8(std::string_view bytes) { return firstInvalidUtf8(bytes) == std::string_view::npos; }

std::string utf8Escaped(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() + 16);
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = utf8SequenceAt(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
        // Moves on by one byte only, so the next is judged afresh: E2 82 41 becomes `\xE2\x82A`.
        ++i;
    }
    return out;
}

}  // namespace qm::core
