// What follows a script or portfolio renamed or moved, on its own: a script found through the
// paths it took after a mark, an owner's name through the renames of its kind, a portfolio moved
// by another program found where it went, a script moved on disk recorded only once the project
// file says so, and the marks, places and selection of a renamed script following it.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/History/RunsViewState.h"
#include "kit/Model/ProjectPreviews.h"
#include "kit/Model/ProjectRenames.h"
#include "kit/Run/RunPanelMemory.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;

namespace {

using Moves = std::vector<std::pair<std::string, std::string>>;

// The second field stays empty and nothing is written to disk under the path, since these tests
// compare scripts by relativePath alone.
ScriptFile listedScript(const std::string& relativePath) { return ScriptFile{relativePath, {}}; }

// A window's lists and state held as the project model holds them, with every ask recorded.
struct RenamesWindow {
    // Declared first because members are built in the order they stand: runsView, home and
    // previews all take dir.path() in their initialisers.
    test::ScratchDir dir{"project-renames"};
    ProjectFile file;
    std::vector<ScriptFile> scripts;
    std::vector<PortfolioFile> portfolios;
    std::vector<RunEntry> runs;
    std::vector<SearchEntry> searches;
    std::set<std::string> portfolioRunIDs;
    std::map<std::string, ResultsItem> chosenResults;
    std::vector<SidebarItem> visited;
    std::optional<SidebarItem> lastProjectSelection;
    std::optional<SidebarItem> selection;
    RunPanelMemory runPanel;
    RunsViewState runsView{dir.path()};
    // Has to stand before previews, whose initialiser is handed it.
    std::filesystem::path home = dir.path();
    ProjectPreviews previews{dir.path(), file, home, [](const ProjectFile&) {}};

    // Read when saveIfChanged runs, not when the window is built, so a test can set it on a
    // finished window.
    bool saveFails = false;
    int saves = 0, runReloads = 0;
    std::map<std::string, std::string> baselines;  // owner -> run folder name
    std::vector<ProjectPlace> places;
    Moves unsavedMoves, checkMoves, triesMoves, textMoves;
    std::vector<std::string> scansForgotten;

    // Last of the members, because its initialiser names nearly all the others. Reads is filled by
    // position, so the order in the braces matters. The functions from asks() capture this, so a
    // window has to stay where it was built; each test makes its own and doesn't copy it.
    ProjectRenames renames{ProjectRenames::Reads{file, scripts, portfolios, runs, searches, portfolioRunIDs, chosenResults,
                                                 visited, lastProjectSelection, selection, runPanel, runsView, previews},
                           asks()};

    ProjectRenames::Asks asks() {
        ProjectRenames::Asks a;
        // The throw comes before the count and the assignment, so a failed save leaves both file
        // and saves as they were. Otherwise each call counts as a save; the copy isn't compared
        // with what is held.
        a.saveIfChanged = [this](const ProjectFile& copy) {
            if (saveFails) throw std::runtime_error("The project file can't be written.");
            ++saves;
            file = copy;
        };
        // Only counts the ask: runs keeps the entries the test put there.
        a.reloadRuns = [this] { ++runReloads; };
        a.reloadSearches = [] {};
        a.setChosenResults = [this](std::map<std::string, ResultsItem> chosen) { chosenResults = std::move(chosen); };
        // An owner without a baseline gives nullopt, not an empty folder name.
        a.baselineOf = [this](const std::string& owner) -> std::optional<std::string> {
            if (auto it = baselines.find(owner); it != baselines.end()) return it->second;
            return std::nullopt;
        };
        // Erasing before assigning turns {a: base-a} into {b: base-a}, and would keep the entry if
        // both names were the same.
        a.passBaseline = [this](const std::string& from, const std::string& to, const std::string& run) {
            baselines.erase(from);
            baselines[to] = run;
        };
        // Each place is replaced by what the change makes of it, so a change has to hand back
        // unrelated places as they are.
        a.rewritePlaces = [this](const std::function<ProjectPlace(const ProjectPlace&)>& change) {
            for (auto& place : places) place = change(place);
        };
        a.setVisited = [this](std::vector<SidebarItem> list) { visited = std::move(list); };
        a.setLastProjectSelection = [this](std::optional<SidebarItem> item) { lastProjectSelection = std::move(item); };
        a.setSelection = [this](std::optional<SidebarItem> item) { selection = std::move(item); };
        // The four kinds of move are kept in lists of their own, so a test can tell which were
        // asked for and which were left out.
        a.moveUnsavedText = [this](const std::string& from, const std::string& to) { unsavedMoves.emplace_back(from, to); };
        a.moveCheck = [this](const std::string& from, const std::string& to) { checkMoves.emplace_back(from, to); };
        a.moveTries = [this](const std::string& from, const std::string& to) { triesMoves.emplace_back(from, to); };
        a.moveKnownText = [this](const std::string& from, const std::string& to) { textMoves.emplace_back(from, to); };
        a.forgetRunFolder = [](const std::string&) {};
        a.forgetScan = [this](const std::string& relativePath) { scansForgotten.push_back(relativePath); };
        return a;
    }

