#include "core/csv/CSVWriter.h"

#include <algorithm>
#include <cstring>

#include "core/io/Files.h"

namespace qm::core {

CSVWriter::CSVWriter(std::string name, std::string_view header, const std::vector<std::string_view>& extras,
                     bool withStrategy)
    : name_(std::move(name)) {
    std::string line = withStrategy ? "strategy," : "";
    line += header;
    for (auto e : extras) {
        line += ',';
        line += e;
    }
    if (line.find('\n') != std::string::npos)
        throw CSVWriteError(name_ + ": a header can’t hold a line feed");
    columns_ = 1;
    for (char c : line) columns_ += c == ',';
    bytes_ = line;
    bytes_ += '\n';
    used_ = bytes_.size();
}

void CSVWriter::leaveOutHeader() {
    if (rows_ != 0 || cells_ != 0 || sink_) throw std::logic_error(name_ + ": the header is left out before any row");
    used_ = 0;
}

void CSVWriter::grow(size_t n) {
    bytes_.resize(std::max(used_ + n, bytes_.size() * 2) + 256);
}

namespace {

// A day whose text reads back as itself: a four-digit year, a month 1-12 and a day 1-31.
bool readsBack(const Day& d) { return d.year >= 0 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31; }

// "YYYY-MM-DD" of such a day into p[0, 10).
char* putDay(char* p, const Day& d) {
    const int digits[8] = {d.year / 1000, d.year / 100 % 10, d.year / 10 % 10, d.year % 10, d.month / 10, d.month % 10, d.day / 10, d.day % 10};
    const int at[8] = {0, 1, 2, 3, 5, 6, 8, 9};
    p[4] = p[7] = '-';
    for (int i = 0; i < 8; ++i) p[at[i]] = static_cast<char>('0' + digits[i]);
    return p + 10;
}

// The text of such a day, 10 characters. Rows mostly come day by day, and a row's moments lie a
// few days apart (an order's day and its fill's), so the texts of the last few days (one set per
// thread) are kept for the next, each in the place its day of the month picks.
const char* dayText(const Day& d) {
    struct Kept {
        Day day{-1, 0, 0};
        char text[10];
    };
    thread_local Kept kept[8];
    Kept& k = kept[static_cast<unsigned>(d.day) % 8];
    if (!(d == k.day)) {
        putDay(k.text, d);
        k.day = d;
    }
    return k.text;
}

}  // namespace

CSVWriter& CSVWriter::day(const Day& d) {
    if (readsBack(d)) {
        char* p = cellStart(10);
        std::memcpy(p, dayText(d), 10);
        return cellEnd(p + 10);
    }
    std::string s = d.iso();
    if (Day::fromIso(s) != d) throw CSVWriteError(name_ + ": the day " + s + " can’t be written");
    return raw(s);
}

CSVWriter& CSVWriter::moment(const Moment& m) {
    if (readsBack(m.day) && (!m.minute || (*m.minute >= 0 && *m.minute < 24 * 60))) {
        char* const cell = cellStart(16);
        std::memcpy(cell, dayText(m.day), 10);
        char* p = cell + 10;
        if (m.minute) {
            const int h = *m.minute / 60, mi = *m.minute % 60;
            *p++ = ' ';
            *p++ = static_cast<char>('0' + h / 10);
            *p++ = static_cast<char>('0' + h % 10);
            *p++ = ':';
            *p++ = static_cast<char>('0' + mi / 10);
            *p++ = static_cast<char>('0' + mi % 10);
        }
        return cellEnd(p);
    }
    std::string s = m.iso();
    if (Moment::fromIso(s) != m) throw CSVWriteError(name_ + ": the moment " + s + " can’t be written");
    return raw(s);
}

CSVWriter& CSVWriter::text(std::string_view v) {
    // One pass over the cell (a search for either of two characters looks the set up again at
    // every character).
    if (std::any_of(v.begin(), v.end(), [](char c) { return c == ',' || c == '\n'; }))
        throw CSVWriteError(name_ + ": the cell `" + std::string(v) + "` holds a comma or a line feed");
    return raw(v);
}

void CSVWriter::endRow() {
    if (cells_ != columns_)
        throw CSVWriteError(name_ + ": a row of " + std::to_string(cells_) + " cells where the header has " +
                            std::to_string(columns_));
    *room(1) = '\n';
    ++used_;
    cells_ = 0;
    ++rows_;
    if (sink_ && used_ >= chunk_) {
        sink_(std::string_view(bytes_.data(), used_));
        used_ = 0;
    }
}

void CSVWriter::streamTo(Sink sink, size_t chunk) {
    sink_ = std::move(sink);
    chunk_ = chunk;
}

void CSVWriter::finish() {
    if (cells_ != 0) throw CSVWriteError(name_ + ": the last row is not ended");
    if (sink_ && used_ > 0) {
        sink_(std::string_view(bytes_.data(), used_));
        used_ = 0;
    }
}

void CSVWriter::writeTo(const std::filesystem::path& path) const {
    if (cells_ != 0) throw CSVWriteError(name_ + ": the last row is not ended");
    writeFileAtomically(path, std::string_view(bytes_.data(), used_));
}

}  // namespace qm::core
