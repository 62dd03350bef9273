#pragma once
// The on-disk form of a market data store.
//
// A store is a folder that can be moved or renamed as a whole (nothing inside names an absolute
// path). It holds:
//
//   "store.json"         the manifest, written last: format name, `kStoreFormat`, the data
//                        fingerprint and the headline counts. A folder without it is unfinished.
//   "meta.json"          securities (names, kinds, exchanges, currencies, sector and industry,
//                        ticker spans, delistings, corporate actions), index memberships, interest
//                        rates, session hours, series names and each exchange's calendar block.
//   "bars.offsets.i64"   n + 1 offsets: security i's bars are rows offsets[i] .. offsets[i+1] of
//                        every "bars.*" column (one contiguous block per security, in id order).
//   "bars.date.i32"      the bar's day, days since 1970-01-01
//   "bars.minute.i16"    intraday data only: minute of the day, exchange local time
//   "bars.open.i64", "bars.high.i64", "bars.low.i64", "bars.close.i64"   prices in micros
//   "bars.volume.i64"    volume in whole units
//   "calendar.days.i32"  each exchange's trading days, one block per exchange (meta.json gives it)
//   "series.<name>.id.i64", "series.<name>.date.i32", "series.<name>.value.i64"
//                        an extra named series, sorted by (id, date), values in micros
//   "lineage.json"       optional: {"extends":[{fingerprint, through}]}, the versions it extends
//   "update.json"        optional: the report of the update that made this store
//
// Every column file starts with a 16-byte header: the bytes "QLMC", the header version (1), the
// element size in bytes, two reserved bytes, and the element count as a little-endian uint64;
// the elements follow, little-endian, so the data is 8-byte aligned when mapped.
#include <cstdint>
#include <string_view>

namespace qm::engine::data {

// The store format number; the engine's hello reports it as "store_format".
inline constexpr int kStoreFormat = 1;
inline constexpr std::string_view kStoreFormatName = "qlm-store";

inline constexpr std::string_view kManifestFile = "store.json";
inline constexpr std::string_view kMetaFile = "meta.json";
inline constexpr std::string_view kLineageFile = "lineage.json";
inline constexpr std::string_view kUpdateFile = "update.json";

inline constexpr char kColumnMagic[4] = {'Q', 'L', 'M', 'C'};
inline constexpr uint8_t kColumnVersion = 1;
inline constexpr size_t kColumnHeaderSize = 16;

}  // namespace qm::engine::data
