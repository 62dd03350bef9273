// How the optimize section groups a plan's axes per strategy, titles its rows, says a strategy has
// nothing to search, stores only edits that leave an axis's default state, and counts the trials a
// search over weights leaves out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/Run/OptimizeGroups.h"
#include "kit/Run/PanelNotes.h"
#include "support/TestLocales.h"

using namespace qm;
using kit::OptimizeGroup;
using kit::SearchPlan;
using kit::SearchSetup;
using kit::SpaceAxis;
namespace Groups = kit::OptimizeGroups;

namespace {

using qmtest::english;

core::ParamInfo param(const std::string& name, double def, double lo, double hi, double step) {
    core::ParamInfo p;
    p.name = name;
    p.defaultValue = def;
    p.lo = lo;
    p.hi = hi;
    p.step = step;
    return p;
}

core::PortfolioSpec portfolioOf(std::vector<int64_t> weights) {
    core::PortfolioSpec spec;
    for (size_t i = 0; i < weights.size(); ++i) {
        core::PortfolioSpec::Strategy s;
        s.script = "s" + std::to_string(i) + ".qlm";
        s.weight = weights[i];
        spec.strategies.push_back(s);
    }
    return spec;
}

std::vector<std::string> names(const std::vector<SearchPlan::Axis>& axes) {
    std::vector<std::string> out;
    for (const auto& a : axes) out.push_back(a.name());
    return out;
}

kit::ScriptSettings spaceOf(std::map<std::string, SpaceAxis> space, SearchSetup setup = {}) {
    kit::ScriptSettings s;
    s.space = std::move(space);
    s.search = setup;
    return s;
}

const SearchPlan::Axis& axisNamed(const SearchPlan& plan, const std::string& name) {
    for (const auto& a : plan.axes)
        if (a.name() == name) return a;
    throw std::runtime_error("no axis " + name);
}

}  // namespace

TEST(OptimizeGroups, APortfolioHasAGroupPerStrategyWithItsParametersAndWeight) {
    const SearchPlan plan({{param("fast", 10, 5, 20, 5), param("slow", 50, 40, 60, 10)}, {}, {param("level", 3, 1, 5, 1)}},
                          portfolioOf({500000, 250000, 250000}), std::nullopt);
    const auto groups = Groups::of(plan, std::vector<std::string>{"Momentum", "Quiet", "Dips"});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].title, "1. Momentum");
    EXPECT_EQ(groups[1].title, "2. Quiet");
    EXPECT_EQ(groups[2].title, "3. Dips");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(groups[size_t(i)].index, i);
    EXPECT_EQ(names(groups[0].axes), (std::vector<std::string>{"0.fast", "0.slow", "0.weight"}));
    EXPECT_EQ(names(groups[1].axes), (std::vector<std::string>{"1.weight"}));
    EXPECT_EQ(names(groups[2].axes), (std::vector<std::string>{"2.level", "2.weight"}));

    // Row titles: the parameter's own name in a strategy's group, the weight as a percentage.
    EXPECT_EQ(Groups::axisTitle(groups[0].axes[1], true), "slow");
    EXPECT_EQ(Groups::axisTitle(groups[0].axes[2], true), "Weight, %");
    EXPECT_EQ(Groups::axisTitle(groups[2].axes[0], false), "2.level");
    // Only the strategy without parameters says so (its weight row still follows).
    EXPECT_FALSE(Groups::noParametersLine(groups[0], true));
    EXPECT_EQ(Groups::noParametersLine(groups[1], true), "This strategy has no parameters to search.");
    EXPECT_EQ(Groups::note(true),
              "The strategies run together in every trial. Each param or weight runs over its range; the rest keep the "
              "portfolio\u2019s values.");
}

TEST(OptimizeGroups, WithoutStrategyNamesEveryAxisGoesIntoOneUntitledGroup) {
    // A script.
    const SearchPlan script({param("entry_level", 10, 5, 30, 5)}, std::nullopt);
    auto groups = Groups::of(script, std::nullopt);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_FALSE(groups[0].title);
    EXPECT_EQ(names(groups[0].axes), (std::vector<std::string>{"entry_level"}));
    EXPECT_EQ(Groups::note(false), "Each runs over its range; the rest keep their values.");
    // A script with no parameters.
    const SearchPlan bare(std::vector<core::ParamInfo>{}, std::nullopt);
    groups = Groups::of(bare, std::nullopt);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(Groups::noParametersLine(groups[0], false), "This script has no parameters to search.");
    // A portfolio whose file does not read: full names in one group.
    const SearchPlan portfolio({{param("fast", 10, 5, 20, 5)}, {}}, portfolioOf({500000, 500000}), std::nullopt);
    groups = Groups::of(portfolio, std::nullopt);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(names(groups[0].axes), (std::vector<std::string>{"0.fast", "0.weight", "1.weight"}));
    EXPECT_EQ(Groups::axisTitle(groups[0].axes[0], false), "0.fast");
    // Names for fewer strategies than the plan has: axes of the missing ones are left out.
    groups = Groups::of(portfolio, std::vector<std::string>{"Only"});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(names(groups[0].axes), (std::vector<std::string>{"0.fast", "0.weight"}));
}

