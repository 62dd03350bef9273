/*
 * Opens a store folder, checks it, and serves its bars, calendars and series as spans that point
 * straight into mapped files. Store::open() reads the manifest and the metadata, maps the columns,
 * and proves that offsets and lengths fit together before an accessor relies on them. Files needed
 * during opening are compared with their checksums at once; bar and series columns are queued and
 * compared on first use through bars() and series(). A store that lacks a checksum is proved by
 * its fingerprint and calendars instead, then given checksums. Spans stay valid only while the
 * store that holds the mappings lives.
 */
#include "engine/data/Store.h"

#include "engine/data/ColumnDigest.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "core/io/Files.h"
#include "core/io/StagedFolder.h"
#include "core/json/JsonError.h"
#include "core/values/Values.h"
#include "engine/data/StoreFormat.h"
#include "engine/data/StoreMeta.h"

namespace qm::engine::data {

namespace fs = std::filesystem;
using core::Json;
using core::JsonIn;

// Searches from the back, so the later entry wins where two spans overlap. Both ends of a span
// count, and a span without an end is still running. With A on days 10 to 20 and B from 30, day 25
// gives null.
const std::string* SecurityInfo::tickerOn(DayNumber day) const {
    for (auto it = tickers.rbegin(); it != tickers.rend(); ++it)
        if (it->from <= day && (!it->to || day <= *it->to)) return &it->ticker;
    return nullptr;
}

// Unlike tickerOn(), this also answers in gaps and outside the spans: with A on days 10 to 20 and
// B from 30, day 25 gives A and day 5 gives A as well. The last entry that has begun wins, so the
// spans have to be listed from oldest to newest.
const std::string& SecurityInfo::tickerAsOf(DayNumber day) const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string kNone;
    if (tickers.empty()) return kNone;
    const TickerSpan* best = &tickers.front();
    for (const auto& t : tickers)
        if (t.from <= day) best = &t;
    return best->ticker;
}

// Cuts every column alike, so that one position still means one bar. Bounds past the end are
// clamped and nothing is copied.
BarColumns BarColumns::slice(size_t from, size_t to) const {
    BarColumns b;
    // The end is clamped first, since the start is then clamped to it. With 10 bars, slice(8, 20)
    // gives the last two, and slice(12, 20) ends as 10 to 10, which is empty.
    to = std::min(to, size());
    from = std::min(from, to);
    const size_t n = to - from;
    b.date = date.subspan(from, n);
    // A store without minutes has an empty column here, and taking a subspan beyond its size would
    // be undefined.
    if (!minute.empty()) b.minute = minute.subspan(from, n);
    b.open = open.subspan(from, n);
    b.high = high.subspan(from, n);
    b.low = low.subspan(from, n);
    b.close = close.subspan(from, n);
    b.volume = volume.subspan(from, n);
    return b;
}

// Keeps the bars up to and including the day, by binary search, so the dates have to be in
// ascending order.
BarColumns BarColumns::through(DayNumber day) const {
    auto end = std::upper_bound(date.begin(), date.end(), day);
    return slice(0, static_cast<size_t>(end - date.begin()));
}

// Both days are included, with every bar of a day that has several. The dates have to be in
// ascending order.
BarColumns BarColumns::between(DayNumber first, DayNumber last) const {
    auto b = std::lower_bound(date.begin(), date.end(), first);
    auto e = std::upper_bound(date.begin(), date.end(), last);
    // Reversed days give an empty result: for dates 10, 11 and 14, first = 14 and last = 10 give b
    // at position 2 and e at 1, and e is moved up to b.
    if (e < b) e = b;
    return slice(static_cast<size_t>(b - date.begin()), static_cast<size_t>(e - date.begin()));
}

namespace {

[[noreturn]] void broken(const fs::path& folder, const std::string& why) {
    throw DataError("STORE_ERROR", "The store in " + folder.string() + " can’t be read: " + why);
}

DataError differsFromChecksum(const fs::path& file) {
    return DataError("STORE_ERROR", "The store file " + file.string() +
                                        " no longer matches the checksum written with the store: it was changed or "
                                        "damaged on disk. Import the data again.");
}

// The digest covers exactly the bytes passed in: the elements without their header for a column,
// the whole text for the metadata file.
void compareWithChecksum(const fs::path& file, const void* data, size_t bytes, const std::string& expected) {
    if (columnDigest(data, bytes) != expected) throw differsFromChecksum(file);
}

}  // namespace

