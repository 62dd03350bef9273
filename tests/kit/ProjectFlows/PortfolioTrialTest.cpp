// A search of a portfolio against the real engine, and its best trial run again: the study's own
// script texts with the trial's parameters and weights, filed as a run of the project's portfolio.
#include "ProjectFlowsSupport.h"
#include "core/io/Files.h"
#include "core/study/StudyPortfolio.h"
#include "kit/Model/FolderMark.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectStudies.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

TEST_F(ProjectFlowTest, APortfolioTrialRerunsTheStudysScriptsWithItsValuesUnderThePortfolio) {
    const fs::path folder = freshFolder();
    Recorded record;
    ProjectModel& m = openSample(folder, &record);
    m.portfolioActions().newPortfolio();
    ASSERT_TRUE(m.selectedPortfolio());
    const PortfolioFile made = *m.selectedPortfolio();
    await(m.portfolioActions().ensureChecks(made));
    const core::PortfolioSpec spec = m.portfolioSpecs().at(made.relativePath);
    ASSERT_EQ(spec.strategies.size(), 2u);

    // Search the first strategy's weight (30 % or 50 %) and two values of its first parameter.
    ASSERT_TRUE(m.studies().searchPlan());
    const SearchSubject subject = *m.studies().searchSubject();
    ASSERT_EQ(subject, SearchSubject::portfolio(made));
    std::optional<std::string> param;
    const SearchPlan declared = *m.studies().searchPlan();
    for (const auto& axis : declared.axes) {
        const bool firstParam = !param && !axis.isWeight && axis.name().rfind("0.", 0) == 0;
        if (firstParam) param = axis.name();
        const core::SearchRange range =
            firstParam ? core::SearchRange{axis.range.lo, axis.range.lo + axis.range.step, axis.range.step} : axis.range;
        m.studies().setSpace(axis.name(), SpaceAxis{range, firstParam}, subject);
    }
    ASSERT_TRUE(param) << "the first strategy declares no parameter";
    m.studies().setSpace("0.weight", SpaceAxis{{30, 50, 20}, true}, subject);
    ASSERT_TRUE(m.studies().canSearch()) << m.studies().searchPlan()->blocker().value_or("");
    m.studies().startSearch();
    ASSERT_TRUE(m.jobs().activeRun());
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
    ASSERT_EQ(m.searches().size(), 1u);
    const SearchEntry entry = m.searches()[0];
    EXPECT_EQ(m.studies().studySubject(entry), subject);
    EXPECT_FALSE(m.studies().script(entry));  // a portfolio study has no script subject
    auto read = m.study(entry);
    await(read);
    ASSERT_TRUE(read.result().search());
    const core::SearchFolder searched = *read.result().search();
    ASSERT_TRUE(searched.portfolio());
    ASSERT_EQ(searched.scripts.size(), 2u);
    ASSERT_TRUE(searched.best());
    const core::TrialRow best = *searched.best();
    ASSERT_EQ(best.params.count("0.weight"), 1u);
    ASSERT_EQ(best.params.count(*param), 1u);

    // The first strategy's script changes after the search: the rerun still uses the study's text.
    const ScriptFile firstScript = *m.portfolioActions().legs(made, spec)[0].script;
    core::writeFileAtomically(firstScript.url, core::readFile(firstScript.url) + "\n// edited after the search\n");
    record.announcements.clear();
    m.studies().runTrial(best, searched, entry);
    ASSERT_TRUE(m.jobs().activeRun());
    EXPECT_EQ(m.jobs().activeRun()->portfolio, made);
    EXPECT_FALSE(m.jobs().activeRun()->script);
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
    ASSERT_EQ(m.runs().size(), 1u);
    const RunEntry run = m.runs()[0];
    EXPECT_EQ(run.script, made.name());
    EXPECT_TRUE(holds(run.url, FolderMark::portfolio));
    EXPECT_EQ(*m.selection(), SidebarItem::run(run.id()));
    ASSERT_EQ(record.announcements.size(), 1u);
    EXPECT_EQ(record.announcements[0].rfind(made.name() + " finished. CAGR ", 0), 0u) << record.announcements[0];

    const auto ran = core::PortfolioSpec::decoded(core::readFile(run.url / "portfolio.json"));
    ASSERT_EQ(ran.strategies.size(), 2u);
    EXPECT_EQ(ran.mode, searched.portfolio()->mode);
    EXPECT_EQ(ran.strategies[0].weight, *core::StudyPortfolio::partsPerMillion(best.params.at("0.weight")));
    EXPECT_EQ(ran.strategies[1].weight, searched.portfolio()->strategies[1].weight);
    const std::string paramName = param->substr(2);
    ASSERT_EQ(ran.strategies[0].params.count(paramName), 1u);
    EXPECT_EQ(ran.strategies[0].params.at(paramName), best.params.at(*param));
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(core::readFile(run.url / "scripts" / (std::to_string(i) + ".qlm")), searched.scripts[i]) << i;

    // Using a trial's values saves them into the project's portfolio: a weight in percent becomes
    // millionths; a value named for a strategy the portfolio lacks is skipped.
    core::TrialRow chosen = best;
    chosen.params["0.weight"] = 37.5;
    chosen.params["7." + paramName] = 1;
    m.studies().useParams(chosen, entry);
    const auto saved = core::PortfolioSpec::decoded(core::readFile(made.url));
    ASSERT_EQ(saved.strategies.size(), 2u);
    EXPECT_EQ(saved.strategies[0].weight, 375000);
    EXPECT_EQ(saved.strategies[0].params.at(paramName), best.params.at(*param));
    EXPECT_EQ(saved.strategies[1].weight, spec.strategies[1].weight);
    EXPECT_EQ(m.portfolioSpecs().at(made.relativePath), saved);
    // The same values again write nothing.
    const auto written = fs::last_write_time(made.url);
    const std::string text = core::readFile(made.url);
    m.studies().useParams(chosen, entry);
    EXPECT_EQ(fs::last_write_time(made.url), written);
    EXPECT_EQ(core::readFile(made.url), text);

    // Without open data nothing starts.
    m.projectData().setOpenData(std::nullopt);
    m.studies().runTrial(best, searched, entry);
    EXPECT_FALSE(m.jobs().activeRun());
}
