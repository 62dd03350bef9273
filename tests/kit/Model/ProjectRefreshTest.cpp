// The refresh of a project window's lists on its own: the watch's batches sorted into areas and
// paths relative to the root, nothing taken once the watching stopped, a script renamed by another
// program followed only when its text is the one known, and a selection whose item went moved on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/io/Files.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ScriptEditorLink.h"
#include "kit/Model/UnsavedEdits.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;

namespace {

std::vector<std::string> pathsOf(const std::vector<ScriptFile>& scripts) {
    std::vector<std::string> out;
    for (const auto& s : scripts) out.push_back(s.relativePath);
    return out;
}

// A window's lists held as the project model holds them, with every ask recorded.
struct Window {
    test::ScratchDir dir{"project-refresh"};
    std::vector<ScriptFile> scripts;
    std::vector<PortfolioFile> portfolios;
    std::map<std::string, core::PortfolioSpec> portfolioSpecs;
    std::vector<RunEntry> runs;
    std::vector<SearchEntry> searches;
    std::vector<LiveAccountEntry> liveAccounts;
    std::optional<SidebarItem> selection;
    std::optional<ActiveRun> activeRun;
    std::shared_ptr<ScriptEditorLink> editor;
    UnsavedEdits unsaved{dir.path(), dir.path(), editor, scripts, [](std::optional<SidebarItem>) {}};

    int listings = 0;
    bool recordSucceeds = true;
    std::vector<std::pair<std::string, std::string>> recorded, shownRenamed;
    std::vector<std::vector<std::string>> rechecked;
    std::vector<std::optional<SidebarItem>> selected;

    ProjectRefresh refresh{dir.path(), unsaved,
                           ProjectRefresh::Reads{scripts, portfolios, portfolioSpecs, runs, searches, selection, activeRun, editor},
                           asks()};

    ProjectRefresh::Asks asks() {
        ProjectRefresh::Asks a;
        a.project = [this] {
            ++listings;
            return Project{dir.path(), {}};
        };
        a.liveAccounts = [this]() -> const std::vector<LiveAccountEntry>& { return liveAccounts; };
        a.setLiveAccounts = [this](std::vector<LiveAccountEntry> fresh) { liveAccounts = std::move(fresh); };
        a.reloadRuns = [this](std::vector<RunEntry> fresh) { runs = std::move(fresh); };
        a.reloadSearches = [this](std::vector<SearchEntry> fresh) { searches = std::move(fresh); };
        a.reloadPortfolios = [] {};
        a.runFilesChanged = [] {};
        a.setScripts = [this](std::vector<ScriptFile> fresh) { scripts = std::move(fresh); };
        a.retireTakenPaths = [] {};
        a.recordScriptMoved = [this](const ScriptFile& from, const ScriptFile& to) {
            recorded.emplace_back(from.relativePath, to.relativePath);
            return recordSucceeds;
        };
        a.showRenamedScript = [this](const ScriptFile& from, const ScriptFile& to) {
            shownRenamed.emplace_back(from.relativePath, to.relativePath);
        };
        a.recheck = [this](const std::vector<ScriptFile>& changed) { rechecked.push_back(pathsOf(changed)); };
        a.moveCheck = [](const std::string&, const std::string&) {};
        a.setSelection = [this](std::optional<SidebarItem> item) {
            selected.push_back(item);
            selection = std::move(item);
        };
        a.lastScriptSelection = [this]() -> std::optional<SidebarItem> {
            if (scripts.empty()) return std::nullopt;
            return SidebarItem::script(scripts.front().relativePath);
        };
        return a;
    }

    void write(const std::string& relativePath, const std::string& text) {
        core::writeFileAtomically(dir.path() / relativePath, text);
    }
    void listScripts() {
        refresh.refresh({ProjectArea::files}, {});
        refresh.noteScriptTexts({});
    }
};

}  // namespace

