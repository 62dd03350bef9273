#include "engine/data/Convert.h"

#include "core/io/Utf8.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/io/Files.h"
#include "core/io/StagedFolder.h"
#include "core/values/Currency.h"
#include "core/values/Decimal.h"
#include "engine/data/IssueLog.h"
#include "engine/data/MappedFile.h"
#include "engine/data/Parallel.h"
#include "engine/data/StoreWriter.h"
#include "engine/data/TextScan.h"

namespace qm::engine::data {

namespace fs = std::filesystem;
using core::ConvertReport;
using core::DateOrder;

// ---- Writing an import-format folder -------------------------------------------------------

namespace {

std::string decimal(int64_t micros) {
    char buf[32];
    return std::string(buf, writeMicros(buf, micros));
}

std::string dayText(DayNumber day) {
    char buf[16];
    return std::string(buf, writeIsoDay(buf, day));
}

std::string csvCell(const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out.push_back('"');
        if (c != '\n' && c != '\r') out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string upperKind(SecurityKind k) { return upperAscii(kindWord(k)); }

// Bars go to "bars.csv" in pieces of about this many, each made on its own thread; small enough
// that the few pieces held at once take little fresh memory.
constexpr size_t kBarsPerPiece = 1 << 14;
// The longest line of "bars.csv": id, day, time, four prices, volume and separators.
constexpr size_t kLongestBarLine = 20 + 16 + 16 + 4 * 22 + 20 + 8;

// The lines of bars [from, to) of one security.
void appendBarLines(std::string& text, const SecurityData& s, size_t from, size_t to, bool intraday) {
    char idText[24];
    const size_t idSize = static_cast<size_t>(writeInteger(idText, s.id) - idText);
    size_t used = text.size();
    text.resize(used + (to - from) * (idSize + 64));
    IsoDayWriter days;
    for (size_t i = from; i < to; ++i) {
        if (text.size() - used < idSize + kLongestBarLine) text.resize(std::max(text.size() * 2, used + idSize + kLongestBarLine));
        char* const start = text.data() + used;
        char* p = start;
        std::memcpy(p, idText, idSize);
        p += idSize;
        *p++ = ',';
        p = days.write(p, s.date[i]);
        if (intraday) {
            *p++ = ',';
            p = writeHhmm(p, s.minute.empty() ? 0 : s.minute[i]);
        }
        *p++ = ',';
        p = writeMicros(p, s.open[i]);
        *p++ = ',';
        p = writeMicros(p, s.high[i]);
        *p++ = ',';
        p = writeMicros(p, s.low[i]);
        *p++ = ',';
        p = writeMicros(p, s.close[i]);
        *p++ = ',';
        p = writeInteger(p, s.volume[i]);
        *p++ = '\n';
        used += static_cast<size_t>(p - start);
    }
    text.resize(used);
}

// A run of bars of one security that one piece of "bars.csv" holds.
struct BarSpan {
    size_t security, from, to;
};

// The pieces of "bars.csv", in the order of the securities and their bars.
std::vector<std::vector<BarSpan>> barPieces(const MarketData& data) {
    std::vector<std::vector<BarSpan>> pieces(1);
    size_t held = 0;
    for (size_t k = 0; k < data.securities.size(); ++k) {
        const size_t n = data.securities[k].date.size();
        for (size_t from = 0; from < n;) {
            const size_t to = std::min(n, from + (kBarsPerPiece - held));
            pieces.back().push_back({k, from, to});
            held += to - from;
            from = to;
            if (held == kBarsPerPiece) {
                pieces.emplace_back();
                held = 0;
            }
        }
    }
    if (pieces.back().empty()) pieces.pop_back();
    return pieces;
}

[[noreturn]] void failedWrite(int err, const fs::path& path) {
    throw std::system_error(err, std::generic_category(), path.string());
}

// "bars.csv" as it is written into the private staging folder, its flush to disk left to a
// PendingSyncs. What is written goes out to the disk while the next lines are made, a few
// megabytes at a time: each start of a write-out costs the writing thread a call into the system
// and the device.
class BarsFile {
public:
    explicit BarsFile(const fs::path& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0) failedWrite(errno, path);
    }
    ~BarsFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    BarsFile(const BarsFile&) = delete;
    BarsFile& operator=(const BarsFile&) = delete;

    static std::string_view header(bool intraday) {
        return intraday ? "id,date,time,open,high,low,close,volume\n" : "id,date,open,high,low,close,volume\n";
    }
    void put(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                failedWrite(errno, path_);
            }
            bytes.remove_prefix(static_cast<size_t>(n));
            written_ += n;
        }
        if (written_ - sent_ >= kWriteOutStep) {
            startWritingOut(fd_, sent_, static_cast<size_t>(written_ - sent_));
            sent_ = written_;
        }
    }
    // Closes the file and notes it in `later`.
    void close(core::PendingSyncs& later) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) failedWrite(errno, path_);
        later.add(path_);
    }

private:
    static constexpr int64_t kWriteOutStep = 8 << 20;
    fs::path path_;
    int fd_ = -1;
    int64_t written_ = 0, sent_ = 0;
};

// Writes "bars.csv" into the private staging folder: its header, then the pieces, made on up to
// `threads` threads and written in order. Its flush to disk is left to `later`.
void writeBarsFile(const fs::path& path, const MarketData& data, bool intraday, int threads, core::PendingSyncs& later) {
    BarsFile file(path);
    file.put(BarsFile::header(intraday));
    const auto pieces = barPieces(data);
    makeInOrder(
        pieces.size(), threads,
        [&](size_t i, std::string& text) {
            for (const BarSpan& b : pieces[i]) appendBarLines(text, data.securities[b.security], b.from, b.to, intraday);
        },
        [&](size_t, std::string& text) { file.put(text); });
    file.close(later);
}

// The folder a conversion writes into, without trailing separators; refused when it is a file or
// holds files.
fs::path outputFolder(const fs::path& folderIn) {
    fs::path folder = folderIn;
    while (folder.has_relative_path() && (folder.filename().empty() || folder.filename() == ".")) folder = folder.parent_path();
    std::error_code ec;
    if (fs::exists(folder, ec)) {
        if (!fs::is_directory(folder, ec)) throw DataError("BAD_REQUEST", folder.string() + " is a file, not a folder.");
        if (!fs::is_empty(folder, ec))
            throw DataError("BAD_REQUEST", "The folder " + folder.string() + " already holds files; give a new or empty folder.");
    }
    return folder;
}

// The files of the import-format folder of `data`, by name, in the order they are written;
// "bars.csv" among them is empty, since it is made while it is written.
std::vector<std::pair<std::string, std::string>> folderFiles(const MarketData& data) {
    std::vector<std::pair<std::string, std::string>> files;
    std::string sec = "id,name,kind,exchange,currency,sector,industry,tradable,point_value,tick,delisted,delist_reason\n";
    std::string tick = "id,ticker,from,to\n";
    std::string act = "id,date,kind,num,den,amount,cash\n";
    std::string rolls = "id,date,contract,price,from\n";
    bool anyRoll = false;
    for (const auto& s : data.securities) {
        const std::string id = std::to_string(s.id);
        sec += id + "," + csvCell(s.name) + "," + upperKind(s.kind) + "," + s.exchange + "," + s.currency + "," +
               csvCell(s.sector) + "," + csvCell(s.industry) + "," + (s.tradable ? "1" : "0") + "," + decimal(s.pointValue) +
               "," + decimal(s.tick) + "," + (s.delisting ? dayText(s.delisting->date) : "") + "," +
               (s.delisting ? csvCell(s.delisting->reason) : "") + "\n";
        for (const auto& t : s.tickers)
            tick += id + "," + csvCell(t.ticker) + "," + dayText(t.from) + "," + (t.to ? dayText(*t.to) : "") + "\n";
        for (const auto& a : s.actions) {
            const std::string d = dayText(a.date);
            switch (a.kind) {
                case ActionKind::split:
                    act += id + "," + d + ",SPLIT," + std::to_string(a.num) + "," + std::to_string(a.den) + ",,\n";
                    break;
                case ActionKind::dividend:
                    act += id + "," + d + ",DIVIDEND,,," + decimal(a.amount) + ",\n";
                    break;
                case ActionKind::spinoff:
                    act += id + "," + d + ",SPINOFF,,,,\n";
                    break;
                case ActionKind::merger:
                    act += id + "," + d + ",MERGER,,,," + (a.cash ? decimal(*a.cash) : "") + "\n";
                    break;
                case ActionKind::roll:
                    anyRoll = true;
                    rolls += id + "," + d + "," + csvCell(a.contract) + "," + decimal(a.price) + "," + decimal(a.from) + "\n";
                    break;
            }
        }
    }
    files.emplace_back("securities.csv", std::move(sec));
    files.emplace_back("tickers.csv", std::move(tick));
    files.emplace_back("bars.csv", std::string());
    files.emplace_back("actions.csv", std::move(act));
    if (anyRoll) files.emplace_back("rolls.csv", std::move(rolls));
    if (!data.rates.empty()) {
        std::string r = "currency,date,rate\n";
        for (const auto& p : data.rates) r += p.currency + "," + dayText(p.date) + "," + core::fixedPointText(p.ppm, 4) + "\n";
        files.emplace_back("rates.csv", std::move(r));
    }
    if (!data.sessions.empty()) {
        std::string r = "exchange,open,close\n";
        for (const auto& s : data.sessions) r += s.exchange + "," + hhmm(s.open) + "," + hhmm(s.close) + "\n";
        files.emplace_back("sessions.csv", std::move(r));
    }
    if (!data.series.empty()) {
        std::string r = "id,date,name,value\n";
        for (const auto& [name, points] : data.series)
            for (const auto& p : points) r += std::to_string(p.id) + "," + dayText(p.date) + "," + name + "," + decimal(p.value) + "\n";
        files.emplace_back("series.csv", std::move(r));
    }
    if (!data.members.empty()) {
        std::string r = "index,id,from,to\n";
        for (const auto& m : data.members)
            r += csvCell(m.index) + "," + std::to_string(m.id) + "," + dayText(m.from) + "," + (m.to ? dayText(*m.to) : "") + "\n";
        files.emplace_back("members.csv", std::move(r));
    }
    return files;
}

