/*
 * Keeps the marks of runs (flag, tags, note) and each script's baseline run, and stores them as
 * one JSON file in the project folder. The methods that change marks end in store(), which drops a
 * run whose marks are empty, and save() removes the file once nothing is left. apply() carries the
 * difference between two states over to this one, so what else this one holds stays. save() takes
 * no lock itself; WriteLock is a separate object that holds one for as long as it lives.
 */
#include "kit/History/RunLibrary.h"

#include <QLockFile>
#include <QString>
#include <algorithm>
#include <system_error>

#include "core/io/Files.h"
#include "core/json/JsonError.h"
#include "kit/Model/ProjectError.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

std::string runLibraryTrimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

// The order a file browser gives names: case set aside, runs of digits by their value, then the
// plain text to settle ties.
int runLibraryNameOrder(const QString& a, const QString& b) {
    // Each text has its own index, because equal numbers can differ in length: after "run 007" and
    // "run 7" both stand behind the number, at 7 and 5.
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            // Leading zeros go but one digit stays, so "000" becomes "0" and not an empty text.
            QString da = a.mid(i, ei - i), db = b.mid(j, ej - j);
            while (da.size() > 1 && da[0] == '0') da.remove(0, 1);
            while (db.size() > 1 && db[0] == '0') db.remove(0, 1);
            // Without leading zeros the longer number is the larger, and equal lengths compare
            // digit by digit. "run 9" comes before "run 10", and no number is too long, as none is
            // converted.
            if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
            if (int c = da.compare(db); c != 0) return c;
            i = ei;
            j = ej;
            continue;
        }
        const int c = QString::compare(QString(a[i]), QString(b[j]), Qt::CaseInsensitive);
        if (c != 0) return QString(a[i]).toLower().localeAwareCompare(QString(b[j]).toLower()) < 0 ? -1 : 1;
        ++i;
        ++j;
    }
    // The text that ends first comes first: "fast" before "fast 2".
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    // Reached by texts that differ at most in case or leading zeros, such as "a01" and "a1"; only
    // identical texts give 0.
    return a.compare(b);
}

}  // namespace

RunLibrary::Marks RunLibrary::Marks::fromJson(const core::JsonIn& in) {
    auto o = in.object();
    Marks m;
    m.flagged = o.required<bool>("flagged");
    m.tags = o.required<std::vector<std::string>>("tags");
    m.note = o.optional<std::string>("note");
    return m;
}

core::Json RunLibrary::Marks::toJson() const {
    core::Json j = core::Json::object();
    j["flagged"] = flagged;
    core::putOptional(j, "note", note);
    j["tags"] = core::toJson(tags);
    return j;
}

RunLibrary RunLibrary::fromJson(const core::JsonIn& in) {
    auto o = in.strictObject({"format", "version", "runs", "baselines"});
    const std::string f = o.required<std::string>("format");
    const int64_t v = o.required<int64_t>("version");
    // Format and version both have to match exactly; a file of another version is not converted.
    if (f != format || v != version)
        in.corrupted("not a version " + std::to_string(version) + " Quillmar library (" + f + " " + std::to_string(v) + ")");
    RunLibrary l;
    l.runs = o.value<std::map<std::string, Marks>>("runs", {});
    l.baselines = o.value<std::map<std::string, std::string>>("baselines", {});
    return l;
}

core::Json RunLibrary::toJson() const {
    core::Json j = core::Json::object();
    // Left out when empty; fromJson() reads a missing key as an empty map.
    if (!baselines.empty()) j["baselines"] = core::toJson(baselines);
    j["format"] = format;
    j["runs"] = core::toJson(runs);
    j["version"] = version;
    return j;
}

std::string RunLibrary::encoded() const { return core::dumpSortedPretty(toJson()) + "\n"; }

