/*
 * Writes market data out as a store folder: binary column files, a JSON description and a manifest
 * with the checksums of both. writeStore() fills a staging folder and moves it to the target's
 * name only when the last file is written, so an unfinished store never stands there. The columns
 * are lists of spans into the caller's data, written side by side by tasks that put their
 * checksums into one map under a lock. The manifest needs those checksums and the fingerprint, so
 * it is written after the tasks. A failure or a cancel during this work removes the staging folder
 * and reaches the caller as a DataError.
 */
#include "engine/data/StoreWriter.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <span>
#include <system_error>

#include "core/io/StagedFolder.h"
#include "engine/data/ColumnDigest.h"
#include "engine/data/Fingerprint.h"
#include "engine/data/MappedFile.h"
#include "engine/data/Parallel.h"
#include "engine/data/StoreFormat.h"

namespace qm::engine::data {

namespace fs = std::filesystem;
using core::Json;

namespace {

// Splits minutes counted from midnight into hours and the rest, both padded to two digits: 570 is
// 9 hours and 30 minutes, "09:30".
std::string minuteText(int minute) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minute / 60, minute % 60);
    return buf;
}

// Takes the error number as an argument because callers close the file first, and close() can
// overwrite errno.
[[noreturn]] void ioFailure(const fs::path& path, int err) {
    throw DataError("STORE_ERROR", "Can’t write " + path.string() + ": " + std::strerror(err) + ".");
}

