/*
 * Defines the reply records as plain value types that own their data, compare member by member and
 * convert to and from JSON. Member order matters in RemovedFill, Problem, LiveImportReport,
 * LiveRemoved and LiveRestored, because their fromJson fills them by position; LiveShow and
 * FileReport are filled by name. The numbers are independent fields, and no type here checks one
 * against another.
 */
#pragma once
// The engine's replies about a live account: "live.new" and "live.show" (LiveShow),
// "live.import" (LiveImportReport), "live.remove" (LiveRemoved), "live.restore" (LiveRestored).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/records/LiveAccountInfo.h"
#include "core/records/LiveTracking.h"
#include "core/values/Values.h"

namespace qm::core {

// A fill the user removed; it stays out when a broker file is read again.
struct RemovedFill {
    int64_t number = 0;
    std::string date;
    std::string ticker;
    std::string side;
    std::string qty;  // carried as text
    Money price;

    static RemovedFill fromJson(const JsonIn& in);
    Json toJson() const;
    friend bool operator==(const RemovedFill&, const RemovedFill&) = default;
};

struct LiveShow {
    LiveAccountInfo account;
    int64_t fills = 0;
    int64_t statement = 0;
    // The removed fills themselves, whereas the member of the same name in LiveRemoved and
    // LiveRestored is a number.
    std::vector<RemovedFill> removed;
    std::optional<std::string> lastFill;  // "last_fill"
    bool replay = false;
    // Empty when the reply has no tracking, which is not the same as a LiveTracking full of zeros.
    std::optional<LiveTracking> tracking;

    static LiveShow fromJson(const JsonIn& in);
    Json toJson() const;
    friend bool operator==(const LiveShow&, const LiveShow&) = default;
};

struct LiveImportReport {
    struct FileReport {
        struct Problem {
            int64_t line = 0;
            std::string message;
            static Problem fromJson(const JsonIn& in);
            Json toJson() const;
            friend bool operator==(const Problem&, const Problem&) = default;
            friend auto operator<=>(const Problem&, const Problem&) = default;
        };
        std::string file;
        // The code as it stands in the JSON; formatName gives the text to show, and toJson writes
        // the code back.
        std::string format;
        int64_t added = 0;
        int64_t already = 0;
        int64_t removedEarlier = 0;      // "removed_earlier"
        int64_t statementAdded = 0;      // "statement_added"
        int64_t statementAlready = 0;    // "statement_already"
        // A number per text key; std::map keeps the keys sorted and allows each one once.
        std::map<std::string, int64_t> skipped;
        int64_t beforeFirstSession = 0;  // "before_first_session"
        int64_t waiting = 0;
        // Read separately from waiting, so a caller should test it before use even when waiting is
        // above zero.
        std::optional<std::string> waitingUntil;  // "waiting_until"
        std::vector<Problem> problems;

        // "Interactive Brokers Flex Query", "Quillmar fills", "Quillmar statement"; else the code.
        std::string formatName() const;
        static FileReport fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const FileReport&, const FileReport&) = default;
    };
    std::vector<FileReport> files;
    int64_t fills = 0;
    int64_t statement = 0;

    static LiveImportReport fromJson(const JsonIn& in);
    Json toJson() const;
    friend bool operator==(const LiveImportReport&, const LiveImportReport&) = default;
};

struct LiveRemoved {
    int64_t removed = 0;
    int64_t fills = 0;
    static LiveRemoved fromJson(const JsonIn& in);
    Json toJson() const;
    friend bool operator==(const LiveRemoved&, const LiveRemoved&) = default;
};

struct LiveRestored {
    int64_t restored = 0;
    int64_t fills = 0;
    int64_t removed = 0;
    static LiveRestored fromJson(const JsonIn& in);
    Json toJson() const;
    friend bool operator==(const LiveRestored&, const LiveRestored&) = default;
};

}  // namespace qm::core
