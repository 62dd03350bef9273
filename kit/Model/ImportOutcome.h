#pragma once
// What the import report sheet shows after a library flow, and the retry it offers.
#include <filesystem>
#include <optional>
#include <string>

#include "core/messages/ConvertReport.h"
#include "core/messages/ImportReport.h"
#include "kit/Model/ConversionSetup.h"

namespace qm::kit {

// Importing a folder again, converting Sharadar tables again, or setting a conversion up again.
struct ImportRetry {
    enum class Kind { folder, sharadar, conversion };
    Kind kind = Kind::folder;
    std::filesystem::path folder;             // the folder of `folder` and `sharadar`
    std::optional<ConversionSetup> setup;     // the set-up of `conversion`

    static ImportRetry importFolder(std::filesystem::path f) { return {Kind::folder, std::move(f), std::nullopt}; }
    static ImportRetry sharadar(std::filesystem::path f) { return {Kind::sharadar, std::move(f), std::nullopt}; }
    static ImportRetry conversion(ConversionSetup s) { return {Kind::conversion, s.source, std::move(s)}; }

    friend bool operator==(const ImportRetry&, const ImportRetry&) = default;
};

struct ImportOutcome {
    std::string id;    // fresh for every outcome made
    std::string name;  // the entry name the flow used
    std::filesystem::path source;
    std::optional<core::ImportReport> report;
    std::optional<core::ConvertReport> conversion;
    bool failed = false;
    std::optional<ImportRetry> retry;

    // A new outcome with a fresh id.
    static ImportOutcome make(std::string name, std::filesystem::path source, std::optional<core::ImportReport> report,
                              std::optional<core::ConvertReport> conversion, bool failed,
                              std::optional<ImportRetry> retry);
};

}  // namespace qm::kit