// Writes all `size` bytes at `p` to `fd`, which is closed before a failure is thrown.
void putAll(int fd, const fs::path& path, const std::byte* p, size_t size) {
    size_t left = size;
    while (left > 0) {
        // write() may take fewer bytes than it was given, so the loop goes on from where it
        // stopped. When a signal interrupts it before anything is written, the same bytes are
        // offered again.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            ioFailure(path, e);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Flushes `fd` to disk and closes it.
void syncAndClose(int fd, const fs::path& path) {
    // An error in writing data the system had only buffered can first show up here, so a file
    // counts as written only after this call succeeds.
    if (::fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        ioFailure(path, e);
    }
    ::close(fd);
}

// Writes bytes to a new file and flushes it to disk.
void writeFlushed(const fs::path& path, std::span<const std::byte> head, std::span<const std::byte> body) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // There is no descriptor to close yet, unlike in the failures further on.
    if (fd < 0) ioFailure(path, errno);
    putAll(fd, path, head.data(), head.size());
    putAll(fd, path, body.data(), body.size());
    syncAndClose(fd, path);
}

void writeText(const fs::path& path, const std::string& text) {
    // The empty head makes the file the bare text, without a column header.
    writeFlushed(path, {}, std::as_bytes(std::span<const char>(text.data(), text.size())));
}

// Each written file's checksum by name, for store.json.
using FileDigests = std::map<std::string, std::string>;

// Lays out the header: the magic in bytes 0 to 3, the version in byte 4, the size of one value in
// byte 5 and the number of values in bytes 8 to 15, in the machine's own byte order. Bytes 6 and 7
// stay zero. Three int64 values give 8 in byte 5 and a count of 3.
std::array<std::byte, kColumnHeaderSize> columnHeader(size_t valueSize, uint64_t count) {
    std::array<std::byte, kColumnHeaderSize> header{};
    std::memcpy(header.data(), kColumnMagic, 4);
    header[4] = std::byte{kColumnVersion};
    header[5] = std::byte{static_cast<uint8_t>(valueSize)};
    std::memcpy(header.data() + 8, &count, 8);
    return header;
}

template <class T>
void writeColumn(FileDigests& digests, const fs::path& path, std::span<const T> values) {
    // The checksum covers the values and not the header. The map is changed without a lock, so
    // this must not run beside the tasks in writeStore().
    digests[path.filename().string()] = columnDigest(values.data(), values.size_bytes());
    const auto header = columnHeader(sizeof(T), values.size());
    writeFlushed(path, std::span<const std::byte>(header), std::as_bytes(values));
}

// Writes all the bytes of `pieces` to `fd` in order, which is closed before a failure is thrown.
// The pieces are used up.
void putAllPieces(int fd, const fs::path& path, std::vector<iovec>& pieces) {
    // Index of the first piece that is not fully written yet.
    size_t at = 0;
    while (at < pieces.size()) {
        // writev() refuses more than IOV_MAX pieces in one call, so longer lists go out in
        // several.
        const int n = static_cast<int>(std::min<size_t>(pieces.size() - at, IOV_MAX));
        ssize_t done = ::writev(fd, pieces.data() + at, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            ioFailure(path, e);
        }
        // Steps over the pieces that were written whole, then moves the start of the one that was
        // cut. With pieces of 16, 100 and 50 bytes and 70 written, the first is done and the
        // second goes on 54 bytes in, with 46 left. When the pieces are used up `done` is 0, so
        // nothing past the end is touched.
        while (at < pieces.size() && static_cast<size_t>(done) >= pieces[at].iov_len) {
            done -= static_cast<ssize_t>(pieces[at].iov_len);
            ++at;
        }
        if (done > 0) {
            pieces[at].iov_base = static_cast<char*>(pieces[at].iov_base) + done;
            pieces[at].iov_len -= static_cast<size_t>(done);
        }
    }
    // Emptied so that the caller can gather its next batch in the same vector.
    pieces.clear();
}

// Writes one column whose values are the parts one after another, handing the parts to the
// system as they are, without gathering them into a buffer first, and gives its checksum.
template <class T>
std::string writeColumnParts(const fs::path& path, const std::vector<std::span<const T>>& parts) {
    // The header stands at the front of the file and holds the count, so the parts are added up
    // before anything is written.
    uint64_t count = 0;
    for (const auto& part : parts) count += part.size();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) ioFailure(path, errno);
    // What is written goes out to the disk about a megabyte at a time, while the rest is written.
    constexpr size_t kStep = 1 << 20;
    int64_t written = 0;
    std::vector<iovec> pending;
    size_t pendingBytes = 0;
    // Only notes the address and the size. The bytes must stay where they are until send() has
    // run, which is why the header below is kept in a local variable.
    auto put = [&](const void* p, size_t size) {
        pending.push_back({const_cast<void*>(p), size});
        pendingBytes += size;
    };
    auto send = [&] {
        putAllPieces(fd, path, pending);
        // `written` is still the offset at which this batch began, so it may move on only after
        // this call.
        startWritingOut(fd, written, pendingBytes);
        written += static_cast<int64_t>(pendingBytes);
        pendingBytes = 0;
    };
    const auto header = columnHeader(sizeof(T), count);
    put(header.data(), header.size());
    ColumnDigester digest;
    for (const auto& part : parts) {
        const auto bytes = std::as_bytes(part);
        if (bytes.empty()) continue;
        digest.add(bytes.data(), bytes.size());
        put(bytes.data(), bytes.size());
        // Checked after a whole part is added, so a batch can be larger than kStep: a part of 5 MB
        // goes out in one batch.
        if (pendingBytes >= kStep) send();
    }
    // Sends what is left below the step. For a column without values this is the header alone.
    send();
    syncAndClose(fd, path);
    return digest.hex();
}

// One field of every security, in security order, as the parts of a column.
template <class T, class Get>
std::vector<std::span<const T>> partsOf(const MarketData& data, Get get) {
    // The spans point into `data`, whose vectors must not change until the column is written.
    // `get` has to return a reference: a vector returned by value would be gone after its turn of
    // the loop, and the span would point to freed memory.
    std::vector<std::span<const T>> parts;
    parts.reserve(data.securities.size());
    for (const auto& s : data.securities) {
        const auto& v = get(s);
        if (!v.empty()) parts.emplace_back(v.data(), v.size());
    }
    return parts;
}