    // The folder name is what portfolioRunIDs and the project file's runOwners know a run by. The
    // folder itself isn't created.
    RunEntry run(const std::string& folderName, const std::string& owner) const {
        return RunEntry{dir.path() / "runs" / folderName, std::nullopt, owner};
    }
};

}  // namespace

// The mark is a number of moves already noted: scriptNow follows only the moves after it, in the
// order noted, and then the path reached must be in the list of scripts.
TEST(ProjectRenames, AScriptIsFoundThroughThePathsItTookAfterTheMark) {
    struct Case {
        const char* name;
        Moves moves;
        std::vector<std::string> listed;
        std::string asked;
        size_t movesBefore;
        std::optional<std::string> found;
    };
    // Asked for a.qlm with mark 0, both moves apply: a.qlm, b.qlm, dir/c.qlm. With mark 1 only the
    // second is left, which doesn't start at a.qlm, so the path stays a.qlm, and that isn't
    // listed.
    const Moves chain{{"a.qlm", "b.qlm"}, {"b.qlm", "dir/c.qlm"}};
    // A removal is noted as a move to a path beginning with the byte 1, and putting the script
    // back as a move from it, so the same walk covers both. The escape \x01 ends before the r,
    // which is no hex digit.
    const std::vector<Case> cases{
        {"no moves", {}, {"a.qlm"}, "a.qlm", 0, "a.qlm"},
        {"renamed twice", chain, {"dir/c.qlm"}, "a.qlm", 0, "dir/c.qlm"},
        {"only the moves after the mark", chain, {"dir/c.qlm"}, "a.qlm", 1, std::nullopt},
        {"from the middle of the chain", chain, {"dir/c.qlm"}, "b.qlm", 1, "dir/c.qlm"},
        {"every move already behind the mark", chain, {"b.qlm"}, "b.qlm", 2, "b.qlm"},
        {"removed and put back", {{"a.qlm", "\x01removed-1"}, {"\x01removed-1", "a.qlm"}}, {"a.qlm"}, "a.qlm", 0, "a.qlm"},
        {"removed", {{"a.qlm", "\x01removed-1"}}, {"b.qlm"}, "a.qlm", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenamesWindow w;
        for (const auto& path : c.listed) w.scripts.push_back(listedScript(path));
        for (const auto& [from, to] : c.moves) w.renames.noteScriptMove(from, to);
        // The count a caller would keep as its mark: a later search from it skips every move noted
        // so far.
        EXPECT_EQ(w.renames.scriptMoves(), c.moves.size());
        const auto now = w.renames.scriptNow(listedScript(c.asked), c.movesBefore);
        // Must stop the test when the two differ, because the next check reads c.found whenever
        // now holds a script, and reading an empty optional is undefined.
        ASSERT_EQ(now.has_value(), c.found.has_value());
        if (now) EXPECT_EQ(now->relativePath, *c.found);
    }
}

TEST(ProjectRenames, AnOwnersNameFollowsOnlyTheRenamesOfItsKindSinceTheMark) {
    RenamesWindow w;
    // The last argument tells the kind: false for a script, true for a portfolio. Both kinds share
    // one numbered sequence, so a mark counts renames of either.
    w.renames.noteRename("Alpha", "Beta", false);
    w.renames.noteRename("Alpha", "Mix", true);
    w.renames.noteRename("Beta", "Gamma", false);
    EXPECT_EQ(w.renames.renameCount(), 3u);
    // Alpha becomes Beta by the first rename, the second is passed over as a portfolio's, and the
    // third makes it Gamma.
    EXPECT_EQ(w.renames.ownerNow("Alpha", false, 0), "Gamma");
    EXPECT_EQ(w.renames.ownerNow("Alpha", true, 0), "Mix") << "a portfolio named like a script follows its own renames";
    EXPECT_EQ(w.renames.ownerNow("Alpha", false, 1), "Alpha") << "a rename before the mark is not followed";
    EXPECT_EQ(w.renames.ownerNow("Beta", false, 1), "Gamma");
    // A name that no rename touches comes back unchanged, whether or not anything has that name.
    EXPECT_EQ(w.renames.ownerNow("Other", false, 0), "Other");
}

TEST(ProjectRenames, APortfolioMovedByAnotherProgramIsFoundWhereItWent) {
    RenamesWindow w;
    w.portfolios = {PortfolioFile{"mixes/Growth.qlmp", {}}, PortfolioFile{"Value.qlmp", {}}};
    w.renames.notePortfolioMove("Old.qlmp", "Middle.qlmp");
    w.renames.notePortfolioMove("Middle.qlmp", "mixes/Growth.qlmp");
    // Neither Here.qlmp nor There.qlmp is listed, so following these two moves never reaches a
    // listed portfolio; the search has to end by itself.
    w.renames.notePortfolioMove("Here.qlmp", "There.qlmp");
    w.renames.notePortfolioMove("There.qlmp", "Here.qlmp");

    auto found = w.renames.listedPortfolio(PortfolioFile{"Old.qlmp", {}});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->relativePath, "mixes/Growth.qlmp");
    // A portfolio still listed under its own path is found without any move.
    found = w.renames.listedPortfolio(PortfolioFile{"Value.qlmp", {}});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->relativePath, "Value.qlmp");
    EXPECT_FALSE(w.renames.listedPortfolio(PortfolioFile{"Gone.qlmp", {}}));
    EXPECT_FALSE(w.renames.listedPortfolio(PortfolioFile{"Here.qlmp", {}})) << "moves that go round in a circle end";
}

