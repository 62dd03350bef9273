#pragma once
// A data-quality report's findings grouped by code, the groups with the most findings first.
#include <QLocale>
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

// How a finding's line names the security it concerns, as the data library names securities
// elsewhere: by its ticker, with its name beside it where there is room (the hover tip), never by the
// store's internal id.
struct QualityFindingText {
    // The ticker, else the security's name (data without tickers); "—" when the finding names no
    // security or the engine gave neither.
    static std::string security(const core::QualityFinding& finding);
    // "TICKER · Name", or the ticker or the name alone when the data gives only one; empty when the
    // finding names no security or the engine gave neither.
    static std::string named(const core::QualityFinding& finding);
    // The engine's sentence with its days written as the views write days.
    static std::string sentence(const core::QualityFinding& finding, const QLocale& locale = QLocale());
    // `named` over `sentence`; the sentence alone when `named` is empty.
    static std::string tip(const core::QualityFinding& finding, const QLocale& locale = QLocale());
};

struct QualityGroups {
    // One group per code the report counts (listed findings of uncounted codes are left out),
    // the larger count first, equal counts by code.
    static std::vector<QualityGroup> of(const core::QualityReport& report);
};

}  // namespace qm::kit
