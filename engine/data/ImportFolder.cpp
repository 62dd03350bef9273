#include "engine/data/ImportFolder.h"

#include "core/io/Files.h"
#include "core/io/Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <span>
#include <thread>
#include <unordered_map>

#include "core/values/Currency.h"
#include "engine/data/Fingerprint.h"
#include "engine/data/IssueLog.h"
#include "engine/data/MappedFile.h"
#include "engine/data/Parallel.h"
#include "engine/data/TextScan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm::engine::data {

namespace fs = std::filesystem;

fs::path findFileNoCase(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    const std::string want = lowerAscii(name);
    fs::path exact = folder / std::string(name);
    if (fs::is_regular_file(exact, ec)) return exact;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (lowerAscii(it->path().filename().string()) == want && it->is_regular_file(ec)) return it->path();
    }
    return {};
}

// Hashes the head of the fingerprint and then each security's facts and bars in id order, each as
// soon as the pieces of "bars.csv" holding its rows are read, while the others still are. It
// guesses that every security with a row counted keeps its rows as read: the reader abandons it
// before it changes a security's bars (rows left out after they were counted, bars out of
// order), and the fingerprint is then hashed whole from the finished data.
class FingerprintAhead {
public:
    // A security as the fingerprint takes it: its facts in their finished order and its columns
    // (whose memory stays where it is when the security is moved).
    struct Security {
        SecurityData facts;  // no bars
        std::span<const DayNumber> date;
        std::span<const int64_t> open, high, low, close, volume;
        size_t lastPiece = 0;  // the last piece holding a row of it
    };

    FingerprintAhead(std::vector<Security> securities, size_t pieces)
        : securities_(std::move(securities)), read_(pieces, 0) {
        thread_ = std::thread([this] { run(); });
    }
    ~FingerprintAhead() { abandon(); }
    FingerprintAhead(const FingerprintAhead&) = delete;
    FingerprintAhead& operator=(const FingerprintAhead&) = delete;

    // Piece `k` of "bars.csv" has been read.
    void pieceRead(size_t k) {
        std::lock_guard guard(lock_);
        read_[k] = 1;
        while (readBefore_ < read_.size() && read_[readBefore_]) ++readBefore_;
        changed_.notify_all();
    }
    // Stops the hashing for good, before the bars change.
    void abandon() {
        {
            std::lock_guard guard(lock_);
            abandoned_ = true;
            changed_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
    }
    // The fingerprint of `data` (finished): the one hashed ahead, when it hashed these
    // securities, else hashed now.
    std::string of(const MarketData& data) {
        if (thread_.joinable()) thread_.join();
        if (abandoned_ || !sameSecurities(data)) return fingerprintOf(data);
        canonical::afterSecurities(hash_, data);
        return hash_.hex();
    }

private:
    void run() {
        canonical::head(hash_, 0, securities_.size());
        for (const Security& s : securities_) {
            {
                std::unique_lock guard(lock_);
                changed_.wait(guard, [&] { return abandoned_ || readBefore_ > s.lastPiece; });
                if (abandoned_) return;
            }
            canonical::facts(hash_, s.facts.id, s.facts);
            canonical::bars(hash_, s.date, {}, s.open, s.high, s.low, s.close, s.volume);
        }
    }
    // Whether the finished data holds the securities hashed, with their facts and columns.
    bool sameSecurities(const MarketData& data) const {
        if (data.barMinutes != 0 || data.securities.size() != securities_.size()) return false;
        for (size_t i = 0; i < securities_.size(); ++i) {
            const Security& a = securities_[i];
            const SecurityData& b = data.securities[i];
            if (a.facts.id != b.id || a.facts.name != b.name || a.facts.tickers != b.tickers || a.facts.actions != b.actions ||
                a.facts.delisting != b.delisting || !b.minute.empty() || a.date.data() != b.date.data() ||
                a.date.size() != b.date.size() || a.open.data() != b.open.data() || a.high.data() != b.high.data() ||
                a.low.data() != b.low.data() || a.close.data() != b.close.data() || a.volume.data() != b.volume.data())
                return false;
        }
        return true;
    }

    std::vector<Security> securities_;
    core::Sha256 hash_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<char> read_;  // the pieces read
    size_t readBefore_ = 0;   // the pieces before it are all read
    bool abandoned_ = false;
    std::thread thread_;
};

std::string fingerprintOf(ImportRead& read) {
    return read.fingerprint ? read.fingerprint->of(read.data) : fingerprintOf(read.data);
}

namespace {

bool enoughCells(const std::string& file, size_t columns, const std::vector<std::string_view>& cells, int64_t n,
                 IssueLog& log);

// The cells of one line of a file with `columns` columns; logs why and gives false when the line
// can't be a row (not UTF-8, an open quote, too few cells).
bool rowCells(const std::string& file, size_t columns, std::string_view line, int64_t n, IssueLog& log,
              std::vector<std::string_view>& cells, std::vector<std::string>& scratch) {
    // Names, tickers and sectors become the store's text: a line from a Latin-1 export is
    // refused here, with the byte, rather than failing the whole store when it is written.
    if (const size_t bad = core::firstInvalidUtf8(line); bad != std::string_view::npos) {
        log.row(file, n, "BAD_TEXT",
                "Line " + std::to_string(n) + " is not UTF-8 text: byte " + core::utf8Escaped(line.substr(bad, 1)) +
                    " at column " + std::to_string(bad + 1) + ". Save the file as UTF-8.");
        return false;
    }
    if (!splitCells(line, ',', cells, scratch)) {
        log.row(file, n, "BAD_ROW", "Line " + std::to_string(n) + " has a quote that isn’t closed.");
        return false;
    }
    return enoughCells(file, columns, cells, n, log);
}

// The cells of an ASCII line without quotes, split at commas in one pass, 16 bytes at a time
// where the system allows; false for any other line, which rowCells reads.
bool plainAsciiCells(std::string_view line, std::vector<std::string_view>& cells) {
    cells.clear();
    const char* const p = line.data();
    const size_t n = line.size();
    size_t start = 0, i = 0;
#if defined(__SSE2__)
    const __m128i commaByte = _mm_set1_epi8(','), quoteByte = _mm_set1_epi8('"');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (_mm_movemask_epi8(v) != 0 || _mm_movemask_epi8(_mm_cmpeq_epi8(v, quoteByte)) != 0) return false;
        for (unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, commaByte))); m != 0; m &= m - 1) {
            const size_t at = i + static_cast<size_t>(std::countr_zero(m));
            cells.emplace_back(p + start, at - start);
            start = at + 1;
        }
    }
#endif
    unsigned char high = 0;
    for (; i < n; ++i) {
        const char c = p[i];
        high |= static_cast<unsigned char>(c);
        if (c == ',') {
            cells.emplace_back(p + start, i - start);
            start = i + 1;
        } else if (c == '"') {
            return false;
        }
    }
    cells.emplace_back(p + start, n - start);
    return high < 0x80;
}

// Whether a row's cells are as many as the header's columns; logs why not.
bool enoughCells(const std::string& file, size_t columns, const std::vector<std::string_view>& cells, int64_t n,
                 IssueLog& log) {
    if (cells.size() < columns) {
        log.row(file, n, "BAD_ROW",
                "Line " + std::to_string(n) + " has " + std::to_string(cells.size()) + " cells, and the header names " +
                    std::to_string(columns) + " columns.");
        return false;
    }
    return true;
}

// One comma-separated file with its header's columns.
class Table {
public:
    Table(const fs::path& path, std::string relName, IssueLog& log, MappedFile::Pages pages = MappedFile::Pages::allAtOnce)
        : rel_(std::move(relName)), log_(log) {
        try {
            file_ = MappedFile(path, pages);
        } catch (const std::exception& e) {
            log_.error(rel_, 0, "UNREADABLE", std::string(e.what()));
            ok_ = false;
            return;
        }
        reader_.emplace(file_.text());
        std::string_view header;
        while (reader_->next(header))
            if (!trimmed(header).empty()) break;
        if (trimmed(header).empty()) {
            log_.error(rel_, 0, "EMPTY_FILE", rel_ + " is empty: it needs a header line naming its columns.");
            ok_ = false;
            return;
        }
        headerLine_ = reader_->lineNumber();
        std::vector<std::string_view> cells;
        std::vector<std::string> scratch;
        splitCells(header, ',', cells, scratch);
        for (size_t i = 0; i < cells.size(); ++i) names_.push_back(lowerAscii(trimmed(cells[i])));
    }

