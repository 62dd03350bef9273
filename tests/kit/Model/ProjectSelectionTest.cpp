// The selection of a project window on its own: what the selected item's owner, script,
// portfolio, run and study are, and how a change of the selection is announced.
#include <gtest/gtest.h>

#include <QString>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/Model/ProjectSelection.h"
#include "kit/Run/PreviewState.h"

using namespace qm::kit;

namespace {

// The owner is stored apart from the folder, and the id is the last part of the path:
// listedRun("a-2", "a") is the run that the cases below call "a-2".
RunEntry listedRun(const std::string& folder, const std::string& owner) { return {"/p/runs/" + folder, std::nullopt, owner}; }
SearchEntry listedStudy(const std::string& folder, const std::string& owner) {
    return {"/p/searches/" + folder, std::nullopt, owner};
}

// A project with a strategy "a", a scan "s" and a portfolio "mix", each with runs (newest first)
// and, for "a" and "mix", a study.
struct SelectedProject {
    std::vector<ScriptFile> scripts{{"a.qlm", "/p/a.qlm"}, {"s.qlm", "/p/s.qlm"}};
    std::vector<PortfolioFile> portfolios{{"mix.qlmp", "/p/mix.qlmp"}};
    // The runs of the owners are interleaved, so a lookup has to filter by owner and still keep
    // the order: for "a" that leaves a-2 and then a-1, with mix-1 skipped between them.
    std::vector<RunEntry> runs{listedRun("a-2", "a"), listedRun("mix-1", "mix"), listedRun("a-1", "a"), listedRun("s-1", "s")};
    std::vector<SearchEntry> searches{listedStudy("a-S", "a"), listedStudy("mix-S", "mix")};
    // Names the runs that a portfolio made. The run mix-1 is expected to lead to mix.qlmp and to
    // no script.
    std::set<std::string> portfolioRunIDs{"mix-1"};
    PreviewState previews;
    // Two logs of the same changes: followed is filled by the callback given in Asks, announced by
    // the signal. Comparing their sizes shows whether a change reached both.
    std::vector<std::optional<SidebarItem>> followed;
    std::vector<QString> announced;
    // Declared last because it is built from the members above and a preview set later must still
    // reach it. They have to be constructed before it and outlive it. The callback also holds
    // this, so the fixture must stay where it was built.
    ProjectSelection selection{
        ProjectSelection::Reads{scripts, portfolios, runs, searches, portfolioRunIDs, previews},
        ProjectSelection::Asks{[](const ScriptFile& s) -> std::optional<qm::core::ScriptKind> {
                                   // Any path other than s.qlm counts as a strategy. The scan kind
                                   // is what makes the case "a scan script shows no run" come out
                                   // empty although s-1 is listed for that owner.
                                   return s.relativePath == "s.qlm" ? qm::core::ScriptKind::scan
                                                                    : qm::core::ScriptKind::strategy;
                               },
                               [this](const std::optional<SidebarItem>& item) {
                                   // The announcement comes first: what follows sees the new item.
                                   EXPECT_EQ(selection.selection(), item);
                                   // These checks sit in the callback, so each test that changes
                                   // the selection through this fixture makes them too, not just
                                   // the one about announcements.
                                   EXPECT_FALSE(announced.empty());
                                   followed.push_back(item);
                               }}};

    // A lambda connected without a receiver runs directly inside the emit, so announced is already
    // filled when setSelection returns and no event loop is needed.
    SelectedProject() {
        QObject::connect(&selection, &ProjectSelection::changed,
                         [this](const QString& member) { announced.push_back(member); });
    }
};

// The helpers reduce a result to its id or path and pass an empty result on as nullopt. A missing
// run then shows up as a failed comparison instead of a dereference of nothing.
std::optional<std::string> selectedFolder(const std::optional<RunEntry>& r) { return r ? std::optional(r->id()) : std::nullopt; }
std::optional<std::string> selectedFolder(const std::optional<SearchEntry>& s) { return s ? std::optional(s->id()) : std::nullopt; }
std::optional<std::string> selectedPath(const std::optional<ScriptFile>& s) {
    return s ? std::optional(s->relativePath) : std::nullopt;
}
std::optional<std::string> selectedPath(const std::optional<PortfolioFile>& f) {
    return f ? std::optional(f->relativePath) : std::nullopt;
}

}  // namespace

