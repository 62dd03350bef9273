#pragma once
// The texts of the runs table that need no widget: a run's date, the sections it is grouped in,
// the rows copied as tab-separated text, and the confirmation of moving runs to the Trash.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/History/HistoryModel.h"
#include "kit/History/RunsViewState.h"

namespace qm::kit {

struct RunGroup {
    std::string title;
    std::vector<HistoryRow> rows;
};

struct RunTableText {
    // The moment in the local time zone as the abbreviated date with the time ("Mar 5, 2024, 15:41").
    static std::string moment(TimePoint at);
    // When a compared run was made, to tell runs of one setup apart: the abbreviated month and day
    // and the time to the second, in the local time zone, with no year ("Mar 5, 15:41:07").
    static std::string comparedTime(TimePoint at);
    // A run as a person knows it: its script and when it was made ("momentum, Mar 5, 2024, 15:41");
    // the folder's name when it doesn't say when.
    static std::string label(const RunEntry& run);
    // The abbreviated date alone.
    static std::string day(TimePoint at);
    // The Date Run cell: month and day with the time in the current year, else with the year too.
    static std::string runDate(TimePoint at, TimePoint now = std::chrono::system_clock::now());

    // The Data cell: the data library's entry holding the run's data (`dataNames`, by fingerprint),
    // "Not in the library" when no entry holds it; empty for a run without a fingerprint. A
    // fingerprint is no name a person reads: it waits in the tooltip.
    static std::string dataText(const std::string& fingerprint, const std::map<std::string, std::string>& dataNames);
    // The Data cell's tooltip: the entry's name and the whole fingerprint; for data no entry holds,
    // why no name shows and the fingerprint's first 8 characters.
    static std::string dataToolTip(const std::string& fingerprint, const std::map<std::string, std::string>& dataNames);

    // The section title of a row: its script, its first tag ("No Tag"), its day ("Undated").
    static std::string groupKey(const HistoryRow& row, RunGrouping grouping);
    // Rows in sections: titles in the order a file browser sorts names, except days, which follow
    // the rows' order; each section's rows in the rows' order.
    static std::vector<RunGroup> groups(const std::vector<HistoryRow>& rows, RunGrouping grouping);
    // The same sections as titles with the positions of their rows in `rows`.
    struct GroupPlaces {
        std::string title;
        std::vector<size_t> rows;
    };
    static std::vector<GroupPlaces> groupPlaces(const std::vector<HistoryRow>& rows, RunGrouping grouping);

    // Whether a column identifier is recorded as shown (true), hidden (false), or never touched.
    using ColumnState = std::function<std::optional<bool>(const std::string& identifier)>;
    // The selected rows in table order, with a title line, fields joined by tabs and lines by line
    // feeds; empty when no row is selected. The Data field is the Data cell's text.
    static std::string copied(const std::vector<HistoryRow>& rows, const std::set<std::string>& selected,
                              const std::vector<std::string>& paramNames, const ColumnState& column,
                              const std::map<std::string, std::string>& dataNames = {});

    // A run by the name the windows give it: its number among its script's runs, oldest first,
    // and the script ("Run 3 of momentum").
    static std::string runName(const RunEntry& run, int64_t number);

    // The Trash confirmation for these runs (at least one), in the order given, each named by
    // `runName` with the number `number` gives it; never by its folder.
    struct DeletionPrompt {
        std::string title;
        std::string message;
    };
    using RunNumber = std::function<int64_t(const RunEntry&)>;
    static DeletionPrompt deletionPrompt(const std::vector<RunEntry>& runs, const RunNumber& number);
};

}  // namespace qm::kit
