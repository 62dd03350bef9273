#pragma once
// A project's evening routine, "routine.json" in the project folder: the data update, one step
// per live account's newest broker file, the orders step, scans, and when the schedule runs.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"

namespace qm::kit {

struct EveningRoutine {
    static constexpr const char* fileName = "routine.json";
    static constexpr const char* damagedName = "routine.damaged.json";
    static constexpr const char* format = "qlm-routine";
    static constexpr int64_t version = 1;

    struct Account {
        std::string account;  // the live account's folder name
        std::string folder;   // where the broker's exports land; may begin with "~"
        std::string pattern;  // fnmatch pattern, case folded
        const std::string& id() const { return account; }
        friend bool operator==(const Account&, const Account&) = default;
    };
    struct Orders {
        std::string folder;
        std::string templateName;  // "template": "default", "ibkr-basket" or a template file's path
        friend bool operator==(const Orders&, const Orders&) = default;
    };
    struct Scan {
        std::string script;
        const std::string& id() const { return script; }
        friend bool operator==(const Scan&, const Scan&) = default;
    };
    struct TimeOfDay {
        int64_t hour = 0;
        int64_t minute = 0;
        friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
    };
    enum class Days { weekdays, everyDay };

    std::optional<std::string> dataSource;  // "data_source"
    std::optional<bool> partial;
    std::vector<Account> accounts;
    std::optional<Orders> orders;
    std::vector<Scan> scans;
    std::optional<TimeOfDay> time;
    Days days = Days::weekdays;

    static std::filesystem::path url(const std::filesystem::path& project) { return project / fileName; }
    // The routine, or nothing when the file is missing, unreadable or refused.
    static std::optional<EveningRoutine> read(const std::filesystem::path& project);
    // Why a "routine.json" that is there can't be read ("routine.json can’t be read: …."); nothing
    // when the file is missing or reads.
    static std::optional<std::string> unreadable(const std::filesystem::path& project);
    // Moves a damaged "routine.json" aside, to "routine.damaged.json" (or "routine.damaged 2.json"
    // and so on, never over an earlier one), and returns where it went; throws the move's error.
    static std::filesystem::path setAsideDamaged(const std::filesystem::path& project);
    // Pretty-printed, keys sorted, "/" unescaped, one final line feed, written atomically.
    void write(const std::filesystem::path& project) const;

    // Lenient about unknown keys; a wrong "format" or "version" fails with "not a routine file".
    static EveningRoutine fromJson(const core::JsonIn& in);
    core::Json toJson() const;

    // The account's broker file to read: the regular (not a link), not hidden file in its folder
    // whose name matches the pattern (case folded) and was modified last; nothing when there is none.
    static std::optional<std::filesystem::path> newestFile(const Account& account);
    // A leading "~" or "~/" stands for the home folder.
    static std::filesystem::path expandTilde(const std::string& path);

    friend bool operator==(const EveningRoutine&, const EveningRoutine&) = default;
};

}  // namespace qm::kit
