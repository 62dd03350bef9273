#pragma once
// The Assumptions tab's texts beyond the rule list: the warnings' subtitle, group titles and row
// lines, and the provenance rows with the hashes to copy.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/run/RunFolder.h"
#include "kit/Results/MonthlyGrid.h"

namespace qm::kit::AssumptionsTexts {

// "Nothing the engine flagged", "1 warning", "N warnings of one kind", "N warnings of K kinds".
std::string warningsSubtitle(size_t warnings, size_t groups);
// "SYMBOL_STARTS_LATE" → "Symbol starts late".
std::string warningTitle(const std::string& code);
// A warning's context: its day and its security's ticker on that day (else its last, else "#id"),
// joined by "  ·  "; empty when it has neither.
std::string warningContext(const core::RunWarning& warning, const core::RunFolder& run);
// A warning's line: its context, then the message.
std::string warningLine(const core::RunWarning& warning, const core::RunFolder& run);

struct ProvenanceRow {
    // The line under the data: whether the project has this run's data open now.
    enum class Status { none, noData, same, other };
    std::string label;
    std::string value;
    std::optional<std::string> hash{};  // the full hash to copy, for hash rows
    std::string what{};                 // "config hash"
    bool secondary = false;
    Status status = Status::none;
    bool dividerBefore = false;     // a rule across the grid above this row
    std::string help{};             // the value's tooltip, when it has one
};
// Engine, Data (its library entry, then its status), Config, Script, Params; Initial cash, Account,
// Commission, Slippage, Benchmark; Folder.
// The run's data and the project's read as their data library entries' names where `dataNames`
// (fingerprint → entry) has them, else "Not in the library"; the fingerprints are in the tooltips
// and the run's stays the hash to copy.
std::vector<ProvenanceRow> provenance(const core::RunFolder& run, const std::filesystem::path& folder,
                                      const std::optional<std::string>& openFingerprint,
                                      const std::map<std::string, std::string>& dataNames = {});
// "Cash: no borrowing, no shorts", or "Reg T margin: 50% initial, 25% maintenance".
std::string accountText(const std::optional<core::Account>& account);
// "$0.005 a share, at least $1.00"; "None" without a commission or any part above zero.
std::string commissionText(const std::optional<core::Commission>& commission, const core::Currency& currency);
// A path with the home folder written "~".
std::string homeAbbreviated(const std::filesystem::path& path, const std::string& home);
// Parameters sorted by name, "name = value" joined with ", ".
std::string paramsText(const std::optional<std::map<std::string, double>>& params);

}  // namespace qm::kit::AssumptionsTexts

namespace qm::kit::AssumptionsTexts {

// The script as run, split at line feeds: its line count (a final line feed adds no line), the
// code without that final line feed, and the line numbers 1…count (at least "1"), one per line.
struct ScriptLines {
    size_t count = 0;
    std::string code;
    std::string numbers;
    // "N lines, exactly as run" ("1 line, …").
    std::string header() const;
};
ScriptLines scriptLines(const std::string& source);

}  // namespace qm::kit::AssumptionsTexts
