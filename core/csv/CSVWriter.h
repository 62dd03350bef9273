#pragma once
// The writer of run files in the form CSVFile reads: a header line, then one line per row, LF line
// ends, no quoting. A cell that could not be read back (holding a comma or a line feed, a moment
// outside the four-digit years) is refused with CSVWriteError, so every file written here reads
// back to the same cells.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

class CSVWriteError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class CSVWriter {
public:
    // Where a streaming writer hands its bytes, a piece at a time, in order.
    using Sink = std::function<void(std::string_view)>;

    // The header is `header` followed by each of `extras` (the extras this file holds, in the
    // order the reader lists them), with a leading "strategy," column when `withStrategy`.
    // `name` is the file's name, used in errors.
    explicit CSVWriter(std::string name, std::string_view header,
                       const std::vector<std::string_view>& extras = {}, bool withStrategy = false);

    const std::string& name() const { return name_; }
    // Cells per row, the strategy column included.
    size_t columns() const { return columns_; }

    CSVWriter& integer(int64_t v) {
        char* p = cellStart(20);  // the most digits and sign of a 64-bit integer
        return cellEnd(decimalDigits(p, v));
    }
    // v in decimal at `p` (a minus sign, then the digits without leading zeros), as std::to_chars
    // writes it; returns the end. The number of digits comes from the highest bit set and one
    // comparison, and the digits two at a time from the last.
    static char* decimalDigits(char* p, int64_t v) {
        uint64_t u = static_cast<uint64_t>(v);
        if (v < 0) {
            *p++ = '-';
            u = 0 - u;
        }
        static constexpr uint64_t kPow10[20] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
                                                100000000ull, 1000000000ull, 10000000000ull, 100000000000ull,
                                                1000000000000ull, 10000000000000ull, 100000000000000ull,
                                                1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
                                                1000000000000000000ull, 10000000000000000000ull};
        // 0 has the one digit 1 has; powers of ten from 10 on are even, so u | 1 falls short of
        // one exactly when u does.
        const uint64_t w = u | 1;
        const int bits = 64 - __builtin_clzll(w);
        const int guess = (bits * 1233) >> 12;  // about log10 of 2^bits, never more than one too many
        const int digits = guess - (w < kPow10[guess] ? 1 : 0) + 1;
        static constexpr char kPairs[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
            "8081828384858687888990919293949596979899";
        char* const end = p + digits;
        char* q = end;
        while (u >= 100) {
            const uint64_t pair = u % 100;
            u /= 100;
            q -= 2;
            std::memcpy(q, kPairs + 2 * pair, 2);
        }
        if (u >= 10) {
            q -= 2;
            std::memcpy(q, kPairs + 2 * u, 2);
        } else {
            *--q = static_cast<char>('0' + u);
        }
        return end;
    }
    CSVWriter& optionalInteger(std::optional<int64_t> v) { return v ? integer(*v) : empty(); }
    CSVWriter& count(int64_t v) { return integer(v); }
    CSVWriter& id(SecurityID v) { return integer(v.rawValue); }
    CSVWriter& money(Money v) { return integer(v.micros); }
    CSVWriter& optionalMoney(std::optional<Money> v) { return v ? money(*v) : empty(); }
    CSVWriter& flag(bool v) { return raw(v ? "1" : "0"); }
    CSVWriter& day(const Day& d);
    CSVWriter& moment(const Moment& m);
    CSVWriter& optionalMoment(const std::optional<Moment>& m) { return m ? moment(*m) : empty(); }
    template <HasEnumText E>
    CSVWriter& enumValue(E v) {
        // The texts are constants: when none holds a comma or a line feed, no cell needs the check.
        constexpr bool clean = [] {
            for (const auto& [value, t] : EnumText<E>::values)
                for (char c : t)
                    if (c == ',' || c == '\n') return false;
            return true;
        }();
        if constexpr (clean) return raw(enumCell(v));
        else return text(enumCell(v));
    }
    template <HasEnumText E>
    CSVWriter& optionalEnumValue(std::optional<E> v) {
        return v ? enumValue(*v) : empty();
    }
    // Any text without a comma or a line feed.
    CSVWriter& text(std::string_view v);
    CSVWriter& empty() { return raw({}); }

    // Writes no header line: the rows continue a file whose header another writer wrote. Only
    // before the first cell.
    void leaveOutHeader();

    // Room for about `rows` more rows (ten bytes a cell), so the bytes aren't copied as they grow;
    // a streaming writer's buffer takes no more than its chunk.
    void reserveRows(size_t rows) {
        const size_t bytes = rows * columns_ * 10;
        room(sink_ ? std::min(bytes, chunk_ + 4096 - std::min(used_, chunk_)) : bytes);
    }

    // From now on the bytes go to `sink` whenever about `chunk` of them have gathered at a row's
    // end, the header first, through one buffer kept for the whole file: of that size, or as large
    // as reserveRows says a short file needs; finish() hands over the rest. bytes() then holds only
    // what has not been handed over yet.
    void streamTo(Sink sink, size_t chunk = size_t(1) << 20);
    // Ends the file: the last row must be ended; a streaming writer hands over its last bytes.
    void finish();

    // Ends the current row; it must hold exactly columns() cells.
    void endRow();

    const std::string& bytes() const {
        bytes_.resize(used_);
        return bytes_;
    }
    std::string take() {
        bytes_.resize(used_);
        used_ = 0;
        return std::move(bytes_);
    }
    // Writes the file atomically (the current row must be ended).
    void writeTo(const std::filesystem::path& path) const;

private:
    // enumText(v), found at once where the table lists every case at its own place, as most do.
    template <HasEnumText E>
    static std::string_view enumCell(E v) {
        constexpr auto& values = EnumText<E>::values;
        if constexpr (std::is_enum_v<E>) {
            constexpr bool inOrder = [] {
                for (size_t i = 0; i < values.size(); ++i)
                    if (static_cast<size_t>(static_cast<std::underlying_type_t<E>>(values[i].first)) != i) return false;
                return true;
            }();
            if constexpr (inOrder) {
                const auto i = static_cast<size_t>(static_cast<std::underlying_type_t<E>>(v));
                return i < values.size() ? values[i].second : std::string_view();
            }
        }
        return enumText(v);
    }

    // The bytes are written straight into `bytes_`, kept longer than what it holds: its first
    // `used_` bytes are the file's so far.

    // Room for `n` more bytes after the ones used.
    char* room(size_t n) {
        if (bytes_.size() - used_ < n) grow(n);
        return bytes_.data() + used_;
    }
    void grow(size_t n);
    // Where a cell of at most `n` bytes goes, after the comma before it.
    char* cellStart(size_t n) {
        char* p = room(n + 1);
        if (cells_ > 0) *p++ = ',';
        return p;
    }
    // Ends the cell whose last byte is just before `end`.
    CSVWriter& cellEnd(char* end) {
        used_ = static_cast<size_t>(end - bytes_.data());
        ++cells_;
        return *this;
    }
    CSVWriter& raw(std::string_view cell) {
        char* p = cellStart(cell.size());
        if (!cell.empty()) std::memcpy(p, cell.data(), cell.size());
        return cellEnd(p + cell.size());
    }

    std::string name_;
    mutable std::string bytes_;
    size_t used_ = 0;
    Sink sink_;
    size_t chunk_ = 0;
    size_t columns_ = 0;
    size_t cells_ = 0;
    size_t rows_ = 0;
};

}  // namespace qm::core
