#pragma once
// The names proposed for a run's report and exports and for a study's report, made from the
// folder's script name and creation time ("momentum 2024-03-05 09.07.html").
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "kit/Model/RunEntry.h"

namespace qm::kit {

struct RunExportName {
    // "<script> <when>.html", or the folder's name and ".html" when it gives no creation time.
    static std::string report(const RunEntry& run);
    // The same base with " CSV".
    static std::string tables(const RunEntry& run);
    // The same base with " Python".
    static std::string python(const RunEntry& run);
    // "<script> search <when>.html" or "<script> walk-forward <when>.html"; the folder's name and
    // ".html" when it gives no creation time.
    static std::string report(const SearchEntry& study, bool walkForward);
    // The name of the data library entry holding the data the run in `folder` was made on
    // (`dataNames`, by fingerprint), which its report names the data by; nothing when the folder's
    // manifest can't be read or no entry holds that data.
    static std::optional<std::string> dataName(const std::filesystem::path& folder,
                                               const std::map<std::string, std::string>& dataNames);
    // The name the report's title gives the run's or study's script: the one the project lists it
    // by now (which follows a rename, unlike the folder's name); nothing for a folder whose name
    // holds no script.
    static std::optional<std::string> scriptName(const RunEntry& run);
    static std::optional<std::string> scriptName(const SearchEntry& study);
    // "%04d-%02d-%02d %02d.%02d" in the machine's time zone; seconds are dropped.
    static std::string when(TimePoint t);
};

}  // namespace qm::kit