// Maps a column file and accepts it only if its header and length agree. The returned Column
// shares ownership of the mapping, so data stays valid as long as a copy of the Column exists.
Store::Column Store::mapColumn(const fs::path& path, size_t elementSize) {
    Column c;
    auto file = std::make_shared<MappedFile>(path);
    const auto* p = file->data();
    // The size test comes first, because the tests after it read header bytes that a shorter file
    // doesn't have.
    if (file->size() < kColumnHeaderSize || std::memcmp(p, kColumnMagic, 4) != 0 || p[4] != kColumnVersion ||
        p[5] != elementSize)
        throw DataError("STORE_ERROR", path.filename().string() + " is not a column file of this store format.");
    uint64_t count = 0;
    // Copied out bytewise, so the read needs no alignment and breaks no aliasing rule.
    std::memcpy(&count, p + 8, 8);
    const size_t payload = file->size() - kColumnHeaderSize;
    // Divides the payload instead of multiplying the count, which in a damaged header could
    // overflow. With 8-byte elements, 80 bytes of payload and a count of 12, 10 is compared with
    // 12 and the file is reported as cut short.
    if (payload % elementSize != 0 || payload / elementSize != count)
        throw DataError("STORE_ERROR", "The store file " + path.string() + " is " +
                                           (payload / elementSize < count ? "cut short" : "longer than its header says") + ": " +
                                           std::to_string(file->size()) + " bytes where it should hold " +
                                           std::to_string(kColumnHeaderSize + count * elementSize) +
                                           ". The store is damaged: import or make the data again.");
    c.data = p + kColumnHeaderSize;
    // Has to be taken before the move on the next line, which leaves file empty.
    c.mapped = file.get();
    c.owner = std::move(file);
    c.count = static_cast<size_t>(count);
    return c;
}

