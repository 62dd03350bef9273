#pragma once
// What a store's meta.json holds: its securities with their tickers and actions, its calendars'
// places in calendar.days.i32, the names of its series, index memberships, rates and sessions.
//
// The file is read when the store opens. The store's own writer emits it in one plain form (no
// escapes, whole numbers, dates as text), which readStoreMetaText() reads straight from the text
// into these records, without building a JSON tree first; any other form it leaves to
// readStoreMeta() on the parsed document, which reads every form and reports what is wrong.
// Where the direct reader gives a result, it is the one the document reader gives.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "engine/data/Store.h"

namespace qm::engine::data {

struct StoreMeta {
    int barMinutes = 0;
    std::vector<SecurityInfo> securities;
    std::map<std::string, std::pair<size_t, size_t>, std::less<>> calendars;  // exchange -> [begin, end)
    std::vector<std::string> seriesNames;
    std::vector<Membership> members;
    std::vector<RatePoint> rates;
    std::vector<SessionHours> sessions;
    friend bool operator==(const StoreMeta&, const StoreMeta&) = default;
};

// Reads the parsed document. Throws core::JsonError (at the path of the faulty value) when it
// is not a store's meta.json.
StoreMeta readStoreMeta(const core::Json& meta);

// Reads the text when it is in the plain form; nothing when it is in any other form or not
// sound, the document reader then takes it.
std::optional<StoreMeta> readStoreMetaText(std::string_view text);

}  // namespace qm::engine::data
