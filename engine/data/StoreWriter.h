#pragma once
// Writes market data as a store folder (format in StoreFormat.h).
//
// The write is staged: every file goes into a hidden folder beside the target, and only when all
// of them are written and flushed is that folder renamed into place. A failed or cancelled write
// leaves no store and no partial files; the target folder may exist beforehand only when empty.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "engine/data/MarketData.h"

namespace qm::engine::data {

struct StoreExtras {
    std::optional<core::Json> lineage;  // written as "lineage.json"
    std::optional<core::Json> update;   // written as "update.json"
};

// Finishes `data` (canonical order, calendars), writes it into `folder` and returns its
// fingerprint, writing its files on up to `threads` threads (0: dataThreads' default; the files
// never depend on it). `fingerprint`, when given, gives the fingerprint of the finished data as it
// was made another way (such as while the data was read), in place of hashing the data again.
// Throws DataError: "BAD_REQUEST" when the folder holds files already, "STORE_ERROR" when writing
// fails, "CANCELLED" when `cancelled` says so.
std::string writeStore(MarketData& data, const std::filesystem::path& folder, const StoreExtras& extras = {},
                       const std::function<bool()>& cancelled = {}, int threads = 0,
                       const std::function<std::string()>& fingerprint = {});

// Creates `folder` (with parents) when missing; throws DataError "BAD_REQUEST" when it exists and
// is not an empty folder. For outputs that are written file by file (conversions).
void prepareEmptyFolder(const std::filesystem::path& folder);

}  // namespace qm::engine::data
