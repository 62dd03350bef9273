#include "core/csv/RunFileError.h"

namespace qm::core {

namespace {
std::string sentence(const std::string& file, int64_t line, const std::string& message) {
    std::string s = file;
    if (line >= 1) s += ", line " + std::to_string(line);
    s += ": ";
    s += message;
    return s;
}
}  // namespace

RunFileError::RunFileError(std::string file, int64_t line, std::string message)
    : std::runtime_error(sentence(file, line, message)),
      file_(std::move(file)),
      line_(line),
      message_(std::move(message)) {}

std::string utf8Lossy(std::string_view s) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) len = 3, lo = 0xA0;
        else if (c >= 0xE1 && c <= 0xEC) len = 3;
        else if (c == 0xED) len = 3, hi = 0x9F;
        else if (c >= 0xEE && c <= 0xEF) len = 3;
        else if (c == 0xF0) len = 4, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else if (c == 0xF4) len = 4, hi = 0x8F;
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // Take the longest valid prefix; a broken sequence becomes one replacement character.
        size_t k = 1;
        while (k < len && i + k < n) {
            unsigned char b = static_cast<unsigned char>(s[i + k]);
            unsigned l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
            if (b < l || b > h) break;
            ++k;
        }
        if (k == len) out.append(s.substr(i, len));
        else out += kReplacement;
        i += k;
    }
    return out;
}

}  // namespace qm::core
