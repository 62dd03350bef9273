/*
 * Builds the file names offered for exports from the script name and creation time, falling back
 * to the folder's own name when there is no creation time. The run's report, tables and Python
 * names share one base and differ only in their ending. It also looks up the script and data names
 * a report shows.
 */
#include "kit/Results/RunExportName.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "kit/History/RunFolderCheck.h"

namespace qm::kit {

namespace {
std::string base(const RunEntry& run) {
    if (run.created) return run.script + " " + RunExportName::when(*run.created);
    return run.url.filename().string();
}
}  // namespace

std::optional<std::string> RunExportName::dataName(const std::filesystem::path& folder,
                                                   const std::map<std::string, std::string>& dataNames) {
    // With no names to match, the manifest isn't read from disk.
    if (dataNames.empty()) return std::nullopt;
    try {
        const auto found = dataNames.find(RunFolderCheck::readManifest(folder).dataFingerprint);
        // An entry with an empty name counts as no entry.
        if (found == dataNames.end() || found->second.empty()) return std::nullopt;
        return found->second;
    } catch (const std::exception&) {
        // A manifest that can't be read only costs the report its data name; the export goes on.
        return std::nullopt;
    }
}

std::optional<std::string> RunExportName::scriptName(const RunEntry& run) {
    if (!run.created || run.script.empty()) return std::nullopt;
    return run.script;
}

std::optional<std::string> RunExportName::scriptName(const SearchEntry& study) {
    if (!study.created || study.script.empty()) return std::nullopt;
    return study.script;
}

std::string RunExportName::when(TimePoint t) {
    using namespace std::chrono;
    // Whole seconds toward the past, so that 09:07:59.9 stays 09.07.
    const std::time_t secs = static_cast<std::time_t>(floor<seconds>(t.time_since_epoch()).count());
    // Zeroed so that a failed conversion still prints something defined: "1900-01-00 00.00".
    std::tm tm{};
    if (!localtime_r(&secs, &tm)) tm = std::tm{};
    char buf[64];
    // tm counts years from 1900 and months from 0: March 2024 is held as 124 and 2.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d.%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min);
    return buf;
}

std::string RunExportName::report(const RunEntry& run) { return base(run) + ".html"; }
std::string RunExportName::tables(const RunEntry& run) { return base(run) + " CSV"; }
std::string RunExportName::python(const RunEntry& run) { return base(run) + " Python"; }

std::string RunExportName::report(const SearchEntry& study, bool walkForward) {
    if (!study.created) return study.url.filename().string() + ".html";
    return study.script + (walkForward ? " walk-forward " : " search ") + when(*study.created) + ".html";
}

}  // namespace qm::kit