// Each kind writes only the fields that belong to it, so a spinoff has just its date and kind, and
// a merger without cash has no "cash" key.
Json actionJson(const Action& a) {
    Json j = Json::object();
    j["date"] = dayOf(a.date).iso();
    j["kind"] = std::string(actionWord(a.kind));
    switch (a.kind) {
        case ActionKind::split:
            j["num"] = a.num;
            j["den"] = a.den;
            break;
        case ActionKind::dividend:
            j["amount"] = a.amount;
            break;
        case ActionKind::spinoff:
            break;
        case ActionKind::merger:
            if (a.cash) j["cash"] = *a.cash;
            break;
        case ActionKind::roll:
            j["contract"] = a.contract;
            j["price"] = a.price;
            j["c"] = a.from;
            break;
    }
    return j;
}

// The array of `each`'s object for every item, in order.
template <class Items, class Each>
Json arrayOf(const Items& items, Each each) {
    // Starts as an array, so no items still give an empty array.
    Json out = Json::array();
    for (const auto& item : items) out.push_back(each(item));
    return out;
}

// Builds the description kept in meta.json. Optional values are left out rather than written as
// null: the bar length when it is 0, the end of a ticker or membership that has none, and the
// delisting.
Json metaJson(const MarketData& data, const std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>>& calendarBlocks) {
    Json meta = Json::object();
    meta["format"] = std::string(kStoreFormatName);
    meta["store_format"] = kStoreFormat;
    if (data.barMinutes > 0) meta["bar_minutes"] = data.barMinutes;
    meta["securities"] = arrayOf(data.securities, [](const auto& s) {
        Json j = Json::object();
        j["id"] = s.id;
        j["name"] = s.name;
        j["kind"] = std::string(kindWord(s.kind));
        j["exchange"] = s.exchange;
        j["currency"] = s.currency;
        j["sector"] = s.sector;
        j["industry"] = s.industry;
        j["tradable"] = s.tradable;
        j["point_value"] = s.pointValue;
        j["tick"] = s.tick;
        j["tickers"] = arrayOf(s.tickers, [](const auto& t) {
            Json tj = Json::object();
            tj["ticker"] = t.ticker;
            tj["from"] = dayOf(t.from).iso();
            if (t.to) tj["to"] = dayOf(*t.to).iso();
            return tj;
        });
        if (s.delisting) {
            Json d = Json::object();
            d["date"] = dayOf(s.delisting->date).iso();
            d["reason"] = s.delisting->reason;
            j["delisted"] = std::move(d);
        }
        j["actions"] = arrayOf(s.actions, [](const auto& a) { return actionJson(a); });
        return j;
    });
    meta["calendars"] = arrayOf(calendarBlocks, [](const auto& exchangeBlock) {
        const auto& [exchange, block] = exchangeBlock;
        Json c = Json::object();
        c["exchange"] = exchange;
        // Positions in calendar.days.i32 with the end excluded: if the first exchange has 250
        // days, it gets 0 and 250, and the next one begins at 250.
        c["begin"] = block.first;
        c["end"] = block.second;
        return c;
    });
    // Only the names go in here; the points are in the series' own files.
    meta["series"] = arrayOf(data.series, [](const auto& namePoints) { return Json(namePoints.first); });
    meta["members"] = arrayOf(data.members, [](const auto& m) {
        Json j = Json::object();
        j["index"] = m.index;
        j["id"] = m.id;
        j["from"] = dayOf(m.from).iso();
        if (m.to) j["to"] = dayOf(*m.to).iso();
        return j;
    });
    meta["rates"] = arrayOf(data.rates, [](const auto& r) {
        Json j = Json::object();
        j["currency"] = r.currency;
        j["date"] = dayOf(r.date).iso();
        j["ppm"] = r.ppm;
        return j;
    });
    meta["sessions"] = arrayOf(data.sessions, [](const auto& s) {
        Json j = Json::object();
        j["exchange"] = s.exchange;
        j["open"] = minuteText(s.open);
        j["close"] = minuteText(s.close);
        return j;
    });
    return meta;
}

