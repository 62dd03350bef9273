#include "kit/Model/QualityGroups.h"

#include <algorithm>
#include <unordered_map>

namespace qm::kit {

std::string QualityFindingText::security(const core::QualityFinding& finding) {
    if (finding.security && finding.ticker && !finding.ticker->empty()) return *finding.ticker;
    return "\u2014";
}

std::string QualityFindingText::named(const core::QualityFinding& finding) {
    if (!finding.security || !finding.ticker || finding.ticker->empty()) return {};
    std::string named = *finding.ticker;
    if (finding.name && !finding.name->empty()) named += " \u00b7 " + *finding.name;
    return named;
}

std::string QualityFindingText::tip(const core::QualityFinding& finding) {
    const std::string name = named(finding);
    return name.empty() ? finding.message : name + "\n" + finding.message;
}

std::vector<QualityGroup> QualityGroups::of(const core::QualityReport& report) {
    std::vector<QualityGroup> groups;
    groups.reserve(report.byCode.size());
    std::unordered_map<std::string, std::size_t> at;
    for (const auto& [code, count] : report.byCode) {
        at.emplace(code, groups.size());
        groups.push_back(QualityGroup{code, count, {}});
    }
    for (const auto& finding : report.findings)
        if (auto it = at.find(finding.code); it != at.end()) groups[it->second].findings.push_back(finding);
    std::stable_sort(groups.begin(), groups.end(), [](const QualityGroup& a, const QualityGroup& b) {
        if (a.count != b.count) return a.count > b.count;
        return a.code < b.code;
    });
    return groups;
}

}  // namespace qm::kit
