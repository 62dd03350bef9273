#pragma once
// The store an engine process has open, as every later request sees it: the store, the lockbox
// applied, and the last day let through. One immutable snapshot, shared as
// std::shared_ptr<const OpenStore> through the engine state; "data.open" swaps in a new one.
//
// While a lockbox is sealed, every day after `through()` is hidden from everything the engine
// does: runs, searches and scans read bars with `visibleBars(i)` (or clip to `through()`), and the
// look-ups ("data.bars", "data.find", "data.resolve") clip the same way.
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/messages/LockboxRequest.h"
#include "core/messages/LockboxStamp.h"
#include "core/messages/OpenInfo.h"
#include "engine/data/Store.h"

namespace qm::engine::data {

class OpenStore {
public:
    // Applies `lockbox` to `store`. `path` is the request's path text, echoed in the OpenInfo.
    // Throws DataError "BAD_REQUEST" for a lockbox that can't be applied (a negative embargo, a
    // sealed start outside the data, an embargo reaching past the first day).
    OpenStore(std::shared_ptr<const Store> store, std::string path, std::optional<core::LockboxRequest> lockbox);

    // Opens the folder and applies the lockbox (`progress` as Store::open).
    static std::shared_ptr<const OpenStore> open(const std::string& path, std::optional<core::LockboxRequest> lockbox,
                                                 const Store::OpenProgress& progress = {});

    // `open` itself while none of its store's files changed on disk since it was opened; else the
    // same store opened again with the same lockbox (its files then compared with their checksums
    // anew). Throws DataError "STORE_ERROR" naming the file when it can't be opened again or now
    // holds other data (another fingerprint). Null stays null.
    static std::shared_ptr<const OpenStore> current(const std::shared_ptr<const OpenStore>& open);

    const std::shared_ptr<const Store>& store() const { return store_; }
    const std::string& path() const { return path_; }
    const std::optional<core::LockboxStamp>& stamp() const { return stamp_; }
    // The last day any request may see.
    DayNumber through() const { return through_; }
    // Security i's bars up to `through()`.
    BarColumns visibleBars(size_t index) const { return store_->bars(index).through(through_); }
    // The trading days of the exchanges that list stocks and funds (or, without them, every day
    // with data), up to `through()`.
    std::span<const DayNumber> tradingDays() const;
    // The same over the whole store, days after `through()` included.
    std::span<const DayNumber> allTradingDays() const { return tradingDays_; }

    // The open data as it stood at the earlier version `fingerprint` that the store extends
    // (Store::asOf), under the same lockbox: a sealed lockbox that starts after that version's
    // last day still hides the days it hid. Throws DataError as Store::asOf does.
    std::shared_ptr<const OpenStore> asOf(std::string_view fingerprint) const;

    // The description sent in reply to "data.open".
    const core::OpenInfo& info() const { return info_; }

private:
    void describe();

    std::shared_ptr<const Store> store_;
    std::string path_;
    std::optional<core::LockboxRequest> lockbox_;  // as asked for, to open the same again
    std::optional<core::LockboxStamp> stamp_;
    DayNumber through_ = INT32_MAX;
    std::vector<DayNumber> tradingDays_;  // whole store
    size_t visibleTradingDays_ = 0;
    core::OpenInfo info_;
};

}  // namespace qm::engine::data