TEST(ProjectRenames, AScriptMovedOnDiskIsRecordedOnlyOnceTheProjectFileSaysSo) {
    for (const bool saveFails : {false, true}) {
        SCOPED_TRACE(saveFails ? "the project file unwritable" : "the project file written");
        RenamesWindow w;
        w.saveFails = saveFails;
        w.file.scripts["a.qlm"].params["n"] = 3;
        // All three runs matter: run-a should change owner, mix-a has the same owner name but is
        // marked as a portfolio's run below, and run-other belongs to another name.
        w.runs = {w.run("run-a", "a"), w.run("mix-a", "a"), w.run("run-other", "other")};
        w.portfolioRunIDs = {"mix-a"};
        w.runPanel.setParamProblems({{"a.qlm", "n must be whole"}});
        w.scripts = {listedScript("dir/b.qlm")};

        const bool recorded = w.renames.recordScriptMovedOnDisk(listedScript("a.qlm"), listedScript("dir/b.qlm"));
        EXPECT_EQ(recorded, !saveFails);
        // A failed save comes back as false, not as an exception, and must leave no trace: the
        // project file, parameter problems, checks, tries and noted moves all stay under the old
        // path. Hence the save has to come before any of the other changes.
        if (saveFails) {
            EXPECT_EQ(w.saves, 0);
            EXPECT_TRUE(w.file.scripts.count("a.qlm"));
            EXPECT_TRUE(w.file.runOwners.empty());
            EXPECT_TRUE(w.checkMoves.empty());
            EXPECT_TRUE(w.triesMoves.empty());
            EXPECT_TRUE(w.runPanel.paramProblems().count("a.qlm"));
            EXPECT_EQ(w.renames.scriptMoves(), 0u);
            EXPECT_EQ(w.renames.renameCount(), 0u);
            continue;
        }
        EXPECT_EQ(w.saves, 1);
        EXPECT_FALSE(w.file.scripts.count("a.qlm"));
        ASSERT_TRUE(w.file.scripts.count("dir/b.qlm"));
        // The script's stored settings move whole to the new path, and the old key is gone.
        EXPECT_EQ(w.file.scripts.at("dir/b.qlm").params.at("n"), 3);
        // The script's own runs are the new name's; a portfolio's of the same name stays its own.
        EXPECT_EQ(w.file.runOwners, (std::map<std::string, std::string>{{"run-a", "b"}}));
        EXPECT_TRUE(w.unsavedMoves.empty()) << "the editor carries the edits not yet written";
        EXPECT_EQ(w.checkMoves, (Moves{{"a.qlm", "dir/b.qlm"}}));
        EXPECT_EQ(w.triesMoves, (Moves{{"a.qlm", "dir/b.qlm"}}));
        EXPECT_EQ(w.textMoves, (Moves{{"a.qlm", "dir/b.qlm"}}));
        EXPECT_EQ(w.runPanel.paramProblems(), (std::map<std::string, std::string>{{"dir/b.qlm", "n must be whole"}}));
        EXPECT_EQ(w.scansForgotten, std::vector<std::string>{"a.qlm"});
        // An undo recorded before finds the script where it went; a run in the Trash, its owner.
        const auto now = w.renames.scriptNow(listedScript("a.qlm"), 0);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->relativePath, "dir/b.qlm");
        // Owners are named by the file name without folder or ending, so the move from a.qlm to
        // dir/b.qlm is also a rename from a to b.
        EXPECT_EQ(w.renames.ownerNow("a", false, 0), "b");
    }
}

