/*
 * Turns a signals folder on disk into typed rows and back again. Reading checks the folder first,
 * then parses the files of known name strictly, so a row that gets through has a valid date, an
 * integer id, finite numbers and a place after the row before it. Writing formats the rows to text
 * and puts the files down under an unfinished mark, which reading refuses. Both directions take
 * file names from one table, and the parser takes its allowed columns from another. `formatHeader`
 * and `formatRow` are usable on their own, so text can be built without holding rows and handed to
 * `writeFormatted`.
 */
#include "engine/sim/SignalsFolder.h"

#include <charconv>
#include <cmath>
#include <set>
#include <stdexcept>
#include <system_error>

#include "core/csv/RunFileError.h"
#include "core/io/Files.h"
#include "engine/sim/SignalsInputs.h"

namespace qm::engine::sim {

namespace fs = std::filesystem;

namespace {

// `read` visits the kinds in this order, so it sets the order of `files` after a read and which of
// several bad files is reported first.
constexpr SignalKind kSignalKinds[] = {SignalKind::entriesLong, SignalKind::entriesShort, SignalKind::exitsLong,
                                       SignalKind::exitsShort,  SignalKind::levels,       SignalKind::universe};

// Levels and universe only accompany signals: `read` refuses a folder that holds nothing else.
bool signalsIsSignalKind(SignalKind k) { return k != SignalKind::levels && k != SignalKind::universe; }

// The whole cell must be the number: "12x", "12 " and "+12" give nullopt, as does a value that
// overflows int64_t. Negative ids are accepted.
std::optional<int64_t> signalsParseInt(std::string_view s) {
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> signalsParseNumber(std::string_view s) {
    if (s.empty() || s.front() == '+') return std::nullopt;
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars accepts "inf" and "nan" as numbers, so finiteness needs its own test. A magnitude
    // like 1e999 already fails through `r.ec`.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// 0.1 becomes "0.1" and a write followed by a read loses nothing. That text needs at most 24
// characters, which fits the buffer.
void signalsAppendNumber(std::string& out, double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, size_t(r.ptr - buf));
}

}  // namespace

std::string_view signalFileName(SignalKind kind) {
    switch (kind) {
    case SignalKind::entriesLong: return "entries_long.csv";
    case SignalKind::entriesShort: return "entries_short.csv";
    case SignalKind::exitsLong: return "exits_long.csv";
    case SignalKind::exitsShort: return "exits_short.csv";
    case SignalKind::levels: return "levels.csv";
    case SignalKind::universe: return "universe.csv";
    }
    return "";
}

// The columns a kind may have after "date,id". A file may carry a subset in any order, but exit
// files take none, so their header is exactly "date,id". The lists are static because callers keep
// the returned reference.
const std::vector<std::string>& signalColumns(SignalKind kind) {
    static const std::vector<std::string> entries{"score", "price", "risk"}, none{},
        levels{"stop", "target", "trail"}, universe{"passes"};
    switch (kind) {
    case SignalKind::entriesLong:
    case SignalKind::entriesShort: return entries;
    case SignalKind::levels: return levels;
    case SignalKind::universe: return universe;
    default: return none;
    }
}

// The index counts from the first column after "date,id" and matches the index into a row's
// `values`. With the header "date,id,price,risk", "risk" is 1. The result is -1 for a column the
// file lacks, so test it before indexing.
int SignalFile::column(std::string_view name) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name) return int(i);
    return -1;
}

const SignalFile* SignalsFolder::file(SignalKind kind) const {
    for (const auto& f : files)
        if (f.kind == kind) return &f;
    return nullptr;
}

// Keeps `files` sorted by kind with at most one entry each; adding a kind again replaces the old
// entry, rows included. Don't hold the returned reference across another `add`, which may move the
// elements.
SignalFile& SignalsFolder::add(SignalKind kind, std::vector<std::string> columns) {
    SignalFile f;
    f.kind = kind;
    f.columns = std::move(columns);
    auto at = files.begin();
    while (at != files.end() && at->kind < kind) ++at;
    if (at != files.end() && at->kind == kind) {
        *at = std::move(f);
        return *at;
    }
    return *files.insert(at, std::move(f));
}

