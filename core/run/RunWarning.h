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
    // For a param the run was given but didn't take as given ("PARAM_UNDECLARED", "PARAM_ROUNDED"):
    // its name and the value asked for ("param", "value"), so that its request can be made again.
    std::optional<std::string> param = std::nullopt;
    std::optional<double> value = std::nullopt;

    static constexpr std::string_view paramUndeclared = "PARAM_UNDECLARED";
    static constexpr std::string_view paramRounded = "PARAM_ROUNDED";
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

    // "date" is read as a moment and only its day kept. A param warning written before "param" and
    // "value" were kept gets them from its sentence, in the words those engines wrote.
    static RunWarning fromJson(const JsonIn& in);
    // Keys "code", "date", "message", "id", then "param" and "value" where set; "date" as a plain day.
    Json toJson() const;
    friend bool operator==(const RunWarning&, const RunWarning&) = default;
};

}  // namespace qm::core