// Builds the store in an order that matters: checksums are read before columns are queued, offsets
// are checked before blocks are used, and calendars are checked before their days are merged. A
// failure throws, so the caller gets either a complete store or none.
std::shared_ptr<const Store> Store::open(const fs::path& folderIn, const OpenProgress& progress) {
    fs::path folder = folderIn;
    // A path with a trailing slash has an empty last part. Dropping it makes parent_path() below
    // name the folder beside the store's own, not the store itself.
    if (folder.filename().empty()) folder = folder.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw DataError("NOT_FOUND", "There is no data store at " + folder.string() + ".");
    if (!fs::exists(folder / std::string(kManifestFile), ec))
        throw DataError("STORE_ERROR", "The folder " + folder.string() +
                                           " is not a complete data store: it has no store.json.");
    std::shared_ptr<Store> s(new Store());
    s->folder_ = folder;
    s->checks_ = std::make_shared<FileChecks>();
    s->checks_->openedNs = VerifiedFiles::nowNs();  // before any file is looked at
    s->checks_->verified = VerifiedFiles::load();
    std::map<std::string, std::string> checksums;  // file name -> checksum, from store.json
    // Queues a mapped column for comparison (or compares it now when `group` is null), unless the
    // file was verified before as it is now.
    auto expect = [&](const fs::path& file, const Column& c, size_t elementSize, std::vector<FileCheck>* group) {
        auto it = checksums.find(file.filename().string());
        // Without a checksum there is nothing to compare with yet; adoptChecksums() deals with
        // such files at the end. A column without data is the optional minute column that this
        // store doesn't have.
        if (it == checksums.end() || !c.data) return;
        // The mapping is told its digest even when the comparison below is skipped.
        if (c.mapped) c.mapped->expectDigest(kColumnHeaderSize, it->second);
        FileCheck check{file, c.data, c.count * elementSize, it->second,
                        c.mapped ? std::optional(c.mapped->facts()) : std::nullopt};
        // A file whose facts and checksum are already on record isn't read through again.
        if (check.facts && s->checks_->verified->holds(*check.facts, check.expected)) return;
        if (group) group->push_back(std::move(check));
        else s->checks_->compare({check});
    };
    // A store being written beside this one by a writer that was killed leaves its private
    // folder behind: the next open of a store here removes it.
    core::removeStaleStagings(folder.parent_path());
    Json manifest;
    try {
        manifest = core::parseJson(core::readRegularFile(folder / std::string(kManifestFile)));
        auto m = JsonIn(manifest).object();
        if (m.required<std::string>("format") != kStoreFormatName) broken(folder, "store.json names another format.");
        s->storeFormat_ = static_cast<int>(m.required<int64_t>("store_format"));
        if (s->storeFormat_ != kStoreFormat)
            throw DataError("STORE_ERROR", "The store in " + folder.string() + " has format " +
                                               std::to_string(s->storeFormat_) + ", and this engine reads format " +
                                               std::to_string(kStoreFormat) + ". Import the data again.");
        s->fingerprint_ = m.required<std::string>("fingerprint");
        // Checksums are optional in the manifest. If there are none, the map stays empty and
        // nothing gets queued.
        if (auto sums = m.find("checksums")) {
            for (const auto& name : sums->object().keys()) checksums[name] = sums->object().required<std::string>(name);
        }

        MappedFile metaFile(folder / std::string(kMetaFile));
        // The metadata is compared before it is parsed, because the securities and calendar blocks
        // below are taken from it.
        if (auto it = checksums.find(std::string(kMetaFile));
            it != checksums.end() && !s->checks_->verified->holds(metaFile.facts(), it->second))
            s->checks_->compare({{folder / std::string(kMetaFile), metaFile.data(), metaFile.size(), it->second, metaFile.facts()}});
        // The plain form the store's writer emits is read straight from the text; any other
        // form goes through the JSON reader, which also says what is wrong with it.
        std::optional<StoreMeta> read = readStoreMetaText(metaFile.text());
        StoreMeta meta = read ? std::move(*read) : readStoreMeta(core::parseJson(metaFile.text()));
        s->barMinutes_ = meta.barMinutes;
        s->securities_ = std::move(meta.securities);
        // Maps an id to its position in securities_, which blocks_ and the ranges of each series
        // share. If an id appears twice, the later position stays.
        for (size_t i = 0; i < s->securities_.size(); ++i) s->byId_[s->securities_[i].id.rawValue] = i;
        s->calendars_ = std::move(meta.calendars);
        s->seriesNames_ = std::move(meta.seriesNames);
        s->members_ = std::move(meta.members);
        s->rates_ = std::move(meta.rates);
        s->sessions_ = std::move(meta.sessions);
    } catch (const DataError&) {
        // Passed on as it is, so that a DataError with its own code and message isn't wrapped
        // again by the handlers below.
        throw;
    } catch (const core::JsonError& e) {
        broken(folder, std::string(core::describe(e)) + ".");
    } catch (const std::exception& e) {
        broken(folder, std::string(e.what()));
    }

    // Kept only while opening: the offsets are copied into blocks_, and the mapping goes when this
    // function returns.
    Column offsets = mapColumn(folder / "bars.offsets.i64", 8);
    s->date_ = mapColumn(folder / "bars.date.i32", 4);
    s->open_ = mapColumn(folder / "bars.open.i64", 8);
    s->high_ = mapColumn(folder / "bars.high.i64", 8);
    s->low_ = mapColumn(folder / "bars.low.i64", 8);
    s->close_ = mapColumn(folder / "bars.close.i64", 8);
    s->volume_ = mapColumn(folder / "bars.volume.i64", 8);
    if (fs::exists(folder / "bars.minute.i16", ec)) s->minute_ = mapColumn(folder / "bars.minute.i16", 2);
    s->calendarDays_ = mapColumn(folder / "calendar.days.i32", 4);
    // No group means compared now: the offsets and the calendar days are read further down in this
    // function. The bar columns after them wait for checkBarFiles().
    expect(folder / "bars.offsets.i64", offsets, 8, nullptr);
    expect(folder / "calendar.days.i32", s->calendarDays_, 4, nullptr);
    expect(folder / "bars.date.i32", s->date_, 4, &s->checks_->bars);
    expect(folder / "bars.open.i64", s->open_, 8, &s->checks_->bars);
    expect(folder / "bars.high.i64", s->high_, 8, &s->checks_->bars);
    expect(folder / "bars.low.i64", s->low_, 8, &s->checks_->bars);
    expect(folder / "bars.close.i64", s->close_, 8, &s->checks_->bars);
    expect(folder / "bars.volume.i64", s->volume_, 8, &s->checks_->bars);
    expect(folder / "bars.minute.i16", s->minute_, 2, &s->checks_->bars);

    const size_t n = s->securities_.size();
    s->barTotal_ = s->date_.count;
    // There is one offset more than there are securities, so that security i owns the bars from
    // off[i] up to, not including, off[i + 1]. Offsets 0, 250, 250, 400 describe three securities,
    // the second without bars.
    if (offsets.count != n + 1) broken(folder, "bars.offsets.i64 doesn’t match the securities.");
    const auto* off = static_cast<const int64_t*>(offsets.data);
    // Starting at 0, ending at the bar total and never going backwards together prove that each
    // block lies inside the columns, so bars() and barDays() need no range checks of their own.
    if (off[0] != 0 || static_cast<size_t>(off[n]) != s->barTotal_) broken(folder, "the bar offsets don’t add up.");
    s->blocks_.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (off[i + 1] < off[i]) broken(folder, "the bar offsets go backwards.");
        s->blocks_.emplace_back(static_cast<size_t>(off[i]), static_cast<size_t>(off[i + 1]));
    }
    // One block is applied to every bar column, so a shorter column would be read past its end.
    for (const Column* c : {&s->open_, &s->high_, &s->low_, &s->close_, &s->volume_})
        if (c->count != s->barTotal_) broken(folder, "the bar columns have different lengths.");
    if (s->minute_.data && s->minute_.count != s->barTotal_) broken(folder, "bars.minute.i16 has the wrong length.");
    // calendar() and indexDates() use these blocks without checking them again.
    for (const auto& [ex, block] : s->calendars_)
        if (block.first > block.second || block.second > s->calendarDays_.count)
            broken(folder, "the calendar of " + ex + " lies outside calendar.days.i32.");

    for (const auto& name : s->seriesNames_) {
        SeriesData sd;
        sd.id = mapColumn(folder / ("series." + name + ".id.i64"), 8);
        sd.date = mapColumn(folder / ("series." + name + ".date.i32"), 4);
        sd.value = mapColumn(folder / ("series." + name + ".value.i64"), 8);
        if (sd.date.count != sd.id.count || sd.value.count != sd.id.count)
            broken(folder, "the columns of series " + name + " have different lengths.");
        expect(folder / ("series." + name + ".id.i64"), sd.id, 8, nullptr);  // read below
        expect(folder / ("series." + name + ".date.i32"), sd.date, 4, &s->checks_->series);
        expect(folder / ("series." + name + ".value.i64"), sd.value, 8, &s->checks_->series);
        // An empty range stands for a security without points in this series.
        sd.ranges.assign(n, {0, 0});
        const auto* ids = static_cast<const int64_t*>(sd.id.data);
        size_t i = 0;
        // Turns each run of equal ids into one range: ids 7, 7, 7, 9 give 0 to 3 for security 7
        // and 3 to 4 for security 9. The points of one id have to lie together, since a second run
        // would replace the first. Ids that belong to no security get no range.
        while (i < sd.id.count) {
            size_t j = i;
            while (j < sd.id.count && ids[j] == ids[i]) ++j;
            auto it = s->byId_.find(ids[i]);
            if (it != s->byId_.end()) sd.ranges[it->second] = {i, j};
            i = j;
        }
        s->series_.emplace(name, std::move(sd));
    }

    s->indexDates();
    try {
        fs::path lineage = folder / std::string(kLineageFile);
        if (fs::exists(lineage, ec)) s->lineage_ = core::parseJson(core::readRegularFile(lineage));
    } catch (const std::exception&) {
        s->lineage_.reset();  // an unreadable lineage is no lineage
    }
    // A file without its checksum is checked as a store without checksums is.
    std::string missing;
    // Looks for the first file without a checksum. The manifest is left out because it holds the
    // checksums and can't hold its own. This needs the minute column and the series names to be
    // loaded, as fileNames() depends on both.
    for (const auto& name : s->fileNames())
        if (name != kManifestFile && !checksums.count(name)) {
            missing = name;
            break;
        }
    if (!missing.empty()) s->adoptChecksums(std::move(manifest), checksums.empty() ? std::string() : missing, progress);
    // Comes after adoptChecksums(), which may rewrite store.json; facts noted earlier would make
    // changedFile() report the store's own write.
    s->noteFiles();
    s->checks_->verified->save();
    return s;
}

