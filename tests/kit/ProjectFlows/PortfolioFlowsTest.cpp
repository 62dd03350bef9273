// Portfolios on the sample project against a real engine: made, edited, run as one job, renamed,
// duplicated and moved to a trash folder and back.
#include "ProjectFlowsSupport.h"
#include "core/io/Files.h"
#include "kit/Model/FolderMark.h"
#include "kit/Model/PortfolioEdits.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectJobs.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

const PortfolioFile& portfolioNamed(const ProjectModel& m, const std::string& name) {
    for (const auto& p : m.portfolios())
        if (p.name() == name) return p;
    throw std::runtime_error("no portfolio " + name);
}

}  // namespace

TEST_F(ProjectFlowTest, APortfolioRunsItsStrategiesTogetherAsOneJob) {
    const fs::path folder = freshFolder();
    Recorded record;
    ProjectModel& m = openSample(folder, &record);
    ASSERT_GE(m.scripts().size(), 3u);

    m.portfolioActions().newPortfolio();
    const PortfolioFile made = portfolioNamed(m, "untitled");
    EXPECT_EQ(made.relativePath, "untitled.qlmp");
    EXPECT_EQ(*m.selection(), SidebarItem::portfolio("untitled.qlmp"));
    core::PortfolioSpec spec = m.portfolioSpecs().at("untitled.qlmp");
    ASSERT_EQ(spec.strategies.size(), 2u);
    EXPECT_EQ(spec.strategies[0].script, m.scripts()[0].relativePath);
    EXPECT_EQ(spec.strategies[1].weight, 500'000);
    m.portfolioActions().newPortfolio();  // a second one while the first keeps its name
    EXPECT_NO_THROW(portfolioNamed(m, "untitled 2"));
    m.setSelection(SidebarItem::portfolio("untitled.qlmp"));

    // Add momentum_rotation, weigh 40/30/30 and set a parameter of it.
    const ScriptFile momentum = script(m, "momentum_rotation");
    spec.strategies.push_back(PortfolioEdits::added(spec, made.path(momentum)));
    EXPECT_EQ(spec.strategies.back().weight, 100'000);  // the first two take all of it
    spec.strategies[0].weight = *PortfolioEdits::weight("40");
    spec.strategies[1].weight = *PortfolioEdits::weight("30");
    spec.strategies[2].weight = *PortfolioEdits::weight("30");
    m.contents().setSpec(spec, made);
    await(m.portfolioActions().ensureChecks(made));
    const auto legs = m.portfolioActions().legs(made, spec);
    for (const auto& leg : legs) ASSERT_TRUE(leg.check);  // every strategy's script checked
    // Change a parameter of a strategy that declares one.
    size_t withParams = legs.size();
    for (size_t i = 0; i < legs.size() && withParams == legs.size(); ++i)
        if (legs[i].check->params && !legs[i].check->params->empty()) withParams = i;
    ASSERT_LT(withParams, legs.size());
    const core::ParamInfo first = legs[withParams].check->params->front();
    spec.strategies[withParams].params[first.name] = first.defaultValue;
    spec.mode = core::PortfolioMode::sleeves;
    spec.rebalance = PortfolioEdits::rebalance(PortfolioEdits::Choice::month, std::nullopt);
    m.contents().setSpec(spec, made);
    EXPECT_EQ(made.read(), spec);  // written through
    EXPECT_EQ(m.portfolioActions().portfolioTarget(), made);
    EXPECT_TRUE(m.portfolioActions().problems(made).empty()) << m.portfolioActions().problems(made).front();
    EXPECT_TRUE(m.canRunSelection());

    // Over 100 %: a readiness problem, and Run does nothing.
    auto over = spec;
    over.strategies[0].weight = 600'000;
    m.contents().setSpec(over, made);
    EXPECT_FALSE(m.portfolioActions().problems(made).empty());
    EXPECT_FALSE(m.canRunSelection());
    m.runSelection();
    EXPECT_FALSE(m.jobs().activeRun());
    m.contents().setSpec(spec, made);

    m.runSelection();
    ASSERT_TRUE(m.jobs().activeRun());
    EXPECT_EQ(m.jobs().activeRun()->portfolio, made);
    EXPECT_FALSE(m.jobs().activeRun()->script);
    EXPECT_FALSE(m.canRunSelection());
    const fs::path runFolder = m.jobs().activeRun()->folder;
    // Not renamed while its run is under way: the run would finish under the old name.
    try {
        m.portfolioActions().renamePortfolio(made, "Growth");
        ADD_FAILURE() << "renamed while its run was under way";
    } catch (const ProjectError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "\u201cuntitled\u201d can\u2019t be renamed while it runs. Rename it once the job has finished or been stopped.");
    }
    EXPECT_TRUE(fs::exists(made.url));
    // Nor moved to the Trash: the run would land attached to no portfolio.
    try {
        m.portfolioActions().trashPortfolio(made, [](const fs::path& url) { return url; });
        ADD_FAILURE() << "moved to the Trash while its run was under way";
    } catch (const ProjectError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "\u201cuntitled\u201d can\u2019t be moved to the Trash while it runs. Move it to the Trash once the "
                  "job has finished or been stopped.");
    }
    EXPECT_TRUE(fs::exists(made.url));
    EXPECT_EQ(m.tries().retiring.count(made.relativePath), 0u);
    EXPECT_FALSE(m.undo().undoNotice().has_value());
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
    EXPECT_TRUE(holds(runFolder, FolderMark::portfolio));
    EXPECT_EQ(*m.selection(), SidebarItem::run(runFolder.filename().string()));
    EXPECT_EQ(m.tabs().runTab(), RunTab::overview);
    ASSERT_EQ(record.announcements.size(), 1u);
    EXPECT_EQ(record.announcements[0].rfind("untitled finished. CAGR ", 0), 0u) << record.announcements[0];
    ASSERT_TRUE(spinUntil([&] { return m.file().triesHead.has_value(); }, 60000));
    EXPECT_NE(core::readFile(folder / "tries.jsonl").find("untitled.qlmp"), std::string::npos);

    // With its run selected the portfolio is still the target; a rename keeps the tries.
    EXPECT_EQ(m.portfolioActions().portfolioTarget(), made);
    m.setSelection(SidebarItem::portfolio(made.relativePath));
    const PortfolioFile renamed = m.portfolioActions().renamePortfolio(made, "Growth.qlmp");
    EXPECT_EQ(renamed.relativePath, "Growth.qlmp");
    EXPECT_EQ(*m.selection(), SidebarItem::portfolio("Growth.qlmp"));
    EXPECT_THROW(m.portfolioActions().renamePortfolio(renamed, "untitled 2"), std::exception);
    EXPECT_EQ(*m.selection(), SidebarItem::portfolio("Growth.qlmp"));
    ASSERT_TRUE(spinUntil(
        [&] { return core::readFile(folder / "tries.jsonl").find("Growth.qlmp") != std::string::npos; }, 60000));
    // The run made under the old name goes with the portfolio, in the folder it was written to.
    const std::string run = runFolder.filename().string();
    EXPECT_EQ(m.runEntry(run)->script, "Growth");
    EXPECT_TRUE(fs::exists(runFolder));
    EXPECT_EQ(Project::load(folder).file.runOwners.at(run), "Growth");
    m.setSelection(SidebarItem::run(run));
    EXPECT_EQ(m.portfolioActions().portfolioTarget(), renamed);
    m.setSelection(SidebarItem::portfolio(renamed.relativePath));
    ASSERT_TRUE(m.selectedRun());
    EXPECT_EQ(m.selectedRun()->id(), run);
    m.setSelection(SidebarItem::portfolio("untitled 2.qlmp"));
    EXPECT_FALSE(m.selectedRun());

    const PortfolioFile copy = m.portfolioActions().duplicatePortfolio(renamed);
    EXPECT_EQ(copy.relativePath, "Growth copy.qlmp");
    EXPECT_EQ(*m.selection(), SidebarItem::portfolio("Growth copy.qlmp"));
    EXPECT_EQ(copy.read(), renamed.read());
}