TEST(ProjectSelection, WhatTheSelectedItemShows) {
    using O = std::optional<std::string>;
    struct Case {
        const char* name;
        std::optional<SidebarItem> item;
        std::optional<ResultsItem> chosen;  // for the owner "a" or "mix"
        // An empty value here is an expectation, not a gap: the matching accessor must return
        // nothing.
        O owner, script, portfolio, run, search;
    };
    const O none;
    // The cases separate a choice that shows no run from one that no longer applies. With the scan
    // chosen, a.qlm shows neither run nor study; with the study "gone" chosen, which is not
    // listed, it falls back to its newest run, a-2. A selected run or study shows itself, and its
    // owner leads back to the script or portfolio. An item that is not listed has no owner at all.
    const std::vector<Case> cases{
        {"nothing", std::nullopt, std::nullopt, none, none, none, none, none},
        {"a script shows its newest run", SidebarItem::script("a.qlm"), std::nullopt, "a", "a.qlm", none, "a-2", none},
        {"a script shows the run chosen", SidebarItem::script("a.qlm"), ResultsItem::run("a-1"), "a", "a.qlm", none, "a-1", none},
        {"a script shows the study chosen", SidebarItem::script("a.qlm"), ResultsItem::search("a-S"), "a", "a.qlm", none, none,
         "a-S"},
        {"a script shows its scan", SidebarItem::script("a.qlm"), ResultsItem::scan(), "a", "a.qlm", none, none, none},
        {"a study chosen that went", SidebarItem::script("a.qlm"), ResultsItem::search("gone"), "a", "a.qlm", none, "a-2", none},
        {"a scan script shows no run", SidebarItem::script("s.qlm"), std::nullopt, "s", "s.qlm", none, none, none},
        {"a run of a script", SidebarItem::run("a-1"), std::nullopt, "a", "a.qlm", none, "a-1", none},
        {"a run of a portfolio", SidebarItem::run("mix-1"), std::nullopt, "mix", none, "mix.qlmp", "mix-1", none},
        {"a portfolio", SidebarItem::portfolio("mix.qlmp"), std::nullopt, "mix", none, "mix.qlmp", "mix-1", none},
        {"a study of a script", SidebarItem::search("a-S"), std::nullopt, "a", "a.qlm", none, none, "a-S"},
        {"a study of a portfolio", SidebarItem::search("mix-S"), std::nullopt, "mix", none, "mix.qlmp", none, "mix-S"},
        {"a script that went", SidebarItem::script("gone.qlm"), std::nullopt, none, none, none, none, none},
        {"a run that went", SidebarItem::run("gone"), std::nullopt, none, none, none, none, none},
        {"the run history", SidebarItem::history(), std::nullopt, none, none, none, none, none},
        {"a live account", SidebarItem::live("acct"), std::nullopt, none, none, none, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectedProject p;
        // The choice is made before anything is selected, which works because choices are kept by
        // owner name and not for the current item. Storing it under both names is harmless, as a
        // case reads just the choice of its own owner.
        if (c.chosen) {
            p.selection.choose("a", *c.chosen);
            p.selection.choose("mix", *c.chosen);
        }
        p.selection.setSelection(c.item);
        EXPECT_EQ(p.selection.ownerName(), c.owner);
        EXPECT_EQ(selectedPath(p.selection.selectedScript()), c.script);
        EXPECT_EQ(selectedPath(p.selection.selectedPortfolio()), c.portfolio);
        EXPECT_EQ(selectedFolder(p.selection.selectedRun()), c.run);
        EXPECT_EQ(selectedFolder(p.selection.selectedSearch()), c.search);
    }
}

TEST(ProjectSelection, TheOwnersRunsAndStudiesAndItsPreview) {
    SelectedProject p;
    // Selecting an older run still gives the whole list of its owner, so the owner is found
    // through the run and the list is not cut at a-1.
    p.selection.setSelection(SidebarItem::run("a-1"));
    std::vector<std::string> runs, studies;
    for (const auto& r : p.selection.ownerRuns()) runs.push_back(r.id());
    for (const auto& s : p.selection.ownerSearches()) studies.push_back(s.id());
    EXPECT_EQ(runs, (std::vector<std::string>{"a-2", "a-1"}));
    EXPECT_EQ(studies, (std::vector<std::string>{"a-S"}));

    // The latest preview shows for its own script once chosen, never for another.
    const RunEntry preview = listedRun("a-preview", "a");
    // This preview is not in the list of runs. It belongs to a.qlm by the script path given first,
    // and setting it does not change what is shown: the selected run stays a-2 until the preview
    // is chosen for "a".
    p.previews.setLatest(Preview{"a.qlm", preview, false, std::nullopt});
    p.selection.setSelection(SidebarItem::script("a.qlm"));
    EXPECT_EQ(p.selection.shownPreview(), preview);
    EXPECT_EQ(selectedFolder(p.selection.selectedRun()), "a-2");
    // The item is not selected again after this choice, so selectedRun has to work out its answer
    // from the current choice when asked.
    p.selection.choose("a", ResultsItem::preview());
    EXPECT_EQ(selectedFolder(p.selection.selectedRun()), "a-preview");
    p.selection.setSelection(SidebarItem::script("s.qlm"));
    EXPECT_EQ(p.selection.shownPreview(), std::nullopt);
    // The history page has no owner, and no owner means empty lists, not the runs of everyone.
    p.selection.setSelection(SidebarItem::history());
    EXPECT_TRUE(p.selection.ownerRuns().empty());
    EXPECT_TRUE(p.selection.ownerSearches().empty());
}

// The sizes are running totals over the whole test: a.qlm makes 1, the first spelling of the
// accented name 2, the history page 3 and clearing the selection 4. The two repeats in between add
// nothing to either log.
TEST(ProjectSelection, AChangeIsAnnouncedThenFollowedAndTheSameItemStoredSilently) {
    SelectedProject p;
    p.selection.setSelection(SidebarItem::script("a.qlm"));
    EXPECT_EQ(p.announced, (std::vector<QString>{QStringLiteral("selection")}));
    ASSERT_EQ(p.followed.size(), 1u);
    EXPECT_EQ(p.followed.back(), SidebarItem::script("a.qlm"));

    // The same item is stored as given (its name composed otherwise), without a word.
    p.selection.setSelection(SidebarItem::script("caf\xC3\xA9.qlm"));
    EXPECT_EQ(p.announced.size(), 2u);
    // The first spelling holds the accented letter as one code point, this one as a plain e
    // followed by a combining accent. They are the same text in different bytes, so the items
    // count as equal, yet the payload must afterwards hold the new bytes.
    p.selection.setSelection(SidebarItem::script("cafe\xCC\x81.qlm"));
    EXPECT_EQ(p.selection.selection()->payload, "cafe\xCC\x81.qlm");
    p.selection.setSelection(SidebarItem::history());
    p.selection.setSelection(SidebarItem::history());
    EXPECT_EQ(p.announced.size(), 3u);
    EXPECT_EQ(p.followed.size(), 3u);
    // Going to no selection is a change like the others: it is announced, and the callback
    // receives nullopt.
    p.selection.setSelection(std::nullopt);
    EXPECT_EQ(p.announced.size(), 4u);
    ASSERT_EQ(p.followed.size(), 4u);
    EXPECT_EQ(p.followed.back(), std::nullopt);
}

TEST(ProjectSelection, ShowingAResultSelectsItAndChoosesItInItsOwnersResults) {
    struct Case {
        const char* name;
        std::optional<SidebarItem> before;
        bool latestPreview;
        ResultsItem shown;
        std::optional<SidebarItem> selected;
        // The owner name and the choice expected under it. Empty means that no choice may be
        // recorded for any owner.
        std::optional<std::pair<std::string, ResultsItem>> chosen;
    };
    // Runs and studies are items of their own, so showing one just selects it. A preview or a scan
    // is shown through its script, so the script is selected and the choice stored under its
    // owner. The preview brings its own script: with s.qlm selected, showing the preview of a.qlm
    // moves to a.qlm. The scan uses the script of the current item, so from run s-1 it goes to
    // s.qlm. Without a preview or a script nothing changes.
    const std::vector<Case> cases{
        {"a run", SidebarItem::script("s.qlm"), false, ResultsItem::run("a-1"), SidebarItem::run("a-1"), std::nullopt},
        {"a study", std::nullopt, false, ResultsItem::search("mix-S"), SidebarItem::search("mix-S"), std::nullopt},
        {"the latest preview selects its script", SidebarItem::script("s.qlm"), true, ResultsItem::preview(),
         SidebarItem::script("a.qlm"), std::pair{std::string("a"), ResultsItem::preview()}},
        {"no preview to show", SidebarItem::script("s.qlm"), false, ResultsItem::preview(), SidebarItem::script("s.qlm"),
         std::nullopt},
        {"the selected script's scan", SidebarItem::run("s-1"), false, ResultsItem::scan(), SidebarItem::script("s.qlm"),
         std::pair{std::string("s"), ResultsItem::scan()}},
        {"a scan without a script", std::nullopt, false, ResultsItem::scan(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectedProject p;
        if (c.latestPreview) p.previews.setLatest(Preview{"a.qlm", listedRun("a-P", "a"), false, std::nullopt});
        p.selection.setSelection(c.before);
        p.selection.show(c.shown);
        EXPECT_EQ(p.selection.selection(), c.selected);
        if (c.chosen) {
            // The count is asserted first because at() throws for a missing key. A failed ASSERT
            // also leaves the test, so the remaining cases are not run.
            ASSERT_EQ(p.selection.chosenResults().count(c.chosen->first), 1u);
            EXPECT_EQ(p.selection.chosenResults().at(c.chosen->first), c.chosen->second);
        } else {
            EXPECT_TRUE(p.selection.chosenResults().empty());
        }
    }
}