// The private folder beside `folder` that the files are written into, to be put in place whole,
// only while its name is still free: a conversion that fails or is stopped leaves no part of a
// folder behind.
void makeStaging(std::optional<core::StagedFolder>& staged, const fs::path& folder) {
    try {
        staged.emplace(folder);
    } catch (const std::system_error& e) {
        throw DataError("STORE_ERROR", "Can’t create the folder " + folder.string() + ": " + e.code().message() + ".");
    }
}

// Writes `files` into the staging folder, "bars.csv" by `writeBars` (which notes it in the
// PendingSyncs it is given), makes them durable and puts the folder in place at `folder`.
void placeFiles(core::StagedFolder& staged, const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& files,
                const std::function<void(const fs::path&, core::PendingSyncs&)>& writeBars) {
    try {
        // Every file is made durable once all are written, together: a flush each would wait for
        // the disk once per file.
        core::PendingSyncs later;
        for (const auto& [name, text] : files) {
            if (name == "bars.csv") writeBars(staged.path() / name, later);
            else core::writeFileAtomically(staged.path() / name, text, &later);
        }
        later.sync();
    } catch (const std::system_error& e) {
        throw DataError("STORE_ERROR", "Can’t write the converted data into " + folder.string() + ": " + e.code().message() + ".");
    }
    bool placed = false;
    try {
        placed = staged.place();
    } catch (const std::system_error& e) {
        throw DataError("STORE_ERROR", "Can’t put the converted data in place at " + folder.string() + ": " + e.code().message() + ".");
    }
    if (!placed)
        throw DataError("BAD_REQUEST", "The folder " + folder.string() +
                                           " was filled by another writer while the data was converted; give a new or empty folder.");
}

}  // namespace

void writeImportFolder(const MarketData& data, const fs::path& folderIn, int threads) {
    const fs::path folder = outputFolder(folderIn);
    bool intraday = false;
    for (const auto& s : data.securities) intraday |= !s.minute.empty();
    const auto files = folderFiles(data);
    std::optional<core::StagedFolder> staged;
    makeStaging(staged, folder);
    placeFiles(*staged, folder, files, [&](const fs::path& path, core::PendingSyncs& later) {
        writeBarsFile(path, data, intraday, dataThreads(threads), later);
    });
}

// ---- Per-symbol price files ----------------------------------------------------------------

namespace {

// The dates of one file, read as text until the day order is known.
struct RawDate {
    int16_t a = 0, b = 0, c = 0;  // the three numbers in the order written (at most four digits)
    int16_t minute = -1;          // a time written in the date cell
    bool yearFirst = true;
};

std::optional<RawDate> splitDate(std::string_view s) {
    {
        int year, month, day;
        if (plainIsoDigits(s, year, month, day)) {
            RawDate r;
            r.a = static_cast<int16_t>(year);
            r.b = static_cast<int16_t>(month);
            r.c = static_cast<int16_t>(day);
            return r;
        }
    }
    s = trimmed(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    RawDate r;
    // A time after a space or a "T".
    size_t cut = s.find_first_of(" T");
    if (cut != std::string_view::npos) {
        std::string_view time = s.substr(cut + 1);
        size_t z = time.find_first_of("Z+");
        if (z != std::string_view::npos) time = time.substr(0, z);
        auto m = parseTime(time.size() > 5 && time[5] == ':' ? time.substr(0, 5) : time);
        if (!m) return std::nullopt;
        r.minute = static_cast<int16_t>(*m);
        s = s.substr(0, cut);
    }
    // Runs of at most four digits, checked to be digits before they are read.
    auto number = [](std::string_view digits) {
        int v = 0;
        for (char c : digits) v = v * 10 + (c - '0');
        return static_cast<int16_t>(v);
    };
    if (s.size() == 8 && s.find_first_not_of("0123456789") == std::string_view::npos) {
        r.a = number(s.substr(0, 4));
        r.b = number(s.substr(4, 2));
        r.c = number(s.substr(6, 2));
        return r;
    }
    int16_t parts[3];
    int n = 0;
    size_t i = 0;
    size_t firstLen = 0;
    while (i < s.size() && n < 3) {
        size_t j = i;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        if (j == i || j - i > 4) return std::nullopt;
        if (n == 0) firstLen = j - i;
        parts[n++] = number(s.substr(i, j - i));
        if (j < s.size()) {
            if (s[j] != '-' && s[j] != '/' && s[j] != '.') return std::nullopt;
            ++j;
        }
        i = j;
    }
    if (n != 3 || i != s.size()) return std::nullopt;
    r.a = parts[0];
    r.b = parts[1];
    r.c = parts[2];
    r.yearFirst = firstLen == 4;
    if (!r.yearFirst && r.c < 100) r.c = static_cast<int16_t>(r.c + (r.c < 70 ? 2000 : 1900));
    return r;
}

std::optional<DayNumber> dayFrom(const RawDate& r, DateOrder order) {
    if (r.yearFirst) return makeDay(r.a, r.b, r.c);
    if (order == DateOrder::dmy) return makeDay(r.c, r.b, r.a);
    return makeDay(r.c, r.a, r.b);
}

struct Columns {
    int date = -1, time = -1, open = -1, high = -1, low = -1, close = -1, adjClose = -1, volume = -1, openInterest = -1;
};

std::string normalName(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
    }
    return out;
}

Columns findColumns(const std::vector<std::string_view>& header) {
    Columns c;
    for (size_t i = 0; i < header.size(); ++i) {
        const std::string n = normalName(header[i]);
        const int k = static_cast<int>(i);
        if (n == "date" || n == "day" || n == "datetime" || n == "timestamp" || n == "tradedate" || n == "dt") {
            if (c.date < 0) c.date = k;
        } else if (n == "time") c.time = k;
        else if (n == "open" || n == "o" || n == "openprice") c.open = k;
        else if (n == "high" || n == "h" || n == "highprice") c.high = k;
        else if (n == "low" || n == "l" || n == "lowprice") c.low = k;
        else if (n == "close" || n == "c" || n == "closeprice" || n == "last" || n == "closelast") c.close = k;
        else if (n == "adjclose" || n == "adjustedclose" || n == "closeadj" || n == "adjcloseprice") c.adjClose = k;
        else if (n == "volume" || n == "vol" || n == "v") c.volume = k;
        else if (n == "openinterest" || n == "oi" || n == "openint") c.openInterest = k;
    }
    // A "time" column holding whole timestamps and no "date" column: it is the date.
    if (c.date < 0 && c.time >= 0) std::swap(c.date, c.time);
    return c;
}

char sniffSeparator(std::string_view header) {
    size_t commas = std::count(header.begin(), header.end(), ',');
    size_t semis = std::count(header.begin(), header.end(), ';');
    size_t tabs = std::count(header.begin(), header.end(), '\t');
    if (tabs > commas && tabs >= semis) return '\t';
    if (semis > commas) return ';';
    return ',';
}

// Marks in a file's column of days, below every day there is: a row whose date is not a real
// day, and one whose date waits for the order of day and month to be settled.
constexpr DayNumber kNotADay = INT32_MIN;
constexpr DayNumber kOrderUnsettled = INT32_MIN + 1;

// One file's rows, column by column: the columns become the security's as they are. A date
// written year first is read into its day at once; one written day and month first (in an order
// not known until every file is read) is kept aside as written.
struct ParsedFile {
    std::string ticker;
    std::string file;  // relative name
    std::vector<DayNumber> days;
    std::vector<int16_t> minutes;  // the time of day, -1 for none; empty while no row has one
    std::vector<int64_t> open, high, low, close, volume;
    std::vector<std::pair<size_t, RawDate>> unsettled;  // (row, its date) of the rows marked kOrderUnsettled
    // (row, its line) for every row whose line doesn't follow the previous row's.
    std::vector<std::pair<size_t, int64_t>> lineJumps;
    int64_t lastLine = 0;
    MonthDays monthDays;
    bool timed = false;  // a row has had a time: `minutes` runs beside `days`