// Stops at the first problem with a RunFileError that carries `name` and a line number counted
// from 1 for the header, or 0 when the file as a whole is at fault.
SignalFile SignalsFolder::parse(SignalKind kind, const std::string& name, std::string_view bytes) {
    SignalFile f;
    f.kind = kind;
    size_t pos = 0;
    int64_t line = 0;
    // Yields a last line that has no line end too. The returned view points into `bytes`.
    auto nextLine = [&](std::string_view& out) {
        if (pos >= bytes.size()) return false;
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) end = bytes.size();
        out = bytes.substr(pos, end - pos);
        pos = end + 1;
        ++line;
        // Windows line ends (what Python's csv module writes by default) read as LF ones.
        if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
        return true;
    };
    // Keeps empty cells, so "a,,b" gives three, and an empty line gives one empty cell. Quotes
    // have no special meaning.
    auto split = [](std::string_view l) {
        std::vector<std::string_view> cells;
        size_t s = 0;
        while (true) {
            size_t c = l.find(',', s);
            if (c == std::string_view::npos) { cells.push_back(l.substr(s)); break; }
            cells.push_back(l.substr(s, c - s));
            s = c + 1;
        }
        return cells;
    };

    std::string_view header;
    if (!nextLine(header) || header.empty()) throw core::RunFileError(name, 0, "the file has no header line");
    auto names = split(header);
    if (names.size() < 2 || names[0] != "date" || names[1] != "id")
        throw core::RunFileError(name, 1, "the header must begin with “date,id”");
    const auto& allowed = signalColumns(kind);
    std::set<std::string_view> seen;
    for (size_t i = 2; i < names.size(); ++i) {
        std::string n(names[i]);
        if (std::find(allowed.begin(), allowed.end(), n) == allowed.end())
            throw core::RunFileError(name, 1, "the column “" + n + "” doesn’t belong in " + name);
        if (!seen.insert(names[i]).second) throw core::RunFileError(name, 1, "the column “" + n + "” appears twice");
        f.columns.push_back(n);
    }
    // The other kinds may have no extra columns, but a universe row means nothing without its
    // flag.
    if (kind == SignalKind::universe && f.columns.empty())
        throw core::RunFileError(name, 1, "the header needs the column “passes”");

    std::string_view l;
    while (nextLine(l)) {
        if (l.empty()) {
            // Text ending in "row\n" leaves the loop through `nextLine`; this accepts one more
            // "\n" after it. With two more, the first empty line still has text behind it and is
            // refused.
            if (pos >= bytes.size()) break;  // the final line end
            throw core::RunFileError(name, line, "the line is empty");
        }
        auto cells = split(l);
        // Equal counts keep `cells[1]` and `f.columns[c - 2]` below in range.
        if (cells.size() != names.size())
            throw core::RunFileError(name, line, std::to_string(cells.size()) + " fields, not " + std::to_string(names.size()));
        SignalRow row;
        auto m = core::Moment::fromIso(cells[0]);
        if (!m) throw core::RunFileError(name, line, "`" + std::string(cells[0]) + "` is not a date");
        row.date = *m;
        auto id = signalsParseInt(cells[1]);
        if (!id) throw core::RunFileError(name, line, "`" + std::string(cells[1]) + "` is not a security id");
        row.id = *id;
        for (size_t c = 2; c < cells.size(); ++c) {
            const std::string& col = f.columns[c - 2];
            if (cells[c].empty()) {
                // Only a level may be absent. It is stored as nullopt so later values keep their
                // index: with stop, target and trail, the cells ",105," become nullopt, 105,
                // nullopt.
                if (kind != SignalKind::levels)
                    throw core::RunFileError(name, line, "the column “" + col + "” is empty");
                row.values.push_back(std::nullopt);
                continue;
            }
            auto v = signalsParseNumber(cells[c]);
            if (!v) throw core::RunFileError(name, line, "`" + std::string(cells[c]) + "` in the column “" + col + "” is not a number");
            if (col == "passes" && *v != 0 && *v != 1)
                throw core::RunFileError(name, line, "the column “passes” holds 0 or 1");
            row.values.push_back(*v);
        }
        // Comparing with the previous row alone is enough to make the whole file strictly
        // increasing by date, then id, which also rules out duplicates.
        if (!f.rows.empty()) {
            const SignalRow& prev = f.rows.back();
            if (row.date < prev.date || (row.date == prev.date && row.id <= prev.id))
                throw core::RunFileError(name, line,
                                         row.date == prev.date && row.id == prev.id
                                             ? "the row repeats " + row.date.iso() + " " + std::to_string(row.id)
                                             : "the rows are not in date and id order");
        }
        f.rows.push_back(std::move(row));
    }
    return f;
}

std::string SignalsFolder::formatHeader(const std::vector<std::string>& columns) {
    std::string out = "date,id";
    for (const auto& c : columns) out += "," + c;
    out += '\n';
    return out;
}

