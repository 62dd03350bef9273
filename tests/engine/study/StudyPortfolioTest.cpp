// A portfolio as a study sees it: flat names split by strategy, a trial's values turned back into
// the portfolio it runs, the study's portfolio record and the weights by fold of a joined run.
#include <gtest/gtest.h>

#include "core/json/Json.h"
#include "engine/study/StudyPortfolio.h"

using namespace qm;
namespace study = qm::engine::study;

namespace {

core::PortfolioRun twoStrategies() {
    core::PortfolioRun p;
    p.mode = core::PortfolioMode::sleeves;
    p.strategies = {{"a-script", {{"fast", 5}}, 600'000, "Trend"}, {"b-script", {}, 400'000, std::nullopt}};
    return p;
}

}  // namespace

TEST(StudyPortfolio, SplitsFlatNames) {
    struct Case {
        const char* name;
        std::optional<std::pair<int64_t, std::string>> split;
    };
    for (const Case& c : {Case{"0.lookback", std::make_pair(int64_t{0}, std::string("lookback"))},
                          Case{"2.", std::make_pair(int64_t{2}, std::string())}, Case{"1.a.b", std::make_pair(int64_t{1}, std::string("a.b"))},
                          Case{"lookback", std::nullopt}, Case{".x", std::nullopt}, Case{"x.y", std::nullopt},
                          Case{"1e2.x", std::nullopt}})
        EXPECT_EQ(study::portfolioSplitName(c.name), c.split) << c.name;
}

TEST(StudyPortfolio, TrialValuesBecomeEachStrategysParamsAndWeights) {
    const core::PortfolioRun base = twoStrategies();
    core::ParamInfo fast{.name = "fast", .defaultValue = 10, .lo = 2, .hi = 50, .step = 1};
    core::ParamInfo slow{.name = "slow", .defaultValue = 50, .lo = 20, .hi = 200, .step = 10};
    const auto declared = study::portfolioDeclared(base, {{fast}, {fast, slow}});
    ASSERT_EQ(declared.size(), 3u);
    EXPECT_EQ(declared[0].name, "0.fast");
    EXPECT_EQ(declared[0].defaultValue, 5);  // the portfolio's own value
    EXPECT_EQ(declared[1].name, "1.fast");
    EXPECT_EQ(declared[1].defaultValue, 10);
    EXPECT_EQ(declared[2].name, "1.slow");

    const auto run = study::portfolioOfTrial(base, {{"0.fast", 8}, {"1.slow", 90}, {"0.weight", 37.5}, {"7.fast", 1}, {"level", 3}});
    EXPECT_EQ(run.strategies[0].params, (std::map<std::string, double>{{"fast", 8}}));
    EXPECT_EQ(run.strategies[1].params, (std::map<std::string, double>{{"slow", 90}}));
    EXPECT_EQ(run.strategies[0].weight, 375'000);
    EXPECT_EQ(run.strategies[1].weight, 400'000);
    EXPECT_EQ(run.strategies[0].source, "a-script");
    EXPECT_EQ(study::portfolioWeights(base, {{"1.weight", 12.34567}}), (std::vector<int64_t>{600'000, 123'457}));
}

TEST(StudyPortfolio, StudyRecordAndWeightSegments) {
    core::PortfolioRun p = twoStrategies();
    EXPECT_EQ(core::dumpCompact(study::portfolioStudySpec(p)),
              R"({"mode":"sleeves","strategies":[{"name":"Trend","weight":600000},{"weight":400000}]})");
    const core::Day d1 = *core::Day::fromIso("2024-01-02"), d2 = *core::Day::fromIso("2024-04-01"),
                    d3 = *core::Day::fromIso("2024-07-01");
    const auto segments = study::portfolioWeightSegments(
        {{d1, {600'000, 400'000}}, {d2, {600'000, 400'000}}, {d3, {300'000, 400'000}}});
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].from, d3);
    EXPECT_EQ(segments[0].weights, (std::vector<int64_t>{300'000, 400'000}));
}
