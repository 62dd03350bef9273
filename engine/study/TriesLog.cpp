/*
 * Keeps a log of JSON lines that records the tries made of each script, and counts them. Each line
 * holds a hash over its content and the hash before it, so a changed line no longer fits the
 * chain. The head, line count and last hash, is returned to the caller, who hands it back on the
 * next call so that lines missing from the end are noticed as well. Adds, copies, renames and
 * retirements go through triesAppend, which reads, compares and appends under locks; earlier lines
 * stay as they are, and tally replays them to find what counts now.
 */
#include "engine/study/TriesLog.h"

#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

#include "core/io/Files.h"
#include "core/io/Sha256.h"
#include "core/json/Json.h"
#include "engine/data/Fingerprint.h"

namespace qm::engine::study {

namespace fs = std::filesystem;
using core::Json;
using core::TriesStatus;

namespace {

// Where the chain starts: the hash before the first line, and the hash part of an empty log's
// head.
constexpr const char* kTriesZero = "0000000000000000";
constexpr size_t kTriesHashLength = 16;
// Looked for as literal text near the end of a line, so triesLine and triesRead must agree on it
// byte for byte.
constexpr std::string_view kTriesHashKey = ",\"h\":\"";

// `content` is the entry's JSON with its closing brace and without the hash field. A change to
// what is hashed, or to the length kept, would make existing logs read as broken.
std::string triesChain(const std::string& previous, std::string_view content) {
    core::Sha256 sha;
    sha.bytes(previous.data(), previous.size());
    sha.bytes("\n", 1);
    sha.bytes(content.data(), content.size());
    return sha.hex().substr(0, kTriesHashLength);
}

// The log as read from disk.
struct TriesFile {
    bool exists = false;
    std::string bytes;
    std::vector<Json> entries;        // the lines that read, in order
    std::vector<std::string> hashes;  // per line, the stored h ("" for a line that doesn't read)
    bool broken = false;              // a line doesn't read or doesn't follow from the one before