namespace {

// The checksum of a column file's elements, as the writer computes it.
std::string columnFileDigest(const fs::path& file) {
    MappedFile f(file);
    // Also keeps the subtraction below from wrapping around on a file shorter than its header.
    if (f.size() < kColumnHeaderSize) throw DataError("STORE_ERROR", file.filename().string() + " is cut short.");
    return columnDigest(f.data() + kColumnHeaderSize, f.size() - kColumnHeaderSize);
}

}  // namespace

// Proves the data first and writes checksums second; the other way round, damaged bytes would get
// checksums that match them. An empty missing means the manifest had no checksums at all. Progress
// is reported as 0, 1 and 2 of 2, and the callback may be empty.
void Store::adoptChecksums(Json manifest, const std::string& missing, const OpenProgress& progress) {
    if (progress) progress(0, 2);
    const std::string lacking = missing.empty() ? std::string("has no checksums in store.json")
                                                : "has no checksum for " + missing + " in store.json";
    if (computedFingerprint() != fingerprint_)
        throw DataError("STORE_ERROR", "The store in " + folder_.string() + " " + lacking +
                                           ", and its data no longer gives the fingerprint written there: a file was "
                                           "changed or damaged. Import the data again to rebuild the store.");
    try {
        // The error is caught to put the store's folder and the lacking checksum in front of the
        // calendar's own message.
        checkCalendars();
    } catch (const DataError& e) {
        throw DataError("STORE_ERROR", "The store in " + folder_.string() + " " + lacking + ", and " + e.what() +
                                           ": a file was changed or damaged. Import the data again to rebuild the store.");
    }
    if (progress) progress(1, 2);
    // The checksums of what was just found sound, from the bytes this store maps.
    std::map<std::string, std::string> digests;
    {
        const std::string meta = core::readRegularFile(folder_ / std::string(kMetaFile));
        digests[std::string(kMetaFile)] = columnDigest(meta.data(), meta.size());
    }
    // Digests the elements without the header, the same bytes that expect() in open() compares at
    // a later opening. A minute column the store doesn't have is passed over.
    auto adopt = [&](const std::string& name, const Column& c, size_t elementSize) {
        if (!c.data) return;
        std::string digest = columnDigest(c.data, c.count * elementSize);
        if (c.mapped) c.mapped->expectDigest(kColumnHeaderSize, digest);
        digests[name] = std::move(digest);
    };
    // Mapped afresh, because the store keeps the offsets as blocks_ and not as a column.
    digests["bars.offsets.i64"] = columnFileDigest(folder_ / "bars.offsets.i64");
    adopt("bars.date.i32", date_, 4);
    adopt("bars.open.i64", open_, 8);
    adopt("bars.high.i64", high_, 8);
    adopt("bars.low.i64", low_, 8);
    adopt("bars.close.i64", close_, 8);
    adopt("bars.volume.i64", volume_, 8);
    adopt("bars.minute.i16", minute_, 2);
    adopt("calendar.days.i32", calendarDays_, 4);
    for (const auto& [name, sd] : series_) {
        adopt("series." + name + ".id.i64", sd.id, 8);
        adopt("series." + name + ".date.i32", sd.date, 4);
        adopt("series." + name + ".value.i64", sd.value, 8);
    }
    // Replaces the whole checksums entry, including those that were already there; the other
    // entries of the manifest stay as they were read.
    manifest["checksums"] = Json(digests);
    try {
        core::writeFileAtomically(folder_ / std::string(kManifestFile), core::dumpCompact(manifest));
    } catch (const std::exception&) {
        // A store that can't be written (a read-only disk) is checked again at its next open.
    }
    if (progress) progress(2, 2);
}