    bool ok() const { return ok_; }
    const std::string& name() const { return rel_; }
    int64_t headerLine() const { return headerLine_; }

    // The column's index, or -1. `aliases` are other accepted names.
    int column(std::string_view name, std::initializer_list<std::string_view> aliases = {}) {
        used_.insert(std::string(name));
        for (size_t i = 0; i < names_.size(); ++i) {
            if (names_[i] == name) return static_cast<int>(i);
            for (auto a : aliases)
                if (names_[i] == a) {
                    used_.insert(std::string(a));
                    return static_cast<int>(i);
                }
        }
        return -1;
    }
    // A required column: logs MISSING_COLUMN and marks the table unusable when absent.
    int required(std::string_view name, std::initializer_list<std::string_view> aliases = {}) {
        int c = column(name, aliases);
        if (c < 0) {
            log_.error(rel_, headerLine_, "MISSING_COLUMN",
                       rel_ + " has no column “" + std::string(name) + "” in its header.");
            ok_ = false;
        }
        return c;
    }
    // Warns once about header names no reader asked for.
    void warnUnknownColumns() {
        for (const auto& n : names_)
            if (!n.empty() && !used_.count(n))
                log_.warning(rel_, headerLine_, "UNKNOWN_COLUMN",
                             rel_ + " has a column “" + n + "” that the import doesn’t read; it was ignored.");
    }

    // The next non-blank row's cells; false at the end.
    bool next(std::vector<std::string_view>& cells) {
        std::string_view line;
        while (reader_->next(line)) {
            if (trimmed(line).empty()) continue;
            if (rowCells(rel_, names_.size(), line, reader_->lineNumber(), log_, cells, scratch_)) return true;
        }
        return false;
    }
    // The text after the lines read so far.
    std::string_view rest() const { return file_.text().substr(reader_->position()); }
    // Where `part` of the text (a view into it) starts in the file.
    size_t offsetOf(std::string_view part) const { return static_cast<size_t>(part.data() - file_.text().data()); }
    const FileFacts& facts() const { return file_.facts(); }
    size_t columns() const { return names_.size(); }
    int64_t line() const { return reader_->lineNumber(); }
    double fraction() const { return reader_->size() ? double(reader_->position()) / double(reader_->size()) : 1.0; }

private:
    std::string rel_;
    IssueLog& log_;
    MappedFile file_;
    std::optional<LineReader> reader_;
    std::vector<std::string> names_;
    std::set<std::string> used_;
    std::vector<std::string> scratch_;
    int64_t headerLine_ = 0;
    bool ok_ = true;
};

// Reads parts of a table's text from its file into buffers it lends and takes back, used again
// from part to part: copying the bytes costs less than the first touch of each page of the
// mapping. The buffers come from the heap, which keeps memory an earlier step freed, already
// backed, and go back to it when the reader goes. A part that can't be read whole, or a file that is
// no longer the one mapped, is taken from the mapping.
class PieceReader {
public:
    // Parts are lent buffers once `lendUpTo` has said how long the longest is.
    PieceReader(const fs::path& path, const Table& table) : table_(table) {
        try {
            fd_ = core::openRegularFile(path);
        } catch (const std::system_error&) {
            fd_ = -1;  // no longer a file to read: the mapping serves
        }
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !(FileFacts::of(st) == table.facts()))) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~PieceReader() {
        if (fd_ >= 0) ::close(fd_);
        for (char* b : spare_) delete[] b;
    }
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // Parts of up to `longest` bytes are read into lent buffers; called before any is read.
    void lendUpTo(size_t longest) { room_ = longest; }

    // Where the first line end ('\n') at or after `from` in `text` (a view into the table's text)
    // is, or npos: read from the file a few kilobytes at a time, since a page of the mapping
    // touched for the first time costs far more, and the pieces of a large file are cut at many
    // places. From the mapping when the file can't be read.
    size_t lineEndFrom(std::string_view text, size_t from) const {
        if (fd_ < 0) return text.find('\n', from);
        const off_t base = static_cast<off_t>(table_.offsetOf(text));
        char block[4096];
        for (size_t at = from; at < text.size();) {
            const size_t want = std::min(sizeof block, text.size() - at);
            const ssize_t n = ::pread(fd_, block, want, base + static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return text.find('\n', at);
            if (const void* nl = std::memchr(block, '\n', static_cast<size_t>(n)))
                return at + static_cast<size_t>(static_cast<const char*>(nl) - block);
            at += static_cast<size_t>(n);
        }
        return std::string_view::npos;
    }

    // Tells the system that `part` won't be read again soon: its cached pages, clean once the
    // file is on the disk, go back to the free memory that the store about to be written takes
    // for its own files, rather than that store taking fresh pages. The file doesn't change.
    void doneWith(std::string_view part) const {
        if (fd_ >= 0)
            ::posix_fadvise(fd_, static_cast<off_t>(table_.offsetOf(part)), static_cast<off_t>(part.size()), POSIX_FADV_DONTNEED);
    }

    // The bytes of `part` (a view into the table's text, at most `longest` bytes), read into a
    // lent buffer for as long as the PieceText lives, or in the mapping.
    class PieceText {
    public:
        PieceText(const PieceReader& reader, std::string_view part) : reader_(reader), text_(part) {
            if (reader_.fd_ < 0 || part.size() > reader_.room_) return;
            {
                std::lock_guard guard(reader_.lock_);
                if (!reader_.spare_.empty()) {
                    buffer_ = reader_.spare_.back();
                    reader_.spare_.pop_back();
                }
            }
            if (!buffer_) buffer_ = new (std::nothrow) char[reader_.room_];
            if (!buffer_) return;
            const auto at = static_cast<off_t>(reader_.table_.offsetOf(part));
            size_t got = 0;
            while (got < part.size()) {
                const ssize_t n = ::pread(reader_.fd_, buffer_ + got, part.size() - got, at + static_cast<off_t>(got));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return;
                got += static_cast<size_t>(n);
            }
            text_ = std::string_view(buffer_, part.size());
        }
        ~PieceText() {
            if (!buffer_) return;
            std::lock_guard guard(reader_.lock_);
            reader_.spare_.push_back(buffer_);
        }
        PieceText(const PieceText&) = delete;
        PieceText& operator=(const PieceText&) = delete;
        std::string_view text() const { return text_; }

    private:
        const PieceReader& reader_;
        char* buffer_ = nullptr;
        std::string_view text_;
    };

private:
    const Table& table_;
    size_t room_ = 0;
    int fd_ = -1;
    mutable std::mutex lock_;
    mutable std::vector<char*> spare_;
};

// Calls `id(cell)` for each line of `text` (whole lines holding no quote) with at least `columns`
// cells, giving its cell at `idColumn` as the line split at its commas has it (the line without
// its end, "\n" or "\r\n"), and gives the number of line ends. The text is looked at 64 bytes
// at a time, its commas and line ends found together.
template <class Id>
int64_t eachIdCell(std::string_view text, size_t columns, size_t idColumn, Id&& id) {
    constexpr size_t none = std::string_view::npos;
    const char* const p = text.data();
    const size_t n = text.size();
    int64_t lines = 0;
    size_t lineStart = 0, commas = 0, idFrom = idColumn == 0 ? 0 : none, idTo = none;
    auto lineEnd = [&](size_t end) {
        if (commas + 1 < columns || idFrom == none) return;
        size_t to = idTo;
        if (to == none) to = end > idFrom && p[end - 1] == '\r' ? end - 1 : end;
        id(std::string_view(p + idFrom, to - idFrom));
    };
    for (size_t block = 0; block < n; block += 64) {
        uint64_t comma = 0, newline = 0;
        const size_t k = std::min<size_t>(64, n - block);
#if defined(__SSE2__)
        if (k == 64) {
            const __m128i commaByte = _mm_set1_epi8(','), newlineByte = _mm_set1_epi8('\n');
            for (int j = 0; j < 4; ++j) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + block + 16 * j));
                comma |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, commaByte)))) << (16 * j);
                newline |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newlineByte)))) << (16 * j);
            }
        } else