// The folder the store goes into. A link to a folder stands for that folder, as for run and study
// folders; a link that leads to no folder is refused before anything is written.
fs::path normalTarget(const fs::path& folder) {
    fs::path f = folder;
    // A path with a slash at the end, such as "data/store/", has an empty last part. Without this
    // step the link check would not see the link's own name.
    if (f.filename().empty()) f = f.parent_path();
    std::error_code ec;
    if (!fs::is_symlink(f, ec)) return f;
    // From here on the callers work on the folder itself and not on the link to it.
    const fs::path resolved = fs::canonical(f, ec);
    if (ec || !fs::is_directory(resolved, ec))
        throw DataError("BAD_REQUEST", f.string() + " is a link that leads to no folder; give a new or empty folder.");
    return resolved;
}

}  // namespace

// Leaves an empty folder as it is and makes a missing one together with its parents. A file or a
// folder with something in it is refused. writeStore() makes the same check itself, since the
// folder may have been filled in the meantime.
void prepareEmptyFolder(const fs::path& folderIn) {
    fs::path folder = normalTarget(folderIn);
    std::error_code ec;
    if (fs::exists(folder, ec)) {
        if (!fs::is_directory(folder, ec))
            throw DataError("BAD_REQUEST", folder.string() + " is a file, not a folder.");
        if (!fs::is_empty(folder, ec))
            throw DataError("BAD_REQUEST", "The folder " + folder.string() +
                                               " already holds files; give a new or empty folder.");
        return;
    }
    fs::create_directories(folder, ec);
    if (ec) throw DataError("STORE_ERROR", "Can’t create the folder " + folder.string() + ": " + ec.message() + ".");
}

