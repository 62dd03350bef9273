#pragma once
// The zip support needs to look into a problem with one data entry: "diagnostics.json" (the
// engine's diagnostics of the entry's store, the entry's description and the versions; no prices)
// and "engine.log", the last 400 lines of the application engine's log.
#include <QFuture>
#include <filesystem>
#include <string>

#include "kit/Model/DataEntry.h"
#include "kit/Support/SupportPlatform.h"

namespace qm::kit {

class DataLibraryModel;

struct DiagnosticsExport {
    static constexpr int logLines = 400;

    // "Quillmar diagnostics <entry>.zip".
    static std::string zipName(const DataEntry& entry);
    // Opens the entry's store in the model's engine, asks for its diagnostics and writes the zip
    // to `to` (replacing a file there only once whole). The future fails with the user's sentence.
    // Call on the GUI thread.
    static QFuture<void> write(DataLibraryModel& model, const DataEntry& entry, const std::filesystem::path& to,
                               const SupportPlatform& platform);
    // The text of "diagnostics.json": the four keys sorted, indented, "/" written as "\/".
    static std::string document(const SupportPlatform& platform, const core::Json& data, const DataEntry& entry);
};

}  // namespace qm::kit
