#pragma once
// What a data update did: the engine's reply to "data.update", also the "update.json" it leaves
// in the updated store. StoreDiff compares the store before the update with the one after it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/ImportReport.h"
#include "core/messages/LineageEntry.h"
#include "core/values/Values.h"

namespace qm::core {

struct StoreDiff {
    struct Side {
        std::string fingerprint;
        std::optional<Day> firstDate;  // "first_date"
        std::optional<Day> lastDate;   // "last_date"
        int64_t securities = 0;        // "n_securities"

        static Side fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Side&, const Side&) = default;
    };
    // What the update adds after the old data.
    struct Additions {
        int64_t days = 0;
        std::optional<Day> firstDay;  // "first_day"
        std::optional<Day> lastDay;   // "last_day"
        int64_t bars = 0;
        int64_t listings = 0;
        int64_t splits = 0;
        int64_t dividends = 0;
        int64_t otherActions = 0;  // "other_actions"
        int64_t delistings = 0;
        int64_t seriesValues = 0;  // "series_values"

        static Additions fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Additions&, const Additions&) = default;
    };
    // One change to history the old data already held.
    struct Change {
        std::string code;
        std::optional<SecurityID> id;
        std::optional<std::string> ticker;
        Day from;
        int64_t count = 0;
        std::optional<double> ratio;
        std::string message;

        static Change fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Change&, const Change&) = default;
    };

    Side old;
    Side fresh;                    // "new"
    std::optional<Day> through;    // the old data's last day
    Additions added;
    std::vector<Change> history;
    std::optional<Day> historyChangedFrom;  // "history_changed_from"
    bool oldHoldsLaterDates = false;        // "old_holds_later_dates"

    // Nothing up to `through` changed (judged by "history_changed_from" alone).
    bool historyUnchanged() const { return !historyChangedFrom.has_value(); }
    // The update changes nothing: the two sides carry the same fingerprint.
    bool isUnchanged() const { return old.fingerprint == fresh.fingerprint; }

    static StoreDiff fromJson(const JsonIn& in);
    Json toJson() const;
    friend bool operator==(const StoreDiff&, const StoreDiff&) = default;
};

struct UpdateReport {
    static constexpr const char* fileName = "update.json";

    // Present for a partial update, one whose source holds only the newest days.
    struct Partial {
        int64_t repeated = 0;  // rows of the source already in the data

        static Partial fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Partial&, const Partial&) = default;
    };

    ImportReport report;
    std::string fingerprint;
    StoreDiff diff;
    std::vector<LineageEntry> lineage;
    std::optional<Partial> partial;

    // Lenient: keys not listed are ignored at every level; a missing, null or mistyped required
    // key (or an optional one of the wrong type) fails the whole report.
    static UpdateReport fromJson(const JsonIn& in);
    // "report", "fingerprint", "diff", "lineage", "partial"; absent optionals left out.
    Json toJson() const;
    friend bool operator==(const UpdateReport&, const UpdateReport&) = default;
};

}  // namespace qm::core
