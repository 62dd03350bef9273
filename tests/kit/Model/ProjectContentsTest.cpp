// The project's file and its lists on their own: what a listing anew announces and hands on, the
// portfolios' rename by another program, the runs that ran a portfolio, and a portfolio's contents
// written back.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/io/Files.h"
#include "kit/History/RunsViewState.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectError.h"
#include "support/ScratchDir.h"

using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// Two strategies of 500000 each, so two specs made here differ only in their script names. Tests
// rely on this to make contents that are equal or unequal on purpose.
qm::core::PortfolioSpec specOf(const std::string& first, const std::string& second) {
    qm::core::PortfolioSpec spec;
    spec.strategies = {{first, {}, 500000, std::nullopt}, {second, {}, 500000, std::nullopt}};
    return spec;
}

// A ProjectContents on a scratch folder, with its signals and asks recorded in plain members.
// `contents` is built from `dir` and `runsView`, so both must be declared before it. The callbacks
// capture `this`, so an instance must stay where it was constructed.
struct Lists {
    qm::test::ScratchDir dir{"contents"};
    RunsViewState runsView{dir.path()};
    ProjectContents contents{dir.path(), runsView};
    QStringList told;
    std::vector<std::pair<std::string, std::string>> moves;
    std::set<std::string> runNames, searchNames;
    int portfolioListings = 0;

    Lists() {
        QObject::connect(&contents, &ProjectContents::changed, [this](const QString& m) { told << m; });
        ProjectContents::Asks asks;
        asks.portfolioMoved = [this](const std::string& from, const std::string& to) { moves.emplace_back(from, to); };
        // Looks in the list as it stands at the time of the call and compares relative paths only.
        // An empty answer means the portfolio is no longer listed, and setSpec relies on that to
        // refuse a write.
        asks.listedPortfolio = [this](const PortfolioFile& p) -> std::optional<PortfolioFile> {
            for (const auto& listed : contents.portfolios())
                if (listed.relativePath == p.relativePath) return listed;
            return std::nullopt;
        };
        asks.portfoliosListed = [this] { ++portfolioListings; };
        // Each listing replaces the names recorded before, so the set shows what the latest one
        // found, not a running total.
        asks.runsListed = [this](const std::set<std::string>& names) { runNames = names; };
        asks.searchesListed = [this](const std::set<std::string>& names) { searchNames = names; };
        contents.setAsks(std::move(asks));
    }
    void writePortfolio(const std::string& relativePath, const qm::core::PortfolioSpec& spec) {
        // Makes the parent folders first, so a portfolio can be put in a subfolder such as `mixes`
        // without further setup.
        fs::create_directories((dir.path() / relativePath).parent_path());
        PortfolioFile{relativePath, dir.path() / relativePath}.write(spec);
    }
    // `manifest.json` is what makes a folder count as a finished run or search, and
    // `portfolio.json` marks a run that ran a portfolio. Their presence is enough for these tests,
    // so both hold just `{}`.
    void completeFolder(const std::string& parent, const std::string& name, bool portfolio = false) {
        fs::create_directories(dir.path() / parent / name);
        qm::core::writeFileAtomically(dir.path() / parent / name / "manifest.json", "{}");
        if (portfolio) qm::core::writeFileAtomically(dir.path() / parent / name / "portfolio.json", "{}");
    }
};

}  // namespace

TEST(ProjectContents, APortfolioRenamedByAnotherProgramIsFollowedOnlyWhenItsContentsCameWithIt) {
    // A rename on disk looks like one file gone and another added. It is taken as a move only if a
    // single new portfolio has the same spec as the lost one; with two newcomers none is recorded,
    // although one of them matches.
    struct Case {
        const char* name;
        bool sameSpec, secondPortfolioAdded;
        size_t moves;
    };
    for (const Case& c : {Case{"one went, one came with its spec", true, false, 1},
                          Case{"one went, one came with another spec", false, false, 0},
                          Case{"one went, two came", true, true, 0}}) {
        SCOPED_TRACE(c.name);
        Lists l;
        l.writePortfolio("Growth.qlmp", specOf("a.qlm", "b.qlm"));
        l.contents.reloadPortfolios();
        ASSERT_EQ(l.contents.portfolios().size(), 1u);
        // The change is made straight on disk between two listings, as another program would do
        // it, so `contents` learns of it only from the next reload.
        fs::remove(l.dir / "Growth.qlmp");
        l.writePortfolio("mixes/Income.qlmp", c.sameSpec ? specOf("a.qlm", "b.qlm") : specOf("a.qlm", "c.qlm"));
        if (c.secondPortfolioAdded) l.writePortfolio("Value.qlmp", specOf("d.qlm", "e.qlm"));
        // Drops what the first listing announced, so the check below sees the second one alone.
        l.told.clear();
        l.contents.reloadPortfolios();
        EXPECT_EQ(l.moves.size(), c.moves);
        if (c.moves == 1) EXPECT_EQ(l.moves.front(), std::make_pair(std::string("Growth.qlmp"), std::string("mixes/Income.qlmp")));
        // Both members are announced once and in this order, whether or not a move was recognised.
        EXPECT_EQ(l.told, (QStringList{"portfolios", "portfolioSpecs"}));
        // One call for each of the two reloads, the recognised move adding none.
        EXPECT_EQ(l.portfolioListings, 2);
        // The portfolios' contents are in step with the list as it is announced.
        for (const auto& p : l.contents.portfolios()) EXPECT_EQ(l.contents.portfolioSpecs().count(p.relativePath), 1u);
    }
}