TEST(ProjectRenames, TheMarksPlacesAndSelectionOfARenamedScriptFollowIt) {
    struct Case {
        const char* name;
        bool portfolioOfTheOldName;  // a portfolio "a" is listed too
        bool baselineIsAPortfolioRun;
        bool chosenMoves, baselineMoves;
    };
    // Chosen results and the runs folder are kept by bare name, so while a portfolio "a" is listed
    // they stay with it. The baseline is decided by its run instead: base-a moves to b unless
    // portfolioRunIDs holds it.
    const std::vector<Case> cases{
        {"the only owner of the name", false, false, true, true},
        {"a portfolio shares the old name", true, false, false, true},
        {"the old name's baseline is the portfolio's", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenamesWindow w;
        w.scripts = {listedScript("b.qlm"), listedScript("c.qlm")};
        if (c.portfolioOfTheOldName) w.portfolios = {PortfolioFile{"a.qlmp", {}}};
        w.chosenResults = {{"a", ResultsItem::run("run-a")}};
        w.baselines = {{"a", "base-a"}};
        if (c.baselineIsAPortfolioRun) w.portfolioRunIDs = {"base-a"};
        w.runsView.setFolder(LibraryFolder::script("a"));
        // Once a.qlm becomes b.qlm the list would read b, c, b; the later b has to go.
        w.visited = {SidebarItem::script("a.qlm"), SidebarItem::script("c.qlm"), SidebarItem::script("b.qlm")};
        w.lastProjectSelection = SidebarItem::script("a.qlm");
        w.selection = SidebarItem::script("a.qlm");
        // One place for the renamed script and one for another, to show that the rewrite changes
        // only the first.
        w.places.resize(2);
        w.places[0].selection = SidebarItem::script("a.qlm");
        w.places[1].selection = SidebarItem::script("c.qlm");
        w.runPanel.setFailedScript(listedScript("a.qlm"));

        w.renames.showRenamedScript(listedScript("a.qlm"), listedScript("b.qlm"));

        EXPECT_EQ(w.runReloads, 1);
        // The flag becomes an expected count of 1 or 0. Checked together with the old name below,
        // it shows the mark was moved and not copied.
        EXPECT_EQ(w.chosenResults.count("b"), size_t(c.chosenMoves));
        EXPECT_EQ(w.chosenResults.count("a"), size_t(!c.chosenMoves));
        EXPECT_EQ(w.runsView.folder() == LibraryFolder::script("b"), c.chosenMoves);
        EXPECT_EQ(w.baselines.count("b"), size_t(c.baselineMoves));
        EXPECT_EQ(w.baselines.count("a"), size_t(!c.baselineMoves));
        // A place visited twice under the two names is listed once, where the old name was.
        EXPECT_EQ(w.visited, (std::vector<SidebarItem>{SidebarItem::script("b.qlm"), SidebarItem::script("c.qlm")}));
        EXPECT_EQ(w.lastProjectSelection, SidebarItem::script("b.qlm"));
        EXPECT_EQ(w.selection, SidebarItem::script("b.qlm"));
        ASSERT_EQ(w.places.size(), 2u);
        EXPECT_EQ(w.places[0].selection, SidebarItem::script("b.qlm"));
        EXPECT_EQ(w.places[1].selection, SidebarItem::script("c.qlm"));
        ASSERT_TRUE(w.runPanel.failedScript());
        EXPECT_EQ(w.runPanel.failedScript()->relativePath, "b.qlm");
    }
}
