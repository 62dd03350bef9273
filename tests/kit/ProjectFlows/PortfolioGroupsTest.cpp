// The optimize section's groups as the project model gives them for a portfolio of the sample
// project, and the shown run's warnings as the Issues tab reads them, against a real engine.
#include "ProjectFlowsSupport.h"
#include "core/run/RunFolder.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Run/OptimizeGroups.h"
#include "kit/Run/RunWarningsLoad.h"
#include "support/RestampRun.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

TEST_F(ProjectFlowTest, APortfoliosGroupsFollowItsStrategiesAndTheirChecks) {
    ProjectModel& m = openSample(freshFolder());
    m.portfolioActions().newPortfolio();
    const PortfolioFile portfolio = m.portfolios().front();
    core::PortfolioSpec spec = m.portfolioSpecs().at(portfolio.relativePath);
    spec.strategies[1].name = "Second";
    m.contents().setSpec(spec, portfolio);
    await(m.portfolioActions().ensureChecks(portfolio));
    const auto plan = m.studies().searchPlan();
    ASSERT_TRUE(plan);
    const auto subject = SearchSubject::portfolio(portfolio);
    const auto groups = OptimizeGroups::of(m.contents(), m.studies(), subject, *plan);
    ASSERT_EQ(groups.size(), 2u);
    const auto legs = m.portfolioActions().legs(portfolio, spec);
    ASSERT_TRUE(legs[0].script);
    EXPECT_EQ(groups[0].title, "1. " + legs[0].script->name());
    EXPECT_EQ(groups[1].title, "2. Second");
    for (size_t i = 0; i < 2; ++i) {
        // The strategy's declared parameters in order, then its weight.
        ASSERT_TRUE(legs[i].check && legs[i].check->params);
        std::vector<std::string> expected;
        for (const auto& p : *legs[i].check->params) expected.push_back(std::to_string(i) + "." + p.name);
        expected.push_back(std::to_string(i) + ".weight");
        std::vector<std::string> shown;
        for (const auto& a : groups[i].axes) shown.push_back(a.name());
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(OptimizeGroups::noParametersLine(groups[i], true).has_value(), legs[i].check->params->empty());
    }
    // Saving a weight turned on and back off leaves nothing in the project file.
    const auto weight = groups[1].axes.back();
    m.studies().setSpace(weight.name(), OptimizeGroups::storedEntry(weight, SpaceAxis{weight.range, true}), subject);
    EXPECT_TRUE(m.studies().searchPlan()->axes.back().on);
    m.studies().setSpace(weight.name(), OptimizeGroups::storedEntry(weight, SpaceAxis{weight.range, false}), subject);
    EXPECT_EQ(m.file().scripts.count(portfolio.relativePath), 0u);
    // A script's subject keeps one untitled group.
    m.setSelection(SidebarItem::script(script(m, "rsi2_pullback").relativePath));
    await(m.scriptChecks().ensureCheck(script(m, "rsi2_pullback")));
    const auto scriptGroups = OptimizeGroups::of(m.contents(), m.studies(), *m.studies().searchSubject(), *m.studies().searchPlan());
    ASSERT_EQ(scriptGroups.size(), 1u);
    EXPECT_FALSE(scriptGroups[0].title);
}

TEST_F(ProjectFlowTest, TheShownRunsWarningsAreReadOnceAndFollowTheShownRun) {
    ProjectModel& m = openSample(freshFolder());
    m.setSelection(SidebarItem::script(script(m, "rsi2_pullback").relativePath));
    runToEnd(m, "rsi2_pullback");
    runToEnd(m, "rsi2_pullback");
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
    ASSERT_EQ(m.runs().size(), 2u);
    const RunEntry warned = m.runs()[0], unreadable = m.runs()[1];

    // Two warnings written into one run's file; the other run's daily rows gone.
    const std::vector<core::RunWarning> written{{"DATA_GAP", std::nullopt, std::nullopt, "First."},
                                                {"OTHER", std::nullopt, std::nullopt, "Second."}};
    core::writeFileAtomically(warned.url / "warnings.json", core::dumpCompact(core::toJson(written)));
    test::restampRunFolder(warned.url);
    fs::remove(unreadable.url / "daily.csv");
    m.forgetRunFolder(warned.id());
    m.forgetRunFolder(unreadable.id());

    RunWarningsLoad load(m.selectionState(), m.folders());
    int loads = 0;
    QObject::connect(&load, &RunWarningsLoad::loaded, [&] { ++loads; });
    m.setSelection(SidebarItem::run(warned.id()));
    load.follow();
    ASSERT_TRUE(spinUntil([&] { return loads == 1; }, 30000));
    EXPECT_EQ(load.warnings(), written);
    EXPECT_EQ(load.rows(), (std::vector<std::string>{"First.", "Second."}));
    EXPECT_EQ(load.header(), "rsi2_pullback run");
    // The same run again reads nothing.
    load.follow();
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(loads, 1);

    // A run whose folder can't be read: its predecessor's warnings stay until the read fails,
    // then none.
    m.setSelection(SidebarItem::run(unreadable.id()));
    load.follow();
    EXPECT_EQ(load.warnings(), written);
    ASSERT_TRUE(spinUntil([&] { return loads == 2; }, 30000));
    EXPECT_TRUE(load.warnings().empty());
    EXPECT_FALSE(load.header());

    // Only the newest ask writes: picking the warned run and at once no run leaves it empty.
    m.forgetRunFolder(warned.id());
    m.setSelection(SidebarItem::run(warned.id()));
    load.follow();
    m.setSelection(std::nullopt);
    ASSERT_FALSE(m.selectedRun());
    load.follow();
    spinUntil([] { return false; }, 500);
    EXPECT_TRUE(load.warnings().empty());
}
