#pragma once
// The data requests as plain functions, independent of the protocol server: "data.import",
// "data.synth", "data.convert", "data.update", "data.quality", "data.diagnostics". Each throws
// DataError with the protocol's code and the user's sentence; DataMethods.cpp registers them.
#include <filesystem>
#include <string>

#include "core/messages/ConvertReport.h"
#include "core/messages/ImportResult.h"
#include "core/messages/QualityReport.h"
#include "core/messages/SynthPreset.h"
#include "core/messages/params/ConvertParams.h"
#include "engine/data/ImportFolder.h"
#include "engine/data/OpenStore.h"

namespace qm::engine::data {

// Reads the import-format folder `src` and writes the store `store`. When the read finds errors
// (or, strict, anything it would only warn about) nothing is written and DataError
// "IMPORT_ERROR" carries the ImportReport as its details.
core::ImportResult importData(const std::string& src, const std::string& store, bool strict,
                              const ReadControl& control = {});

// Generates the preset's data into `store`.
core::ImportResult synthData(const std::string& store, core::SynthPreset preset, const ReadControl& control = {});

// "data.update": reads `src` (a whole export, or with `partial` only the newest days laid over the
// old data), writes the updated copy into `out` with "update.json" and "lineage.json", and leaves
// `store` untouched. Returns the UpdateReport as JSON.
core::Json updateData(const std::string& src, const std::string& store, const std::string& out, bool partial,
                      const ReadControl& control = {});

// "data.quality" on the open data.
core::QualityReport qualityOf(const OpenStore& open, std::optional<int64_t> limit);
// The number of findings listed when no limit is given.
inline constexpr int64_t kDefaultQualityLimit = 1000;

// "data.diagnostics": facts about the open store for support, without any price.
core::Json diagnosticsOf(const OpenStore& open);

}  // namespace qm::engine::data
