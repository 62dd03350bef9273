#pragma once
// The crash report offered after a crash (found by CrashOffer in the home's "Logs"): its words and
// the folder a report is zipped from: the tail of each log and "about.txt".
#include <filesystem>
#include <string>
#include <vector>

#include "kit/App/CrashOffer.h"
#include "kit/Support/SupportPlatform.h"

namespace qm::kit {

struct CrashReports {
    static constexpr int logLines = 200;

    // The application's own log ("app.log") is among the files: the application crashed, not only
    // its engine.
    static bool appCrashed(const CrashReport& report);
    // The names of the report's files, then "about.txt".
    static std::vector<std::string> contents(const CrashReport& report);
    // "The end of the engine’s log and the app and Linux versions. No scripts, data or results."
    static std::string described(const CrashReport& report);
    // "Quillmar crash report <yyyy-mm-dd in UTC>.zip".
    static std::string zipName(const CrashReport& report);
    // "2025-01-31T14:05:09Z".
    static std::string utcText(std::chrono::system_clock::time_point t);

    // Makes `folder` and writes the last `logLines` lines of each file, then "about.txt"
    // ("Quillmar <app> on <os>\nCrashed <UTC time>\n"). Throws std::runtime_error naming the file.
    static void write(const CrashReport& report, const SupportPlatform& platform, const std::filesystem::path& folder);
};

}  // namespace qm::kit
