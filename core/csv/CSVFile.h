#pragma once
// The reader of the engine's comma-separated run files (daily values, fills, trades, orders,
// events, benchmark, live matches, study tables).
//
// The format is narrow: one header line checked exactly, LF line ends, no quoting, no escapes, no
// trimming. The whole file is read once; rows and cells are found by scanning bytes, every cell is
// a slice of the file's bytes and the list of cells is reused from row to row. Numbers and moments
// are parsed straight from the bytes; text is made only for the header check and for errors.
//
// Every failure is a RunFileError naming the file and the line; a failure stops the whole file.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/csv/RunFileError.h"
#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

class CSVFile {
public:
    // Reads `path` and checks its header line against `header` (column names joined by ",")
    // followed by any subset of `extras` (each one or more names joined by ","), in their given
    // order, with or without a leading "strategy," column.
    CSVFile(const std::filesystem::path& path, std::string_view header,
            const std::vector<std::string_view>& extras = {});
    // The same check on bytes already in memory; `name` is what errors call the file.
    static CSVFile fromBytes(std::string name, std::string bytes, std::string_view header,
                             const std::vector<std::string_view>& extras = {});

    const std::string& name() const { return name_; }
    const std::string& bytes() const { return bytes_; }
    // The header begins with "strategy,": every row has a leading strategy column.
    bool hasStrategy() const { return hasStrategy_; }
    // One flag per extra, in the order given: whether the header holds it.
    const std::vector<bool>& present() const { return present_; }
    bool present(size_t extra) const { return extra < present_.size() && present_[extra]; }

    // One data line. Column indexes count the columns of the fixed header (and extras) from 0,
    // leaving out the strategy column; with a strategy column, index -1 reads it.
    class Row {
    public:
        const std::string& file() const { return *file_; }
        int64_t line() const { return line_; }
        const std::vector<std::string_view>& fields() const { return *fields_; }
        int offset() const { return offset_; }

        // The raw bytes of a cell (after the column check).
        std::string_view cell(int index) const { return field(index); }

        std::optional<int64_t> optionalInt(int index) const { return parseInt(field(index)); }
        int64_t int64(int index) const {
            std::string_view f = field(index);
            if (f.empty()) emptyColumn(index);
            return *parseInt(f);
        }
        // Named as the readers use them; "int" is a keyword here, so int64() reads the same.
        int64_t count(int index) const { return int64(index); }
        SecurityID id(int index) const { return SecurityID{int64(index)}; }
        Money money(int index) const { return Money{int64(index)}; }
        std::optional<Money> optionalMoney(int index) const {
            auto v = optionalInt(index);
            if (!v) return std::nullopt;
            return Money{*v};
        }
        bool boolean(int index) const {
            int64_t v = int64(index);
            if (v != 0 && v != 1) fail("column " + std::to_string(index + 1) + " is not 0 or 1");
            return v == 1;
        }
        Moment moment(int index) const {
            std::string_view f = field(index);
            if (f.empty()) emptyColumn(index);
            return parseMoment(f);
        }
        std::optional<Moment> optionalMoment(int index) const {
            std::string_view f = field(index);
            if (f.empty()) return std::nullopt;
            return parseMoment(f);
        }
        // A day alone: the moment rule, refusing a time of day.
        Day day(int index) const {
            std::string_view f = field(index);
            if (f.empty()) emptyColumn(index);
            auto d = Day::fromAscii(f.data(), f.size());
            if (!d) notADate(f);
            return *d;
        }
        template <HasEnumText E>
        E enumValue(int index) const {
            std::string_view f = field(index);
            if (f.empty()) emptyColumn(index);
            return parseEnum<E>(f);
        }
        template <HasEnumText E>
        std::optional<E> optionalEnumValue(int index) const {
            std::string_view f = field(index);
            if (f.empty()) return std::nullopt;
            return parseEnum<E>(f);
        }

        // Fails this row with `message`.
        [[noreturn]] void fail(std::string message) const;

    private:
        friend class CSVFile;
        Row(const std::string* file, const std::vector<std::string_view>* fields, int offset)
            : file_(file), fields_(fields), offset_(offset) {}

        std::string_view field(int index) const {
            int64_t at = int64_t(index) + offset_;
            if (at < 0 || at >= int64_t(fields_->size())) missingColumn(at);
            return (*fields_)[size_t(at)];
        }
        std::optional<int64_t> parseInt(std::string_view f) const;
        Moment parseMoment(std::string_view f) const {
            auto m = Moment::fromAscii(f.data(), f.size());
            if (!m) notADate(f);
            return *m;
        }
        template <HasEnumText E>
        E parseEnum(std::string_view f) const {
            auto v = enumFromText<E>(f);
            if (!v) unknownValue(f);
            return *v;
        }
        [[noreturn]] void missingColumn(int64_t at) const;
        [[noreturn]] void emptyColumn(int index) const;
        [[noreturn]] void notADate(std::string_view f) const;
        [[noreturn]] void unknownValue(std::string_view f) const;

        const std::string* file_;
        const std::vector<std::string_view>* fields_;
        int offset_;
        int64_t line_ = 0;
    };

    // Calls `reader` with every data line in file order. The row (and its cells) is valid only
    // during the call.
    template <class F>
    void forEachRow(F&& reader) const {
        std::vector<std::string_view> fields;
        Row row(&name_, &fields, hasStrategy_ ? 1 : 0);
        const char* p = bytes_.data();
        const char* end = p + bytes_.size();
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', bytes_.size()));
        if (!lf) return;
        p = lf + 1;
        int64_t line = 1;
        while (p < end) {
            ++line;
            const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!eol) eol = end;
            fields.clear();
            const char* start = p;
            for (const char* q = p; q < eol; ++q) {
                if (*q == ',') {
                    fields.emplace_back(start, size_t(q - start));
                    start = q + 1;
                }
            }
            fields.emplace_back(start, size_t(eol - start));
            row.line_ = line;
            reader(static_cast<const Row&>(row));
            p = eol + 1;
        }
    }

    // The records `reader` makes of the data lines, in file order. An error thrown by the reader
    // stops the reading and is passed on unchanged.
    template <class F>
    auto rows(F&& reader) const {
        using T = std::decay_t<std::invoke_result_t<F&, const Row&>>;
        std::vector<T> out;
        forEachRow([&](const Row& r) { out.push_back(reader(r)); });
        return out;
    }

    // The number of data lines, counted without reading them.
    size_t rowCount() const;

private:
    CSVFile(std::string name, std::string bytes) : name_(std::move(name)), bytes_(std::move(bytes)) {}
    void checkHeader(std::string_view header, const std::vector<std::string_view>& extras);

    std::string name_;
    std::string bytes_;
    bool hasStrategy_ = false;
    std::vector<bool> present_;
};

}  // namespace qm::core
