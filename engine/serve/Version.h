#pragma once
#include "engine/data/StoreFormat.h"
// What this engine is and which versions it speaks.
namespace qm::engine {

inline constexpr const char* kEngineVersion = "0.1.0";
inline constexpr int kProtocolMin = 1;
inline constexpr int kProtocolMax = 1;
inline constexpr int kLanguageMin = 1;
inline constexpr int kLanguageMax = 1;
// The store format this engine writes and reads, as the data area defines it.
inline constexpr int kStoreFormat = data::kStoreFormat;

// The requests about open data and finished runs that this engine answers beside a running job,
// named in its greeting so that a client need not hold them behind a long search. Each is
// registered in the direct lane and only reads the data snapshot it starts with.
inline constexpr const char* kConcurrentMethods[] = {"data.bars",    "run.trace",  "run.choices",
                                                     "run.holdings", "run.orders", "run.analyze"};

const char* engineVersion();

}  // namespace qm::engine
