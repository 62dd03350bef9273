#pragma once
// A finished run folder read whole into typed rows and records, and the writer of such a folder.
//
// Reading is all or nothing, in a fixed order of files (which decides the error a damaged folder
// reports): a RunFolder is complete, or a single RunFileError names the first file that failed and
// why. An optional file that is absent leaves its field empty; one that is present but unreadable
// fails the read like a required one.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/MonteCarlo.h"
#include "core/results/CapacityTest.h"
#include "core/results/RandomEntries.h"
#include "core/results/StressTests.h"
#include "core/run/Assumptions.h"
#include "core/run/DailyRow.h"
#include "core/run/EngineConfig.h"
#include "core/run/EquityPoint.h"
#include "core/run/EventRow.h"
#include "core/run/FillRow.h"
#include "core/run/LineResults.h"
#include "core/run/Metrics.h"
#include "core/run/OrderRow.h"
#include "core/run/RunManifest.h"
#include "core/run/RunPortfolio.h"
#include "core/run/RunWarning.h"
#include "core/run/SecurityInfo.h"
#include "core/run/TradeRow.h"

namespace qm::core {

class PendingSyncs;

struct RunFolder {
    std::filesystem::path url;
    RunManifest manifest;
    std::vector<DailyRow> daily;
    std::vector<FillRow> fills;
    std::vector<TradeRow> trades;
    std::vector<OrderRow> orders;
    std::vector<EventRow> events;
    std::optional<Metrics> metrics;
    std::vector<RunWarning> warnings;
    Assumptions assumptions;
    std::optional<std::string> script;
    std::optional<std::map<std::string, double>> params;
    EngineConfig config;
    std::vector<SecurityInfo> symbols;  // sorted by id
    std::optional<std::vector<EquityPoint>> benchmark;
    std::optional<MonteCarlo> monteCarlo;
    std::optional<RandomEntries> randomEntries;
    std::optional<StressTests> stressTests;
    std::optional<CapacityTest> capacityTest;
    std::optional<RunPortfolio> portfolio;
    std::optional<LineResults> lines;

    // Reads the folder, or throws RunFileError. A folder whose manifest stamps its files is read
    // only when each stamped file is still what the run wrote; the error names the first that isn't.
    static RunFolder read(const std::filesystem::path& folder);
    // The files of a run folder in the order `read` takes them: a check of the manifest's stamps
    // that goes in this order names the same damaged file as a read would.
    static const std::vector<std::string>& fileOrder();

    // The folder's own name, also when the path ends in "/" (or "/." ).
    std::string name() const {
        std::filesystem::path p = url;
        while (p.has_relative_path() && (p.filename().empty() || p.filename() == ".")) p = p.parent_path();
        return p.filename().string();
    }
    // The run's account currency: the run settings' currency, else USD.
    Currency currency() const { return config.run.accountCurrency(); }
    // The first symbol with this id (binary search over the sorted symbols).
    const SecurityInfo* security(SecurityID id) const;
    std::optional<std::string> ticker(SecurityID id, const Day& day) const;
    // The fills that belong to `trade`, in file order: those of its security, strategy and
    // direction from its entry day through its exit day, a day shared with a neighbouring trade
    // divided at that day's last closing fill.
    std::vector<FillRow> fillsOf(const TradeRow& trade) const;
    // Puts the prices of trades held through a split on the basis of their quantity: the entry
    // price is what the entry fills cost per share held, the exit price what the exit fills
    // brought per share. Rows already on that basis stay as they are; `read` calls it, so folders
    // written with prices before the split read like those written after.
    void putTradesOnHeldBasis();

    // Writes every file of the folder (creating it when missing), each atomically, "manifest.json"
    // last, so the folder counts only once it is complete. Files for absent fields are not written.
    // `url`, `script` and the portfolio's per-strategy figures (which live in "summary.json" as the
    // engine writes it) are the caller's: `summaryJson` replaces the summary's JSON when given.
    // Throws CSVWriteError for rows that would not read back, std::system_error when a file can't
    // be written.
    // The manifest written carries the stamps (size and SHA-256) of every other file in the
    // folder; `read` refuses a folder whose files no longer match them. Returns that manifest.
    RunManifest write(const std::filesystem::path& folder, const std::optional<Json>& summaryJson = std::nullopt) const;
    // The steps of `write`: every file but the manifest, returning the stamps of the files written
    // (taken from their bytes on the way out); the manifest for the files now in a folder (this
    // one with their stamps; those of `written` are not read again); and writing a manifest into
    // a folder. With `later` writeFiles leaves the flushes of its files to later->sync().
    // `alongside` runs while the tables are encoded, before any JSON file is written: it may fill
    // in what only those files hold (`metrics`, `monteCarlo`), through a reference of its own.
    std::map<std::string, FileStamp> writeFiles(const std::filesystem::path& folder,
                                                const std::optional<Json>& summaryJson = std::nullopt,
                                                PendingSyncs* later = nullptr,
                                                const std::function<void()>& alongside = {}) const;
    RunManifest stampedManifest(const std::filesystem::path& folder,
                                const std::map<std::string, FileStamp>& written = {}) const;
    static void writeManifest(const std::filesystem::path& folder, const RunManifest& manifest);
    // The bytes of "manifest.json" as writeManifest writes them.
    static std::string manifestBytes(const RunManifest& manifest);

    friend bool operator==(const RunFolder&, const RunFolder&) = default;
};

}  // namespace qm::core
