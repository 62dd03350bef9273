#pragma once
// An open market data store: immutable, shared between the engine's threads as
// std::shared_ptr<const Store>. Bars are memory-mapped columns; everything else is read into
// memory when the store opens.
//
// Reading a security's data:
//     auto store = Store::open(folder);             // throws DataError
//     for (size_t i = 0; i < store->size(); ++i) {
//         const SecurityInfo& s = store->security(i);   // id, ticker spans, kind, actions, ...
//         BarColumns b = store->bars(i);                 // parallel spans, sorted by (date, minute)
//         // b.date[k] is a DayNumber (days since 1970-01-01); b.close[k] is micros, exact
//     }
//     store->calendar("NYSE");                         // that exchange's trading days
//     store->series("borrow_rate", i);                 // the security's values of a named series
//     store->members();                                 // index memberships with their spans
//
// Prices are never adjusted: splits, dividends and rolls are `actions`; a reader that needs an
// adjusted series computes it from them. Views that hide the lockbox are OpenData's (OpenData.h).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json/Json.h"
#include "core/values/SecurityID.h"
#include "engine/data/MappedFile.h"
#include "engine/data/MarketData.h"
#include "engine/data/VerifiedFiles.h"

namespace qm::engine::data {

// What a store knows of one security, besides its bars.
struct SecurityInfo {
    core::SecurityID id;
    std::string name;
    SecurityKind kind = SecurityKind::stock;
    std::string exchange;
    std::string currency;
    std::string sector;
    std::string industry;
    bool tradable = true;
    int64_t pointValue = 1'000'000;
    int64_t tick = 0;
    std::vector<TickerSpan> tickers;  // sorted by `from`
    std::optional<Delisting> delisting;
    std::vector<Action> actions;  // sorted by date

    // The ticker the security carried on `day`, if any.
    const std::string* tickerOn(DayNumber day) const;
    // Its latest ticker on or before `day` (its first ticker when all begin later); "" without any.
    const std::string& tickerAsOf(DayNumber day) const;

    friend bool operator==(const SecurityInfo&, const SecurityInfo&) = default;
};

// One security's bars (or part of them): parallel spans into the mapped columns.
struct BarColumns {
    std::span<const DayNumber> date;
    std::span<const int16_t> minute;  // empty for daily data
    std::span<const int64_t> open, high, low, close, volume;

    size_t size() const { return date.size(); }
    bool empty() const { return date.empty(); }
    // Rows [from, to).
    BarColumns slice(size_t from, size_t to) const;
    // The rows whose day is at most `day`.
    BarColumns through(DayNumber day) const;
    // The rows whose day lies in [first, last].
    BarColumns between(DayNumber first, DayNumber last) const;
};

struct SeriesColumns {
    std::span<const DayNumber> date;
    std::span<const int64_t> value;  // micros
};

class Store : public std::enable_shared_from_this<Store> {
public:
    // Called with (done, total) while a long step of opening runs.
    using OpenProgress = std::function<void(int64_t done, int64_t total)>;

    // Opens the store in `folder`. Throws DataError "NOT_FOUND" when there is no such folder,
    // "STORE_ERROR" when it is not a complete store of a format this engine reads.
    //
    // A store whose store.json lacks the checksum of any of its files (written before they
    // existed, or with some or all of them taken out) is checked once another way: its data must
    // still give the fingerprint in store.json and its calendars the days its bars give, else it
    // is refused ("STORE_ERROR", saying to import it again). When they do, the checksums of all
    // its files are computed and written into store.json (atomically; a folder that can't be
    // written keeps them for this open only), so later opens compare them as usual; the checksums
    // it has are compared as ever. `progress` hears that step.
    //
    // Every column stays watched while it is mapped: a file written over in place under a job is
    // found by MappedFile::damagedFile() before the job's output is put in place.
    static std::shared_ptr<const Store> open(const std::filesystem::path& folder, const OpenProgress& progress = {});

    // The first of the store's files that is no longer the file this store opened (its size,
    // modification or change time or identity differ, or it is gone), or "" when none is. For noticing a
    // file rewritten under the engine between requests.
    std::string changedFile() const;

    const std::filesystem::path& folder() const { return folder_; }
    const std::string& fingerprint() const { return fingerprint_; }
    int storeFormat() const { return storeFormat_; }
    // Minutes per bar of intraday data; 0 for daily data.
    int barMinutes() const { return barMinutes_; }

    size_t size() const { return securities_.size(); }
    const std::vector<SecurityInfo>& securities() const { return securities_; }
    const SecurityInfo& security(size_t index) const { return securities_[index]; }
    std::optional<size_t> indexOf(core::SecurityID id) const;

    BarColumns bars(size_t index) const;
    // Security i's bar days alone, without comparing the store's files with their checksums
    // first: for describing the store when it opens, not for reading its data.
    std::span<const DayNumber> barDays(size_t index) const;
    size_t barCount() const { return barTotal_; }

    // Exchanges with their trading days, by name.
    std::vector<std::string> exchanges() const;
    std::span<const DayNumber> calendar(std::string_view exchange) const;
    // Every day on which some security has a bar, sorted.
    const std::vector<DayNumber>& allDates() const { return allDates_; }

