#include "kit/Model/QualityGroups.h"

#include <algorithm>
#include <unordered_map>

namespace qm::kit {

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