// Appends to `out`, so one string can gather many rows. The caller supplies `date` as finished
// text, and `values` in header order; an absent value becomes an empty cell, which `parse` accepts
// only in levels.
void SignalsFolder::formatRow(std::string& out, std::string_view date, int64_t id,
                              std::span<const std::optional<double>> values) {
    out += date;
    out += ',';
    char text[24];
    auto written = std::to_chars(text, text + sizeof text, id);
    out.append(text, size_t(written.ptr - text));
    for (const auto& v : values) {
        out += ',';
        if (v) signalsAppendNumber(out, *v);
    }
    out += '\n';
}

std::string SignalsFolder::format(const SignalFile& file) {
    std::string out = formatHeader(file.columns);
    // A guess at the row size, 60 bytes with three columns, to cut reallocations. Longer rows
    // still fit because the string grows.
    out.reserve(out.size() + file.rows.size() * (24 + 12 * file.columns.size()));
    // Rows come in date order, so a date's text is made once for all its rows.
    std::optional<core::Moment> lastDate;
    std::string dateText;
    for (const auto& r : file.rows) {
        if (!lastDate || !(*lastDate == r.date)) {
            lastDate = r.date;
            dateText = r.date.iso();
        }
        formatRow(out, dateText, r.id, r.values);
    }
    return out;
}

// Refuses in order: no such folder, an unfinished one, a stray CSV name, a bad file, no signals, a
// bad config. Missing files are fine as long as one entry or exit file is there, and `config`
// stays unset without a "config.json".
SignalsFolder SignalsFolder::read(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw SignalsError("SIGNALS_ERROR", "The signals folder " + folder.string() + " doesn’t exist.");
    if (fs::exists(folder / std::string(kUnfinishedMark)))
        throw SignalsError("SIGNALS_ERROR", "The signals folder " + folder.string() +
                                                " is unfinished: the engine writing it was stopped. Write the signals again.");
    SignalsFolder out;
    std::set<std::string> known;
    for (SignalKind k : kSignalKinds) known.insert(std::string(signalFileName(k)));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Directory order is unspecified, so sorting makes the same stray file be named every time.
    std::sort(names.begin(), names.end());
    for (const auto& n : names)
        if (n.size() > 4 && n.substr(n.size() - 4) == ".csv" && !known.count(n))
            throw core::RunFileError(n, 0, "a signals folder holds no file of this name (its files are entries_long.csv, "
                                           "entries_short.csv, exits_long.csv, exits_short.csv, levels.csv and universe.csv)");
    bool anySignals = false;
    for (SignalKind k : kSignalKinds) {
        fs::path p = folder / signalFileName(k);
        if (!fs::exists(p)) continue;
        anySignals = anySignals || signalsIsSignalKind(k);
        std::string bytes = core::readRegularFile(p);
        out.files.push_back(parse(k, std::string(signalFileName(k)), bytes));
    }
    if (!anySignals)
        throw SignalsError("SIGNALS_ERROR", "The signals folder " + folder.string() +
                                                " holds no signals: it needs entries_long.csv, entries_short.csv, "
                                                "exits_long.csv or exits_short.csv.");
    fs::path config = folder / "config.json";
    if (fs::exists(config)) {
        core::Json j;
        try {
            j = core::parseJson(core::readRegularFile(config));
        } catch (const std::system_error& e) {
            throw core::RunFileError("config.json", 0, e.code().message());
        } catch (const std::exception& e) {
            throw core::RunFileError("config.json", 0, std::string("not valid JSON: ") + e.what());
        }
        if (!j.is_object()) throw core::RunFileError("config.json", 0, "it must hold a JSON object");
        out.config = std::move(j);
    }
    return out;
}

// Formats every file before touching the disk, so a failure while formatting leaves the folder as
// it was.
void SignalsFolder::write(const fs::path& folder) const {
    std::vector<std::string> texts;
    texts.reserve(files.size());
    for (const auto& f : files) texts.push_back(format(f));
    writeFormatted(folder, texts);
}

// `texts[i]` is the content of `files[i]`, and the rows are not looked at, so they may be empty.
// Files of other kinds already in the folder are not removed.
void SignalsFolder::writeFormatted(const fs::path& folder, const std::vector<std::string>& texts) const {
    if (texts.size() != files.size()) throw std::logic_error("a signals folder’s texts must match its files");
    fs::create_directories(folder);
    // The mark stays when the writer is stopped half-way, so the folder is refused, not half-read.
    const fs::path mark = folder / std::string(kUnfinishedMark);
    core::writeFileAtomically(mark, "");
    for (size_t i = 0; i < files.size(); ++i) core::writeFileAtomically(folder / signalFileName(files[i].kind), texts[i]);
    if (config) core::writeFileAtomically(folder / "config.json", config->dump(2) + "\n");
    // Must stay last: until the mark is gone `read` refuses the folder, and an exception from any
    // write above leaves it in place.
    fs::remove(mark);
}

}  // namespace qm::engine::sim
