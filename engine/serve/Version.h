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

const char* engineVersion();

}  // namespace qm::engine
