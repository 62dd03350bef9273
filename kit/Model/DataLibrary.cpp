/*
 * Finds, reads, names and rewrites the entry folders of the data library. The folder on disk is
 * the only state: nothing is cached, so each call sees the files as they are then. Reading
 * functions turn failures into empty results, while setSource() and deleteEntry() throw for a name
 * they cannot use. The fingerprint maps combine entries(), lineage() and lastUpdate() to trace
 * older versions of data back to a current entry.
 */
#include "kit/Model/DataLibrary.h"

#include <QChar>
#include <QString>
#include <algorithm>

#include "core/io/Files.h"
#include "kit/Model/LocalizedOrder.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectError.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

// Looks at the link itself, not its target, so a dangling symbolic link still counts as taking the
// name.
bool dataLibExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Unicode space separators and tabs; line breaks are not spaces here.
bool dataLibIsTrimmed(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

}  // namespace

// Names are appended to the library folder to form paths, so these rules keep the result a direct
// child of it. Names with a leading dot pass.
bool DataLibrary::isEntryName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::vector<DataEntry> DataLibrary::entries() const {
    std::vector<DataEntry> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // If listing fails partway, the entries found so far are still sorted and returned.
        if (ec) break;
        std::string name = it->path().filename().string();
        if (!isEntryName(name)) continue;
        // The try block covers one folder at a time, so a bad description does not hide the
        // entries after it.
        try {
            std::string bytes = RegularFile::read(it->path() / DataEntry::fileName);
            out.push_back(core::readJson<DataEntry>(bytes));
            // The library finds an entry by its folder: the folder's name is the entry's name, also
            // after the folder was renamed in the file manager.
            out.back().name = name;
        } catch (const std::exception&) {
            // Not an entry (yet): a store still being written, or a description that doesn't read.
        }
    }
    // Stable, so names the comparison treats as equal keep the order in which they were listed.
    std::stable_sort(out.begin(), out.end(), [](const DataEntry& a, const DataEntry& b) {
        return localizedStandardCompare(a.name, b.name) < 0;
    });
    return out;
}

std::optional<DataEntry> DataLibrary::entry(const std::string& name) const {
    if (!isEntryName(name)) return std::nullopt;
    try {
        auto e = core::readJson<DataEntry>(RegularFile::read(entryFolder(name) / DataEntry::fileName));
        // As in entries(), the folder's name wins over the stored one; write() picks its folder by
        // this field, so a renamed entry is saved back where it was read.
        e.name = name;
        return e;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

// The entry folder's description when it is there and doesn't read.
std::optional<DamagedEntry> damageOf(const fs::path& entryFolder, const std::string& name) {
    const fs::path file = entryFolder / DataEntry::fileName;
    std::error_code ec;
    // A dangling link passes this test and goes on to the read, whereas a folder with no
    // description at all is not damage.
    if (!fs::exists(fs::symlink_status(file, ec))) return std::nullopt;  // not an entry (yet)
    std::string reason;
    try {
        (void)core::readJson<DataEntry>(RegularFile::read(file));
        return std::nullopt;
    } catch (const std::exception& e) {
        reason = Project::describe(e);
    }
    // Gives the problem text one closing full stop. The emptiness test comes first because back()
    // on an empty string is undefined.
    if (reason.empty() || reason.back() != '.') reason += '.';
    DamagedEntry d;
    d.name = name;
    d.file = file;
    d.problem = name + "\u2019s description can\u2019t be read: " + reason;
    d.advice = "Its data is not used until " + file.string() +
               " is mended or restored from a backup; or move the folder to the Trash and import the data again.";
    return d;
}

}  // namespace

std::vector<DamagedEntry> DataLibrary::damagedEntries() const {
    std::vector<DamagedEntry> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        // Folders with a leading dot are not reported here, though damaged() accepts them when
        // asked by name.
        if (!isEntryName(name) || name.starts_with('.')) continue;
        if (auto d = damageOf(it->path(), name)) out.push_back(std::move(*d));
    }
    std::stable_sort(out.begin(), out.end(), [](const DamagedEntry& a, const DamagedEntry& b) {
        return localizedStandardCompare(a.name, b.name) < 0;
    });
    return out;
}

std::optional<DamagedEntry> DataLibrary::damaged(const std::string& name) const {
    if (!isEntryName(name)) return std::nullopt;
    return damageOf(entryFolder(name), name);
}