#endif
            for (size_t i = 0; i < k; ++i) {
                comma |= uint64_t(p[block + i] == ',') << i;
                newline |= uint64_t(p[block + i] == '\n') << i;
            }
        // The commas of the line going on, one by one until its id cell's bounds are known, then
        // only counted.
        auto take = [&](uint64_t bits) {
            for (; bits != 0 && idTo == none; bits &= bits - 1) {
                const size_t at = block + static_cast<size_t>(std::countr_zero(bits));
                if (++commas == idColumn) idFrom = at + 1;
                else if (commas == idColumn + 1) idTo = at;
            }
            commas += static_cast<size_t>(std::popcount(bits));
        };
        for (; newline != 0; newline &= newline - 1) {
            const int b = std::countr_zero(newline);
            const uint64_t before = (uint64_t(1) << b) - 1;
            take(comma & before);
            comma &= ~before;
            const size_t at = block + static_cast<size_t>(b);
            lineEnd(at);
            ++lines;
            lineStart = at + 1;
            commas = 0;
            idFrom = idColumn == 0 ? lineStart : none;
            idTo = none;
        }
        take(comma);
    }
    if (lineStart < n) lineEnd(n);
    return lines;
}

std::string_view cellOf(const std::vector<std::string_view>& cells, int c) {
    return c >= 0 && static_cast<size_t>(c) < cells.size() ? trimmed(cells[static_cast<size_t>(c)]) : std::string_view();
}