RunLibrary RunLibrary::load(const fs::path& projectFolder) {
    const fs::path file = projectFolder / fileName;
    std::error_code ec;
    // No file means an empty library. The link itself is looked at, so a link to nowhere does not
    // pass for a missing file but goes on to the read, as does a failed look.
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) return {};
    try {
        return core::readJson<RunLibrary>(RegularFile::read(file));
    } catch (const std::system_error& e) {
        // Has to stand before the handler for std::exception, its base class, or the platform's
        // message would be lost.
        throw ProjectError(std::string(fileName) + " can\u2019t be read: " + e.code().message());
    } catch (const std::exception& e) {
        throw ProjectError(std::string(fileName) + " can\u2019t be read: " + core::describe(e));
    }
}

RunLibrary::WriteLock::WriteLock(const fs::path& projectFolder, std::chrono::milliseconds wait,
                                 std::chrono::milliseconds staleAfter)
    : lock_(std::make_unique<QLockFile>(QString::fromStdString((projectFolder / lockName).string()))) {
    // Has to be set before tryLock(), which uses it to judge a lock file that is already there.
    lock_->setStaleLockTime(int(staleAfter.count()));
    // On success the lock is held until this object is destroyed.
    if (lock_->tryLock(int(wait.count()))) return;
    const std::string saved = std::string(fileName) + " can\u2019t be saved: ";
    switch (lock_->error()) {
        case QLockFile::LockFailedError: {
            std::string holder;
            qint64 pid = 0;
            QString host, application;
            // The holder may have let go by now; the message then names no process.
            if (lock_->getLockInfo(&pid, &host, &application))
                holder = " (process " + std::to_string(pid) + (host.isEmpty() ? "" : " on " + host.toStdString()) + ")";
            throw ProjectError(saved + "another window" + holder + " is writing it and holds its lock, " + lockName +
                               ". Try again in a moment.");
        }
        case QLockFile::PermissionError:
            throw ProjectError(saved + "its lock, " + lockName + ", can\u2019t be made in the project folder.");
        default: throw ProjectError(saved + "its lock, " + lockName + ", can\u2019t be taken.");
    }
}

// Defined where QLockFile is a complete type, as the unique_ptr needs to delete it. Deleting it
// releases the lock.
RunLibrary::WriteLock::~WriteLock() = default;

void RunLibrary::save(const fs::path& projectFolder) const {
    const fs::path file = projectFolder / fileName;
    // An empty library leaves no file behind, which load() reads back as empty.
    if (!runs.empty() || !baselines.empty()) {
        core::writeFileAtomically(file, encoded());
        return;
    }
    std::error_code ec;
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) return;
    fs::remove(file);  // throws the platform's error
}

// Gives a copy, empty for an unknown run, so a change counts only after store().
RunLibrary::Marks RunLibrary::marks(const std::string& run) const {
    auto it = runs.find(run);
    return it == runs.end() ? Marks{} : it->second;
}

std::vector<std::string> RunLibrary::tags() const {
    // Tags are told apart exactly: "Keep" and "keep" are both listed.
    std::set<std::string> unique;
    for (const auto& [_, m] : runs) unique.insert(m.tags.begin(), m.tags.end());
    std::vector<std::string> out(unique.begin(), unique.end());
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return runLibraryNameOrder(QString::fromStdString(a), QString::fromStdString(b)) < 0;
    });
    return out;
}

void RunLibrary::store(const std::string& run, const Marks& m) {
    // Taking the last mark off a run removes its entry, so `runs` does not fill up with empty
    // ones.
    if (m.isEmpty()) {
        runs.erase(run);
    } else {
        runs[run] = m;
    }
}

void RunLibrary::setFlag(bool flagged, const std::vector<std::string>& names) {
    for (const auto& run : names) {
        Marks m = marks(run);
        m.flagged = flagged;
        store(run, m);
    }
}

