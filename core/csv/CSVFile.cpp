/*
 * Loads a run file whole, accepts or refuses its header, and holds the number parser and error
 * reports that rows use. Both ways of making a CSVFile end in checkHeader, which also sets the
 * strategy flag that forEachRow turns into the column offset. The row helpers all fail through
 * Row::fail, which adds the file and the line.
 */
#include "core/csv/CSVFile.h"

#include <cstring>
#include <system_error>

#include "core/io/Files.h"

namespace qm::core {

namespace {
std::string fileName(const std::filesystem::path& path) { return path.filename().string(); }
}  // namespace

CSVFile::CSVFile(const std::filesystem::path& path, std::string_view header,
                 const std::vector<std::string_view>& extras)
    : name_(fileName(path)) {
    try {
        bytes_ = readRegularFile(path);
    } catch (const std::system_error& e) {
        throw RunFileError(name_, 0, e.code().message());
    }
    checkHeader(header, extras);
}

CSVFile CSVFile::fromBytes(std::string name, std::string bytes, std::string_view header,
                           const std::vector<std::string_view>& extras) {
    // This constructor checks nothing, so the header check has to run before the file is handed
    // out.
    CSVFile f(std::move(name), std::move(bytes));
    f.checkHeader(header, extras);
    return f;
}

void CSVFile::checkHeader(std::string_view header, const std::vector<std::string_view>& extras) {
    std::string_view all(bytes_);
    size_t lf = all.find('\n');
    std::string_view line = lf == std::string_view::npos ? all : all.substr(0, lf);
    constexpr std::string_view kStrategy = "strategy,";
    const bool strategy = line.substr(0, kStrategy.size()) == kStrategy;
    std::string_view rest = strategy ? line.substr(kStrategy.size()) : line;

    // Subsets in the order of the numbers 0 … 2^n - 1, bit j standing for extra j. The candidate
    // must start with the fixed header; subsets are only tried when it does.
    const size_t n = extras.size();
    // Under 24 extras there are at most 2^23 candidates; with 24 or more every header is refused.
    // Example: header "x", extras "a" and "b", line "strategy,x,b". The rest is "x,b", the masks
    // 0, 1 and 2 give "x", "x,a" and "x,b", and the last matches, so present_ becomes {false,
    // true}.
    if (n < 24 && (rest.substr(0, header.size()) == header || line.substr(0, header.size()) == header)) {
        std::string candidate;
        for (uint32_t mask = 0; mask < (uint32_t(1) << n); ++mask) {
            candidate.assign(header);
            for (size_t j = 0; j < n; ++j) {
                if (mask & (uint32_t(1) << j)) {
                    candidate += ',';
                    candidate += extras[j];
                }
            }
            if (line == candidate || rest == candidate) {
                present_.assign(n, false);
                for (size_t j = 0; j < n; ++j) present_[j] = (mask >> j) & 1;
                hasStrategy_ = strategy;
                return;
            }
        }
    }
    throw RunFileError(name_, 1, "expected the header `" + std::string(header) + "`");
}

size_t CSVFile::rowCount() const {
    std::string_view all(bytes_);
    size_t lf = all.find('\n');
    // Also keeps body from being empty, which back() below needs. "h\n1\n2" counts one line feed
    // and one unended line: 2 rows.
    if (lf == std::string_view::npos || lf + 1 == all.size()) return 0;
    std::string_view body = all.substr(lf + 1);
    size_t n = 0;
    for (char c : body) n += c == '\n';
    if (body.back() != '\n') ++n;
    return n;
}

void CSVFile::Row::fail(std::string message) const { throw RunFileError(*file_, line_, std::move(message)); }

// The position counts from 0 with the strategy column included: index 2 in such a file arrives as
// 3 and reads "missing column 4".
void CSVFile::Row::missingColumn(int64_t at) const { fail("missing column " + std::to_string(at + 1)); }

void CSVFile::Row::emptyColumn(int index) const {
    fail("column " + std::to_string(int64_t(index) + 1) + " is empty");
}

void CSVFile::Row::notADate(std::string_view f) const { fail("`" + utf8Lossy(f) + "` is not a date"); }

void CSVFile::Row::unknownValue(std::string_view f) const { fail("unknown value `" + utf8Lossy(f) + "`"); }

std::optional<int64_t> CSVFile::Row::parseInt(std::string_view f) const {
    if (f.empty()) return std::nullopt;
    const char* p = f.data();
    const char* end = p + f.size();
    const bool negative = *p == '-';
    if (negative) {
        ++p;
        if (p == end) fail("`-` is not an integer");
    }
    int64_t value = 0;
    bool overflow = false;
    for (; p < end; ++p) {
        // A byte below '0' wraps to a huge unsigned number, so one comparison refuses everything
        // but digits, a plus sign and spaces included.
        unsigned d = static_cast<unsigned char>(*p) - unsigned('0');
        if (d > 9) fail("`" + utf8Lossy(f) + "` is not an integer");
        if (!overflow) {
            if (__builtin_mul_overflow(value, int64_t(10), &value)) overflow = true;
            else if (negative ? __builtin_sub_overflow(value, int64_t(d), &value)
                              : __builtin_add_overflow(value, int64_t(d), &value))
                overflow = true;
        }
    }
    // Every byte is checked first, so a cell with both too many digits and a stray byte is
    // reported as not an integer.
    if (overflow) fail("integer out of range");
    return value;
}

}  // namespace qm::core
