/*
 * Turns the files of a study folder into text, lines, cells and numbers for the study readers. A
 * table passes from text() to lines() to cells(), and then cell by cell to integer() or number().
 * Lines and cells are views into the caller's string, which has to outlive them. The number
 * parsers return nothing on bad input; the caller, who knows the file and line, then calls one of
 * the throwing helpers.
 */
#include "core/study/StudyFiles.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "core/io/Files.h"

namespace qm::core {

namespace fs = std::filesystem;

std::string StudyFiles::text(const fs::path& folder, std::string_view name) {
    std::string bytes;
    try {
        bytes = readRegularFile(folder / fs::path(std::string(name)));
    } catch (const std::system_error& e) {
        throw RunFileError(std::string(name), 0, e.code().message());
    }
    // Text is accepted only when the lossy conversion gives back the same bytes, so a damaged file
    // is refused rather than silently altered.
    if (utf8Lossy(bytes) != bytes) throw RunFileError(std::string(name), 0, "the file is not UTF-8 text");
    return bytes;
}

bool StudyFiles::exists(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    // Looks at the entry itself without following a link. A status query that fails, for example
    // for lack of permission, counts as absent.
    return fs::symlink_status(folder / fs::path(std::string(name)), ec).type() != fs::file_type::not_found && !ec;
}

std::vector<std::string_view> StudyFiles::lines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    // A closing line feed leaves an empty piece: "a\nb\n" splits into "a", "b" and "", and only
    // that last one goes. Empty text gives no lines at all, while "a\n\n" keeps one empty line.
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::vector<std::string_view> StudyFiles::cells(std::string_view line) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        const size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            // An empty line still gives one empty cell, and "1,,2," gives four: 1, empty, 2,
            // empty.
            out.push_back(line.substr(start));
            return out;
        }
        out.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

std::string StudyFiles::joined(const std::vector<std::string>& cells) {
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) out += ',';
        out += cells[i];
    }
    return out;
}

bool StudyFiles::equal(const std::vector<std::string_view>& cells, const std::vector<std::string>& header) {
    if (cells.size() != header.size()) return false;
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i] != header[i]) return false;
    return true;
}

std::optional<int64_t> StudyFiles::integer(std::string_view cell) {
    std::string_view digits = cell;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // Parsed as unsigned magnitude so that the lowest 64-bit value reads too.
    uint64_t magnitude = 0;
    // With the digits checked above, what can still fail here is a magnitude beyond 64 unsigned
    // bits.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (negative) {
        if (magnitude > uint64_t(INT64_MAX) + 1) return std::nullopt;
        // The magnitude 9223372036854775808 has no positive int64_t to negate, so it is mapped to
        // INT64_MIN directly.
        return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude);
    }
    if (magnitude > uint64_t(INT64_MAX)) return std::nullopt;
    return int64_t(magnitude);
}

std::optional<double> StudyFiles::number(std::string_view cell) {
    std::string_view text = cell;
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        // from_chars takes a minus but no plus, so the plus is removed first; without this check
        // "+-3" would then read as -3.
        if (!text.empty() && (text[0] == '+' || text[0] == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which the finite check rejects; the end check rejects
    // trailing text such as "1.5x".
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

void StudyFiles::notNumber(const std::string& file, int64_t line, std::string_view cell) {
    throw RunFileError(file, line, "`" + std::string(cell) + "` is not a number");
}

void StudyFiles::notInteger(const std::string& file, int64_t line, std::string_view cell) {
    throw RunFileError(file, line, "`" + std::string(cell) + "` is not an integer");
}

void StudyFiles::notDate(const std::string& file, int64_t line, std::string_view cell) {
    throw RunFileError(file, line, "`" + std::string(cell) + "` is not a date");
}

void StudyFiles::badHeader(const std::string& file, const std::vector<std::string>& header) {
    throw RunFileError(file, 1, "expected the header `" + joined(header) + "`");
}

void StudyFiles::badWidth(const std::string& file, int64_t line, size_t width) {
    throw RunFileError(file, line, "expected " + std::to_string(width) + " columns");
}

Day StudyFiles::day(const JsonIn& in) {
    const std::string s = in.string();
    auto d = Day::fromIso(s);
    if (!d) in.corrupted("`" + s + "` is not a date");
    return *d;
}

}  // namespace qm::core