TEST(ProjectContents, ListingAnewAnnouncesOnlyWhatChanged) {
    Lists l;
    l.writePortfolio("Growth.qlmp", specOf("a.qlm", "b.qlm"));
    l.completeFolder("runs", "trend-2026-01-02-0930");
    l.contents.reloadPortfolios();
    l.contents.reloadRuns();
    l.contents.reloadSearches();
    // The first round fills the lists and may announce them. The second finds the same files on
    // disk, so any signal after this point is a false one.
    l.told.clear();
    l.contents.reloadPortfolios();
    l.contents.reloadRuns();
    l.contents.reloadSearches();
    EXPECT_TRUE(l.told.isEmpty()) << l.told.join(",").toStdString();
    // Each listing still hands on the names it found.
    EXPECT_EQ(l.runNames, (std::set<std::string>{"trend-2026-01-02-0930"}));
    // This test makes no searches folder, so listing must also cope with having nothing to look
    // through.
    EXPECT_TRUE(l.searchNames.empty());
}

TEST(ProjectContents, TheRunsThatRanAPortfolioAreThoseWhoseFolderHoldsItsRecord) {
    Lists l;
    l.completeFolder("runs", "trend-2026-01-02-0930");
    l.completeFolder("runs", "Growth-2026-01-03-1000", true);
    fs::create_directories(l.dir / "runs" / "unfinished-2026-01-04-1100");  // no manifest: not a run
    l.completeFolder("searches", "trend-S-2026-01-05-1200");
    l.contents.reloadRuns();
    l.contents.reloadSearches();
    // Three folders stand under `runs`, but the one without a manifest is left out.
    EXPECT_EQ(l.contents.runs().size(), 2u);
    EXPECT_EQ(l.contents.portfolioRunIDs(), (std::set<std::string>{"Growth-2026-01-03-1000"}));
    EXPECT_EQ(l.runNames, (std::set<std::string>{"trend-2026-01-02-0930", "Growth-2026-01-03-1000"}));
    EXPECT_EQ(l.searchNames, (std::set<std::string>{"trend-S-2026-01-05-1200"}));
    // Checks only that each of the three was announced, not in which order or how often.
    EXPECT_TRUE(l.told.contains("runs") && l.told.contains("portfolioRunIDs") && l.told.contains("searches"));
}

TEST(ProjectContents, AContentIsWrittenOnlyToAListedPortfolioAndOnlyWhenItChanged) {
    Lists l;
    l.writePortfolio("Growth.qlmp", specOf("a.qlm", "b.qlm"));
    l.contents.reloadPortfolios();
    // Taken as a copy, so it stays valid if the list it came from is replaced.
    const PortfolioFile growth = l.contents.portfolios().front();

    // The modification time reveals a rewrite that the contents would not, since writing an equal
    // spec leaves the same text.
    const auto before = fs::last_write_time(growth.url);
    l.told.clear();
    l.contents.setSpec(specOf("a.qlm", "b.qlm"), growth);
    EXPECT_TRUE(l.told.isEmpty());
    EXPECT_EQ(fs::last_write_time(growth.url), before);

    l.contents.setSpec(specOf("a.qlm", "c.qlm"), growth);
    // Only the specs are announced, because the list of portfolios is the same as before. The new
    // spec must then be found both in the file and in memory.
    EXPECT_EQ(l.told, QStringList{"portfolioSpecs"});
    EXPECT_EQ(growth.read(), specOf("a.qlm", "c.qlm"));
    EXPECT_EQ(l.contents.portfolioSpecs().at("Growth.qlmp"), specOf("a.qlm", "c.qlm"));

    // A portfolio no longer listed is not written back under its old name.
    const PortfolioFile gone{"Gone.qlmp", l.dir / "Gone.qlmp"};
    // The lookup in `Lists` finds no `Gone.qlmp`, so setSpec must throw, and no file may appear at
    // that path.
    EXPECT_THROW(l.contents.setSpec(specOf("a.qlm", "b.qlm"), gone), ProjectError);
    EXPECT_FALSE(fs::exists(gone.url));
}

TEST(ProjectContents, TheFileIsAssignedOnlyOnceItIsWritten) {
    Lists l;
    ProjectFile file;
    file.data = "Sample";
    l.contents.writeProjectFile(file);
    // After a successful write, the file held in memory and the one loaded from disk must both
    // equal what was passed in.
    EXPECT_EQ(l.contents.file(), file);
    EXPECT_EQ(Project::load(l.dir.path()).file, file);
    // A folder that can't hold the file (a file stands where it would be): the write fails and
    // the file held stays.
    qm::core::writeFileAtomically(l.dir / "taken", "");
    // Its project folder is a regular file, so nothing can be created inside it.
    ProjectContents elsewhere{l.dir / "taken", l.runsView};
    ProjectFile other = file;
    // Gives `other` a value the second object has never held, so the inequality below shows that
    // the failed write was not taken over into memory.
    other.data = "Other";
    EXPECT_ANY_THROW(elsewhere.writeProjectFile(other));
    EXPECT_NE(elsewhere.file(), other);
}