// The order matters: " ..FX/2024 " becomes " ..FX-2024 ", is trimmed to "..FX-2024" and then loses
// its dots to give "FX-2024". Dots can only be seen as leading once the spaces before them are
// gone.
std::string DataLibrary::availableName(const std::string& base) const {
    QString text = QString::fromStdString(base);
    text.replace(u'/', u'-');
    text.replace(u':', u'-');
    qsizetype start = 0, end = text.size();
    while (start < end && dataLibIsTrimmed(text[start])) ++start;
    while (end > start && dataLibIsTrimmed(text[end - 1])) --end;
    text = text.mid(start, end - start);
    while (text.startsWith(u'.')) text.remove(0, 1);
    // Also catches names made only of dots, so the result is never empty, "." or "..".
    if (text.isEmpty()) text = QStringLiteral("Data");
    const std::string stem = text.toStdString();
    std::string candidate = stem;
    // Every try starts from the stem, giving "FX 2" and then "FX 3". The name is not reserved, so
    // it is free only until something else creates it.
    for (int64_t n = 2; dataLibExists(folder / candidate); ++n) candidate = stem + " " + std::to_string(n);
    return candidate;
}

std::string DataLibrary::encode(const DataEntry& entry) { return core::dumpSortedPretty(entry.toJson()); }

// Encodes before touching the disk, so a failure there leaves the present file as it was.
void DataLibrary::write(const DataEntry& entry) const {
    std::string bytes = encode(entry);
    core::writeFileAtomically(entryFolder(entry.name) / DataEntry::fileName, bytes);
}

// A store without a lineage file, or one lacking the "extends" key, gives the same empty list as
// one that fails to parse.
std::vector<core::LineageEntry> DataLibrary::lineage(const std::string& name) const {
    try {
        core::Json j = core::parseJson(RegularFile::read(store(name) / "lineage.json"));
        return core::JsonIn(j).object().required<std::vector<core::LineageEntry>>("extends");
    } catch (const std::exception&) {
        return {};
    }
}

// emplace never replaces a key, so the order of the two passes sets the precedence. If entry A
// once held data f1 and entry B holds f1 now, the first pass maps f1 to B and A's older claim is
// ignored. Merging the loops would let A win whenever it sorts first.
std::map<std::string, std::string> DataLibrary::namesByFingerprint() const {
    std::map<std::string, std::string> names;
    const auto all = entries();
    for (const auto& e : all)
        if (!e.fingerprint.empty()) names.emplace(e.fingerprint, e.name);
    for (const auto& e : all) {
        for (const auto& older : lineage(e.name)) names.emplace(older.fingerprint, e.name);
        // The data as it stood before the entry's last update, also one that changed its history.
        if (auto last = lastUpdate(e.name); last && !last->diff.old.fingerprint.empty())
            names.emplace(last->diff.old.fingerprint, e.name);
    }
    return names;
}

// Uses the same two passes as namesByFingerprint(). An entry without a last day adds nothing in
// the first pass, so an older record with the same fingerprint can still supply the day.
std::map<std::string, core::Day> DataLibrary::lastDaysByFingerprint() const {
    std::map<std::string, core::Day> days;
    const auto all = entries();
    for (const auto& e : all)
        if (!e.fingerprint.empty() && e.lastDate) days.emplace(e.fingerprint, *e.lastDate);
    for (const auto& e : all) {
        for (const auto& older : lineage(e.name)) days.emplace(older.fingerprint, older.through);
        if (auto last = lastUpdate(e.name); last && !last->diff.old.fingerprint.empty() && last->diff.old.lastDate)
            days.emplace(last->diff.old.fingerprint, *last->diff.old.lastDate);
    }
    return days;
}

// A missing report and an unreadable one look alike to the caller; neither is an error here.
std::optional<core::UpdateReport> DataLibrary::lastUpdate(const std::string& name) const {
    try {
        return core::readJson<core::UpdateReport>(RegularFile::read(store(name) / core::UpdateReport::fileName));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

DataEntry DataLibrary::setSource(const DataSource& source, const std::string& name) const {
    auto e = entry(name);
    if (!e) throw ProjectError("The data library has no entry named \u201c" + name + "\u201d.");
    // Only the source changes; the other fields are written back as read. Keys that DataEntry does
    // not know are dropped by the rewrite.
    e->source = source;
    write(*e);
    return *e;
}

void DataLibrary::deleteEntry(const std::string& name,
                              const std::function<void(const std::filesystem::path&)>& remove) const {
    // Only a plain name inside the library: "..", "" or a path would hand the library itself, or
    // a folder outside it, to the remove operation.
    if (!isEntryName(name)) throw ProjectError("The data library has no entry named \u201c" + name + "\u201d.");
    // Whether the folder exists is not checked here, and whatever the callback throws reaches the
    // caller.
    remove(entryFolder(name));
}

void DataLibrary::discard(const StagedUpdate& update) const {
    std::error_code ec;
    // The error code overload keeps file system failures from throwing, and a staged folder that
    // is already gone counts as success.
    fs::remove_all(update.staged, ec);
}

}  // namespace qm::kit