// Derives the calendars again from the days of the bars and requires the stored ones to be equal,
// in both directions: none missing or different, and none left over.
void Store::checkCalendars() const {
    std::vector<CalendarSecurity> days;
    days.reserve(securities_.size());
    for (size_t i = 0; i < securities_.size(); ++i)
        days.push_back({securities_[i].exchange, securities_[i].kind, barDays(i)});
    const auto expected = calendarsOf(days);
    std::vector<std::string> held;
    for (const auto& [exchange, block] : calendars_) held.push_back(exchange);
    for (const auto& [exchange, want] : expected) {
        const auto have = calendar(exchange);
        // The count is needed besides the comparison, since calendar() gives an empty span for an
        // unknown exchange and that would equal an empty expected calendar.
        if (!calendars_.count(exchange) || !std::equal(have.begin(), have.end(), want.begin(), want.end()))
            throw DataError("STORE_ERROR", "its calendar of " + exchange + " (calendar.days.i32) is not the trading days its bars give");
    }
    for (const auto& exchange : held)
        if (!expected.count(exchange))
            throw DataError("STORE_ERROR", "it holds a calendar of " + exchange + " that its bars don’t give");
}

// The files that make up this store, with the optional minute column only if it was mapped and
// three files for each series. Both the search for missing checksums and noteFiles() rely on this
// list, so a new column file has to be added here.
std::vector<std::string> Store::fileNames() const {
    std::vector<std::string> names = {std::string(kManifestFile), std::string(kMetaFile), "bars.offsets.i64",
                                      "bars.date.i32", "bars.open.i64", "bars.high.i64", "bars.low.i64",
                                      "bars.close.i64", "bars.volume.i64", "calendar.days.i32"};
    if (minute_.data) names.push_back("bars.minute.i16");
    for (const auto& name : seriesNames_)
        for (const char* part : {".id.i64", ".date.i32", ".value.i64"}) names.push_back("series." + name + part);
    return names;
}

