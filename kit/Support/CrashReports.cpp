/*
 * Describes a crash report in words and writes its files into a folder. The describing functions
 * look only at file names and open nothing: "app.log" counts as the app's log, any other file as
 * the engine's. `write` does the disk work, shortening files that end in ".log" and copying others
 * whole, with "about.txt" last; if it throws partway, the files written so far stay in the folder.
 */
#include "kit/Support/CrashReports.h"

#include <ctime>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "kit/Support/SupportZip.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

void crashWrite(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a full disk may only show in the stream's state after this.
    // The check below also catches a file that could not be opened.
    out.close();
    if (!out) throw std::runtime_error("Couldn\u2019t write \u201C" + file.filename().string() + "\u201D in \u201C" +
                                       file.parent_path().string() + "\u201D.");
}

}  // namespace

bool CrashReports::appCrashed(const CrashReport& report) {
    for (const auto& f : report.files)
        if (f.filename() == "app.log") return true;
    return false;
}

std::vector<std::string> CrashReports::contents(const CrashReport& report) {
    std::vector<std::string> out;
    for (const auto& f : report.files) out.push_back(f.filename().string());
    out.emplace_back("about.txt");
    return out;
}

std::string CrashReports::described(const CrashReport& report) {
    bool app = false, engine = false;
    // The conditional yields one of the two flags itself, and the assignment sets that one;
    // several engine files still give a single phrase.
    for (const auto& f : report.files) (f.filename() == "app.log" ? app : engine) = true;
    std::vector<std::string> parts;
    if (app) parts.emplace_back("the end of the app\u2019s log");
    if (engine) parts.emplace_back("the end of the engine\u2019s log");
    parts.emplace_back("the app and Linux versions");
    std::string text = parts.front();
    if (parts.size() > 1) {
        // Only the middle parts are joined by commas: three parts read "A, B and C", two skip the
        // loop and read "A and B".
        for (size_t i = 1; i + 1 < parts.size(); ++i) text += ", " + parts[i];
        text += " and " + parts.back();
    }
    if (text.rfind("the ", 0) == 0) text.replace(0, 4, "The ");
    return text + ". No scripts, data or results.";
}

std::string CrashReports::utcText(std::chrono::system_clock::time_point t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string CrashReports::zipName(const CrashReport& report) {
    // The first ten characters are the date: 2025-01-31T14:05:09Z gives 2025-01-31. Near midnight
    // it can differ from the local date.
    return "Quillmar crash report " + utcText(report.date).substr(0, 10) + ".zip";
}

void CrashReports::write(const CrashReport& report, const SupportPlatform& platform, const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error("Couldn\u2019t make \u201C" + folder.string() + "\u201D: " + ec.message());
    for (const auto& f : report.files) {
        if (f.extension() == ".log") {
            std::string text = SupportZip::tail(f, logLines);
            if (text.find(CrashOffer::panicMark) == std::string::npos) {
                // An engine launched again since the crash has emptied its log and kept the
                // crashed session's log beside it: that is the one to report.
                const fs::path before = f.parent_path() / (f.stem().string() + ".previous" + f.extension().string());
                // A file that is itself a ".previous" log has no earlier one to look for. If the
                // mark is in neither log, the current log's text is kept.
                std::string earlier = f.stem().string().ends_with(".previous") ? std::string() : SupportZip::tail(before, logLines);
                if (earlier.find(CrashOffer::panicMark) != std::string::npos) text = std::move(earlier);
            }
            // The file keeps its name from the report even when the text came from the ".previous"
            // log.
            crashWrite(folder / f.filename(), text);
        } else {
            // The error_code overload doesn't throw a filesystem error of its own, so the caller
            // gets the sentence below.
            fs::copy_file(f, folder / f.filename(), fs::copy_options::overwrite_existing, ec);
            if (ec) throw std::runtime_error("Couldn\u2019t copy \u201C" + f.filename().string() + "\u201D: " + ec.message());
        }
    }
    crashWrite(folder / "about.txt",
               "Quillmar " + platform.app + " on " + platform.os + "\nCrashed " + utcText(report.date) + "\n");
}

}  // namespace qm::kit
