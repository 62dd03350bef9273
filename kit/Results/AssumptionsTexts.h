#pragma once
// The Assumptions tab's texts beyond the rule list: the warnings' subtitle, group titles and row
// lines, and the provenance rows with the hashes to copy.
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
// A warning's line: its day and its security's ticker, joined by "  ·  ", then the message.
std::string warningLine(const core::RunWarning& warning, const core::RunFolder& run);

struct ProvenanceRow {
    std::string label;
    std::string value;
    std::optional<std::string> hash;  // the full hash to copy, for hash rows
    std::string what;                 // "config hash"
    bool secondary = false;
};
// Engine, Data, Config, Script, Params, Folder.
std::vector<ProvenanceRow> provenance(const core::RunFolder& run, const std::filesystem::path& folder,
                                      const std::optional<std::string>& openFingerprint);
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
