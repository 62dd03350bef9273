#pragma once
// One entry of "warnings.json" (a JSON array, possibly empty): what went wrong or was doubtful.
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct RunWarning {
    std::string code;  // upper case with underscores; an open set
    std::optional<Day> date;
    std::optional<SecurityID> security;  // "id"
    std::string message;

    static constexpr std::string_view symbolStartsLate = "SYMBOL_STARTS_LATE";
    static constexpr std::string_view benchmarkUnavailable = "BENCHMARK_UNAVAILABLE";
    // A held security's bars ended without a delisting: `date` is its last bar, `security` the one.
    static constexpr std::string_view dataEndsWhileHeld = "DATA_ENDS_WHILE_HELD";

    // The day the run waited for data until, for the two codes that say so.
    std::optional<Day> startOn() const {
        if (code == symbolStartsLate || code == benchmarkUnavailable) return date;
        return std::nullopt;
    }
    // The run's effective start: the latest such day of the list.
    static std::optional<Day> startOn(const std::vector<RunWarning>& warnings);

    // "date" is read as a moment and only its day kept.
    static RunWarning fromJson(const JsonIn& in);
    // Keys "code", "date", "message", "id"; "date" as a plain day.
    Json toJson() const;
    friend bool operator==(const RunWarning&, const RunWarning&) = default;
};

}  // namespace qm::core
