#pragma once
// A data-quality report's findings grouped by code, the groups with the most findings first.
#include <cstdint>
#include <string>
#include <vector>

#include "core/messages/QualityReport.h"

namespace qm::kit {

struct QualityGroup {
    std::string code;
    int64_t count = 0;  // findings of the code in the whole data
    std::vector<core::QualityFinding> findings;  // the listed ones, in the report's order

    // How many of the code's findings the report does not list (never below 0).
    int64_t notListed() const {
        const auto listed = static_cast<int64_t>(findings.size());
        return count > listed ? count - listed : 0;
    }
    friend bool operator==(const QualityGroup&, const QualityGroup&) = default;
};

struct QualityGroups {
    // One group per code the report counts (listed findings of uncounted codes are left out),
    // the larger count first, equal counts by code.
    static std::vector<QualityGroup> of(const core::QualityReport& report);
};

}  // namespace qm::kit