TEST(OptimizeGroups, AnEditBackAtTheDefaultStateStoresNothing) {
    // 12.5 % rounds to 15: the weight's default range is 5 to 35 by 5, off.
    const SearchPlan plan({{param("fast", 10, 5, 20, 5)}, {}}, portfolioOf({125000, 875000}), std::nullopt);
    const auto& fast = axisNamed(plan, "0.fast");
    const auto& weight = axisNamed(plan, "0.weight");
    EXPECT_EQ(weight.range, (core::SearchRange{5, 35, 5}));
    EXPECT_FALSE(weight.on);
    struct Case {
        const SearchPlan::Axis* axis;
        SpaceAxis edit;
        bool stored;
    } cases[] = {
        {&fast, {{5, 20, 5}, true}, false},    // back on over the declared range
        {&fast, {{5, 20, 5}, false}, true},    // turned off
        {&fast, {{10, 20, 5}, true}, true},    // From moved
        {&fast, {{5, 20, 2.5}, true}, true},   // Step moved
        {&weight, {{5, 35, 5}, false}, false}, // off around its weight
        {&weight, {{5, 35, 5}, true}, true},   // turned on
        {&weight, {{5, 40, 5}, false}, true},  // To moved while off
    };
    for (const auto& c : cases) {
        const auto entry = Groups::storedEntry(*c.axis, c.edit);
        EXPECT_EQ(entry.has_value(), c.stored) << c.axis->name() << " " << c.edit.range.lo << "…" << c.edit.range.hi;
        if (entry) { EXPECT_EQ(*entry, c.edit); }
    }
    // 87.5 % rounds to 90: the range stops at 100.
    EXPECT_EQ(axisNamed(plan, "1.weight").range, (core::SearchRange{70, 100, 5}));
}

TEST(OptimizeGroups, AWholeNumberParameterTakesAWholeStep) {
    auto whole = param("lookback", 50, 20, 200, 10);
    whole.whole = std::vector<int64_t>{20, 200};
    const SearchPlan plan({whole, param("frac", 0.5, 0.1, 0.9, 0.1)}, std::nullopt);
    const auto& lookback = axisNamed(plan, "lookback");
    const auto& frac = axisNamed(plan, "frac");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const SearchPlan::Axis* axis;
        double typed, taken;
    } cases[] = {
        {&lookback, 0.01, 1}, {&lookback, 0.5, 1},  {&lookback, 2.5, 3}, {&lookback, 2.4, 2},
        {&lookback, 7, 7},    {&lookback, 0, 0},    {&lookback, -3, -3}, // the row shows its problem
        {&frac, 0.01, 0.01},  {&frac, 2.5, 2.5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Groups::takenStep(*c.axis, c.typed), c.taken) << c.axis->name() << " step " << c.typed;
    EXPECT_TRUE(std::isnan(Groups::takenStep(lookback, nan)));
}

TEST(OptimizeGroups, TheLeftOutNoteCountsWeightsOverAHundredPercent) {
    const auto spec = portfolioOf({500000, 500000});
    const std::vector<std::vector<core::ParamInfo>> params{{param("fast", 10, 5, 20, 5)}, {}};
    // No searched weight: no note.
    EXPECT_FALSE(kit::PanelNotes::leftOutNote(SearchPlan(params, spec, std::nullopt), english));
    // 40, 50, 60 against the other's 50: only 60 goes over, for each of the 4 values of fast.
    SearchPlan one(params, spec, spaceOf({{"0.weight", SpaceAxis{{40, 60, 10}, true}}}));
    ASSERT_EQ(one.trialCount(), 12);
    ASSERT_EQ(one.leftOut(), 4);
    EXPECT_EQ(kit::PanelNotes::leftOutNote(one, english), "4 of them add up to more than 100% and are left out: 8 will run.");
    // Fast held: a single one left out.
    SearchPlan single(params, spec,
                      spaceOf({{"0.weight", SpaceAxis{{40, 60, 10}, true}}, {"0.fast", SpaceAxis{{5, 20, 5}, false}}}));
    ASSERT_EQ(single.leftOut(), 1);
    EXPECT_EQ(kit::PanelNotes::leftOutNote(single, english), "1 of them adds up to more than 100% and is left out: 2 will run.");
    // None over: no note.
    SearchPlan under(params, spec, spaceOf({{"0.weight", SpaceAxis{{30, 50, 10}, true}}}));
    ASSERT_EQ(under.leftOut(), 0);
    EXPECT_FALSE(kit::PanelNotes::leftOutNote(under, english));
    // A random sample can't say how many.
    SearchSetup random;
    random.kind = SearchSetup::Kind::random;
    SearchPlan sampled(params, spec, spaceOf({{"0.weight", SpaceAxis{{40, 60, 10}, true}}}, random));
    EXPECT_EQ(kit::PanelNotes::leftOutNote(sampled, english),
              "Trials whose weights add up to more than 100% are left out, so the sample may run fewer.");
}
