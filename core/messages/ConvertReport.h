#pragma once
// The engine's reply to "data.convert", also the details of a conversion it refuses.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/DateOrder.h"
#include "core/messages/ImportIssue.h"
#include "core/values/Day.h"

namespace qm::core {

struct ConvertReport {
    // One futures chain, holding one contract at a time.
    struct Chain {
        std::string root;
        int64_t id = 0;
        Day first;
        Day last;
        int64_t contracts = 0;
        int64_t rolls = 0;
        int64_t waited = 0;
        int64_t sessionsWaited = 0;  // "sessions_waited"

        static Chain fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Chain&, const Chain&) = default;
    };

    std::vector<ImportIssue> issues;
    int64_t files = 0;       // "n_files"
    int64_t securities = 0;  // "n_securities"
    int64_t bars = 0;        // "n_bars"
    int64_t skipped = 0;     // "n_skipped"
    std::optional<DateOrder> dateOrder;  // "date_format"
    std::vector<std::string> notes;
    std::optional<int64_t> rolls;              // "n_rolls"
    std::optional<std::vector<Chain>> chains;
    std::optional<bool> intraday;
    std::optional<int64_t> outsideSession;     // "n_outside_session"

    std::vector<ImportIssue> warnings() const { return issuesOf(issues, Severity::warning); }
    std::vector<ImportIssue> errors() const { return issuesOf(issues, Severity::error); }
    // An error (not a warning) with the code "AMBIGUOUS_DATES": the user must pick a date order.
    bool needsDateOrder() const;

    // What converted data cannot tell, shown with the conversion options.
    static const std::vector<std::string>& caveats();
    static const std::string& ratesNote();
    static const std::string& futuresNote();

    static ConvertReport fromJson(const JsonIn& in);
    // "issues", "notes", "chains", "n_rolls", "n_files", "n_securities", "n_bars", "n_skipped",
    // "intraday", "n_outside_session", "date_format"; absent optional members left out.
    Json toJson() const;

    friend bool operator==(const ConvertReport&, const ConvertReport&) = default;
};

}  // namespace qm::core
