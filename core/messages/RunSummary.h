#pragma once
// The result of the "run" job: how the run ended, its manifest and figures, and what it wrote.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Day.h"
#include "core/run/Metrics.h"
#include "core/run/RunManifest.h"

namespace qm::core {

struct RunStatus {
    enum class Kind { completed, wipedOut, cancelled };

    Kind type = Kind::completed;
    std::optional<Day> date;

    static RunStatus fromJson(const JsonIn& in);
    // "type", "date" (when present)
    Json toJson() const;

    friend bool operator==(const RunStatus&, const RunStatus&) = default;
};

template <>
struct EnumText<RunStatus::Kind> {
    static constexpr std::array<std::pair<RunStatus::Kind, std::string_view>, 3> values{{
        {RunStatus::Kind::completed, "COMPLETED"},
        {RunStatus::Kind::wipedOut, "WIPED_OUT"},
        {RunStatus::Kind::cancelled, "CANCELLED"},
    }};
};

struct RunCounts {
    int64_t daily = 0;
    int64_t fills = 0;
    int64_t trades = 0;
    int64_t orders = 0;
    int64_t events = 0;
    int64_t warnings = 0;

    static RunCounts fromJson(const JsonIn& in);
    // "daily", "fills", "trades", "orders", "events", "warnings"
    Json toJson() const;

    friend bool operator==(const RunCounts&, const RunCounts&) = default;
};

struct RunSummary {
    std::string outDir;  // "out_dir"
    RunStatus status;
    RunManifest manifest;            // read by the rules of the run folder's "manifest.json"
    std::optional<Metrics> summary;  // read by the rules of the run folder's "summary.json"
    std::optional<std::string> summaryError;  // "summary_error"
    RunCounts counts;
    std::vector<std::string> files;

    static RunSummary fromJson(const JsonIn& in);
    // "status", "manifest", "summary", "counts", "files", "out_dir", "summary_error"; absent
    // optionals left out.
    Json toJson() const;

    friend bool operator==(const RunSummary&, const RunSummary&) = default;
};

}  // namespace qm::core
