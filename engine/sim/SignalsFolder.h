#pragma once
// A signals folder: a strategy's signals worked out ahead of a run, one row file per kind of
// signal, so that a run can trade them without the script (or a user's own program can make
// them). The layout:
//
//   entries_long.csv    date,id[,score][,price][,risk]   long entry signals
//   entries_short.csv   date,id[,score][,price][,risk]   short entry signals
//   exits_long.csv      date,id                          exit signals of long positions
//   exits_short.csv     date,id                          exit signals of short positions
//   levels.csv          date,id[,stop][,target][,trail]  per-bar stop, target and trail values
//   universe.csv        date,id,passes                   the universe's members; passes = 1 when
//                                                        every filter held (0 otherwise)
//   config.json         the full engine configuration: {"strategy": <description>, "run": {...}}
//
// Rules every file follows (the reader refuses anything else, naming the file and the line):
//  - UTF-8, LF line ends, no quoting; the header names "date,id" first, then only the optional
//    columns of that file, each at most once, in any order;
//  - `date` is the bar's moment, "YYYY-MM-DD" (daily data) or "YYYY-MM-DD HH:MM" (the bar's start,
//    intraday data); `id` is the security's id as a whole number;
//  - rows are in strictly increasing (date, id) order: a (date, id) appears at most once a file;
//  - a value cell is a finite decimal number, or empty for "no value" (levels only; every
//    entry's aux cell must hold a value); `passes` is 0 or 1.
// Meaning of the optional columns:
//  - `score`: the candidate's rank score, best highest on both sides (for a short entry it is
//    already the negated rank expression);
//  - `price`: the limit or stop price of a limit or stop entry, in the security's currency;
//  - `risk`: the distance D of `size risk R per D`, in price;
//  - `stop`, `target`, `trail`: the distance in price (or, for `stop at` and `target at`, the
//    level itself) as the strategy's "exits" describe it, for the bar's close.
// Every file is optional, but a folder must hold at least one of the four signal files. Other
// files are ignored, except a .csv file with any other name, which is refused (a misnamed file
// would otherwise be dropped silently). "config.json", when present, must hold a JSON object.
//
//     SignalsFolder f = SignalsFolder::read(dir);        // throws core::RunFileError, SignalsError
//     const SignalFile* e = f.file(SignalKind::entriesLong);
//     f.write(dir);                                      // creates dir; atomic files, config last
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Moment.h"

namespace qm::engine::sim {

enum class SignalKind { entriesLong, entriesShort, exitsLong, exitsShort, levels, universe };

// The empty file a signals folder holds while it is being written; a folder that still has it was
// left by a writer that was stopped, and is refused.
inline constexpr std::string_view kUnfinishedMark = ".unfinished";

// The file name of a kind ("entries_long.csv", …).
std::string_view signalFileName(SignalKind kind);
// The optional columns a kind's file may hold, in the order the writer puts them.
const std::vector<std::string>& signalColumns(SignalKind kind);

struct SignalRow {
    core::Moment date;
    int64_t id = 0;
    std::vector<std::optional<double>> values;  // one per column of the file after date,id
    friend bool operator==(const SignalRow&, const SignalRow&) = default;
};

struct SignalFile {
    SignalKind kind = SignalKind::entriesLong;
    std::vector<std::string> columns;  // after date,id
    std::vector<SignalRow> rows;       // in (date, id) order
    int64_t lineOf(size_t row) const { return int64_t(row) + 2; }
    // The column's index in `columns`, or -1.
    int column(std::string_view name) const;
};

struct SignalsFolder {
    std::vector<SignalFile> files;     // present files, in SignalKind order
    std::optional<core::Json> config;  // "config.json"

    const SignalFile* file(SignalKind kind) const;
    SignalFile& add(SignalKind kind, std::vector<std::string> columns);

    // Reads and checks a folder. A missing folder, or one holding no signal file, is a
    // SignalsError "SIGNALS_ERROR"; a bad file is a core::RunFileError naming it and its line.
    static SignalsFolder read(const std::filesystem::path& folder);
    // Parses one file's bytes as the file of `kind` (`name` is used in errors).
    static SignalFile parse(SignalKind kind, const std::string& name, std::string_view bytes);
    // The bytes of one file as write() writes it.
    static std::string format(const SignalFile& file);
    // Its pieces: the header line, and one row's line (`date` as the moment's text).
    static std::string formatHeader(const std::vector<std::string>& columns);
    static void formatRow(std::string& out, std::string_view date, int64_t id,
                          std::span<const std::optional<double>> values);
    // Creates the folder (with its parents) and writes every file atomically, "config.json" last.
    void write(const std::filesystem::path& folder) const;
    // The same with each file's bytes made already: `texts[i]` for `files[i]`.
    void writeFormatted(const std::filesystem::path& folder, const std::vector<std::string>& texts) const;
};

}  // namespace qm::engine::sim
