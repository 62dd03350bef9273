#pragma once
// How far a data set's last day lies behind today, and its words; the titles, meanings and
// symbols of the engine's data-quality finding codes.
#include <map>
#include <optional>
#include <string>

#include "core/values/Day.h"

namespace qm::kit {

struct DataAge {
    // Weekdays (Monday to Friday, holidays not considered) or calendar days after `last` up to
    // and including `today`; 0 when `last` is not before `today`.
    static int64_t behind(const core::Day& last, const core::Day& today, bool everyDay);
    // Two days or more.
    static bool isBehind(int64_t days) { return days >= 2; }
    // "3 weekdays ago", "1 day ago"; nothing above 20.
    static std::optional<std::string> words(int64_t days, bool everyDay);
};

struct QualityFindingInfo {
    std::string code;
    std::string title;
    std::string meaning;
    std::string symbol;  // the symbol image shown beside it

    // The known codes' rows.
    static const std::map<std::string, QualityFindingInfo>& known();
    // The row of `code` (exact, case-sensitive), or one titled with the code itself.
    static QualityFindingInfo of(const std::string& code);

    friend bool operator==(const QualityFindingInfo&, const QualityFindingInfo&) = default;
};

}  // namespace qm::kit
