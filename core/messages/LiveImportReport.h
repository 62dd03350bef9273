/*
 * Carries the outcome of a broker file import as three nested levels: the reply holds file
 * reports, and each of these holds its problems. Reading and writing go down the levels through
 * each type's own fromJson and toJson, using the same keys both ways. Counts are taken from their
 * keys as they stand; nothing here adds them up or checks one against another. Equality covers
 * every field at every level, including the order of files and problems.
 */
#pragma once
// The reply to "live.import": what became of each broker file.
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"

namespace qm::core {

struct LiveImportReport {
    struct FileReport {
        struct Problem {
            int64_t line = 0;  // 1-based; 0 when the problem is the whole file
            std::string message;

            static Problem fromJson(const JsonIn& in) {
                auto o = in.object();
                // Braced initialisers are evaluated left to right, so "line" is read before
                // "message"; their order must also match the declaration order of the fields.
                return Problem{o.required<int64_t>("line"), o.required<std::string>("message")};
            }
            Json toJson() const {
                Json j = Json::object();
                j["line"] = line;
                j["message"] = message;
                return j;
            }
            friend bool operator==(const Problem&, const Problem&) = default;
            friend auto operator<=>(const Problem&, const Problem&) = default;
        };

        std::string file;
        std::string format;  // "ibkr_flex", "quillmar_fills", "quillmar_statement", or "unknown"
        int64_t added = 0;
        int64_t already = 0;
        int64_t removedEarlier = 0;    // "removed_earlier"
        int64_t statementAdded = 0;    // "statement_added"
        int64_t statementAlready = 0;  // "statement_already"
        // The map keeps reasons sorted, so equal counts compare equal whatever order they were
        // added in.
        std::map<std::string, int64_t> skipped;  // reason to count
        int64_t beforeFirstSession = 0;          // "before_first_session"
        int64_t waiting = 0;
        std::optional<std::string> waitingUntil;  // "waiting_until"
        std::vector<Problem> problems;

        static FileReport fromJson(const JsonIn& in) {
            auto o = in.object();
            FileReport f;
            f.file = o.required<std::string>("file");
            f.format = o.required<std::string>("format");
            f.added = o.required<int64_t>("added");
            f.already = o.required<int64_t>("already");
            f.removedEarlier = o.required<int64_t>("removed_earlier");
            f.statementAdded = o.required<int64_t>("statement_added");
            f.statementAlready = o.required<int64_t>("statement_already");
            f.skipped = o.required<std::map<std::string, int64_t>>("skipped");
            f.beforeFirstSession = o.required<int64_t>("before_first_session");
            f.waiting = o.required<int64_t>("waiting");
            // The one key that may be missing; an absent one stays empty, unlike an empty string,
            // which is a present value.
            f.waitingUntil = o.optional<std::string>("waiting_until");
            f.problems = o.required<std::vector<Problem>>("problems");
            return f;
        }
        // The display name of the format code: "Interactive Brokers Flex Query", "Quillmar fills",
        // "Quillmar statement"; any other code (matched case-sensitively) unchanged.
        std::string formatName() const {
            if (format == "ibkr_flex") return "Interactive Brokers Flex Query";
            if (format == "quillmar_fills") return "Quillmar fills";
            if (format == "quillmar_statement") return "Quillmar statement";
            // Reached by "unknown" and by any code not listed above, so a new format shows its raw
            // code until it gets a line here.
            return format;
        }

        // Keys in record order; "waiting_until" only when present.
        Json toJson() const {
            Json j = Json::object();
            j["file"] = file;
            j["format"] = format;
            j["added"] = added;
            j["already"] = already;
            j["removed_earlier"] = removedEarlier;
            j["statement_added"] = statementAdded;
            j["statement_already"] = statementAlready;
            j["skipped"] = core::toJson(skipped);
            j["before_first_session"] = beforeFirstSession;
            j["waiting"] = waiting;
            putOptional(j, "waiting_until", waitingUntil);
            j["problems"] = core::toJson(problems);
            return j;
        }
        friend bool operator==(const FileReport&, const FileReport&) = default;
    };

    std::vector<FileReport> files;
    // A total for the whole account, so it need not match the sum of added over the files.
    int64_t fills = 0;      // the account's fills after the import, removed ones left out
    int64_t statement = 0;  // the account's statement lines after the import

    static LiveImportReport fromJson(const JsonIn& in) {
        auto o = in.object();
        LiveImportReport r;
        r.files = o.required<std::vector<FileReport>>("files");
        r.fills = o.required<int64_t>("fills");
        r.statement = o.required<int64_t>("statement");
        return r;
    }
    // "files", "fills", "statement"
    Json toJson() const {
        Json j = Json::object();
        j["files"] = core::toJson(files);
        j["fills"] = fills;
        j["statement"] = statement;
        return j;
    }
    friend bool operator==(const LiveImportReport&, const LiveImportReport&) = default;
};

}  // namespace qm::core