void RunLibrary::addTag(const std::string& tag, const std::vector<std::string>& names) {
    const std::string trimmed = runLibraryTrimmed(tag);
    if (trimmed.empty()) return;
    for (const auto& run : names) {
        Marks m = marks(run);
        // A run that already has the tag, in the same case, does not get it twice.
        if (std::find(m.tags.begin(), m.tags.end(), trimmed) == m.tags.end()) {
            m.tags.push_back(trimmed);
            // Sorted after each addition, so the order in which tags were added does not show in
            // the saved file.
            std::sort(m.tags.begin(), m.tags.end());
        }
        store(run, m);
    }
}

void RunLibrary::removeTag(const std::string& tag, const std::vector<std::string>& names) {
    for (const auto& run : names) {
        Marks m = marks(run);
        // Matched exactly as given; unlike in addTag(), nothing is trimmed.
        m.tags.erase(std::remove(m.tags.begin(), m.tags.end(), tag), m.tags.end());
        store(run, m);
    }
}

// Replaces all marks of the run at once and takes tags and note as they come, without trimming or
// sorting.
void RunLibrary::setMarks(const Marks& m, const std::string& run) { store(run, m); }

void RunLibrary::setNote(const std::string& note, const std::string& run) {
    Marks m = marks(run);
    const std::string trimmed = runLibraryTrimmed(note);
    // A blank note counts as none, so clearing the text of a run with no other marks drops its
    // entry.
    m.note = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
    store(run, m);
}

void RunLibrary::setBaseline(const std::optional<std::string>& run, const std::string& script) {
    if (run) {
        baselines[script] = *run;
    } else {
        baselines.erase(script);
    }
}

// A three-way merge. With tags {a} before, {a, b} after and {a, c} here, b was added, so the
// result is {a, b, c}.
void RunLibrary::apply(const RunLibrary& before, const RunLibrary& after) {
    auto has = [](const std::vector<std::string>& tags, const std::string& tag) {
        return std::find(tags.begin(), tags.end(), tag) != tags.end();
    };
    // Names from both sides: a run found only in `before` lost its marks, and marks() gives empty
    // ones for the missing side.
    std::set<std::string> names;
    for (const auto& [run, _] : before.runs) names.insert(run);
    for (const auto& [run, _] : after.runs) names.insert(run);
    for (const auto& run : names) {
        const Marks was = before.marks(run), now = after.marks(run);
        // Nothing changed between the two states, so this library's own marks stand.
        if (was == now) continue;
        Marks m = marks(run);
        if (now.flagged != was.flagged) m.flagged = now.flagged;
        // Only tags that went between the two states are taken off; one that was added here alone
        // stays.
        for (const auto& tag : was.tags)
            if (!has(now.tags, tag)) m.tags.erase(std::remove(m.tags.begin(), m.tags.end(), tag), m.tags.end());
        for (const auto& tag : now.tags)
            if (!has(was.tags, tag) && !has(m.tags, tag)) m.tags.push_back(tag);
        std::sort(m.tags.begin(), m.tags.end());
        // A note is taken whole: if it also changed here, the one from `after` wins.
        if (now.note != was.note) m.note = now.note;
        store(run, m);
    }
    std::set<std::string> scripts;
    for (const auto& [script, _] : before.baselines) scripts.insert(script);
    for (const auto& [script, _] : after.baselines) scripts.insert(script);
    for (const auto& script : scripts) {
        auto was = before.baselines.find(script), now = after.baselines.find(script);
        const bool hadOne = was != before.baselines.end(), hasOne = now != after.baselines.end();
        // Unchanged means absent on both sides or the same run on both. The order of the tests
        // keeps an end iterator from being dereferenced.
        if (hadOne == hasOne && (!hasOne || was->second == now->second)) continue;
        setBaseline(hasOne ? std::optional<std::string>(now->second) : std::nullopt, script);
    }
}

void RunLibrary::keepOnly(const std::set<std::string>& names) {
    std::erase_if(runs, [&](const auto& e) { return !names.count(e.first); });
    // Baselines are keyed by script, so the run they point to is tested, not the key; a baseline
    // goes together with its run.
    std::erase_if(baselines, [&](const auto& e) { return !names.count(e.second); });
}

}  // namespace qm::kit