    const std::vector<std::string>& seriesNames() const { return seriesNames_; }
    // The security's values of the named series (empty when the store has no such series).
    SeriesColumns series(std::string_view name, size_t index) const;

    const std::vector<Membership>& members() const { return members_; }
    // Index names, sorted.
    std::vector<std::string> indexNames() const;
    const std::vector<RatePoint>& rates() const { return rates_; }
    const std::vector<SessionHours>& sessions() const { return sessions_; }

    // The store's "lineage.json" as written, when present.
    const std::optional<core::Json>& lineage() const { return lineage_; }

    // The whole store in the build form again (for updates and conversions that extend a store).
    MarketData toMarketData() const;

    // The data as this store held it through `day`, as an update that only added later days
    // received it: bars, actions, series values, rates and memberships up to that day; ticker
    // spans, memberships and delistings ending later left open or absent; securities that had
    // nothing by then left out. The view shares this store's mapped bars. Its fingerprint is
    // computed from its data (`computedFingerprint`), so it equals the earlier version's exactly
    // when the view holds the same data. Its lineage keeps the entries that end before `day`.
    std::shared_ptr<const Store> through(DayNumber day) const;

    // The fingerprint of the data as it is held, computed from the columns; the same as the
    // fingerprint of the data the store was written from.
    std::string computedFingerprint() const;

    // The data as it stood at the earlier version `fingerprint` that this store extends (an entry
    // of its lineage): `through` that version's last day, checked to give back that version's
    // fingerprint. Throws DataError "NO_DATA" when the store extends no such version, and
    // "STORE_ERROR" when the data through that day is no longer the same. The store's own
    // fingerprint gives the store itself.
    std::shared_ptr<const Store> asOf(std::string_view fingerprint) const;

    // Compares every file of the store with the checksum written into store.json when it was made
    // (a store written before checksums has none to compare). Bars and series are also checked the
    // first time they are read. Throws DataError "STORE_ERROR" naming the first file that differs.
    void verifyFiles() const;

private:
    Store() = default;
    // A column's elements, kept alive by `owner` (a mapped file or, in views, a vector).
    struct Column {
        std::shared_ptr<const void> owner;
        const void* data = nullptr;
        size_t count = 0;
        const MappedFile* mapped = nullptr;  // the file mapped, when `owner` is one
    };
    struct SeriesData {
        Column id, date, value;
        std::vector<std::pair<size_t, size_t>> ranges;  // per security index
    };
    static Column mapColumn(const std::filesystem::path& path, size_t elementSize);
    // Files still to compare with their checksums, by group: each group is compared once.
    struct FileCheck {
        std::filesystem::path file;
        const void* data = nullptr;
        size_t bytes = 0;
        std::string expected;
        std::optional<FileFacts> facts;  // of the mapped file, as it was mapped
    };
    struct FileChecks {
        std::once_flag barsOnce, seriesOnce;
        std::vector<FileCheck> bars, series;
        // Files verified before, here or by another process, are not hashed again.
        std::shared_ptr<VerifiedFiles> verified;
        int64_t openedNs = 0;  // when the store began to be opened
        // Compares the files with their checksums (throwing at the first that differs) and notes
        // those found sound in `verified` (saved by the caller).
        void compare(const std::vector<FileCheck>& files) const;
    };
    // What a file was when the store opened it.
    struct FileSeen {
        std::filesystem::path file;
        FileFacts facts;
    };
    void noteFiles();
    // The names of the store's files: store.json, meta.json and every column.
    std::vector<std::string> fileNames() const;
    void adoptChecksums(core::Json manifest, const std::string& missing, const OpenProgress& progress);
    // Throws DataError "STORE_ERROR" when calendar.days.i32 and meta.json's calendars are not the
    // trading days the bars give.
    void checkCalendars() const;
    void checkBarFiles() const;
    void checkSeriesFiles() const;
    template <class T>
    static Column ownedColumn(std::vector<T> values);
    void indexDates();

    std::filesystem::path folder_;
    std::string fingerprint_;
    int storeFormat_ = 0;
    int barMinutes_ = 0;
    std::vector<SecurityInfo> securities_;
    std::unordered_map<int64_t, size_t> byId_;
    Column date_, minute_, open_, high_, low_, close_, volume_, calendarDays_;
    std::vector<std::pair<size_t, size_t>> blocks_;  // per security: rows [first, second) of the columns
    size_t barTotal_ = 0;
    std::map<std::string, std::pair<size_t, size_t>, std::less<>> calendars_;
    std::vector<DayNumber> allDates_;
    std::vector<std::string> seriesNames_;
    std::map<std::string, SeriesData, std::less<>> series_;
    std::vector<Membership> members_;
    std::vector<RatePoint> rates_;
    std::vector<SessionHours> sessions_;
    std::optional<core::Json> lineage_;
    std::shared_ptr<FileChecks> checks_;  // shared with the views that read the same files
    std::vector<FileSeen> seen_;          // the files as opened (the store itself, not its views)
};

}  // namespace qm::engine::data