// Writes `data` as a store and returns its fingerprint. When `knownFingerprint` is given, its
// result is used in place of hashing the data. It is called from a task, and `cancelled` from
// several tasks that may run at once, so both must bear calls from other threads.
std::string writeStore(MarketData& data, const fs::path& folderIn, const StoreExtras& extras,
                       const std::function<bool()>& cancelled, int threadsWanted,
                       const std::function<std::string()>& knownFingerprint) {
    const fs::path folder = normalTarget(folderIn);
    const int threads = dataThreads(threadsWanted);
    // Comes before the counts, offsets and spans are taken, because none of them would follow a
    // later change to the data.
    data.finish();
    std::error_code ec;
    if (fs::exists(folder, ec)) {
        if (!fs::is_directory(folder, ec))
            throw DataError("BAD_REQUEST", folder.string() + " is a file, not a folder.");
        if (!fs::is_empty(folder, ec))
            throw DataError("BAD_REQUEST", "The folder " + folder.string() +
                                               " already holds files; give a new or empty folder for the store.");
    }
    // A bare name such as "store" has no parent part, and then there is nothing to create.
    if (!folder.parent_path().empty()) {
        fs::create_directories(folder.parent_path(), ec);
        if (ec)
            throw DataError("STORE_ERROR", "Can’t create the folder " + folder.parent_path().string() + ": " +
                                            ec.message() + ".");
    }
    core::removeStaleStagings(folder.parent_path());
    const fs::path staging = core::stagingPathFor(folder);
    auto checkCancel = [&] {
        if (cancelled && cancelled()) throw DataError("CANCELLED", "Cancelled.");
    };
    try {
        // Inside the try, so that a failure from here on goes through the handlers that remove the
        // staging folder.
        fs::create_directory(staging);
        FileDigests digests;
        const size_t total = data.barCount();
        // Holds one entry more than there are securities, so the bars of security i are
        // [offsets[i], offsets[i + 1]). Bar counts of 3, 0 and 2 give 0, 3, 3, 5.
        std::vector<int64_t> offsets;
        offsets.reserve(data.securities.size() + 1);
        int64_t at = 0;
        offsets.push_back(0);
        bool intraday = data.barMinutes > 0;
        size_t longest = 0;
        for (const auto& s : data.securities) {
            at += static_cast<int64_t>(s.barCount());
            offsets.push_back(at);
            // One security with minutes is enough for the store to get a minute column, even when
            // no bar length is set.
            if (!s.minute.empty()) intraday = true;
            // Finds the most bars in a security without a full set of minutes, which is the size
            // the shared zeros below need.
            if (s.minute.size() != s.date.size()) longest = std::max(longest, s.date.size());
        }
        std::vector<DayNumber> calendarDays;
        std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>> blocks;
        for (const auto& [exchange, days] : data.calendars) {
            int64_t begin = static_cast<int64_t>(calendarDays.size());
            calendarDays.insert(calendarDays.end(), days.begin(), days.end());
            blocks.push_back({exchange, {begin, static_cast<int64_t>(calendarDays.size())}});
        }

        // The fingerprint, the columns and the store's description (meta.json) are made side by
        // side, each file by one thread.
        std::string fingerprint;
        std::mutex digestsLock;
        auto record = [&](const std::string& name, std::string digest) {
            std::lock_guard guard(digestsLock);
            digests[name] = std::move(digest);
        };
        // One run of zeros serves every security that lacks minutes: with two of 300 and 500 bars
        // it holds 500, and the first uses 300 of them. It stays empty when no minute column is
        // written.
        const std::vector<int16_t> noMinutes(intraday ? longest : 0, int16_t(0));
        std::vector<std::function<void()>> tasks;
        // `fingerprint` is set by this task alone and read only after the tasks have been run.
        tasks.emplace_back([&] { fingerprint = knownFingerprint ? knownFingerprint() : fingerprintOf(data); });
        // Only queues the work. The name and the list of parts move into the task, because the
        // parameters are gone when it runs. The spans still point into `data`, `offsets`,
        // `calendarDays` and `noMinutes`, so none of these may change before forEachPiece() below
        // is through.
        auto column = [&]<class T>(std::string name, std::vector<std::span<const T>> parts) {
            tasks.emplace_back([&, name = std::move(name), parts = std::move(parts)] {
                checkCancel();
                record(name, writeColumnParts<T>(staging / name, parts));
            });
        };
        column.operator()<int64_t>("bars.offsets.i64", {std::span<const int64_t>(offsets)});
        column.operator()<DayNumber>("bars.date.i32", partsOf<DayNumber>(data, [](const SecurityData& s) -> const auto& { return s.date; }));
        if (intraday) {
            std::vector<std::span<const int16_t>> parts;
            for (const auto& s : data.securities) {
                // Either way a security adds exactly as many minutes as it has dates, so the same
                // offsets fit this file and the other bar columns.
                if (s.minute.size() == s.date.size()) parts.emplace_back(s.minute.data(), s.minute.size());
                else parts.emplace_back(noMinutes.data(), s.date.size());
            }
            column.operator()<int16_t>("bars.minute.i16", std::move(parts));
        }
        column.operator()<int64_t>("bars.open.i64", partsOf<int64_t>(data, [](const SecurityData& s) -> const auto& { return s.open; }));
        column.operator()<int64_t>("bars.high.i64", partsOf<int64_t>(data, [](const SecurityData& s) -> const auto& { return s.high; }));
        column.operator()<int64_t>("bars.low.i64", partsOf<int64_t>(data, [](const SecurityData& s) -> const auto& { return s.low; }));
        column.operator()<int64_t>("bars.close.i64", partsOf<int64_t>(data, [](const SecurityData& s) -> const auto& { return s.close; }));
        column.operator()<int64_t>("bars.volume.i64", partsOf<int64_t>(data, [](const SecurityData& s) -> const auto& { return s.volume; }));
        column.operator()<DayNumber>("calendar.days.i32", {std::span<const DayNumber>(calendarDays)});
        tasks.emplace_back([&] {
            checkCancel();
            const std::string metaText = core::dumpCompact(metaJson(data, blocks));
            writeText(staging / std::string(kMetaFile), metaText);
            // Taken over the whole text, as this file has no header to leave out.
            record(std::string(kMetaFile), columnDigest(metaText.data(), metaText.size()));
        });
        forEachPiece(tasks.size(), threads, [&](size_t i) { tasks[i](); });
        // Catches a cancel that came after the last task had made its own check.
        checkCancel();

        // Splits the points into three files of equal length, in which entry k of each belongs to
        // the same point. This runs on the calling thread after the tasks, so writeColumn() can
        // use the map without the lock.
        for (const auto& [name, points] : data.series) {
            std::vector<int64_t> ids;
            std::vector<DayNumber> dates;
            std::vector<int64_t> values;
            ids.reserve(points.size());
            dates.reserve(points.size());
            values.reserve(points.size());
            for (const auto& p : points) {
                ids.push_back(p.id);
                dates.push_back(p.date);
                values.push_back(p.value);
            }
            writeColumn<int64_t>(digests, staging / ("series." + name + ".id.i64"), ids);
            writeColumn<DayNumber>(digests, staging / ("series." + name + ".date.i32"), dates);
            writeColumn<int64_t>(digests, staging / ("series." + name + ".value.i64"), values);
        }

        // These two files get no entry among the checksums.
        if (extras.lineage) writeText(staging / std::string(kLineageFile), core::dumpCompact(*extras.lineage));
        if (extras.update) writeText(staging / std::string(kUpdateFile), core::dumpCompact(*extras.update));

        Json manifest = Json::object();
        manifest["format"] = std::string(kStoreFormatName);
        manifest["store_format"] = kStoreFormat;
        manifest["fingerprint"] = fingerprint;
        manifest["n_securities"] = static_cast<int64_t>(data.securities.size());
        manifest["n_bars"] = static_cast<int64_t>(total);
        manifest["n_actions"] = static_cast<int64_t>(data.actionCount());
        if (data.barMinutes > 0) manifest["bar_minutes"] = data.barMinutes;
        // Has the names and checksums of the columns, the series files and meta.json, so it can be
        // filled only after those are written.
        manifest["checksums"] = Json(digests);
        writeText(staging / std::string(kManifestFile), core::dumpCompact(manifest));
        // The last chance to cancel: once the folder is placed, the store stays.
        checkCancel();

        // Only while the name is still free: of several writers into one folder, one places its
        // store; the others are refused and leave that writer's folder as it made it.
        bool placed = false;
        try {
            placed = core::placeFolder(staging, folder);
        } catch (const std::system_error& e) {
            throw DataError("STORE_ERROR", "Can’t put the store in place at " + folder.string() + ": " +
                                               e.code().message() + ".");
        }
        if (!placed)
            throw DataError("BAD_REQUEST", "The folder " + folder.string() +
                                               " was filled by another writer while this store was written; give a new or "
                                               "empty folder for the store.");
        return fingerprint;
    } catch (const DataError&) {
        // Passes the error on unchanged, so codes such as CANCELLED and BAD_REQUEST are not turned
        // into STORE_ERROR by the last handler. Giving `ec` keeps a failed removal from throwing
        // in place of the real error.
        fs::remove_all(staging, ec);
        throw;
    } catch (const fs::filesystem_error& e) {
        // Must stand before the handler for std::exception, from which this type derives, or that
        // one would take it and the folder would be missing from the message.
        fs::remove_all(staging, ec);
        throw DataError("STORE_ERROR", "Can’t write the store in " + folder.string() + ": " + e.code().message() + ".");
    } catch (const std::exception& e) {
        fs::remove_all(staging, ec);
        throw DataError("STORE_ERROR", std::string("Can’t write the store: ") + e.what());
    }
}

}  // namespace qm::engine::data