// Records how each file looks at opening, for changedFile() to compare with. A file whose facts
// can't be had is left out.
void Store::noteFiles() {
    for (const auto& n : fileNames())
        if (auto f = FileFacts::of(folder_ / n)) seen_.push_back({folder_ / n, *f});
}

// Returns the first file whose facts differ from those noted at opening, or an empty string if
// none does. Only facts are compared here, not contents.
std::string Store::changedFile() const {
    for (const auto& was : seen_)
        if (FileFacts::of(was.file) != was.facts) return was.file.string();
    return {};
}

void Store::indexDates() {
    // Every trading day: merge the calendars, which hold the days with bars less thin dates (and
    // every day of a coin exchange's span).
    const auto* days = static_cast<const DayNumber*>(calendarDays_.data);
    std::vector<DayNumber> all;
    for (const auto& [ex, block] : calendars_) {
        // Marks where the new calendar begins, so that the merge knows its two sorted halves. Each
        // calendar has to be in ascending order. Days 10, 11 merged with 11, 14 give 10, 11, 11,
        // 14, and then 10, 11, 14 without the repeat.
        size_t mid = all.size();
        all.insert(all.end(), days + block.first, days + block.second);
        std::inplace_merge(all.begin(), all.begin() + static_cast<long>(mid), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
    }
    allDates_ = std::move(all);
}

std::optional<size_t> Store::indexOf(core::SecurityID id) const {
    auto it = byId_.find(id.rawValue);
    if (it == byId_.end()) return std::nullopt;
    return it->second;
}

// Two passes on purpose: a mismatch throws in the first, so no file of the group is recorded as
// verified unless the whole group matched.
void Store::FileChecks::compare(const std::vector<FileCheck>& files) const {
    if (files.empty()) return;
    for (const auto& c : files) compareWithChecksum(c.file, c.data, c.bytes, c.expected);
    for (const auto& c : files)
        if (c.facts) verified->add(*c.facts, c.expected, openedNs);
}

// Compares the queued bar columns once, however many threads ask; the others wait for the result.
// If a comparison throws, call_once doesn't count it as done, so the next call compares again
// instead of serving the bars.
void Store::checkBarFiles() const {
    if (!checks_) return;
    std::call_once(checks_->barsOnce, [this] {
        checks_->compare(checks_->bars);
        checks_->verified->save();
    });
}

// The same for the dates and values of the series, under a flag of its own, so that reading bars
// doesn't cost a pass over the series files.
void Store::checkSeriesFiles() const {
    if (!checks_) return;
    std::call_once(checks_->seriesOnce, [this] {
        checks_->compare(checks_->series);
        checks_->verified->save();
    });
}

// Runs both delayed comparisons now instead of at the first read.
void Store::verifyFiles() const {
    checkBarFiles();
    checkSeriesFiles();
}

// Gives the days without starting the checksum comparison that bars() makes; checkCalendars() uses
// it while a store is still being opened. The index has to be a valid position, since it isn't
// checked.
std::span<const DayNumber> Store::barDays(size_t index) const {
    const size_t b = blocks_[index].first;
    return {static_cast<const DayNumber*>(date_.data) + b, blocks_[index].second - b};
}

// Compares the bar files before handing out spans, which on the first call may mean reading them
// in full. The index isn't checked. The minute span stays empty when the store has no minutes.
BarColumns Store::bars(size_t index) const {
    checkBarFiles();
    const size_t b = blocks_[index].first;
    const size_t n = blocks_[index].second - b;
    BarColumns c;
    c.date = {static_cast<const DayNumber*>(date_.data) + b, n};
    if (minute_.data) c.minute = {static_cast<const int16_t*>(minute_.data) + b, n};
    c.open = {static_cast<const int64_t*>(open_.data) + b, n};
    c.high = {static_cast<const int64_t*>(high_.data) + b, n};
    c.low = {static_cast<const int64_t*>(low_.data) + b, n};
    c.close = {static_cast<const int64_t*>(close_.data) + b, n};
    c.volume = {static_cast<const int64_t*>(volume_.data) + b, n};
    return c;
}

// The set drops repeats and puts the names in ascending order.
std::vector<std::string> Store::exchanges() const {
    std::set<std::string> names;
    for (const auto& s : securities_) names.insert(s.exchange);
    return {names.begin(), names.end()};
}

// An unknown exchange gives an empty span, not an error.
std::span<const DayNumber> Store::calendar(std::string_view exchange) const {
    auto it = calendars_.find(exchange);
    if (it == calendars_.end()) return {};
    return {static_cast<const DayNumber*>(calendarDays_.data) + it->second.first, it->second.second - it->second.first};
}

// An unknown name, an index past the end and a security without points all give empty columns.
// Dates and values are cut by the same range, so position k in one belongs to position k in the
// other.
SeriesColumns Store::series(std::string_view name, size_t index) const {
    checkSeriesFiles();
    auto it = series_.find(name);
    if (it == series_.end() || index >= it->second.ranges.size()) return {};
    auto [b, e] = it->second.ranges[index];
    return {{static_cast<const DayNumber*>(it->second.date.data) + b, e - b},
            {static_cast<const int64_t*>(it->second.value.data) + b, e - b}};
}

std::vector<std::string> Store::indexNames() const {
    std::set<std::string> names;
    for (const auto& m : members_) names.insert(m.index);
    return {names.begin(), names.end()};
}

// Copies the store into plain vectors that don't depend on the mapped files. Bars are taken
// through bars(), so their checksums are compared first and a damaged file throws.
MarketData Store::toMarketData() const {
    MarketData d;
    d.barMinutes = barMinutes_;
    d.securities.reserve(securities_.size());
    for (size_t i = 0; i < securities_.size(); ++i) {
        const auto& info = securities_[i];
        SecurityData s;
        s.id = info.id.rawValue;
        s.name = info.name;
        s.kind = info.kind;
        s.exchange = info.exchange;
        s.currency = info.currency;
        s.sector = info.sector;
        s.industry = info.industry;
        s.tradable = info.tradable;
        s.pointValue = info.pointValue;
        s.tick = info.tick;
        s.tickers = info.tickers;
        s.delisting = info.delisting;
        s.actions = info.actions;
        BarColumns b = bars(i);
        s.date.assign(b.date.begin(), b.date.end());
        s.minute.assign(b.minute.begin(), b.minute.end());
        s.open.assign(b.open.begin(), b.open.end());
        s.high.assign(b.high.begin(), b.high.end());
        s.low.assign(b.low.begin(), b.low.end());
        s.close.assign(b.close.begin(), b.close.end());
        s.volume.assign(b.volume.begin(), b.volume.end());
        d.securities.push_back(std::move(s));
    }
    for (const auto& name : seriesNames_) {
        // Creates the entry even if the series has no points, so its name isn't lost.
        auto& points = d.series[name];
        // The lookup can't miss, because open() adds an entry to series_ for each of these names.
        const auto& sd = series_.find(name)->second;
        const auto* ids = static_cast<const int64_t*>(sd.id.data);
        const auto* dates = static_cast<const DayNumber*>(sd.date.data);
        const auto* values = static_cast<const int64_t*>(sd.value.data);
        // Goes over the raw columns instead of the ranges, so points whose id matches no security
        // are kept too.
        for (size_t k = 0; k < sd.id.count; ++k) points.push_back({ids[k], dates[k], values[k]});
    }
    d.members = members_;
    d.rates = rates_;
    d.sessions = sessions_;
    d.finish();
    return d;
}

}  // namespace qm::engine::data
