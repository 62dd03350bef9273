#pragma once
// Crashes to offer a report about: the engine logs and the application's own log in the home
// folder's "Logs" that record a panic, written after the last offer.
#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

namespace qm::kit {

struct CrashReport {
    std::chrono::system_clock::time_point date;  // the newest file's modification time
    std::vector<std::filesystem::path> files;    // newest first, at most five
    friend bool operator==(const CrashReport&, const CrashReport&) = default;
};

struct CrashOffer {
    static constexpr const char* seenKey = "CrashesSeenUntil";
    static constexpr const char* panicMark = "panicked at";
    static constexpr size_t maxFiles = 5;

    // The engine logs ("engine-….log") and the application's "app.log" in `logs` that hold a
    // panic and were modified after `since`, newest first, at most five; none when there are none.
    static std::optional<CrashReport> latest(const std::filesystem::path& logs,
                                             std::chrono::system_clock::time_point since);
};

}  // namespace qm::kit
