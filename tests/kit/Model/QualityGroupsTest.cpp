// Grouping a data-quality report's findings by code.
#include <gtest/gtest.h>

#include "kit/Model/QualityGroups.h"

using namespace qm;
using namespace qm::kit;

namespace {

core::QualityFinding findingSaying(const std::string& code, const std::string& message) {
    return core::QualityFinding{code, std::nullopt, std::nullopt, message, std::nullopt, std::nullopt};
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

namespace {

// A finding's line names its security by ticker, its name in the hover tip, never by the store's id.
TEST(QualityFindingText, NamesTheSecurityByTickerAndName) {
    struct Case {
        std::optional<int64_t> id;
        std::optional<std::string> ticker;
        std::optional<std::string> name;
        std::string shown;
        std::string tip;
    };
    const Case cases[] = {
        {412, "WUKY", "Wuky Holdings", "WUKY", "WUKY \u00b7 Wuky Holdings\nWUKY’s close rose 150% in a day."},
        {412, "WUKY", std::nullopt, "WUKY", "WUKY\nWUKY’s close rose 150% in a day."},
        {412, "WUKY", "", "WUKY", "WUKY\nWUKY’s close rose 150% in a day."},
        // Data without tickers names the security by its name.
        {412, std::nullopt, "Wuky Holdings", "Wuky Holdings", "Wuky Holdings\nWUKY’s close rose 150% in a day."},
        {412, "", "Wuky Holdings", "Wuky Holdings", "Wuky Holdings\nWUKY’s close rose 150% in a day."},
        // An older engine, or an id two securities hold: no ticker, and no id shown either.
        {412, std::nullopt, std::nullopt, "\u2014", "WUKY’s close rose 150% in a day."},
        {std::nullopt, std::nullopt, std::nullopt, "\u2014", "WUKY’s close rose 150% in a day."},
    };
    for (const auto& c : cases) {
        core::QualityFinding f = findingSaying("OUTLIER", "WUKY’s close rose 150% in a day.");
        if (c.id) f.security = core::SecurityID{*c.id};
        f.ticker = c.ticker;
        f.name = c.name;
        EXPECT_EQ(QualityFindingText::security(f), c.shown) << c.tip;
        EXPECT_EQ(QualityFindingText::tip(f), c.tip);
        EXPECT_EQ(QualityFindingText::security(f).find("412"), std::string::npos);
    }
}

}  // namespace

namespace {

// A finding's sentence writes its days as the views write days, in the locale's order, also in
// the hover tip: never "2019-03-04" beside the day column's "Mar 4, 2019".
TEST(QualityFindingText, TheSentenceWritesItsDaysAsTheViewsDo) {
    core::QualityFinding f = findingSaying("GAP", "WUKY has no bars on 7 trading days from 2019-03-04.");
    f.security = core::SecurityID{412};
    f.ticker = "WUKY";
    const QLocale english(QLocale::English, QLocale::UnitedStates), german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(QualityFindingText::sentence(f, english), "WUKY has no bars on 7 trading days from Mar 4, 2019.");
    EXPECT_EQ(QualityFindingText::tip(f, english), "WUKY\nWUKY has no bars on 7 trading days from Mar 4, 2019.");
    const std::string inGerman = QualityFindingText::sentence(f, german);
    EXPECT_EQ(inGerman.find("2019-03-04"), std::string::npos) << inGerman;
    EXPECT_NE(inGerman.find("4. M"), std::string::npos) << inGerman;
}

}  // namespace