TEST(ProjectRefresh, BatchesAreTakenRelativeToTheRootOnlyWhileWatching) {
    Window w;
    w.write("a.qlm", "strategy a\n");
    w.write("b.qlm", "strategy b\n");
    const std::string root = w.dir.path().string();

    w.refresh.filesChanged({root + "/a.qlm"});
    EXPECT_EQ(w.listings, 0) << "a batch before the watching starts is dropped";

    w.refresh.startWatching(root);
    EXPECT_EQ(w.refresh.watchRoot(), root);
    // The listed scripts whose files changed are checked again, named relative to the root; a
    // path elsewhere names none.
    w.refresh.filesChanged({root + "/a.qlm", "/elsewhere/b.qlm"});
    EXPECT_EQ(pathsOf(w.scripts), (std::vector<std::string>{"a.qlm", "b.qlm"}));
    ASSERT_EQ(w.rechecked.size(), 1u);
    EXPECT_EQ(w.rechecked.back(), std::vector<std::string>{"a.qlm"});
    w.refresh.filesChanged({root + "/b.qlm/"});
    ASSERT_EQ(w.rechecked.size(), 2u);
    EXPECT_EQ(w.rechecked.back(), std::vector<std::string>{"b.qlm"});

    const int listed = w.listings;
    w.refresh.stopWatching();
    w.refresh.filesChanged({root + "/a.qlm"});
    EXPECT_EQ(w.listings, listed) << "a batch after the watching stopped is dropped";
    EXPECT_EQ(w.rechecked.size(), 2u);
}

TEST(ProjectRefresh, AScriptRenamedElsewhereIsFollowedOnlyWithTheTextKnownOfIt) {
    struct Case {
        const char* name;
        std::string renamedText;  // what the file that came holds
        bool recordSucceeds;
        bool recorded, shown;
    };
    const std::vector<Case> cases{
        {"same text, recorded", "strategy a\n", true, true, true},
        {"same text, the project file unwritable", "strategy a\n", false, true, false},
        {"another text", "strategy other\n", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.write("a.qlm", "strategy a\n");
        w.write("b.qlm", "strategy b\n");
        w.listScripts();
        w.selection = SidebarItem::script("a.qlm");
        w.recordSucceeds = c.recordSucceeds;

        std::filesystem::remove(w.dir / "a.qlm");
        w.write("renamed.qlm", c.renamedText);
        w.refresh.refresh({ProjectArea::files}, {});

        const std::pair<std::string, std::string> move{"a.qlm", "renamed.qlm"};
        EXPECT_EQ(w.recorded.size(), c.recorded ? 1u : 0u);
        if (c.recorded && !w.recorded.empty()) EXPECT_EQ(w.recorded.front(), move);
        EXPECT_EQ(w.shownRenamed.size(), c.shown ? 1u : 0u);
        EXPECT_EQ(pathsOf(w.scripts), (std::vector<std::string>{"b.qlm", "renamed.qlm"}));
        // Whether followed or not, the selection goes to the one script that came.
        ASSERT_TRUE(w.selection);
        EXPECT_EQ(*w.selection, SidebarItem::script("renamed.qlm"));
    }
}

TEST(ProjectRefresh, TheTextKnownOfAScriptMovesWithItsPath) {
    Window w;
    w.write("a.qlm", "strategy a\n");
    w.listScripts();
    // Renamed here: the model moves what it knows of the script with it. The file's text, changed
    // since without a batch naming it, is not read again.
    std::filesystem::rename(w.dir / "a.qlm", w.dir / "b.qlm");
    w.refresh.moveKnownText("a.qlm", "b.qlm");
    w.write("b.qlm", "strategy edited\n");
    w.refresh.refresh({ProjectArea::files}, {});
    ASSERT_EQ(pathsOf(w.scripts), std::vector<std::string>{"b.qlm"});
    EXPECT_TRUE(w.recorded.empty()) << "nothing is known under the old path any more";
    // Renamed by another program into a file holding the text known: followed.
    std::filesystem::remove(w.dir / "b.qlm");
    w.write("c.qlm", "strategy a\n");
    w.refresh.refresh({ProjectArea::files}, {});
    ASSERT_EQ(w.recorded.size(), 1u);
    EXPECT_EQ(w.recorded.front(), (std::pair<std::string, std::string>{"b.qlm", "c.qlm"}));
}

TEST(ProjectRefresh, ASelectedScriptGoneMovesToTheNextKeptOrNone) {
    Window w;
    w.write("a.qlm", "strategy a\n");
    w.write("b.qlm", "strategy b\n");
    w.write("c.qlm", "strategy c\n");
    w.listScripts();

    w.selection = SidebarItem::script("b.qlm");
    std::filesystem::remove(w.dir / "b.qlm");
    w.refresh.refresh({ProjectArea::files}, {});
    ASSERT_TRUE(w.selection);
    EXPECT_EQ(*w.selection, SidebarItem::script("c.qlm"));

    // A script still listed stays selected: nothing is asked.
    const size_t asked = w.selected.size();
    std::filesystem::remove(w.dir / "a.qlm");
    w.refresh.refresh({ProjectArea::files}, {});
    EXPECT_EQ(w.selected.size(), asked);

    std::filesystem::remove(w.dir / "c.qlm");
    w.refresh.refresh({ProjectArea::files}, {});
    EXPECT_FALSE(w.selection);
}
