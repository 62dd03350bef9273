// Grouping a data-quality report's findings by code.
#include <gtest/gtest.h>

#include "kit/Model/QualityGroups.h"

using namespace qm;
using namespace qm::kit;

namespace {

core::QualityFinding findingSaying(const std::string& code, const std::string& message) {
    return core::QualityFinding{code, std::nullopt, std::nullopt, message};
}

TEST(QualityGroups, LargerCountsFirstThenCodeOrder) {
    core::QualityReport report;
    report.byCode = {{"OUTLIER", 5}, {"GAP", 5}, {"ZERO_VOLUME", 6}, {"STALE", 1}};
    report.findings = {findingSaying("OUTLIER", "o1"), findingSaying("GAP", "g1"), findingSaying("UNCOUNTED", "u"),
                       findingSaying("OUTLIER", "o2")};
    auto groups = QualityGroups::of(report);
    std::vector<std::string> codes;
    for (const auto& g : groups) codes.push_back(g.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"ZERO_VOLUME", "GAP", "OUTLIER", "STALE"}));
    // Listed findings keep the report's order; codes without listed findings still have a group.
    EXPECT_EQ(groups[2].findings, (std::vector{findingSaying("OUTLIER", "o1"), findingSaying("OUTLIER", "o2")}));
    EXPECT_TRUE(groups[0].findings.empty());
    EXPECT_EQ(groups[0].notListed(), 6);
}

TEST(QualityGroups, NotListedCountsNeverGoBelowZero) {
    struct Case {
        int64_t count;
        int listed;
        int64_t notListed;
    };
    for (auto c : {Case{250, 100, 150}, Case{3, 3, 0}, Case{1, 4, 0}}) {
        core::QualityReport report;
        report.byCode = {{"GAP", c.count}};
        for (int i = 0; i < c.listed; ++i) report.findings.push_back(findingSaying("GAP", std::to_string(i)));
        auto groups = QualityGroups::of(report);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].findings.size(), std::size_t(c.listed));
        EXPECT_EQ(groups[0].notListed(), c.notListed) << c.count;
    }
}

}  // namespace
