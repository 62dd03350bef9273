/*
 * Turns a data-quality report into display text and groups. The text helpers build on one another,
 * from the security's name to the hover tip, and treat an empty ticker or name like an absent one.
 * Grouping takes codes and totals from the report's counts, then hands each listed finding to its
 * group.
 */
#include "kit/Model/QualityGroups.h"

#include "kit/Design/DateText.h"

#include <algorithm>
#include <unordered_map>

namespace qm::kit {

std::string QualityFindingText::security(const core::QualityFinding& finding) {
    if (!finding.security) return "\u2014";
    if (finding.ticker && !finding.ticker->empty()) return *finding.ticker;
    if (finding.name && !finding.name->empty()) return *finding.name;
    return "\u2014";
}

std::string QualityFindingText::named(const core::QualityFinding& finding) {
    if (!finding.security) return {};
    const bool ticker = finding.ticker && !finding.ticker->empty(), name = finding.name && !finding.name->empty();
    if (ticker && name) return *finding.ticker + " \u00b7 " + *finding.name;
    if (ticker) return *finding.ticker;
    if (name) return *finding.name;
    return {};
}

std::string QualityFindingText::sentence(const core::QualityFinding& finding, const QLocale& locale) {
    return DateText::isoDays(finding.message, locale);
}

std::string QualityFindingText::tip(const core::QualityFinding& finding, const QLocale& locale) {
    const std::string name = named(finding);
    return name.empty() ? sentence(finding, locale) : name + "\n" + sentence(finding, locale);
}

std::vector<QualityGroup> QualityGroups::of(const core::QualityReport& report) {
    std::vector<QualityGroup> groups;
    groups.reserve(report.byCode.size());
    // Maps a code to its position in `groups`. The positions hold only until the sort below, so
    // the findings must be handed out before it.
    std::unordered_map<std::string, std::size_t> at;
    for (const auto& [code, count] : report.byCode) {
        at.emplace(code, groups.size());
        groups.push_back(QualityGroup{code, count, {}});
    }
    for (const auto& finding : report.findings)
        if (auto it = at.find(finding.code); it != at.end()) groups[it->second].findings.push_back(finding);
    // Counts of 3 for "b", 7 for "c" and 3 for "a" come out as "c", "a", "b".
    std::stable_sort(groups.begin(), groups.end(), [](const QualityGroup& a, const QualityGroup& b) {
        if (a.count != b.count) return a.count > b.count;
        return a.code < b.code;
    });
    return groups;
}

}  // namespace qm::kit
