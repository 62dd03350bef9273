#pragma once
// The answer to "run.export": the folder written, its files, and how many trades and days the
// tables hold, with the reason when the daily positions were left out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace qm::core {

struct TablesWritten {
    // The record's keys, in order.
    static constexpr std::array<std::string_view, 5> keys{"dir", "files", "trades", "days", "positions_skipped"};

    std::string dir;
    std::vector<std::string> files;
    int64_t trades = 0;
    int64_t days = 0;
    std::optional<std::string> positionsSkipped;  // "positions_skipped"

    static TablesWritten fromJson(const JsonIn& in) {
        auto o = in.object();
        TablesWritten t;
        t.dir = o.required<std::string>("dir");
        t.files = o.required<std::vector<std::string>>("files");
        t.trades = o.required<int64_t>("trades");
        t.days = o.required<int64_t>("days");
        t.positionsSkipped = o.optional<std::string>("positions_skipped");
        return t;
    }
    Json toJson() const {
        Json j = Json::object();
        j["dir"] = dir;
        j["files"] = core::toJson(files);
        j["trades"] = trades;
        j["days"] = days;
        putOptional(j, "positions_skipped", positionsSkipped);
        return j;
    }

    friend bool operator==(const TablesWritten&, const TablesWritten&) = default;
};

}  // namespace qm::core