    size_t size() const { return days.size(); }
    void reserve(size_t n) {
        days.reserve(n);
        for (auto* v : {&open, &high, &low, &close, &volume}) v->reserve(n);
    }
    // Called for every row of every file: the appends are made in place (the columns have their
    // room already), not as calls.
    [[gnu::flatten]] void add(int64_t line, const RawDate& date, int64_t o, int64_t h, int64_t l, int64_t c, int64_t v) {
        if (days.empty() || line != lastLine + 1) lineJumps.push_back({days.size(), line});
        lastLine = line;
        if (date.minute >= 0 && !timed) {
            timed = true;
            minutes.reserve(days.capacity());
            minutes.assign(days.size(), int16_t(-1));
        }
        if (timed) minutes.push_back(date.minute);
        if (date.yearFirst) {
            days.push_back(monthDays.day(date.a, date.b, date.c).value_or(kNotADay));
        } else {
            unsettled.push_back({days.size(), date});
            days.push_back(kOrderUnsettled);
        }
        open.push_back(o);
        high.push_back(h);
        low.push_back(l);
        close.push_back(c);
        volume.push_back(v);
    }
    // The day of a row under the settled order; none when it is not a real day.
    std::optional<DayNumber> day(size_t row, DateOrder order) const {
        DayNumber d = days[row];
        if (d == kOrderUnsettled) {
            auto it = std::lower_bound(unsettled.begin(), unsettled.end(), row,
                                       [](const std::pair<size_t, RawDate>& u, size_t r) { return u.first < r; });
            return dayFrom(it->second, order);
        }
        if (d == kNotADay) return std::nullopt;
        return d;
    }
    int64_t lineOf(size_t row) const {
        auto it = std::upper_bound(lineJumps.begin(), lineJumps.end(), row,
                                   [](size_t r, const std::pair<size_t, int64_t>& j) { return r < j.first; });
        --it;
        return it->second + static_cast<int64_t>(row - it->first);
    }
    bool adjustedOnly = false;
    bool bothCloses = false;
    bool intraday = false;
};

std::optional<int64_t> priceCell(std::string_view s) {
    if (int64_t v; plainMicros(s, v)) return v;
    s = trimmed(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    if (!s.empty() && s.front() == '$') s.remove_prefix(1);
    return parseMicros(s);
}

ParsedFile parsePriceFile(const fs::path& path, const std::string& rel, std::string ticker, IssueLog& log,
                          int64_t& skipped) {
    ParsedFile pf;
    pf.ticker = std::move(ticker);
    pf.file = rel;
    // Read into a buffer the thread keeps from file to file: no mapping to make and undo for
    // each of many small files. The thread may live on after the conversion: a buffer grown by a
    // large file goes once the file is read.
    thread_local std::string buffer;
    constexpr size_t kKeptBuffer = 8 << 20;
    struct LetGoOfLarge {
        std::string& text;
        ~LetGoOfLarge() {
            if (text.capacity() > kKeptBuffer) std::string().swap(text);
        }
    } letGo{buffer};
    try {
        readWholeFile(path, buffer);
    } catch (const std::exception& e) {
        log.error(rel, 0, "UNREADABLE", e.what());
        return pf;
    }
    const std::string_view fileText = buffer;
    LineReader reader(fileText);
    std::string_view line;
    while (reader.next(line) && trimmed(line).empty()) {
    }
    if (trimmed(line).empty()) {
        log.warning(rel, 0, "EMPTY_FILE", rel + " is empty and was left out.");
        return pf;
    }
    const char sep = sniffSeparator(line);
    std::vector<std::string_view> cells;
    std::vector<std::string> scratch;
    splitCells(line, sep, cells, scratch);
    std::vector<std::string> header(cells.begin(), cells.end());
    std::vector<std::string_view> headerViews(header.begin(), header.end());
    Columns c = findColumns(headerViews);
    const int64_t headerLine = reader.lineNumber();
    if (c.date < 0 || (c.close < 0 && c.adjClose < 0)) {
        log.error(rel, headerLine, "MISSING_COLUMN",
                  rel + " has no " + (c.date < 0 ? "date" : "close") + " column among its headers.");
        return pf;
    }
    pf.bothCloses = c.close >= 0 && c.adjClose >= 0;
    pf.adjustedOnly = c.close < 0;
    {
        // At most one row a line: room for them all at once.
        const std::string_view rest = fileText.substr(reader.position());
        pf.reserve(countOf(rest, '\n') + 1);
    }
    const int closeCol = c.close >= 0 ? c.close : c.adjClose;
    while (reader.next(line)) {
        if (blankLine(line)) continue;
        const int64_t n = reader.lineNumber();
        if (!(splitPlainCells(line, sep, cells) || splitCells(line, sep, cells, scratch)) || cells.size() < header.size()) {
            log.row(rel, n, "BAD_ROW", "Line " + std::to_string(n) + " doesn’t have a cell for every column.");
            ++skipped;
            continue;
        }
        auto date = splitDate(cells[static_cast<size_t>(c.date)]);
        if (date && c.time >= 0) {
            auto m = parseTime(trimmed(cells[static_cast<size_t>(c.time)]));
            if (!m) date.reset();
            else date->minute = *m;
        }
        if (!date) {
            log.row(rel, n, "BAD_DATE", "“" + std::string(trimmed(cells[static_cast<size_t>(c.date)])) + "” is not a date.");
            ++skipped;
            continue;
        }
        auto close = priceCell(cells[static_cast<size_t>(closeCol)]);
        if (!close) {
            const std::string_view cell = trimmed(cells[static_cast<size_t>(closeCol)]);
            const std::string problem = priceProblem(cell);
            // Vendors write "null" or nothing on days without trading; a number too large is another matter.
            if (problem.rfind(" is out of range", 0) == 0)
                log.row(rel, n, "BAD_NUMBER", "The close “" + std::string(cell) + "” on line " + std::to_string(n) + problem + ".");
            else
                log.row(rel, n, "NO_PRICE", "Line " + std::to_string(n) + " has no close.");
            ++skipped;
            continue;
        }
        auto cellOr = [&](int col, int64_t fallback) -> std::optional<int64_t> {
            if (col < 0) return fallback;
            return priceCell(cells[static_cast<size_t>(col)]);
        };
        auto open = cellOr(c.open, *close), high = cellOr(c.high, *close), low = cellOr(c.low, *close);
        if (!open || !high || !low) {
            const int bad = !open ? c.open : !high ? c.high : c.low;
            const std::string_view cell = trimmed(cells[static_cast<size_t>(bad)]);
            log.row(rel, n, "BAD_NUMBER",
                    "The price “" + std::string(cell) + "” on line " + std::to_string(n) + priceProblem(cell) + ".");
            ++skipped;
            continue;
        }
        int64_t volume = 0;
        if (c.volume >= 0 && !plainInteger(cells[static_cast<size_t>(c.volume)], volume)) {
            bool rounded = false;
            std::string_view vs = trimmed(cells[static_cast<size_t>(c.volume)]);
            if (vs.empty()) vs = "0";
            auto v = parseWhole(vs, &rounded);
            if (!v || *v < 0) {
                log.row(rel, n, "BAD_NUMBER", "The volume on line " + std::to_string(n) + " is not a number of 0 or more.");
                ++skipped;
                continue;
            }
            volume = *v;
        }
        if (*high < *low || *open <= 0 || *close <= 0 || *low <= 0) {
            log.row(rel, n, "BAD_PRICE", "Line " + std::to_string(n) + " has a price of 0 or below, or a high below its low.");
            ++skipped;
            continue;
        }
        // Some exports round the high and low apart from the open and close: widen them.
        const int64_t hi = std::max({*high, *open, *close}), lo = std::min({*low, *open, *close});
        pf.intraday |= date->minute >= 0;
        pf.add(n, *date, *open, hi, lo, *close, volume);
    }
    return pf;
}

struct Session {
    int open = 0, close = 0;
};

std::optional<Session> parseSession(const std::string& text) {
    std::string t(trimmed(text));
    size_t dash = t.find('-');
    if (dash == std::string::npos) return std::nullopt;
    auto o = parseTime(t.substr(0, dash));
    auto c = parseTime(t.substr(dash + 1));
    if (!o || !c || *c <= *o) return std::nullopt;
    return Session{*o, *c};
}

// What the dates of files written with the day and the month apart (in an order not yet known)
// tell of that order.
struct DateForms {
    bool any = false, firstOver12 = false, secondOver12 = false;

    DateForms() = default;
    explicit DateForms(const ParsedFile& f) {
        for (const auto& [row, d] : f.unsettled) {
            any = true;
            if (d.a > 12) firstOver12 = true;
            if (d.b > 12) secondOver12 = true;
        }
    }
    void add(const DateForms& other) {
        any |= other.any;
        firstOver12 |= other.firstOver12;
        secondOver12 |= other.secondOver12;
    }
};

// The order every date of the files is read in, deciding it first under "auto"; none when no date
// needs one.
std::optional<DateOrder> settleOrder(const DateForms& forms, DateOrder asked, IssueLog& log) {
    if (!forms.any) return std::nullopt;
    if (asked != DateOrder::automatic) return asked;
    if (forms.firstOver12 && forms.secondOver12) {
        log.error("", 0, "MIXED_DATES",
                  "Some dates have the day first and others the month first; write them one way and convert again.");
        return DateOrder::mdy;
    }
    if (forms.firstOver12) return DateOrder::dmy;
    if (forms.secondOver12) return DateOrder::mdy;
    log.error("", 0, "AMBIGUOUS_DATES",
              "No day in these files is after the 12th, so a date like 03/04 could be March 4 or April 3; choose the order.");
    return DateOrder::mdy;
}

std::optional<DateOrder> settleOrder(const std::vector<ParsedFile>& files, DateOrder asked, IssueLog& log) {
    DateForms forms;
    for (const auto& f : files) forms.add(DateForms(f));
    return settleOrder(forms, asked, log);
}

bool isPairName(const std::string& ticker) {
    if (ticker.size() == 8 && ticker.substr(6) == "=X") {
        for (size_t i = 0; i < 6; ++i)
            if (ticker[i] < 'A' || ticker[i] > 'Z') return false;
        return true;
    }
    return false;
}

std::vector<fs::path> priceFiles(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || !it->is_regular_file(ec)) continue;
        const std::string ext = lowerAscii(it->path().extension().string());
        if (ext == ".csv" || ext == ".txt") out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

[[noreturn]] void refuse(ConvertReport& report, IssueLog& log, const std::string& why) {
    report.issues = log.issues();
    throw DataError("IMPORT_ERROR", why, report.toJson());
}

std::string firstError(const IssueLog& log) {
    for (const auto& i : log.issues())
        if (i.severity == core::Severity::error)
            return i.message + (i.file.empty() ? "" : " (" + i.file + (i.line > 0 ? ", line " + std::to_string(i.line) : "") + ")");
    return "";
}

void mergeWith(MarketData& data, const std::optional<std::string>& with, IssueLog& log, const ReadControl& control) {
    if (!with) return;
    ImportRead base = readImportFolder(*with, false, control);
    for (const auto& i : base.report.issues) {
        core::ImportIssue copy = i;
        copy.file = "with/" + copy.file;
        if (copy.severity == core::Severity::error) log.error(copy.file, copy.line, copy.code, copy.message);
        else log.warning(copy.file, copy.line, copy.code, copy.message);
    }
    data = std::move(base.data);
}

int64_t nextId(const MarketData& data) {
    int64_t id = 0;
    for (const auto& s : data.securities) id = std::max(id, s.id);
    return id + 1;
}

// What a conversion of per-symbol files was asked for, as its files are made into securities.
struct OhlcvRequest {
    const core::ConvertParams& p;
    std::set<std::string> etfs, never, crypto, forex;
    std::optional<Session> session;
};

// One price file as read: its rows (none: the name can't be a ticker), its issues and the rows it
// skipped.
struct Read {
    std::optional<ParsedFile> file;
    IssueLog log;
    int64_t skipped = 0;
};

Read readPriceFile(const fs::path& path) {
    Read r;
    std::string rel = path.filename().string();
    const std::string ticker = upperAscii(path.stem().string());
    // The file's name is its ticker: it has to be one a CSV cell and a script can hold.
    if (ticker.find_first_of(",\"\r\n") != std::string::npos || !core::isValidUtf8(ticker)) {
        r.log.error(rel, 0, "BAD_TICKER",
                    "The file name “" + rel + "” can’t be a ticker: a ticker holds no comma, quote or line break "
                    "and is UTF-8 text. Rename the file.");
        return r;
    }
    r.file = parsePriceFile(path, rel, ticker, r.log, r.skipped);
    return r;
}

// What a file becomes: its security (none: the file adds none), with the issues met on the way.
struct Made {
    std::optional<SecurityData> security;
    std::string ticker;
    bool pair = false;
    IssueLog log;
    int64_t skipped = 0, outside = 0;
    size_t bars = 0;      // the security's bars
    DayNumber first = 0;  // the day of its earliest bar, when it has any
};

// The ticker of a file's security, and whether it names a currency pair.
std::pair<std::string, bool> tickerOf(const ParsedFile& f, const std::set<std::string>& forex) {
    std::string ticker = f.ticker;
    const bool pair = forex.count(ticker) || isPairName(ticker);
    if (pair && isPairName(ticker)) ticker = ticker.substr(0, 6);
    return {ticker, pair};
}

// Gives the files their securities' ids, in the files' order: a file whose ticker an earlier file
// or the joined folder has taken adds none.
class Claims {
public:
    explicit Claims(const MarketData& data) : id_(nextId(data)) {
        for (const auto& s : data.securities)
            for (const auto& t : s.tickers) seen_.insert(t.ticker);
    }
    // Whether the file `f` becomes a security under `ticker`; when not, `log` says why.
    bool claim(const ParsedFile& f, const std::string& ticker, IssueLog& log) {
        if (seen_.count(ticker)) {
            log.warning(f.file, 0, "DUPLICATE_TICKER", f.file + " names the ticker " + ticker + ", which is there already; it was left out.");
            return false;
        }
        seen_.insert(ticker);
        return true;
    }
    int64_t takeId() { return id_++; }

private:
    std::set<std::string> seen_;
    int64_t id_;
};

// Makes the security of `m` (its ticker and id given) from the rows of `f`, whose columns it takes:
// its kind, and the rows kept, in the file's order; the issues of the rows left out go to m.log.
void makeSecurity(ParsedFile& f, Made& m, const OhlcvRequest& rq, DateOrder dayOrder) {
    const core::ConvertParams& p = rq.p;
    SecurityData& s = *m.security;
    const std::string& ticker = m.ticker;
    s.name = ticker;
    if (m.pair) {
        s.kind = SecurityKind::forex;
        s.exchange = std::string(kForexExchange);
        s.currency = ticker.size() >= 6 ? ticker.substr(3, 3) : "USD";
        if (!core::Currency::fromRaw(s.currency)) s.currency = "USD";
    } else if (rq.crypto.count(f.ticker)) {
        s.kind = SecurityKind::crypto;
        s.exchange = std::string(kCryptoExchange);
        size_t dash = ticker.rfind('-');
        std::string quoteCur = dash == std::string::npos ? "" : ticker.substr(dash + 1);
        s.currency = core::Currency::fromRaw(quoteCur) ? quoteCur : (p.currency ? p.currency->rawValue() : "USD");
    } else {
        s.kind = rq.etfs.count(f.ticker) ? SecurityKind::etf : rq.never.count(f.ticker) ? SecurityKind::index : SecurityKind::stock;
        s.exchange = p.exchange ? upperAscii(*p.exchange) : "US";
        s.currency = p.currency ? p.currency->rawValue() : "USD";
    }
    if (rq.never.count(f.ticker)) s.tradable = false;
    // Each row's day in the file's column, which becomes the security's, or a mark of why the
    // row is left out (below every day, as kNotADay is).
    constexpr DayNumber kImplausible = INT32_MIN + 2, kOutsideHours = INT32_MIN + 3, kRepeated = INT32_MIN + 4;
    const size_t n = f.size();
    std::vector<DayNumber>& days = s.date;
    std::vector<int16_t>& minutes = s.minute;
    days = std::move(f.days);
    if (f.intraday) minutes = std::move(f.minutes);
    for (size_t i = 0, u = 0; i < n; ++i) {
        std::optional<DayNumber> day;
        if (days[i] == kOrderUnsettled) day = dayFrom(f.unsettled[u++].second, dayOrder);
        else if (days[i] != kNotADay) day = days[i];
        if (!day) {
            days[i] = kNotADay;
            continue;
        }
        if (!plausibleMarketDay(*day)) {
            days[i] = kImplausible;
            continue;
        }
        const int minute = f.intraday && minutes[i] >= 0 ? minutes[i] : 0;
        if (f.intraday && rq.session && (minute < rq.session->open || minute >= rq.session->close)) {
            days[i] = kOutsideHours;
            continue;
        }
        days[i] = *day;
        if (f.intraday) minutes[i] = static_cast<int16_t>(minute);
    }
    std::vector<std::pair<size_t, RawDate>>().swap(f.unsettled);
    auto kept = [&](size_t i) { return days[i] > kRepeated; };
    // A row that repeats the time of an earlier kept row is left out. Rows in time order,
    // oldest or newest first, repeat none.
    auto key = [&](size_t i) { return std::make_pair(days[i], f.intraday ? minutes[i] : int16_t(0)); };
    bool rising = true, falling = true;
    size_t previous = n;
    for (size_t i = 0; i < n && (rising || falling); ++i) {
        if (!kept(i)) continue;
        if (previous < n) {
            rising &= key(previous) < key(i);
            falling &= key(i) < key(previous);
        }
        previous = i;
    }
    if (!rising && !falling) {
        std::vector<size_t> byTime;
        byTime.reserve(n);
        for (size_t i = 0; i < n; ++i)
            if (kept(i)) byTime.push_back(i);
        std::stable_sort(byTime.begin(), byTime.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
        // Compared with the time before it was marked: a third row of one time repeats too.
        for (size_t j = 1, k = 0; j < byTime.size(); ++j) {
            if (key(byTime[j]) == key(byTime[k])) days[byTime[j]] = kRepeated;
            else k = j;
        }
    }
    // The issues in the rows' order; the kept rows close up in place.
    const bool dollars = s.kind == SecurityKind::crypto && p.dollarVolume;
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        switch (days[i]) {
            case kNotADay: {
                const int64_t line = f.lineOf(i);
                m.log.row(f.file, line, "BAD_DATE", "The date on line " + std::to_string(line) + " is not a real day.");
                ++m.skipped;
                continue;
            }
            case kImplausible: {
                const int64_t line = f.lineOf(i);
                m.log.row(f.file, line, "BAD_DATE",
                          "The date on line " + std::to_string(line) + " lies outside " + std::string(kPlausibleYears) + ".");
                ++m.skipped;
                continue;
            }
            case kOutsideHours:
                ++m.outside;
                continue;
            case kRepeated: {
                const int64_t line = f.lineOf(i);
                m.log.row(f.file, line, "DUPLICATE_BAR", "Line " + std::to_string(line) + " repeats an earlier bar’s time.");
                ++m.skipped;
                continue;
            }
            default:
                break;
        }
        if (dollars && f.close[i] > 0)
            f.volume[i] = static_cast<int64_t>(core::divideRoundHalfEven(__int128(f.volume[i]) * 1'000'000, f.close[i]));
        if (at != i) {
            days[at] = days[i];
            if (f.intraday) minutes[at] = minutes[i];
            f.open[at] = f.open[i];
            f.high[at] = f.high[i];
            f.low[at] = f.low[i];
            f.close[at] = f.close[i];
            f.volume[at] = f.volume[i];
        }
        ++at;
    }
    days.resize(at);
    if (f.intraday) minutes.resize(at);
    for (auto* v : {&f.open, &f.high, &f.low, &f.close, &f.volume}) v->resize(at);
    s.open = std::move(f.open);
    s.high = std::move(f.high);
    s.low = std::move(f.low);
    s.close = std::move(f.close);
    s.volume = std::move(f.volume);
    m.bars = at;
    // Rows may come newest first; the ticker runs from the earliest bar.
    if (at > 0) m.first = *std::min_element(days.begin(), days.end());
}

// Refuses the conversion when reading the files found errors (or no file at all), with what the
// report can say by then; else gives the order the dates were read in, if any had to be settled.
std::optional<DateOrder> checkRead(ConvertReport& report, IssueLog& log, int64_t skipped, const DateForms& forms, DateOrder asked) {
    if (report.files == 0) {
        log.error("", 0, "NO_FILES", "The folder holds no .csv or .txt price files.");
        refuse(report, log, "The folder holds no .csv or .txt price files.");
    }
    auto order = settleOrder(forms, asked, log);
    if (order) report.dateOrder = order;
    if (log.hasErrors()) {
        report.skipped = skipped;
        refuse(report, log, "The files can’t be converted: " + firstError(log));
    }
    return order;
}

// Puts the files' securities with bars into `data` in the files' order, with their tickers, and
// the report's figures and notes; refuses the conversion when anything is an error.
void finishOhlcv(ConvertReport& report, IssueLog& log, int64_t skipped, const std::vector<ParsedFile>& files,
                 std::vector<Made>& made, MarketData& data, const OhlcvRequest& rq, const std::optional<DateOrder>& order) {
    const core::ConvertParams& p = rq.p;
    int64_t outside = 0, bars = 0, securities = 0;
    bool intraday = false, anyForex = false;
    for (size_t k = 0; k < files.size(); ++k) {
        const ParsedFile& f = files[k];
        Made& m = made[k];
        log.append(m.log);
        skipped += m.skipped;
        outside += m.outside;
        if (!m.security) continue;
        anyForex |= m.pair;
        SecurityData& s = *m.security;
        if (m.bars == 0) continue;
        intraday |= f.intraday;
        s.tickers.push_back({m.ticker, m.first, std::nullopt});
        if (f.bothCloses)
            report.notes.push_back(f.file + " gives both a close and an adjusted close; the close was used, so splits and "
                                            "dividends show as they happened.");
        if (f.adjustedOnly)
            report.notes.push_back(f.file + " gives only an adjusted close; it was used as the close, so the prices are "
                                            "adjusted and dividends aren’t paid separately.");
        bars += static_cast<int64_t>(m.bars);
        ++securities;
        data.securities.push_back(std::move(s));
    }
    if (rq.session) {
        report.outsideSession = outside;
        data.sessions.push_back({p.exchange ? upperAscii(*p.exchange) : "US", rq.session->open, rq.session->close});
    }
    if (intraday) report.intraday = true;
    if (order && !p.with)
        report.notes.push_back(std::string("Dates were read ") + (*order == DateOrder::dmy ? "day first (03/04 is April 3)."
                                                                                            : "month first (03/04 is March 4)."));
    if (anyForex) report.notes.push_back(ConvertReport::ratesNote());
    report.securities = securities;
    report.bars = bars;
    report.skipped = skipped;
    if (securities == 0 && !log.hasErrors()) log.error("", 0, "NO_BARS", "None of the files holds a price that could be read.");
    if (log.hasErrors()) refuse(report, log, "The files can’t be converted: " + firstError(log));
}

// The per-symbol files converted as they are read, with only a few of them held at a time: on a
// pool of threads each file is read and made into its security, which is then written as lines in
// pieces; the calling thread takes the files in order, gives each its ticker and id, and writes the
// pieces into "bars.csv" as they come. A file whose dates wait for an order settled over all the
// files, or times of day first met after a file without them (the lines written before had no time
// of day), can't be streamed: the run then stops and says so.
class StreamedFiles {
public:
    // One file: what reading it gave, and what it became.
    struct Slot {
        Read read;
        size_t rows = 0;  // the rows read, before any was left out
        DateForms forms;
        Made made;
    };

    StreamedFiles(const OhlcvRequest& rq, const std::vector<fs::path>& paths, int threads, const ReadControl& control)
        : rq_(rq), paths_(paths), threads_(static_cast<size_t>(std::max(1, threads))), control_(control), slots_(paths.size()),
          sizes_(paths.size()), ready_(paths.size(), 0) {
        for (size_t i = 0; i < paths.size(); ++i) {
            std::error_code ec;
            const auto size = fs::file_size(paths[i], ec);
            sizes_[i] = ec ? 0 : static_cast<size_t>(size);
        }
    }

    // Converts into `out`; false when the files can't be streamed. A failure to write is kept for
    // writeFailure(), and the files are read to their end all the same.
    bool run(BarsFile& out) {
        std::vector<std::thread> pool;
        try {
            for (size_t t = 0; t < threads_; ++t) pool.emplace_back([this] { work(); });
        } catch (...) {
            if (pool.empty()) {
                stopAll();
                return false;
            }
        }
        try {
            write(out);
        } catch (...) {
            fail(std::current_exception());
        }
        stopAll();
        for (auto& t : pool) t.join();
        if (failure_) std::rethrow_exception(failure_);
        return !unstreamable_;
    }

    std::vector<Slot>& slots() { return slots_; }
    std::exception_ptr writeFailure() const { return writeFailure_; }

private:
    // A run of one file's bars, as lines.
    struct Piece {
        size_t file, from, to;
        std::string text;
        bool ready = false;
    };

    void fail(std::exception_ptr e) {
        std::lock_guard guard(lock_);
        if (!failure_) failure_ = e;
        stop_ = true;
        changed_.notify_all();
    }
    void stopAll() {
        std::lock_guard guard(lock_);
        stop_ = true;
        changed_.notify_all();
    }

    // Under the lock: whether the next file may be read. As many files as threads are read ahead
    // of the one being written, and more while they are small.
    bool mayRead() const {
        if (nextRead_ >= paths_.size() || unstreamable_) return false;
        const size_t ahead = nextRead_ - done_;
        return ahead < threads_ || (ahead < 4 * threads_ && held_ + sizes_[nextRead_] <= kHeldBytes);
    }
    // Under the lock: the next piece to make, within a few of the one being written.
    bool mayMake() const { return !toMake_.empty() && toMake_.front() < written_ + 2 * threads_; }

    void work() {
        std::unique_lock guard(lock_);
        while (true) {
            changed_.wait(guard, [&] { return stop_ || mayMake() || mayRead(); });
            if (stop_) return;
            try {
                if (mayMake()) {
                    const size_t i = toMake_.front();
                    toMake_.pop_front();
                    const Piece& piece = pieces_[i];
                    const SecurityData& s = *slots_[piece.file].made.security;
                    const size_t from = piece.from, to = piece.to;
                    std::string text;
                    if (!spare_.empty()) {
                        text = std::move(spare_.back());
                        spare_.pop_back();
                    }
                    guard.unlock();
                    text.clear();
                    appendBarLines(text, s, from, to, intraday_);
                    guard.lock();
                    pieces_[i].text = std::move(text);
                    pieces_[i].ready = true;
                } else {
                    const size_t k = nextRead_++;
                    held_ += sizes_[k];
                    guard.unlock();
                    const bool streamable = readFile(k);
                    guard.lock();
                    ready_[k] = 1;
                    if (!streamable) unstreamable_ = true;
                }
            } catch (...) {
                if (!guard.owns_lock()) guard.lock();
                if (!failure_) failure_ = std::current_exception();
                stop_ = true;
            }
            changed_.notify_all();
        }
    }

    // Reads file `k` and makes its security, as far as that can be done before the files before
    // it are known; false when it can't be streamed.
    bool readFile(size_t k) {
        if (control_.cancelled && control_.cancelled()) throw DataError("CANCELLED", "Cancelled.");
        Slot& slot = slots_[k];
        slot.read = readPriceFile(paths_[k]);
        if (!slot.read.file) return true;
        ParsedFile& f = *slot.read.file;
        slot.rows = f.size();
        slot.forms = DateForms(f);
        if (slot.rows == 0) return true;
        const DateOrder asked = rq_.p.dateFormat;
        if (!f.unsettled.empty() && asked == DateOrder::automatic) return false;
        if (control_.cancelled && control_.cancelled()) throw DataError("CANCELLED", "Cancelled.");
        Made& m = slot.made;
        std::tie(m.ticker, m.pair) = tickerOf(f, rq_.forex);
        m.security.emplace();
        makeSecurity(f, m, rq_, asked == DateOrder::automatic ? DateOrder::mdy : asked);
        sortBars(*m.security);
        std::vector<std::pair<size_t, int64_t>>().swap(f.lineJumps);
        std::vector<int16_t>().swap(f.minutes);
        return true;
    }

    // Under the lock: gives file `k` its id, or leaves it out, and has its lines made.
    void claim(size_t k) {
        Slot& slot = slots_[k];
        if (!slot.read.file || slot.rows == 0) return;
        Made& m = slot.made;
        IssueLog why;
        if (!claims_.claim(*slot.read.file, m.ticker, why)) {
            m = Made();
            m.log = std::move(why);
            return;
        }
        m.security->id = claims_.takeId();
        if (m.bars == 0) return;
        const bool timed = slot.read.file->intraday;
        if (!intradayKnown_) {
            intradayKnown_ = true;
            intraday_ = timed;
        } else if (timed && !intraday_) {
            unstreamable_ = true;
            return;
        }
        for (size_t from = 0; from < m.bars; from += kBarsPerPiece) {
            toMake_.push_back(pieces_.size());
            pieces_.push_back({k, from, std::min(m.bars, from + kBarsPerPiece), {}, false});
        }
    }

    // Under the lock, after files were claimed or pieces written: the files done with go, and the
    // threads learn of the pieces to make and the files they may read.
    void moveOn(size_t claimed) {
        const size_t done = written_ < pieces_.size() ? pieces_[written_].file : claimed;
        for (; done_ < done; ++done_) held_ -= sizes_[done_];
        changed_.notify_all();
    }

    // The calling thread's part: claims the files in order and writes their pieces.
    void write(BarsFile& out) {
        bool headed = false;
        auto put = [&](std::string_view bytes) {
            if (writeFailure_) return;
            try {
                if (!headed) out.put(BarsFile::header(intraday_));
                headed = true;
                out.put(bytes);
            } catch (const std::system_error&) {
                writeFailure_ = std::current_exception();
            }
        };
        std::unique_lock guard(lock_);
        size_t claimed = 0;
        while (true) {
            while (claimed < paths_.size() && ready_[claimed] && !unstreamable_) claim(claimed++);
            if (stop_ || unstreamable_) return;
            if (written_ < pieces_.size() && pieces_[written_].ready) {
                Piece& piece = pieces_[written_];
                std::string text = std::move(piece.text);
                const size_t file = piece.file;
                // A file's pieces are all there once it is claimed.
                const bool last = written_ + 1 == pieces_.size() || pieces_[written_ + 1].file != file;
                guard.unlock();
                put(text);
                if (last) {
                    // The file's bars are out: its columns go.
                    SecurityData& s = *slots_[file].made.security;
                    for (auto* v : {&s.open, &s.high, &s.low, &s.close, &s.volume}) std::vector<int64_t>().swap(*v);
                    std::vector<DayNumber>().swap(s.date);
                    std::vector<int16_t>().swap(s.minute);
                }
                guard.lock();
                spare_.push_back(std::move(text));
                ++written_;
            } else if (claimed == paths_.size() && written_ == pieces_.size()) {
                break;
            } else {
                moveOn(claimed);
                changed_.wait(guard);
                continue;
            }
            moveOn(claimed);
        }
        guard.unlock();
        if (!headed) put({});
    }

    // Source bytes held at most in files read ahead beyond one per thread.
    static constexpr size_t kHeldBytes = 64 << 20;

    const OhlcvRequest& rq_;
    const std::vector<fs::path>& paths_;
    const size_t threads_;
    const ReadControl& control_;
    std::vector<Slot> slots_;
    std::vector<size_t> sizes_;
    Claims claims_{MarketData()};

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<char> ready_;       // the files read
    size_t nextRead_ = 0;           // the next file to read
    size_t done_ = 0;               // the first file whose lines are not all written
    size_t held_ = 0;               // the source bytes of the files from done_ to nextRead_
    std::deque<Piece> pieces_;      // in the order they are written
    std::deque<size_t> toMake_;     // the pieces not yet taken to be made, in order
    std::vector<std::string> spare_;
    size_t written_ = 0;            // the pieces written
    bool intradayKnown_ = false, intraday_ = false;
    bool unstreamable_ = false, stop_ = false;
    std::exception_ptr failure_, writeFailure_;
};

// The conversion streamed (StreamedFiles), its output written into the staging folder as it is
// made; none when it can't be: then nothing is left behind and the files are to be converted whole.
std::optional<ConvertReport> convertOhlcvStreamed(const OhlcvRequest& rq, const std::vector<fs::path>& paths, int threads,
                                                  const ReadControl& control) {
    const core::ConvertParams& p = rq.p;
    // The staging folder is made before the files are read, beside a folder whose parent is
    // there already: a conversion that is refused makes no folder.
    fs::path folder = p.out;
    while (folder.has_relative_path() && (folder.filename().empty() || folder.filename() == ".")) folder = folder.parent_path();
    {
        std::error_code ec;
        if (!fs::is_directory(folder.parent_path().empty() ? fs::path(".") : folder.parent_path(), ec)) return std::nullopt;
    }
    std::optional<core::StagedFolder> staged;
    std::optional<BarsFile> barsFile;
    try {
        staged.emplace(folder);
        barsFile.emplace(staged->path() / "bars.csv");
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    StreamedFiles streamed(rq, paths, threads, control);
    if (!streamed.run(*barsFile)) return std::nullopt;

    // The report as the files' reading and making give it, in the files' order.
    ConvertReport report;
    IssueLog log(false);
    int64_t skipped = 0;
    std::vector<ParsedFile> files;
    std::vector<Made> made;
    DateForms forms;
    for (auto& slot : streamed.slots()) {
        log.append(slot.read.log);
        skipped += slot.read.skipped;
        if (!slot.read.file) continue;
        files.push_back(std::move(*slot.read.file));
        made.push_back(std::move(slot.made));
        forms.add(slot.forms);
    }
    report.files = static_cast<int64_t>(files.size());
    const auto order = checkRead(report, log, skipped, forms, p.dateFormat);
    MarketData data;
    finishOhlcv(report, log, skipped, files, made, data, rq, order);
    data.sortCanonically();
    const fs::path out = outputFolder(p.out);
    placeFiles(*staged, out, folderFiles(data), [&](const fs::path&, core::PendingSyncs& later) {
        if (streamed.writeFailure()) std::rethrow_exception(streamed.writeFailure());
        barsFile->close(later);
    });
    report.issues = log.issues();
    return report;
}

ConvertReport convertOhlcv(const core::ConvertParams& p, const ReadControl& control) {
    const fs::path src = p.src;
    std::error_code ec;
    if (!fs::is_directory(src, ec)) throw DataError("NOT_FOUND", "There is no folder " + p.src + " to convert.");
    OhlcvRequest rq{p, {}, {}, {}, {}, {}};
    if (p.session) {
        rq.session = parseSession(*p.session);
        if (!rq.session)
            throw DataError("BAD_REQUEST", "The session hours “" + *p.session + "” aren’t hours like 09:30-16:00.");
    }
    for (const auto& t : p.etfs) rq.etfs.insert(upperAscii(t));
    for (const auto& t : p.neverTraded) rq.never.insert(upperAscii(t));
    for (const auto& t : p.crypto) rq.crypto.insert(upperAscii(t));
    for (const auto& t : p.forex) rq.forex.insert(upperAscii(t));

    const int threads = dataThreads(control.threads);
    const std::vector<fs::path> paths = priceFiles(src);
    // A joined folder's securities come first: those files are converted whole.
    if (!p.with)
        if (auto report = convertOhlcvStreamed(rq, paths, threads, control)) return std::move(*report);

    ConvertReport report;
    IssueLog log(false);
    // Each file is read on its own thread into its own log; the logs are put together in the
    // files' order, so the report reads as if the files had been read one after another.
    std::vector<Read> reads(paths.size());
    // Each thread reads a run of files with an even share of their bytes, and so makes an even
    // share of the columns in its own heap: the import that follows a conversion makes the same
    // columns in even shares on as many threads, in the heaps this frees (see readBars).
    std::vector<size_t> sizes(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        std::error_code sizeError;
        const auto size = fs::file_size(paths[i], sizeError);
        sizes[i] = sizeError ? 0 : static_cast<size_t>(size);
    }
    const std::vector<size_t> shareStarts = evenShares(sizes, static_cast<size_t>(threads));
    forEachShare(shareStarts.size() - 1, [&](size_t k) {
        for (size_t i = shareStarts[k]; i < shareStarts[k + 1]; ++i) {
            if (control.cancelled && control.cancelled()) throw DataError("CANCELLED", "Cancelled.");
            reads[i] = readPriceFile(paths[i]);
        }
    });
    int64_t skipped = 0;
    std::vector<ParsedFile> files;
    files.reserve(reads.size());
    DateForms forms;
    for (auto& r : reads) {
        log.append(r.log);
        skipped += r.skipped;
        if (r.file) {
            forms.add(DateForms(*r.file));
            files.push_back(std::move(*r.file));
        }
    }
    reads.clear();
    report.files = static_cast<int64_t>(files.size());
    const auto order = checkRead(report, log, skipped, forms, p.dateFormat);

    MarketData data;
    mergeWith(data, p.with, log, control);
    // Which files become securities, and their ids and tickers, in the files' order.
    Claims claims(data);
    std::vector<Made> made(files.size());
    for (size_t k = 0; k < files.size(); ++k) {
        const ParsedFile& f = files[k];
        if (f.size() == 0) continue;
        auto [ticker, pair] = tickerOf(f, rq.forex);
        if (!claims.claim(f, ticker, made[k].log)) continue;
        made[k].security.emplace();
        made[k].security->id = claims.takeId();
        made[k].ticker = std::move(ticker);
        made[k].pair = pair;
    }
    const DateOrder dayOrder = order.value_or(DateOrder::mdy);
    forEachPiece(files.size(), threads, [&](size_t k) {
        if (!made[k].security) return;
        if (control.cancelled && control.cancelled()) throw DataError("CANCELLED", "Cancelled.");
        makeSecurity(files[k], made[k], rq, dayOrder);
    });
    finishOhlcv(report, log, skipped, files, made, data, rq, order);
    data.sortCanonically();
    writeImportFolder(data, p.out, control.threads);
    report.issues = log.issues();
    return report;
}

// ---- Futures contract folders --------------------------------------------------------------

struct Root {
    std::string root, name;
    int64_t pointValue = 1'000'000, tick = 0;
    int rollDays = 5;
};

struct Contract {
    std::string contract, root;
    DayNumber lastTrade = 0;
    std::map<DayNumber, size_t> byDay;  // day -> row
    ParsedFile file;
};

ConvertReport convertFutures(const core::ConvertParams& p, const ReadControl& control) {
    ConvertReport report;
    IssueLog log(false);
    const fs::path src = p.src;
    std::error_code ec;
    if (!fs::is_directory(src, ec)) throw DataError("NOT_FOUND", "There is no folder " + p.src + " to convert.");
    auto readTable = [&](const std::string& name, std::vector<std::string> required,
                         std::vector<std::map<std::string, std::string>>& rows, std::vector<int64_t>& lines) {
        fs::path path = findFileNoCase(src, name);
        if (path.empty()) {
            log.error(name, 0, "MISSING_FILE", "The folder has no " + name + ".");
            return;
        }
        MappedFile file(path);
        LineReader reader(file.text());
        std::string_view line;
        std::vector<std::string_view> cells;
        std::vector<std::string> scratch;
        if (!reader.next(line)) {
            log.error(name, 0, "EMPTY_FILE", name + " is empty.");
            return;
        }
        splitCells(line, sniffSeparator(line), cells, scratch);
        std::vector<std::string> header;
        for (auto c : cells) header.push_back(normalName(c));
        for (auto& r : required) {
            std::string n = normalName(r);
            if (std::find(header.begin(), header.end(), n) == header.end())
                log.error(name, 1, "MISSING_COLUMN", name + " has no column “" + r + "”.");
        }
        const char sep = sniffSeparator(line);
        while (reader.next(line)) {
            if (trimmed(line).empty()) continue;
            splitCells(line, sep, cells, scratch);
            std::map<std::string, std::string> row;
            for (size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = std::string(trimmed(cells[i]));
            rows.push_back(std::move(row));
            lines.push_back(reader.lineNumber());
        }
    };
    std::vector<std::map<std::string, std::string>> rootRows, contractRows;
    std::vector<int64_t> rootLines, contractLines;
    readTable("roots.csv", {"root", "name", "point_value", "tick", "roll_days"}, rootRows, rootLines);
    readTable("contracts.csv", {"contract", "root", "last_trade_date"}, contractRows, contractLines);
    if (log.hasErrors()) refuse(report, log, "The futures folder can’t be converted: " + firstError(log));

    std::map<std::string, Root> roots;
    for (size_t i = 0; i < rootRows.size(); ++i) {
        auto& r = rootRows[i];
        Root root;
        root.root = upperAscii(r["root"]);
        root.name = r["name"].empty() ? root.root : r["name"];
        auto pv = parseMicros(r["pointvalue"]);
        auto tick = parseMicros(r["tick"]);
        auto roll = parseInteger(r["rolldays"]);
        if (root.root.empty() || !pv || *pv <= 0 || !roll || *roll < 0) {
            log.row("roots.csv", rootLines[i], "BAD_ROW", "A root needs a name, a positive point_value and roll_days of 0 or more.");
            continue;
        }
        root.pointValue = *pv;
        root.tick = tick.value_or(0);
        root.rollDays = static_cast<int>(*roll);
        roots[root.root] = root;
    }
    int64_t skipped = 0;
    std::map<std::string, std::vector<Contract>> chains;
    std::vector<ParsedFile> allFiles;
    std::vector<std::pair<std::string, Contract>> pending;
    for (size_t i = 0; i < contractRows.size(); ++i) {
        if (control.cancelled && control.cancelled()) throw DataError("CANCELLED", "Cancelled.");
        auto& r = contractRows[i];
        Contract c;
        c.contract = upperAscii(r["contract"]);
        c.root = upperAscii(r["root"]);
        auto last = parseIsoDay(r["lasttradedate"]);
        if (!last) {
            auto raw = splitDate(r["lasttradedate"]);
            if (raw && raw->yearFirst) last = dayFrom(*raw, DateOrder::mdy);
        }
        if (c.contract.empty() || !roots.count(c.root) || !last) {
            log.row("contracts.csv", contractLines[i], "BAD_ROW",
                    "A contract needs a name, a root listed in roots.csv and a last_trade_date written YYYY-MM-DD.");
            continue;
        }
        c.lastTrade = *last;
        fs::path file = findFileNoCase(src, c.contract + ".csv");
        if (file.empty()) file = findFileNoCase(src, c.contract + ".txt");
        if (file.empty()) {
            log.warning("contracts.csv", contractLines[i], "MISSING_FILE", "There is no file for the contract " + c.contract + ".");
            continue;
        }
        c.file = parsePriceFile(file, file.filename().string(), c.contract, log, skipped);
        allFiles.push_back(c.file);
        pending.push_back({c.root, std::move(c)});
    }
    report.files = static_cast<int64_t>(allFiles.size()) + 2;
    auto order = settleOrder(allFiles, p.dateFormat, log);
    if (order) report.dateOrder = order;
    if (log.hasErrors()) refuse(report, log, "The futures folder can’t be converted: " + firstError(log));
    for (auto& [root, c] : pending) chains[root].push_back(std::move(c));

    MarketData data;
    mergeWith(data, p.with, log, control);
    int64_t id = nextId(data);
    std::vector<ConvertReport::Chain> chainReports;
    int64_t bars = 0, rollsTotal = 0;
    for (auto& [rootName, contracts] : chains) {
        const Root& root = roots[rootName];
        std::sort(contracts.begin(), contracts.end(), [](const Contract& a, const Contract& b) { return a.lastTrade < b.lastTrade; });
        // Each contract's bars by day, and every session of the root.
        struct Bar {
            int64_t o, h, l, c, v;
        };
        std::vector<std::map<DayNumber, Bar>> barsOf(contracts.size());
        std::set<DayNumber> sessions;
        for (size_t k = 0; k < contracts.size(); ++k)
            for (size_t i = 0; i < contracts[k].file.size(); ++i) {
                const ParsedFile& f = contracts[k].file;
                auto day = f.day(i, order.value_or(DateOrder::mdy));
                if (!day) continue;
                barsOf[k][*day] = {f.open[i], f.high[i], f.low[i], f.close[i], f.volume[i]};
                sessions.insert(*day);
            }
        std::vector<DayNumber> days(sessions.begin(), sessions.end());
        SecurityData s;
        s.id = id++;
        s.name = root.name;
        s.kind = SecurityKind::future;
        s.exchange = "FUT";
        s.pointValue = root.pointValue;
        s.tick = root.tick;
        ConvertReport::Chain chain;
        chain.root = rootName;
        chain.id = s.id;
        size_t held = 0;
        std::set<size_t> used;
        bool waiting = false;
        for (size_t d = 0; d < days.size(); ++d) {
            const DayNumber day = days[d];
            // Move past contracts that have expired.
            while (held + 1 < contracts.size() && contracts[held].lastTrade < day) ++held;
            // The session's bar is the held contract's: a roll day's is the old contract's, since a
            // position holds it through that day.
            if (auto bar = barsOf[held].find(day); bar != barsOf[held].end()) {
                used.insert(held);
                s.addBar(day, bar->second.o, bar->second.h, bar->second.l, bar->second.c, bar->second.v);
            }
            // Roll at this close when the next session lies within roll_days sessions of the held
            // contract's last trading day: from it the chain holds the next contract. The roll
            // needs both contracts' closes; without them it waits for a session that has both.
            if (held + 1 < contracts.size()) {
                auto lastIt = std::upper_bound(days.begin(), days.end(), contracts[held].lastTrade);
                const long lastIndex = static_cast<long>(lastIt - days.begin()) - 1;
                if (static_cast<long>(d) + 1 >= lastIndex - root.rollDays) {
                    auto oldBar = barsOf[held].find(day);
                    auto newBar = barsOf[held + 1].find(day);
                    if (newBar != barsOf[held + 1].end() && oldBar != barsOf[held].end()) {
                        Action a;
                        a.date = day;
                        a.kind = ActionKind::roll;
                        a.contract = contracts[held + 1].contract;
                        a.price = newBar->second.c;
                        a.from = oldBar->second.c;
                        s.actions.push_back(a);
                        ++chain.rolls;
                        ++held;
                        waiting = false;
                    } else {
                        if (!waiting) ++chain.waited;
                        waiting = true;
                        ++chain.sessionsWaited;
                    }
                }
            }
        }
        if (s.date.empty()) continue;
        s.tickers.push_back({rootName, s.date.front(), std::nullopt});
        chain.first = dayOf(s.date.front());
        chain.last = dayOf(s.date.back());
        chain.contracts = static_cast<int64_t>(used.size());
        bars += static_cast<int64_t>(s.date.size());
        rollsTotal += chain.rolls;
        chainReports.push_back(chain);
        data.securities.push_back(std::move(s));
    }
    report.chains = chainReports;
    report.rolls = rollsTotal;
    report.securities = static_cast<int64_t>(chainReports.size());
    report.bars = bars;
    report.skipped = skipped;
    report.notes.push_back(ConvertReport::futuresNote());
    if (chainReports.empty() && !log.hasErrors()) log.error("", 0, "NO_BARS", "No futures chain could be built from the folder.");
    if (log.hasErrors()) refuse(report, log, "The futures folder can’t be converted: " + firstError(log));
    data.finish();
    writeImportFolder(data, p.out, control.threads);
    report.issues = log.issues();
    return report;
}

}  // namespace

ConvertReport convertData(const core::ConvertParams& params, const ReadControl& control) {
    keepLargeHeaps();
    {
        // The output folder is checked first, so a bad one costs no reading.
        std::error_code ec;
        fs::path out = params.out;
        if (fs::exists(out, ec) && (!fs::is_directory(out, ec) || !fs::is_empty(out, ec)))
            throw DataError("BAD_REQUEST", "The folder " + params.out + " already holds files; give a new or empty folder.");
    }
    if (params.kind == "ohlcv") return convertOhlcv(params, control);
    if (params.kind == "futures") return convertFutures(params, control);
    if (params.kind == "sharadar") return convertSharadarTables(params, control);
    throw DataError("BAD_REQUEST", "“" + params.kind + "” is not a kind of conversion; use ohlcv, futures or sharadar.");
}

}  // namespace qm::engine::data