TEST_F(ProjectFlowTest, APortfolioInTheTrashComesBackWithUndo) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    std::vector<std::function<void()>> undos;
    m.undo().registrar = [&](const std::string& name, std::function<void()> undo) {
        EXPECT_EQ(name, "Move to Trash");
        undos.push_back(std::move(undo));
    };
    m.portfolioActions().newPortfolio();
    m.portfolioActions().newPortfolio();
    m.portfolioActions().newPortfolio();
    ASSERT_EQ(m.portfolios().size(), 3u);
    const fs::path trash = folder.parent_path() / "Trash";
    fs::create_directories(trash);
    auto toTrash = [&](const fs::path& url) {
        const fs::path to = trash / url.filename();
        fs::rename(url, to);
        return to;
    };

    // The selected middle one goes: the one after it takes its place in the selection.
    const PortfolioFile middle = m.portfolios()[1];
    const PortfolioFile last = m.portfolios()[2];
    m.setSelection(SidebarItem::portfolio(middle.relativePath));
    m.portfolioActions().trashPortfolio(middle, toTrash);
    EXPECT_FALSE(fs::exists(middle.url));
    EXPECT_EQ(m.portfolios().size(), 2u);
    EXPECT_TRUE(m.tries().retiring.count(middle.relativePath));
    EXPECT_EQ(*m.selection(), SidebarItem::portfolio(last.relativePath));
    ASSERT_TRUE(m.undo().undoNotice());
    EXPECT_EQ(m.undo().undoNotice()->message, "Moved " + middle.name() + " to the Trash.");

    ASSERT_EQ(undos.size(), 1u);
    undos[0]();
    EXPECT_TRUE(fs::exists(middle.url));
    EXPECT_FALSE(m.tries().retiring.count(middle.relativePath));
    EXPECT_EQ(m.portfolios().size(), 3u);
    EXPECT_EQ(*m.selection(), SidebarItem::portfolio(middle.relativePath));

    // A remover that fails changes nothing; an unselected removal keeps the selection.
    EXPECT_THROW(m.portfolioActions().removePortfolio(last, [](const fs::path&) { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_EQ(m.portfolios().size(), 3u);
    EXPECT_FALSE(m.tries().retiring.count(last.relativePath));
    m.portfolioActions().removePortfolio(last, [](const fs::path& url) { fs::remove(url); });
    EXPECT_EQ(*m.selection(), SidebarItem::portfolio(middle.relativePath));
    // Removing the selected last one selects the new last; the only one, the first script.
    m.portfolioActions().removePortfolio(middle, [](const fs::path& url) { fs::remove(url); });
    EXPECT_EQ(*m.selection(), SidebarItem::portfolio(m.portfolios().back().relativePath));
    m.portfolioActions().removePortfolio(m.portfolios().back(), [](const fs::path& url) { fs::remove(url); });
    EXPECT_EQ(*m.selection(), SidebarItem::script(m.scripts().front().relativePath));
}