    // Steps back over lines that don't read: hashes a, b, "" give b. triesRead carries the same
    // hash past such lines, so a line appended next still fits the chain.
    std::string lastHash() const {
        for (auto it = hashes.rbegin(); it != hashes.rend(); ++it)
            if (!it->empty()) return *it;
        return kTriesZero;
    }
    // The count includes lines that don't read, so it matches positions in `hashes`.
    std::string head() const { return std::to_string(hashes.size()) + "-" + (hashes.empty() ? kTriesZero : lastHash()); }
};

// Damage in the content sets `broken` and reading goes on; a file that can't be read at all
// throws. A missing log comes back with `exists` false and no lines.
TriesFile triesRead(const fs::path& path) {
    TriesFile f;
    std::error_code ec;
    if (!fs::exists(path, ec)) return f;
    f.exists = true;
    try {
        f.bytes = core::readRegularFile(path);
    } catch (const core::NotRegularFile&) {
        throw TriesError("The tries log " + path.string() + " is not a regular file.");
    } catch (const std::system_error& e) {
        throw TriesError("The tries log " + path.string() + " can’t be read: " + e.code().message() + ".");
    }
    std::string previous = kTriesZero;
    size_t start = 0;
    while (start < f.bytes.size()) {
        size_t end = f.bytes.find('\n', start);
        const bool complete = end != std::string::npos;
        if (!complete) end = f.bytes.size();
        std::string_view line(f.bytes.data() + start, end - start);
        start = end + 1;
        if (!complete) f.broken = true;  // the engine always ends a line
        // The length of the fixed ending: 6 characters of key, 16 of hash and the closing quote
        // and brace make 24. A line must be longer than that to hold an entry.
        const size_t tail = kTriesHashKey.size() + kTriesHashLength + 2;
        if (line.size() <= tail || line.substr(line.size() - 2) != "\"}" ||
            line.substr(line.size() - tail, kTriesHashKey.size()) != kTriesHashKey) {
            f.broken = true;
            // The empty hash keeps the line count right, and `previous` stays at the last line
            // that had a hash.
            f.hashes.emplace_back();
            continue;
        }
        std::string hash(line.substr(line.size() - kTriesHashLength - 2, kTriesHashLength));
        // Restores the text that was hashed by cutting off the ending and putting back the closing
        // brace.
        std::string content(line.substr(0, line.size() - tail));
        content += '}';
        if (triesChain(previous, content) != hash) f.broken = true;
        // Goes on from the stored hash even when it didn't match, so one altered line doesn't put
        // the rest of the chain out of step.
        previous = hash;
        f.hashes.push_back(hash);
        try {
            Json j = core::parseJson(content);
            // An entry that parses is kept even if its hash was wrong; it still counts in the
            // replay, and the status tells that the log was edited.
            if (j.is_object() && j.contains("op") && j["op"].is_string())
                f.entries.push_back(std::move(j));
            else
                f.broken = true;
        } catch (const std::exception&) {
            f.broken = true;
        }
    }
    return f;
}

bool triesIsEmptyHead(const std::string& head) { return head.rfind("0-", 0) == 0; }

// How the log stands against the head the application last received: nothing to say (ok),
// removed, cut short or changed.
TriesStatus triesAgainstHead(const TriesFile& f, const std::optional<std::string>& head) {
    if (!head) return TriesStatus::ok;
    // A log that isn't there is fine as long as the head says it had no lines.
    if (!f.exists) return triesIsEmptyHead(*head) ? TriesStatus::ok : TriesStatus::missing;
    auto dash = head->find('-');
    if (dash == std::string::npos) return TriesStatus::ok;  // not one of ours: nothing to compare
    size_t lines = 0;
    auto r = std::from_chars(head->data(), head->data() + dash, lines);
    if (r.ec != std::errc() || r.ptr != head->data() + dash) return TriesStatus::ok;
    std::string hash = head->substr(dash + 1);
    if (lines > f.hashes.size()) return TriesStatus::cut;
    if (lines == 0) return TriesStatus::ok;
    // Compares the line the head was taken at, not the last one, so lines added since are no
    // fault: head "3-x" against five lines looks at hashes[2].
    return f.hashes[lines - 1] == hash ? TriesStatus::ok : TriesStatus::edited;
}

// The comparison with the head comes first, then a missing log, then a broken chain, and the notes
// left in the log last.
TriesStatus triesStatusOf(const TriesFile& f, const std::optional<std::string>& head) {
    TriesStatus s = triesAgainstHead(f, head);
    if (s != TriesStatus::ok) return s;
    if (!f.exists) return TriesStatus::empty;
    if (f.broken) return TriesStatus::edited;
    bool anyTry = false;
    for (const auto& e : f.entries) {
        const std::string op = e["op"].get<std::string>();
        // A note keeps an old finding alive. After a cut log has been appended to, the new head
        // matches again, yet the status still says cut; with several notes the last one that
        // counts wins.
        if (op == "note" && e.contains("status") && e["status"].is_string()) {
            auto noted = core::enumFromText<TriesStatus>(e["status"].get<std::string>());
            if (noted && *noted != TriesStatus::ok && *noted != TriesStatus::empty) s = *noted;
        }
        if (op == "add") anyTry = true;
    }
    // Goes by the lines themselves and not the replay, so a log whose tries were all retired is
    // not empty.
    if (s == TriesStatus::ok && !anyTry) return TriesStatus::empty;
    return s;
}

// A folder as the log records it: its path lexically normalised, without a trailing separator.
std::string triesFolderKey(const fs::path& folder) {
    // "runs/a/" and "runs/./a" both become "runs/a", and the root keeps its slash. Links aren't
    // resolved, and a relative path stays relative, so it differs from the absolute path of the
    // same folder.
    std::string s = folder.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string triesText(const Json& e, const char* key) {
    // A missing or non-text field reads as empty text, so an odd line doesn't stop the replay.
    auto it = e.find(key);
    return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct TriesRecorded {
    std::string data;
    TryEntry entry;
};

// Every script path's tries after replaying the log.
std::map<std::string, std::vector<TriesRecorded>> triesReplay(const TriesFile& f) {
    std::map<std::string, std::vector<TriesRecorded>> scripts;
    for (const auto& e : f.entries) {
        const std::string op = triesText(e, "op");
        if (op == "add") {
            TriesRecorded r;
            r.data = triesText(e, "data");
            r.entry.kind = triesText(e, "kind");
            r.entry.folder = triesText(e, "folder");
            r.entry.key = triesText(e, "key");
            if (e.contains("fingerprint") && e["fingerprint"].is_string()) r.entry.fingerprint = e["fingerprint"].get<std::string>();
            if (e.contains("sharpe") && e["sharpe"].is_number()) r.entry.sharpe = e["sharpe"].get<double>();
            if (e.contains("n_obs") && e["n_obs"].is_number_integer()) r.entry.observations = e["n_obs"].get<int64_t>();
            if (e.contains("ppy") && e["ppy"].is_number_integer()) r.entry.periodsPerYear = e["ppy"].get<int64_t>();
            scripts[triesText(e, "script")].push_back(std::move(r));
        } else if (op == "copy" || op == "rename") {
            const std::string from = triesText(e, "from"), to = triesText(e, "to");
            // Without this, copying a script onto itself would double its tries and renaming it to
            // itself would lose them.
            if (from == to) continue;
            // A copy taken at this point in the log: tries added to `from` later don't reach `to`.
            auto moved = scripts[from];
            auto& target = scripts[to];
            // The target keeps its own tries. Settings found in both are counted once by tally,
            // which goes by key.
            target.insert(target.end(), moved.begin(), moved.end());
            if (op == "rename") scripts[from].clear();
        } else if (op == "retire") {
            // Forgets the tries up to this line; an add further down counts again.
            scripts[triesText(e, "script")].clear();
        }
    }
    return scripts;
}

// The entry must be an object with at least one field, because the hash is put in as text, with a
// leading comma, before the closing brace. `hash` receives what the next line has to chain from.
std::string triesLine(Json entry, const std::string& previous, std::string* hash) {
    std::string content = core::dumpCompact(entry);
    *hash = triesChain(previous, content);
    content.pop_back();  // the closing brace
    return content + std::string(kTriesHashKey) + *hash + "\"}\n";
}

std::mutex& triesMutexFor(const fs::path& file) {
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    // Guards the map alone and is released on return. Entries are not removed, so the reference
    // handed out stays valid.
    std::lock_guard lock(guard);
    auto& m = locks[file.lexically_normal().string()];
    if (!m) m = std::make_unique<std::mutex>();
    return *m;
}

// An exclusive lock on the log's folder, shared with other engine processes.
class TriesFolderLock {
public:
    // The folder is locked and not the log, which may not exist yet. flock is tried again when a
    // signal interrupts the wait.
    explicit TriesFolderLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~TriesFolderLock() {
        // Closing the descriptor releases the lock.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    TriesFolderLock(const TriesFolderLock&) = delete;
    TriesFolderLock& operator=(const TriesFolderLock&) = delete;

private:
    int fd_;
};

// A missing file, an unreadable one and bad JSON look the same to the callers: no value.
std::optional<Json> triesJsonOf(const fs::path& path) {
    try {
        return core::parseJson(core::readRegularFile(path));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<double> triesNumber(std::string_view cell) {
    // from_chars takes no leading plus, so it is removed first.
    if (!cell.empty() && cell[0] == '+') cell.remove_prefix(1);
    if (cell.empty()) return std::nullopt;
    double v = 0;
    auto r = std::from_chars(cell.data(), cell.data() + cell.size(), v);
    // The whole cell must be a finite number: "1.5" reads, while "1.5x" and "inf" give nothing.
    if (r.ec != std::errc() || r.ptr != cell.data() + cell.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Empty cells are kept, so "3,,1" gives three. Quotes have no meaning here, in line with how
// trialsTable writes. The cells point into `line`, whose text must outlive them.
std::vector<std::string_view> triesCells(std::string_view line) {
    std::vector<std::string_view> cells;
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        cells.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return cells;
        start = comma + 1;
    }
}

}  // namespace

// The same script with the same values gives the same key, whether it came from a run, a preview
// or a search trial, and tally uses that to count a setting once. The map's order by name keeps
// the text independent of how the values were gathered.
std::string triesSettingKey(const std::string& scriptHash, const std::map<std::string, double>& params) {
    Json p = Json::object();
    for (const auto& [k, v] : params) p[k] = v;
    return scriptHash + "|" + core::dumpCompact(p);
}

namespace {

// The figures of a run folder's "summary.json" that the tries keep.
void triesFigures(const fs::path& summary, TryEntry& entry) {
    auto j = triesJsonOf(summary);
    // Without a readable summary the entry just lacks figures; it is still a try.
    if (!j || !j->is_object()) return;
    if (j->contains("sharpe") && (*j)["sharpe"].is_number()) entry.sharpe = (*j)["sharpe"].get<double>();
    if (j->contains("n_days") && (*j)["n_days"].is_number_integer()) entry.observations = (*j)["n_days"].get<int64_t>();
    if (j->contains("periods_per_year") && (*j)["periods_per_year"].is_number_integer())
        entry.periodsPerYear = (*j)["periods_per_year"].get<int64_t>();
}

}  // namespace

std::optional<double> TryEntry::periodSharpe() const {
    if (!sharpe) return std::nullopt;
    // Undoes the annualising with the square root of the periods in a year, 252 when none is
    // recorded: a Sharpe of 2.0 becomes about 0.126 per period.
    const int64_t periods = periodsPerYear.value_or(252);
    if (periods < 1) return std::nullopt;
    return *sharpe / std::sqrt(static_cast<double>(periods));
}

int64_t TriesTally::sharpeTries() const {
    int64_t n = 0;
    for (const auto& t : tries)
        if (t.sharpe) ++n;
    return n;
}

bool TriesTally::holdsFolder(const std::string& folder) const {
    // Entries hold the normalised path, so the argument has to be normalised the same way before
    // comparing.
    const std::string normal = triesFolderKey(folder);
    for (const auto& t : tries)
        if (t.folder == normal) return true;
    return false;
}

TriesLog::TriesLog(fs::path file) : file_(std::move(file)) {
    if (file_.filename() != fileName) throw TriesError("The tries log must be a file named " + std::string(fileName) + ": " + file_.string() + ".");
    std::error_code ec;
    // A bare file name has no parent path and means the current folder.
    const fs::path folder = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
    // The log itself may be absent, but its folder must exist. symlink_status doesn't follow
    // links, so a link that leads nowhere is reported as not being a folder instead of as missing.
    if (!fs::is_directory(folder, ec))
        throw TriesFolderMissing("The tries log’s folder " + folder.string() +
                                 (fs::exists(fs::symlink_status(folder, ec)) ? " is not a folder." : " does not exist."));
}

// The files present decide what the folder is: folds.csv makes it a walk-forward, otherwise
// trials.csv a search, otherwise a run or preview as the caller says. Without a readable
// manifest.json there are no tries, and add reports the folder as skipped.
std::vector<TryEntry> TriesLog::triesOfFolder(const fs::path& folder, bool preview) {
    std::vector<TryEntry> out;
    auto manifest = triesJsonOf(folder / "manifest.json");
    if (!manifest || !manifest->is_object()) return out;
    const std::string scriptHash = triesText(*manifest, "script_hash");
    std::optional<std::string> fingerprint;
    if (manifest->contains("data_fingerprint") && (*manifest)["data_fingerprint"].is_string())
        fingerprint = (*manifest)["data_fingerprint"].get<std::string>();
    const std::string where = triesFolderKey(folder);
    std::error_code ec;

    if (fs::exists(folder / "folds.csv", ec)) {  // a walk-forward: one try
        TryEntry e;
        e.kind = "walkforward";
        e.folder = where;
        e.fingerprint = fingerprint;
        std::string spec;
        try {
            spec = core::readRegularFile(folder / "search.json");
        } catch (const std::exception&) {
        }
        core::Sha256 sha;
        sha.bytes(spec.data(), spec.size());
        // Built on the raw bytes of search.json, so repeating a walk-forward unchanged gives the
        // same key, while a difference in spacing alone makes a new one.
        e.key = "walkforward|" + scriptHash + "|" + sha.hex();
        triesFigures(folder / "oos" / "summary.json", e);
        out.push_back(std::move(e));
        return out;
    }
    if (fs::exists(folder / "trials.csv", ec)) {  // a search: one try per trial
        auto spec = triesJsonOf(folder / "search.json");
        // Fixed values are laid down first and each trial's axis values over them, which gives the
        // full set of values and so the same key as a single run with that setting.
        std::map<std::string, double> fixed;
        if (spec && spec->is_object() && spec->contains("fixed") && (*spec)["fixed"].is_object())
            for (const auto& [k, v] : (*spec)["fixed"].items())
                if (v.is_number()) fixed[k] = v.get<double>();
        // The axis names tell which columns of the table are parameters and which are figures.
        std::vector<std::string> axes;
        if (spec && spec->is_object() && spec->contains("space") && (*spec)["space"].is_array())
            for (const auto& a : (*spec)["space"])
                if (a.is_object() && a.contains("name") && a["name"].is_string()) axes.push_back(a["name"].get<std::string>());
        std::string table;
        try {
            table = core::readRegularFile(folder / "trials.csv");
        } catch (const std::exception&) {
            return out;
        }
        // These are views into `table`, which must stay unchanged while they are in use.
        std::vector<std::string_view> lines;
        for (size_t start = 0; start < table.size();) {
            size_t end = table.find('\n', start);
            if (end == std::string::npos) end = table.size();
            lines.emplace_back(table.data() + start, end - start);
            start = end + 1;
        }
        if (lines.empty()) return out;
        auto header = triesCells(lines[0]);
        std::map<std::string, size_t> column;
        // Cells are found by column name, so the generation column of an adaptive search shifts
        // nothing.
        for (size_t i = 0; i < header.size(); ++i) column.emplace(std::string(header[i]), i);
        for (size_t l = 1; l < lines.size(); ++l) {
            if (lines[l].empty()) continue;
            auto cells = triesCells(lines[l]);
            std::map<std::string, double> params = fixed;
            bool complete = true;
            for (const auto& name : axes) {
                auto c = column.find(name);
                std::optional<double> v;
                if (c != column.end() && c->second < cells.size()) v = triesNumber(cells[c->second]);
                if (!v) complete = false;
                else params[name] = *v;
            }
            // A row lacking a value on one of the axes has no complete setting to make a key from,
            // so it is left out.
            if (!complete) continue;
            TryEntry e;
            e.kind = "search";
            e.folder = where;
            e.fingerprint = fingerprint;
            e.key = triesSettingKey(scriptHash, params);
            // An empty cell leaves the Sharpe absent and the trial still counts. Trials get no
            // periods per year here, so periodSharpe uses 252 for them.
            if (auto c = column.find("sharpe"); c != column.end() && c->second < cells.size()) e.sharpe = triesNumber(cells[c->second]);
            out.push_back(std::move(e));
        }
        return out;
    }
    // A run or a preview.
    TryEntry e;
    e.kind = preview ? "preview" : "run";
    e.folder = where;
    e.fingerprint = fingerprint;
    std::map<std::string, double> params;
    if (auto p = triesJsonOf(folder / "params.json"); p && p->is_object()) {
        // Read as double, as the trials' values are, so 20 and 20.0 lead to the same key.
        for (const auto& [k, v] : p->items())
            if (v.is_number()) params[k] = v.get<double>();
    }
    e.key = triesSettingKey(scriptHash, params);
    triesFigures(folder / "summary.json", e);
    out.push_back(std::move(e));
    return out;
}

TriesTally TriesLog::tally(const std::string& script, const std::string& data, const std::optional<std::string>& head,
                           const FingerprintFilter& counts) const {
    TriesFile f = triesRead(file_);
    TriesTally t;
    t.status = triesStatusOf(f, head);
    t.head = f.head();
    auto scripts = triesReplay(f);
    // Keys already counted. The first record of a setting decides its kind: a preview later
    // repeated as a run stays one preview.
    std::set<std::string> keys;
    for (const auto& r : scripts[script]) {
        if (r.data != data) continue;
        // Tries with no fingerprint pass the filter. It runs before the key is taken, so a try it
        // rejects doesn't hide a later one with the same setting.
        if (counts && r.entry.fingerprint && !counts(*r.entry.fingerprint)) continue;
        if (!keys.insert(r.entry.key).second) continue;
        // An entry of another kind is neither counted nor listed.
        if (r.entry.kind == "run") ++t.byKind.runs;
        else if (r.entry.kind == "preview") ++t.byKind.previews;
        else if (r.entry.kind == "search") ++t.byKind.searchTrials;
        else if (r.entry.kind == "walkforward") ++t.byKind.walkForwards;
        else continue;
        t.tries.push_back(r.entry);
    }
    return t;
}

core::TriesShown TriesLog::show(const std::string& script, const std::string& data, const std::optional<std::string>& head,
                                const FingerprintFilter& counts) const {
    TriesTally t = tally(script, data, head, counts);
    return core::TriesShown{t.status, t.head, t.count(), t.byKind};
}

namespace {

// Appends `bytes` to the log of `size` bytes and flushes them to disk; on failure the log is cut
// back to `size`. Throws std::system_error.
void triesAppendBytes(const fs::path& file, size_t size, std::string_view bytes) {
    // Never waits for a reader: the log was found to be a regular file, and one put in its place
    // since is refused.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), file.string());
    size_t written = 0;
    int err = 0;
    // write may take fewer bytes than it was given, so it is repeated from where it stopped.
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (!err && ::fsync(fd) != 0) err = errno;
    // Called with the locks held, so `size` is still the length before this append, and cutting
    // back removes a half-written line. The outcome is ignored because the first error is the one
    // to report.
    if (err) (void)!::ftruncate(fd, static_cast<off_t>(size));
    ::close(fd);
    if (err) throw std::system_error(err, std::generic_category(), file.string());
}

// Appends entries to the log under its locks; a log found removed, cut or edited against the
// given head gets a note first. Returns the new head; `before` sees the log as it was.
std::string triesAppend(const fs::path& file, const std::optional<std::string>& head,
                        const std::function<std::vector<Json>(const TriesFile& before)>& entries) {
    // Both locks are held until the return, which makes reading, chaining and appending one step.
    // Two writers working from the same read would chain their lines to the same predecessor.
    std::lock_guard lock(triesMutexFor(file));
    TriesFolderLock folderLock(file.has_parent_path() ? file.parent_path() : fs::path("."));
    TriesFile f = triesRead(file);
    std::vector<Json> adding;
    TriesStatus against = triesAgainstHead(f, head);
    if (against != TriesStatus::ok) {
        Json note = Json::object();
        note["op"] = "note";
        note["status"] = std::string(core::enumText(against));
        adding.push_back(std::move(note));
    }
    // The callback runs with the mutex held, and calling a method that appends to the same log
    // from inside it would deadlock.
    for (auto& e : entries(f)) adding.push_back(std::move(e));
    // With nothing to add the file isn't touched.
    if (adding.empty()) return f.head();
    std::string added;
    // Ends a last line that has no newline, so the first new line doesn't run on from it.
    if (!f.bytes.empty() && f.bytes.back() != '\n') added += '\n';
    std::string previous = f.hashes.empty() ? std::string(kTriesZero) : f.lastHash();
    // Counted on for the new head: five lines plus a note and one entry give a head that starts
    // with "7-".
    size_t lines = f.hashes.size();
    for (const auto& e : adding) {
        std::string hash;
        added += triesLine(e, previous, &hash);
        previous = hash;
        ++lines;
    }
    try {
        // A new log is written whole; an existing one only gets its new lines, so a change costs
        // what it adds, not the size of the log. A line cut short by a crash is found by the chain.
        if (f.bytes.empty()) core::writeFileAtomically(file, added);
        else triesAppendBytes(core::outputFileTarget(file), f.bytes.size(), added);
    } catch (const core::PathRefused&) {
        // Passed on as it is, so the caller can tell a refused path from a failed write.
        throw;
    } catch (const std::system_error& e) {
        throw TriesError("The tries log " + file.string() + " can’t be written: " + e.code().message() + ".");
    }
    return std::to_string(lines) + "-" + previous;
}

}  // namespace

core::TriesAdded TriesLog::add(const std::string& script, const std::string& data, const std::vector<std::string>& folders,
                               bool preview, const std::optional<std::string>& head) {
    core::TriesAdded reply;
    reply.head = triesAppend(file_, head, [&](const TriesFile& before) {
        // Folders already recorded for this script and this data. They come from the replay, so
        // after a retire the same folder can be added again, as it can under other data.
        std::set<std::string> recorded;
        auto scripts = triesReplay(before);
        for (const auto& r : scripts[script])
            if (r.data == data) recorded.insert(r.entry.folder);
        std::vector<Json> lines;
        for (const auto& folder : folders) {
            core::TriesAdded::Folder answer;
            answer.folder = folder;
            const std::string normal = triesFolderKey(folder);
            auto tries = recorded.count(normal) ? std::vector<TryEntry>{} : triesOfFolder(folder, preview);
            // Covers a folder recorded before and one that yields no tries.
            if (tries.empty()) {
                answer.skipped = true;
                answer.tries = 0;
            } else {
                answer.tries = static_cast<int64_t>(tries.size());
                // Stops a folder named twice in one call from being added twice, for instance as
                // "r/1" and "r/1/".
                recorded.insert(normal);
            }
            for (const auto& t : tries) {
                // The field names must match those triesReplay reads. Absent figures are left out
                // and stay absent in the replay.
                Json e = Json::object();
                e["op"] = "add";
                e["script"] = script;
                e["data"] = data;
                e["kind"] = t.kind;
                e["folder"] = t.folder;
                e["key"] = t.key;
                if (t.fingerprint) e["fingerprint"] = *t.fingerprint;
                if (t.sharpe) e["sharpe"] = *t.sharpe;
                if (t.observations) e["n_obs"] = *t.observations;
                if (t.periodsPerYear) e["ppy"] = *t.periodsPerYear;
                lines.push_back(std::move(e));
            }
            // One answer per requested folder, in the order asked, skipped ones included.
            reply.folders.push_back(std::move(answer));
        }
        return lines;
    });
    return reply;
}

// Adds a single line; the tries are copied when the log is replayed, on top of those `to` already
// has.
core::TriesHead TriesLog::copy(const std::string& from, const std::string& to, const std::optional<std::string>& head) {
    return {triesAppend(file_, head, [&](const TriesFile&) { return std::vector<Json>{Json{{"op", "copy"}, {"from", from}, {"to", to}}}; })};
}

// Works like copy, except that the replay leaves `from` without tries.
core::TriesHead TriesLog::rename(const std::string& from, const std::string& to, const std::optional<std::string>& head) {
    return {triesAppend(file_, head, [&](const TriesFile&) { return std::vector<Json>{Json{{"op", "rename"}, {"from", from}, {"to", to}}}; })};
}

// The script's earlier lines stay in the log and in the chain; the replay drops their tries from
// the count.
core::TriesHead TriesLog::retire(const std::string& script, const std::optional<std::string>& head) {
    return {triesAppend(file_, head, [&](const TriesFile&) { return std::vector<Json>{Json{{"op", "retire"}, {"script", script}}}; })};
}

}  // namespace qm::engine::study
