#pragma once
// One data library entry's description, as its "library.json" holds it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Values.h"
#include "kit/Model/DataSource.h"
#include "kit/Model/RunFolderName.h"

namespace qm::kit {

struct DataEntry {
    static constexpr const char* fileName = "library.json";

    std::string name;
    TimePoint created;
    DataSource source;
    std::string fingerprint;
    int64_t securities = 0;
    int64_t bars = 0;
    int64_t actions = 0;
    int64_t dates = 0;
    std::optional<core::Day> firstDate;          // "first_date"
    std::optional<core::Day> lastDate;           // "last_date"
    std::optional<core::Day> firstTradableDate;  // "first_tradable_date"
    int64_t warnings = 0;
    std::optional<std::vector<std::string>> notes;
    std::optional<TimePoint> updated;
    std::optional<bool> partialUpdates;          // "partial_updates"
    std::optional<std::vector<std::string>> exchanges;
    std::optional<std::vector<core::Currency>> currencies;
    std::optional<int64_t> forex;                // "n_forex"
    std::optional<int64_t> rates;                // "n_rates"
    std::optional<int64_t> barMinutes;           // "bar_minutes"
    std::optional<std::string> sessionOpen;      // "session_open"
    std::optional<std::string> sessionClose;     // "session_close"

    const std::string& id() const { return name; }
    // The date an entry is judged by: when it was last updated, else when it was made.
    TimePoint latestDate() const { return updated ? *updated : created; }

    // Lenient: keys it doesn't know are passed over; a missing or mistyped required key fails.
    static DataEntry fromJson(const core::JsonIn& in);
    // Every required key; optional ones only when present. Dates in UTC, whole seconds, with Z.
    core::Json toJson() const;

    friend bool operator==(const DataEntry&, const DataEntry&) = default;
};

}  // namespace qm::kit