bool validExchange(const std::string& code) {
    if (code.size() < 2 || code.size() > 16) return false;
    if (code[0] < 'A' || code[0] > 'Z') return false;
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

bool validSeriesName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::string quote(std::string_view s) { return "“" + std::string(s) + "”"; }

// "bars.csv" is read in pieces of at least and at most this many bytes.
constexpr size_t kMinBarPiece = 64 * 1024;
constexpr size_t kMaxBarPiece = 1024 * 1024;
// Below this many bars, a look over all the securities is made on the calling thread alone.
constexpr size_t kBarsForThreads = 1 << 16;
// The date of a place in a security's columns that no row of "bars.csv" filled: a row counted
// for it was left out. No day that is read has it.
constexpr DayNumber kNoBar = INT32_MIN;

struct Reader {
    const fs::path& folder;
    IssueLog log;
    const ReadControl& control;
    ImportRead out;
    std::unordered_map<int64_t, size_t> index;  // id -> position in out.data.securities
    // Per security whose bars.csv rows were partly left out after they were counted: the place
    // each kept bar had among its counted rows (none for the others: every counted row was kept).
    std::vector<std::vector<uint32_t>> keptSlots;
    // ticker -> (security position, from, to)
    std::unordered_map<std::string, std::vector<std::tuple<size_t, DayNumber, std::optional<DayNumber>>>> tickerSpans;
    bool anyRounded = false;

    Reader(const fs::path& f, bool strict, const ReadControl& c) : folder(f), log(strict), control(c) {}

    void checkCancel() {
        if (control.cancelled && control.cancelled()) throw DataError("CANCELLED", "Cancelled.");
    }

    std::optional<Table> open(std::string_view name, bool required, MappedFile::Pages pages = MappedFile::Pages::allAtOnce) {
        fs::path p = findFileNoCase(folder, name);
        if (p.empty()) {
            if (required)
                log.error(std::string(name), 0, "MISSING_FILE",
                          "The folder has no " + std::string(name) + "; an import folder needs securities.csv, "
                                                                      "tickers.csv, bars.csv and actions.csv.");
            return std::nullopt;
        }
        std::optional<Table> t;
        t.emplace(p, p.filename().string(), log, pages);
        if (!t->ok()) return std::nullopt;
        return t;
    }

    // The columns that name a row's security: "id", else "ticker". Logs the problem and gives false
    // when the file has neither.
    bool securityColumns(Table& t, int& idCol, int& tickerCol) {
        idCol = t.column("id");
        tickerCol = idCol < 0 ? t.column("ticker") : -1;
        if (idCol >= 0 || tickerCol >= 0) return true;
        log.error(t.name(), t.headerLine(), "MISSING_COLUMN", t.name() + " needs a column “id” or “ticker”.");
        return false;
    }

    // The day in a row's date cell; logs the problem and gives nothing when it is not a day.
    std::optional<DayNumber> rowDay(Table& t, const std::vector<std::string_view>& cells, int dateCol, int64_t line) {
        auto day = parseIsoDay(cellOf(cells, dateCol));
        if (!day) log.row(t.name(), line, "BAD_DATE", quote(cellOf(cells, dateCol)) + " is not a day written YYYY-MM-DD.");
        if (day && !plausibleMarketDay(*day)) {
            log.row(t.name(), line, "BAD_DATE",
                    "The date " + quote(cellOf(cells, dateCol)) + " lies outside " + std::string(kPlausibleYears) + ".");
            return std::nullopt;
        }
        return day;
    }

    // A security by its id cell, or by its ticker on a day; logs the problem and gives nothing.
    std::optional<size_t> securityOf(Table& t, const std::vector<std::string_view>& cells, int idCol, int tickerCol,
                                     std::optional<DayNumber> day) {
        if (idCol >= 0) {
            auto id = parseInteger(cellOf(cells, idCol));
            if (!id) {
                t.line();
                log.row(t.name(), t.line(), "BAD_ID",
                        quote(cellOf(cells, idCol)) + " is not a security id (a whole number).");
                return std::nullopt;
            }
            auto it = index.find(*id);
            if (it == index.end()) {
                log.row(t.name(), t.line(), "UNKNOWN_SECURITY",
                        "Security " + std::to_string(*id) + " is not in securities.csv.");
                return std::nullopt;
            }
            return it->second;
        }
        std::string ticker = upperAscii(cellOf(cells, tickerCol));
        auto it = tickerSpans.find(ticker);
        if (it != tickerSpans.end() && day) {
            for (const auto& [pos, from, to] : it->second)
                if (from <= *day && (!to || *day <= *to)) return pos;
        }
        log.row(t.name(), t.line(), "UNKNOWN_TICKER",
                it == tickerSpans.end()
                    ? "The ticker " + quote(ticker) + " is not in tickers.csv."
                    : "No security carried the ticker " + quote(ticker) + " on " + dayOf(day.value_or(0)).iso() + ".");
        return std::nullopt;
    }

    void readSecurities() {
        auto t = open("securities.csv", true);
        if (!t) return;
        int cId = t->required("id");
        int cName = t->required("name");
        int cKind = t->column("kind");
        int cExchange = t->column("exchange");
        int cCurrency = t->column("currency");
        int cSector = t->column("sector");
        int cIndustry = t->column("industry");
        int cTradable = t->column("tradable");
        int cPoint = t->column("point_value");
        int cTick = t->column("tick");
        int cDelisted = t->column("delisted");
        int cReason = t->column("delist_reason");
        if (!t->ok()) return;
        t->warnUnknownColumns();
        std::vector<std::string_view> cells;
        while (t->next(cells)) {
            const int64_t line = t->line();
            auto id = parseInteger(cellOf(cells, cId));
            if (!id || *id <= 0) {
                log.row(t->name(), line, "BAD_ID", quote(cellOf(cells, cId)) + " is not a security id (a whole number above 0).");
                continue;
            }
            if (index.count(*id)) {
                log.row(t->name(), line, "DUPLICATE_SECURITY", "Security " + std::to_string(*id) + " is listed twice.");
                continue;
            }
            SecurityData s;
            s.id = *id;
            s.name = std::string(cellOf(cells, cName));
            if (auto k = cellOf(cells, cKind); !k.empty()) {
                auto kind = kindFromWord(k);
                if (!kind) {
                    log.row(t->name(), line, "BAD_KIND",
                            quote(k) + " is not a kind; use STOCK, ETF, INDEX, CRYPTO, FUTURE or FOREX.");
                    continue;
                }
                s.kind = *kind;
            }
            std::string exchange = upperAscii(cellOf(cells, cExchange));
            if (s.kind == SecurityKind::forex) exchange = std::string(kForexExchange);
            if (exchange.empty()) exchange = s.kind == SecurityKind::crypto ? std::string(kCryptoExchange) : "US";
            if (!validExchange(exchange)) {
                log.row(t->name(), line, "BAD_EXCHANGE",
                        quote(exchange) + " is not an exchange code: 2 to 16 capital letters, digits or _ starting with a letter.");
                continue;
            }
            s.exchange = exchange;
            std::string currency = upperAscii(cellOf(cells, cCurrency));
            if (currency.empty()) currency = "USD";
            if (!core::Currency::fromRaw(currency)) {
                log.row(t->name(), line, "BAD_CURRENCY", quote(currency) + " is not a three-letter currency code.");
                continue;
            }
            s.currency = currency;
            s.sector = std::string(cellOf(cells, cSector));
            s.industry = std::string(cellOf(cells, cIndustry));
            if (auto tr = cellOf(cells, cTradable); !tr.empty()) {
                if (tr != "0" && tr != "1") {
                    log.row(t->name(), line, "BAD_ROW", "tradable must be 0 or 1, not " + quote(tr) + ".");
                    continue;
                }
                s.tradable = tr == "1";
            }
            if (s.kind == SecurityKind::index) s.tradable = false;
            if (auto pv = cellOf(cells, cPoint); !pv.empty()) {
                auto v = parseMicros(pv);
                if (!v || *v <= 0) {
                    log.row(t->name(), line, "BAD_NUMBER", "point_value " + quote(pv) + " is not a positive number.");
                    continue;
                }
                s.pointValue = *v;
            }
            if (auto tk = cellOf(cells, cTick); !tk.empty()) {
                auto v = parseMicros(tk);
                if (!v || *v < 0) {
                    log.row(t->name(), line, "BAD_NUMBER", "tick " + quote(tk) + " is not a number of 0 or more.");
                    continue;
                }
                s.tick = *v;
            }
            if (auto d = cellOf(cells, cDelisted); !d.empty()) {
                auto day = parseIsoDay(d);
                if (!day) {
                    log.row(t->name(), line, "BAD_DATE", quote(d) + " is not a day written YYYY-MM-DD.");
                    continue;
                }
                s.delisting = Delisting{*day, std::string(cellOf(cells, cReason))};
            }
            index[s.id] = out.data.securities.size();
            out.data.securities.push_back(std::move(s));
        }
        if (out.data.securities.empty())
            log.error(t->name(), 0, "NO_SECURITIES", t->name() + " lists no securities.");
    }

    void readTickers() {
        auto t = open("tickers.csv", true);
        if (!t) return;
        int cId = t->required("id");
        int cTicker = t->required("ticker");
        int cFrom = t->required("from");
        int cTo = t->column("to");
        if (!t->ok()) return;
        t->warnUnknownColumns();
        std::vector<std::string_view> cells;
        while (t->next(cells)) {
            const int64_t line = t->line();
            auto pos = securityOf(*t, cells, cId, -1, std::nullopt);
            if (!pos) continue;
            std::string ticker = upperAscii(cellOf(cells, cTicker));
            if (ticker.empty()) {
                log.row(t->name(), line, "BAD_ROW", "The ticker is empty.");
                continue;
            }
            auto from = parseIsoDay(cellOf(cells, cFrom));
            if (!from) {
                log.row(t->name(), line, "BAD_DATE", quote(cellOf(cells, cFrom)) + " is not a day written YYYY-MM-DD.");
                continue;
            }
            std::optional<DayNumber> to;
            if (auto tt = cellOf(cells, cTo); !tt.empty()) {
                to = parseIsoDay(tt);
                if (!to) {
                    log.row(t->name(), line, "BAD_DATE", quote(tt) + " is not a day written YYYY-MM-DD.");
                    continue;
                }
                if (*to < *from) {
                    log.row(t->name(), line, "BAD_SPAN", "The ticker " + quote(ticker) + " ends before it begins.");
                    continue;
                }
            }
            auto& spans = tickerSpans[ticker];
            bool clash = false;
            for (const auto& [p, f, e] : spans) {
                bool overlap = *from <= e.value_or(INT32_MAX) && f <= to.value_or(INT32_MAX);
                if (overlap && p != *pos) {
                    log.row(t->name(), line, "TICKER_CLASH",
                            "The ticker " + quote(ticker) + " is given to security " +
                                std::to_string(out.data.securities[*pos].id) + " while security " +
                                std::to_string(out.data.securities[p].id) + " carries it.");
                    clash = true;
                    break;
                }
            }
            if (clash) continue;
            spans.emplace_back(*pos, *from, to);
            out.data.securities[*pos].tickers.push_back({ticker, *from, to});
        }
    }

    struct BarColumns {
        int id, date, open, high, low, close, volume, time;
    };

    // A piece of "bars.csv": whole lines, after `linesBefore` lines of the file.
    struct BarPiece {
        std::string_view text;
        int64_t lines = 0;        // the line ends it holds
        int64_t linesBefore = 0;
        // The securities of its rows with a known id, in the order of the lines: (position,
        // rows), one entry for each run of rows of one security; and where each run's bars go.
        std::vector<std::pair<uint32_t, size_t>> runs;
        std::vector<size_t> runStarts;
        bool rounded = false, volumeRounded = false, holes = false;
        std::optional<IssueLog> log;
    };

    // The security of a line by its id cell, or none; the same answer for a line that the rows'
    // reader takes as the security it puts the row's bar under. Keeps the last id looked up.
    std::optional<size_t> lineSecurity(std::string_view line, size_t columns, int idColumn, std::vector<std::string_view>& cells,
                                       std::vector<std::string>& scratch, int64_t& lastId, std::optional<size_t>& lastPos) {
        if (!(splitPlainCells(line, ',', cells) || splitCells(line, ',', cells, scratch)) || cells.size() < columns)
            return std::nullopt;
        return securityOfIdCell(cells[static_cast<size_t>(idColumn)], lastId, lastPos);
    }

    // The security of an id cell, as lineSecurity gives it.
    std::optional<size_t> securityOfIdCell(std::string_view cell, int64_t& lastId, std::optional<size_t>& lastPos) {
        std::optional<int64_t> id;
        if (int64_t v; plainInteger(cell, v)) id = v;
        else id = parseInteger(trimmed(cell));
        if (!id) return std::nullopt;
        if (*id != lastId) {
            lastId = *id;
            auto it = index.find(*id);
            lastPos = it == index.end() ? std::nullopt : std::optional<size_t>(it->second);
        }
        return lastPos;
    }

    // lineSecurity, with a line without quotes read only as far as its id cell: its cells are its
    // commas and one, and the id cell follows the id column's count of them. A line of a text
    // known to hold no quote (`mayQuote` false) isn't searched for one.
    std::optional<size_t> countedSecurity(std::string_view line, bool mayQuote, size_t columns, int idColumn,
                                          std::vector<std::string_view>& cells, std::vector<std::string>& scratch, int64_t& lastId,
                                          std::optional<size_t>& lastPos) {
        if ((mayQuote && line.find('"') != std::string_view::npos) || idColumn < 0)
            return lineSecurity(line, columns, idColumn, cells, scratch, lastId, lastPos);
        if (countOf(line, ',') + 1 < columns) return std::nullopt;
        size_t from = 0;
        for (int c = 0; c < idColumn; ++c) from = line.find(',', from) + 1;  // there are columns - 1 commas at least
        const size_t to = std::min(line.find(',', from), line.size());
        return securityOfIdCell(line.substr(from, to - from), lastId, lastPos);
    }

    // Calls `row(position)` for each line of `reader` that names a security of the index, in order;
    // `mayQuote` false when the reader's text holds no quote.
    template <class Row>
    void eachCountedRow(LineReader& reader, bool mayQuote, size_t columns, int idColumn, Row&& row) {
        std::vector<std::string_view> cells;
        std::vector<std::string> scratch;
        int64_t lastId = INT64_MIN;
        std::optional<size_t> lastPos;
        std::string_view line;
        while (reader.next(line)) {
            if (blankLine(line)) continue;
            if (auto pos = countedSecurity(line, mayQuote, columns, idColumn, cells, scratch, lastId, lastPos)) row(*pos);
        }
    }

    // Counts a piece's lines and its rows of each security.
    void countBarPiece(const PieceReader& source, BarPiece& piece, size_t columns, int idColumn) {
        const PieceReader::PieceText read(source, piece.text);
        const std::string_view text = read.text();
        auto add = [&](size_t pos) {
            if (!piece.runs.empty() && piece.runs.back().first == pos) ++piece.runs.back().second;
            else piece.runs.push_back({static_cast<uint32_t>(pos), 1});
        };
        // A piece without quotes, the common one, has its id cells found in one look at its bytes.
        if (idColumn >= 0 && text.find('"') == std::string_view::npos) {
            int64_t lastId = INT64_MIN;
            std::optional<size_t> lastPos;
            piece.lines = eachIdCell(text, columns, static_cast<size_t>(idColumn), [&](std::string_view cell) {
                if (auto pos = securityOfIdCell(cell, lastId, lastPos)) add(*pos);
            });
            return;
        }
        LineReader reader(text, 0);
        eachCountedRow(reader, true, columns, idColumn, add);
        piece.lines = static_cast<int64_t>(countOf(text, '\n'));
    }

    // Reads the rows of one piece as the file's reader would, with the piece's own log, and puts
    // each bar into its place in its security's columns. A counted row that is left out leaves a
    // hole: its date stays kNoBar.
    void readBarPiece(const PieceReader& source, const std::string& file, size_t columns, const BarColumns& c, BarPiece& piece,
                      const std::function<void(double)>& progress) {
        const PieceReader::PieceText read(source, piece.text);
        const std::string_view text = read.text();
        const bool intraday = c.time >= 0;
        IssueLog& plog = *piece.log;
        LineReader reader(text, piece.linesBefore);
        std::vector<std::string_view> cells, countCells;
        std::vector<std::string> scratch, countScratch;
        int64_t countLastId = INT64_MIN;
        std::optional<size_t> countLastPos;
        size_t run = 0, inRun = 0;
        int64_t lastId = INT64_MIN;
        size_t lastPos = 0;
        bool lastKnown = false;
        int64_t rows = 0;
        size_t countedRows = 0, placed = 0;
        std::string_view lineText;
        // The common cells (plain digits, days written YYYY-MM-DD) are read without the general
        // readers, which take every other form.
        auto integerCell = [&](int col) -> std::optional<int64_t> {
            if (int64_t v; static_cast<size_t>(col) < cells.size() && plainInteger(cells[static_cast<size_t>(col)], v)) return v;
            return parseInteger(cellOf(cells, col));
        };
        auto microsCell = [&](int col, bool& rounded) -> std::optional<int64_t> {
            if (int64_t v; static_cast<size_t>(col) < cells.size() && plainMicros(cells[static_cast<size_t>(col)], v)) return v;
            return parseMicros(cellOf(cells, col), &rounded);
        };
        MonthDays monthDays;
        auto dayCell = [&](int col) -> std::optional<DayNumber> {
            if (int y, m, d; static_cast<size_t>(col) < cells.size() && plainIsoDigits(cells[static_cast<size_t>(col)], y, m, d))
                return monthDays.day(y, m, d);
            return parseIsoDay(cellOf(cells, col));
        };
        while (reader.next(lineText)) {
            if (blankLine(lineText)) continue;
            const int64_t line = reader.lineNumber();
            // An ASCII line without quotes is split once, for its security and its cells.
            const bool plain = plainAsciiCells(lineText, cells);
            // The place the count gave this line, if any.
            std::optional<size_t> slot;
            std::optional<size_t> counted;
            if (plain) {
                if (cells.size() >= columns) counted = securityOfIdCell(cells[static_cast<size_t>(c.id)], countLastId, countLastPos);
            } else {
                counted = lineSecurity(lineText, columns, c.id, countCells, countScratch, countLastId, countLastPos);
            }
            if (counted) {
                while (inRun == piece.runs[run].second) {
                    ++run;
                    inRun = 0;
                }
                slot = piece.runStarts[run] + inRun++;
                ++countedRows;
            }
            if (plain ? !enoughCells(file, columns, cells, line, plog) : !rowCells(file, columns, lineText, line, plog, cells, scratch))
                continue;
            if ((++rows & 0xFFFF) == 0) {
                checkCancel();
                if (progress) progress(reader.size() ? double(reader.position()) / double(reader.size()) : 1.0);
            }
            auto id = integerCell(c.id);
            if (!id) {
                plog.row(file, line, "BAD_ID", quote(cellOf(cells, c.id)) + " is not a security id.");
                continue;
            }
            if (*id != lastId) {
                auto it = index.find(*id);
                lastId = *id;
                lastKnown = it != index.end();
                if (lastKnown) lastPos = it->second;
            }
            if (!lastKnown) {
                plog.row(file, line, "UNKNOWN_SECURITY", "Security " + std::to_string(*id) + " is not in securities.csv.");
                continue;
            }
            auto day = dayCell(c.date);
            if (!day) {
                plog.row(file, line, "BAD_DATE", quote(cellOf(cells, c.date)) + " is not a day written YYYY-MM-DD.");
                continue;
            }
            if (!plausibleMarketDay(*day)) {
                plog.row(file, line, "BAD_DATE",
                         "The date " + quote(cellOf(cells, c.date)) + " lies outside " + std::string(kPlausibleYears) + ".");
                continue;
            }
            int minute = 0;
            if (intraday) {
                auto m = parseTime(cellOf(cells, c.time));
                if (!m) {
                    plog.row(file, line, "BAD_TIME", quote(cellOf(cells, c.time)) + " is not a time written HH:MM.");
                    continue;
                }
                minute = *m;
            }
            bool rounded = false;
            auto o = microsCell(c.open, rounded);
            auto h = microsCell(c.high, rounded);
            auto l = microsCell(c.low, rounded);
            auto cl = microsCell(c.close, rounded);
            if (!o || !h || !l || !cl) {
                const int bad = !o ? c.open : !h ? c.high : !l ? c.low : c.close;
                plog.row(file, line, "BAD_NUMBER",
                         "The price " + quote(cellOf(cells, bad)) + priceProblem(cellOf(cells, bad)) + ".");
                continue;
            }
            piece.rounded |= rounded;
            std::optional<int64_t> v;
            if (int64_t whole; static_cast<size_t>(c.volume) < cells.size() && plainInteger(cells[static_cast<size_t>(c.volume)], whole))
                v = whole;
            else
                v = parseWhole(cellOf(cells, c.volume), &piece.volumeRounded);
            if (!v) {
                plog.row(file, line, "BAD_NUMBER", "The volume " + quote(cellOf(cells, c.volume)) + " is not a number.");
                continue;
            }
            SecurityData& s = out.data.securities[lastPos];
            if (s.kind != SecurityKind::future && (*o <= 0 || *h <= 0 || *l <= 0 || *cl <= 0)) {
                plog.row(file, line, "BAD_PRICE", "A price on this line is 0 or below.");
                continue;
            }
            if (*h < *l) {
                plog.row(file, line, "HIGH_BELOW_LOW", "The high is below the low.");
                continue;
            }
            if (*o > *h || *o < *l || *cl > *h || *cl < *l) {
                plog.row(file, line, "OUTSIDE_RANGE", "The open or close lies outside the bar’s low to high.");
                continue;
            }
            if (*v < 0) {
                plog.row(file, line, "NEGATIVE_VOLUME", "The volume is negative.");
                continue;
            }
            // The row's security is the one its line was counted under.
            if (!slot) continue;
            const size_t i = *slot;
            ++placed;
            s.date[i] = *day;
            if (intraday) s.minute[i] = static_cast<int16_t>(minute);
            s.open[i] = *o;
            s.high[i] = *h;
            s.low[i] = *l;
            s.close[i] = *cl;
            s.volume[i] = *v;
        }
        piece.holes = placed < countedRows;
    }

    // Starts hashing the fingerprint of the securities with rows counted (`counts`), in id order,
    // each once the pieces up to the last holding a row of it are read. Their facts are read
    // already; the columns have their size.
    void startFingerprint(const std::vector<size_t>& counts, const std::vector<size_t>& lastPiece, size_t pieces) {
        std::vector<size_t> order;
        for (size_t p = 0; p < counts.size(); ++p)
            if (counts[p] > 0) order.push_back(p);
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return out.data.securities[a].id < out.data.securities[b].id; });
        std::vector<FingerprintAhead::Security> securities;
        securities.reserve(order.size());
        for (size_t p : order) {
            const SecurityData& s = out.data.securities[p];
            FingerprintAhead::Security& f = securities.emplace_back();
            f.facts = factsOf(s);
            sortFacts(f.facts);  // as the finished data has them
            f.date = s.date;
            f.open = s.open;
            f.high = s.high;
            f.low = s.low;
            f.close = s.close;
            f.volume = s.volume;
            f.lastPiece = lastPiece[p];
        }
        out.fingerprint = std::make_shared<FingerprintAhead>(std::move(securities), pieces);
    }

    void readBars() {
        // The rows are read from the file piece by piece (PieceReader); the mapping serves the
        // header, the pieces' bounds and the few lines looked up again.
        auto t = open("bars.csv", true, MappedFile::Pages::onDemand);
        if (!t) return;
        BarColumns c{};
        c.id = t->required("id");
        c.date = t->required("date");
        c.open = t->required("open");
        c.high = t->required("high");
        c.low = t->required("low");
        c.close = t->required("close");
        c.volume = t->required("volume");
        c.time = t->column("time");
        if (!t->ok()) return;
        t->warnUnknownColumns();
        const bool intraday = c.time >= 0;

        // The rows are read in pieces of whole lines, each on its own thread with its own log, and
        // put together in the file's order: the outcome is the same on any number of threads.
        // A first pass counts each security's rows, so that its columns are made at their size
        // once; the second reads the rows and puts their bars in place.
        const std::string_view text = t->rest();
        PieceReader source(findFileNoCase(folder, "bars.csv"), *t);
        const int threads = dataThreads(control.threads);
        const size_t pieceSize =
            std::min(kMaxBarPiece, std::max<size_t>(kMinBarPiece, text.size() / (static_cast<size_t>(threads) * 8) + 1));
        std::vector<BarPiece> pieces;
        for (size_t at = 0; at < text.size();) {
            size_t end = std::min(text.size(), at + pieceSize);
            if (end < text.size()) {
                const size_t nl = source.lineEndFrom(text, end - 1);
                end = nl == std::string_view::npos ? text.size() : nl + 1;
            }
            pieces.emplace_back().text = text.substr(at, end - at);
            at = end;
        }
        size_t longest = 0;
        for (const auto& piece : pieces) longest = std::max(longest, piece.text.size());
        source.lendUpTo(longest);
        forEachPiece(pieces.size(), threads, [&](size_t k) {
            checkCancel();
            countBarPiece(source, pieces[k], t->columns(), c.id);
        });
        std::vector<size_t> counts(out.data.securities.size(), 0), lastPiece(out.data.securities.size(), 0);
        int64_t linesBefore = t->line();
        for (size_t k = 0; k < pieces.size(); ++k) {
            BarPiece& piece = pieces[k];
            piece.linesBefore = linesBefore;
            linesBefore += piece.lines;
            for (const auto& [pos, n] : piece.runs) {
                piece.runStarts.push_back(counts[pos]);
                counts[pos] += n;
                lastPiece[pos] = k;
            }
        }
        // The columns' memory is first touched here, on every thread, each making the columns of
        // a run of securities with an even share of the bars: each thread allocates from a heap
        // of its own, which holds about as much as an earlier step on as many threads freed
        // there, such as a conversion that held its files whole. Shares taken as they come would
        // leave some heaps short, to be grown with fresh pages, while others keep their room
        // unused. A place no row fills keeps the date kNoBar.
        const std::vector<size_t> shareStarts = evenShares(counts, static_cast<size_t>(threads));
        forEachShare(shareStarts.size() - 1, [&](size_t k) {
            for (size_t p = shareStarts[k]; p < shareStarts[k + 1]; ++p) {
                SecurityData& s = out.data.securities[p];
                for (auto* v : {&s.open, &s.high, &s.low, &s.close, &s.volume}) v->resize(counts[p]);
                s.date.assign(counts[p], kNoBar);
                if (intraday) s.minute.resize(counts[p]);
            }
        });

        // Daily bars of securities whose bars no later step changes (weekend bars of futures and
        // pairs are left out) are hashed for the fingerprint while the pieces are read.
        if (control.fingerprintAhead && !intraday &&
            std::none_of(out.data.securities.begin(), out.data.securities.end(), [](const SecurityData& s) {
                return s.kind == SecurityKind::future || s.kind == SecurityKind::forex;
            }))
            startFingerprint(counts, lastPiece, pieces.size());
        FingerprintAhead* const ahead = out.fingerprint.get();

        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<size_t> done{0};
        forEachPiece(pieces.size(), threads, [&](size_t k) {
            checkCancel();
            pieces[k].log.emplace(log.strict());
            std::function<void(double)> progress;
            if (control.progress && std::this_thread::get_id() == caller)
                progress = [&](double within) {
                    control.progress(0.1 + 0.8 * (double(done.load()) + within) / double(pieces.size()));
                };
            readBarPiece(source, t->name(), t->columns(), c, pieces[k], progress);
            source.doneWith(pieces[k].text);
            if (ahead) ahead->pieceRead(k);
            ++done;
        });

        // The issues in the file's order.
        bool anyVolumeRounded = false, holes = false;
        for (const auto& piece : pieces) {
            log.append(*piece.log);
            anyRounded |= piece.rounded;
            anyVolumeRounded |= piece.volumeRounded;
            holes |= piece.holes;
        }
        // Rows that were counted and then left out: their places go.
        keptSlots.assign(out.data.securities.size(), {});
        if (holes) {
            if (ahead) ahead->abandon();
            forEachPiece(out.data.securities.size(), threads, [&](size_t p) {
                SecurityData& s = out.data.securities[p];
                const size_t n = s.date.size();
                if (std::find(s.date.begin(), s.date.end(), kNoBar) == s.date.end()) return;
                std::vector<uint32_t>& slots = keptSlots[p];
                size_t kept = 0;
                for (size_t i = 0; i < n; ++i) {
                    if (s.date[i] == kNoBar) continue;
                    if (kept != i) {
                        s.date[kept] = s.date[i];
                        if (intraday) s.minute[kept] = s.minute[i];
                        s.open[kept] = s.open[i];
                        s.high[kept] = s.high[i];
                        s.low[kept] = s.low[i];
                        s.close[kept] = s.close[i];
                        s.volume[kept] = s.volume[i];
                    }
                    slots.push_back(static_cast<uint32_t>(i));
                    ++kept;
                }
                for (auto* v : {&s.open, &s.high, &s.low, &s.close, &s.volume}) v->resize(kept);
                s.date.resize(kept);
                if (intraday) s.minute.resize(kept);
            });
        }
        if (anyRounded)
            log.warning(t->name(), 0, "PRICE_ROUNDED",
                        "Some prices have more than six decimals; they were rounded to the millionth.");
        if (anyVolumeRounded)
            log.warning(t->name(), 0, "VOLUME_ROUNDED", "Some volumes have decimals; they were rounded to whole units.");
        dropDuplicateBars(*t, c.id, intraday);
    }

    // The file lines of the bars of the securities at `wanted` (positions), in the order of their
    // places in the columns as read: the count's lines of each, less those left out after it.
    // Read again from the file, for the few securities whose bars are out of order.
    std::map<size_t, std::vector<int64_t>> barLinesOf(const Table& t, int idColumn, const std::set<size_t>& wanted) {
        std::map<size_t, std::vector<int64_t>> lines;
        for (size_t p : wanted) lines[p];
        LineReader reader(t.rest(), t.line());
        eachCountedRow(reader, true, t.columns(), idColumn, [&](size_t pos) {
            if (auto it = lines.find(pos); it != lines.end()) it->second.push_back(reader.lineNumber());
        });
        for (auto& [p, l] : lines) {
            const std::vector<uint32_t>& slots = keptSlots[p];
            if (slots.empty()) continue;
            std::vector<int64_t> kept;
            kept.reserve(slots.size());
            for (uint32_t slot : slots) kept.push_back(l[slot]);
            l = std::move(kept);
        }
        return lines;
    }

    void dropDuplicateBars(const Table& t, int idColumn, bool intraday) {
        const std::string& file = t.name();
        auto keyOf = [&](const SecurityData& s, size_t i) { return std::make_pair(s.date[i], intraday ? s.minute[i] : int16_t(0)); };
        // Each security looked at on its own, on several threads for many bars.
        const size_t securities = out.data.securities.size();
        std::vector<char> outOfOrder(securities, 0);
        forEachPiece(securities, out.data.barCount() < kBarsForThreads ? 1 : dataThreads(control.threads), [&](size_t p) {
            const SecurityData& s = out.data.securities[p];
            for (size_t i = 1; i < s.date.size(); ++i)
                if (keyOf(s, i) <= keyOf(s, i - 1)) {
                    outOfOrder[p] = 1;
                    break;
                }
        });
        std::set<size_t> unsorted;
        for (size_t p = 0; p < securities; ++p)
            if (outOfOrder[p]) unsorted.insert(p);
        if (unsorted.empty()) return;
        if (out.fingerprint) out.fingerprint->abandon();
        std::map<size_t, std::vector<int64_t>> barLines = barLinesOf(t, idColumn, unsorted);
        for (size_t p : unsorted) {
            SecurityData& s = out.data.securities[p];
            const size_t n = s.date.size();
            std::vector<size_t> order(n);
            for (size_t i = 0; i < n; ++i) order[i] = i;
            auto key = [&](size_t i) { return keyOf(s, i); };
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
            SecurityData kept;
            kept.reserve(n);
            for (size_t k = 0; k < n; ++k) {
                size_t i = order[k];
                if (k > 0 && key(i) == key(order[k - 1])) {
                    log.row(file, barLines[p][i], "DUPLICATE_BAR",
                            "Security " + std::to_string(s.id) + " already has a bar on " + dayOf(s.date[i]).iso() +
                                (intraday ? " at this time" : "") + " (line " + std::to_string(barLines[p][order[k - 1]]) + ").");
                    continue;
                }
                kept.addBar(s.date[i], s.open[i], s.high[i], s.low[i], s.close[i], s.volume[i]);
                if (intraday) kept.minute.push_back(s.minute[i]);
            }
            s.date = std::move(kept.date);
            s.minute = std::move(kept.minute);
            s.open = std::move(kept.open);
            s.high = std::move(kept.high);
            s.low = std::move(kept.low);
            s.close = std::move(kept.close);
            s.volume = std::move(kept.volume);
        }
    }

    void readActions() {
        auto t = open("actions.csv", true);
        if (!t) return;
        int cId = -1, cTicker = -1;
        if (!securityColumns(*t, cId, cTicker)) return;
        int cDate = t->required("date");
        int cKind = t->required("kind");
        int cNum = t->column("num");
        int cDen = t->column("den");
        int cAmount = t->column("amount");
        int cCash = t->column("cash");
        if (!t->ok()) return;
        t->warnUnknownColumns();
        std::vector<std::string_view> cells;
        std::set<std::tuple<int64_t, DayNumber, int>> seen;
        while (t->next(cells)) {
            const int64_t line = t->line();
            auto day = rowDay(*t, cells, cDate, line);
            if (!day) continue;
            auto pos = securityOf(*t, cells, cId, cTicker, day);
            if (!pos) continue;
            auto kind = actionFromWord(cellOf(cells, cKind));
            if (!kind || *kind == ActionKind::roll) {
                log.row(t->name(), line, "BAD_ACTION",
                        quote(cellOf(cells, cKind)) + " is not an action kind; use SPLIT, DIVIDEND, SPINOFF or MERGER (rolls go in rolls.csv).");
                continue;
            }
            Action a;
            a.date = *day;
            a.kind = *kind;
            if (a.kind == ActionKind::split) {
                auto num = parseInteger(cellOf(cells, cNum));
                auto den = parseInteger(cellOf(cells, cDen));
                if (!num || !den || *num <= 0 || *den <= 0 || *num == *den) {
                    log.row(t->name(), line, "BAD_ACTION", "A split needs whole numbers num and den above 0 that differ.");
                    continue;
                }
                a.num = *num;
                a.den = *den;
            } else if (a.kind == ActionKind::dividend) {
                auto amount = parseMicros(cellOf(cells, cAmount));
                if (!amount || *amount < 0) {
                    log.row(t->name(), line, "BAD_ACTION", "A dividend needs an amount of 0 or more.");
                    continue;
                }
                a.amount = *amount;
            } else if (a.kind == ActionKind::merger) {
                if (auto cash = cellOf(cells, cCash); !cash.empty()) {
                    auto v = parseMicros(cash);
                    if (!v || *v < 0) {
                        log.row(t->name(), line, "BAD_ACTION", "A merger’s cash must be a number of 0 or more.");
                        continue;
                    }
                    a.cash = *v;
                }
            }
            SecurityData& s = out.data.securities[*pos];
            if (!seen.insert({s.id, a.date, static_cast<int>(a.kind)}).second) {
                log.row(t->name(), line, "DUPLICATE_ACTION",
                        "Security " + std::to_string(s.id) + " already has a " + lowerAscii(actionWord(a.kind)) + " on " +
                            dayOf(a.date).iso() + ".");
                continue;
            }
            s.actions.push_back(a);
        }
    }

    void readRolls() {
        auto t = open("rolls.csv", false);
        if (!t) return;
        out.report.rolls = 0;
        int cId = -1, cTicker = -1;
        if (!securityColumns(*t, cId, cTicker)) return;
        int cDate = t->required("date");
        int cContract = t->required("contract");
        int cPrice = t->required("price");
        int cFrom = t->required("from");
        if (!t->ok()) return;
        t->warnUnknownColumns();
        std::vector<std::string_view> cells;
        while (t->next(cells)) {
            const int64_t line = t->line();
            auto day = rowDay(*t, cells, cDate, line);
            if (!day) continue;
            auto pos = securityOf(*t, cells, cId, cTicker, day);
            if (!pos) continue;
            auto price = parseMicros(cellOf(cells, cPrice));
            auto from = parseMicros(cellOf(cells, cFrom));
            if (!price || !from) {
                log.row(t->name(), line, "BAD_NUMBER", "A roll needs the prices price and from.");
                continue;
            }
            Action a;
            a.date = *day;
            a.kind = ActionKind::roll;
            a.contract = std::string(cellOf(cells, cContract));
            a.price = *price;
            a.from = *from;
            out.data.securities[*pos].actions.push_back(a);
            ++*out.report.rolls;
        }
    }

    void readRates() {
        auto t = open("rates.csv", false);
        if (!t) return;
        int cCurrency = t->required("currency");
        int cDate = t->required("date");
        int cRate = t->required("rate");
        if (!t->ok()) return;
        t->warnUnknownColumns();
        int64_t n = 0;
        std::vector<std::string_view> cells;
        while (t->next(cells)) {
            const int64_t line = t->line();
            std::string currency = upperAscii(cellOf(cells, cCurrency));
            if (!core::Currency::fromRaw(currency)) {
                log.row(t->name(), line, "BAD_CURRENCY", quote(currency) + " is not a three-letter currency code.");
                continue;
            }
            auto day = rowDay(*t, cells, cDate, line);
            if (!day) continue;
            auto rate = parseMicros(cellOf(cells, cRate));  // percent in micros: ppm = micros / 100
            if (!rate) {
                log.row(t->name(), line, "BAD_NUMBER", quote(cellOf(cells, cRate)) + " is not a rate in percent.");
                continue;
            }
            out.data.rates.push_back({currency, *day, *rate / 100});
            ++n;
        }
        out.report.rates = n;
    }

    void readSessions() {
        auto t = open("sessions.csv", false);
        if (!t) return;
        int cExchange = t->required("exchange");
        int cOpen = t->required("open");
        int cClose = t->required("close");
        if (!t->ok()) return;
        t->warnUnknownColumns();
        std::vector<std::string_view> cells;
        while (t->next(cells)) {
            const int64_t line = t->line();
            auto o = parseTime(cellOf(cells, cOpen));
            auto c = parseTime(cellOf(cells, cClose));
            if (!o || !c || *c <= *o) {
                log.row(t->name(), line, "BAD_TIME", "Session hours need an open and a later close, written HH:MM.");
                continue;
            }
            out.data.sessions.push_back({upperAscii(cellOf(cells, cExchange)), *o, *c});
        }
    }

    void readSeries() {
        auto t = open("series.csv", false);
        if (!t) return;
        int cId = -1, cTicker = -1;
        if (!securityColumns(*t, cId, cTicker)) return;
        int cDate = t->required("date");
        int cName = t->required("name");
        int cValue = t->required("value");
        if (!t->ok()) return;
        t->warnUnknownColumns();
        std::vector<std::string_view> cells;
        while (t->next(cells)) {
            const int64_t line = t->line();
            auto day = rowDay(*t, cells, cDate, line);
            if (!day) continue;
            auto pos = securityOf(*t, cells, cId, cTicker, day);
            if (!pos) continue;
            std::string name = lowerAscii(cellOf(cells, cName));
            if (!validSeriesName(name)) {
                log.row(t->name(), line, "BAD_SERIES_NAME",
                        quote(name) + " is not a series name: use letters, digits and _.");
                continue;
            }
            auto value = parseMicros(cellOf(cells, cValue));
            if (!value) {
                log.row(t->name(), line, "BAD_NUMBER", quote(cellOf(cells, cValue)) + " is not a number.");
                continue;
            }
            out.data.series[name].push_back({out.data.securities[*pos].id, *day, *value});
        }
    }

    void readMembers() {
        auto t = open("members.csv", false);
        if (!t) return;
        int cIndex = t->required("index");
        int cId = -1, cTicker = -1;
        if (!securityColumns(*t, cId, cTicker)) return;
        int cFrom = t->required("from");
        int cTo = t->column("to");
        if (!t->ok()) return;
        t->warnUnknownColumns();
        std::vector<std::string_view> cells;
        while (t->next(cells)) {
            const int64_t line = t->line();
            auto from = parseIsoDay(cellOf(cells, cFrom));
            if (!from) {
                log.row(t->name(), line, "BAD_DATE", quote(cellOf(cells, cFrom)) + " is not a day written YYYY-MM-DD.");
                continue;
            }
            std::optional<DayNumber> to;
            if (auto tt = cellOf(cells, cTo); !tt.empty()) {
                to = parseIsoDay(tt);
                if (!to || *to < *from) {
                    log.row(t->name(), line, "BAD_DATE", quote(tt) + " is not a day written YYYY-MM-DD on or after from.");
                    continue;
                }
            }
            auto pos = securityOf(*t, cells, cId, cTicker, from);
            if (!pos) continue;
            std::string indexName(cellOf(cells, cIndex));
            if (indexName.empty()) {
                log.row(t->name(), line, "BAD_ROW", "The index name is empty.");
                continue;
            }
            out.data.members.push_back({indexName, out.data.securities[*pos].id, *from, to});
        }
    }

    // Session hours, bars outside them, bar length, weekend futures and forex bars.
    void settleBars() {
        std::map<std::string, SessionHours> hours;
        for (const auto& s : out.data.sessions) hours[s.exchange] = s;
        bool intraday = false;
        for (const auto& s : out.data.securities)
            if (!s.minute.empty()) intraday = true;
        int64_t outside = 0, futuresOut = 0, forexOut = 0;
        bool anyFutures = false, anyForex = false;
        std::map<int, int64_t> steps;
        std::set<DayNumber> sessionDays;
        for (auto& s : out.data.securities) {
            anyFutures |= s.kind == SecurityKind::future;
            anyForex |= s.kind == SecurityKind::forex;
            auto h = hours.find(s.exchange);
            const bool filterSession = intraday && h != hours.end();
            const bool weekdaysOnly = s.kind == SecurityKind::future || s.kind == SecurityKind::forex;
            if (!filterSession && !weekdaysOnly) continue;
            SecurityData kept;
            kept.reserve(s.date.size());
            for (size_t i = 0; i < s.date.size(); ++i) {
                if (weekdaysOnly && dayOf(s.date[i]).weekday() >= 6) {
                    (s.kind == SecurityKind::future ? futuresOut : forexOut)++;
                    continue;
                }
                if (filterSession && (s.minute[i] < h->second.open || s.minute[i] >= h->second.close)) {
                    ++outside;
                    continue;
                }
                kept.addBar(s.date[i], s.open[i], s.high[i], s.low[i], s.close[i], s.volume[i]);
                if (!s.minute.empty()) kept.minute.push_back(s.minute[i]);
            }
            s.date = std::move(kept.date);
            s.minute = std::move(kept.minute);
            s.open = std::move(kept.open);
            s.high = std::move(kept.high);
            s.low = std::move(kept.low);
            s.close = std::move(kept.close);
            s.volume = std::move(kept.volume);
        }
        if (intraday) {
            for (const auto& s : out.data.securities) {
                for (size_t i = 0; i < s.date.size(); ++i) {
                    sessionDays.insert(s.date[i]);
                    if (i > 0 && s.date[i] == s.date[i - 1] && s.minute[i] > s.minute[i - 1])
                        steps[s.minute[i] - s.minute[i - 1]]++;
                }
            }
            int best = 0;
            int64_t bestCount = -1;
            for (const auto& [step, count] : steps)
                if (count > bestCount) {
                    best = step;
                    bestCount = count;
                }
            out.data.barMinutes = best > 0 ? best : 1;
            out.report.barMinutes = out.data.barMinutes;
            out.report.sessions = static_cast<int64_t>(sessionDays.size());
        }
        if (!out.data.sessions.empty() && intraday) out.report.outsideSessions = outside;
        if (anyFutures) out.report.futuresLeftOut = futuresOut;
        if (anyForex) out.report.forexLeftOut = forexOut;
    }

    void finish() {
        // Securities without bars can't be charted, resolved or run: leave them out.
        std::vector<SecurityData> kept;
        for (auto& s : out.data.securities) {
            if (s.date.empty()) {
                log.warning("securities.csv", 0, "NO_BARS",
                            "Security " + std::to_string(s.id) + (s.name.empty() ? "" : " (" + s.name + ")") +
                                " has no bars and was left out.");
                continue;
            }
            if (s.tickers.empty())
                log.warning("tickers.csv", 0, "NO_TICKER",
                            "Security " + std::to_string(s.id) + " has no ticker; it can be read by id only.");
            kept.push_back(std::move(s));
        }
        out.data.securities = std::move(kept);
        if (!log.hasErrors() && out.data.securities.empty())
            log.error("bars.csv", 0, "NO_BARS", "The folder holds no bars, so there is nothing to import.");
        out.data.finish();

        std::set<std::string> currencies;
        int64_t forex = 0;
        for (const auto& s : out.data.securities) {
            currencies.insert(s.currency);
            if (s.kind == SecurityKind::forex) {
                ++forex;
                // A pair names its two currencies.
                for (const auto& tk : s.tickers) {
                    std::string letters;
                    for (char c : tk.ticker)
                        if (c >= 'A' && c <= 'Z') letters.push_back(c);
                    if (letters.size() >= 6) {
                        currencies.insert(letters.substr(0, 3));
                        currencies.insert(letters.substr(3, 3));
                    }
                }
            }
        }
        std::vector<core::Currency> list;
        for (const auto& c : currencies)
            if (auto cur = core::Currency::fromRaw(c)) list.push_back(*cur);
        out.report.currencies = list;
        if (forex > 0) out.report.forex = forex;
        out.report.securities = static_cast<int64_t>(out.data.securities.size());
        out.report.bars = static_cast<int64_t>(out.data.barCount());
        int64_t actions = 0;
        for (const auto& s : out.data.securities)
            for (const auto& a : s.actions)
                if (a.kind != ActionKind::roll) ++actions;
        out.report.actions = actions;
        out.report.issues = log.issues();
        out.failed = log.hasErrors();
    }
};

}  // namespace

ImportRead readImportFolder(const fs::path& folder, bool strict, const ReadControl& control) {
    keepLargeHeaps();
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw DataError("NOT_FOUND", "There is no folder " + folder.string() + " to import.");
    Reader r(folder, strict, control);
    r.readSecurities();
    r.readTickers();
    r.checkCancel();
    // The actions and rolls are read before the bars, so that the fingerprint can take each
    // security whole as its bars come in; their issues follow the bars' as the files' order has it.
    IssueLog before = std::move(r.log);
    r.log = IssueLog(strict);
    r.readActions();
    r.readRolls();
    IssueLog actions = std::move(r.log);
    r.log = std::move(before);
    r.readBars();
    r.checkCancel();
    r.log.append(actions);
    r.readRates();
    r.readSessions();
    r.readSeries();
    r.readMembers();
    r.settleBars();
    r.finish();
    return std::move(r.out);
}

}  // namespace qm::engine::data
