// The run library on its own, against a project folder of run folders and recorded asks: which
// run is selected once runs are deleted, which marks go with them, which running job is stopped,
// revealing a run, and putting trashed runs back under the name their owner has by then.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/io/Files.h"
#include "kit/Model/ProjectRuns.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// Folder names double as run ids. The dates rise from a1 to b1, so newest first the list reads b1,
// a2, a1; "below" in the deletion cases means later in that list, which is older.
const std::string a1 = "20240101-000000-alpha-0001";
const std::string a2 = "20240102-000000-alpha-0001";
const std::string b1 = "20240103-000000-beta-0001";

// A project folder with three runs, the state the library reads, and what it asked.
struct Library {
    // Declared first, since the project root and the trash both lie inside it and the view is
    // built from that root.
    test::ScratchDir dir{"project-runs"};
    fs::path root = dir / "P";
    fs::path trash = dir / "Trash";
    RunsViewState view{root};
    ProjectFile file;
    std::vector<RunEntry> runs;
    std::set<std::string> portfolioRunIDs;
    std::optional<SidebarItem> selection;
    std::optional<ActiveRun> activeRun;
    // Still empty when `library` is built; the constructor below fills it in, and trashing then
    // uses the filled one.
    std::function<fs::path(const fs::path&)> moveToTrash;
    std::function<void(const std::string&)> showAlert;

    std::vector<std::optional<SidebarItem>> selections;
    std::vector<std::set<std::string>> pickedRuns;
    std::vector<ProjectFile> writes;
    // Each entry pairs an action's name with the closure that reverses it. `notices` grows in the
    // same call, so equal positions in the two lists describe the same action.
    std::vector<std::pair<std::string, std::function<void()>>> undos;
    std::vector<std::optional<std::string>> notices;
    int reloads = 0;
    size_t renameCount = 0;
    std::vector<size_t> renamesAskedSince;
    std::map<std::string, std::string> renamedTo;

    // The asks are given by position, so their order here has to match the order of the members in
    // `Asks`.
    ProjectRuns library{view,
                        ProjectRuns::Reads{file, runs, portfolioRunIDs, selection, activeRun, moveToTrash, showAlert},
                        ProjectRuns::Asks{
                            [this](std::optional<SidebarItem> item) {
                                // Recorded before the next line moves the item away. The selection
                                // is then really changed, so later reads by the library see it.
                                selections.push_back(item);
                                selection = std::move(item);
                            },
                            [this] { reload(); },
                            [](const RunEntry& run) { return int64_t(run.id() == a2 ? 2 : 1); },
                            [this](const ProjectFile& copy) {
                                // Keeps a copy of what was written and makes it the current file,
                                // as a real save would.
                                writes.push_back(copy);
                                file = copy;
                            },
                            [this](const std::string& name, const std::optional<std::string>& notice,
                                   std::function<void()> undo) {
                                undos.emplace_back(name, std::move(undo));
                                notices.push_back(notice);
                            },
                            [this] { return renameCount; },
                            [this](const std::string& owner, bool, size_t since) {
                                // Notes the rename count the library asks from, then answers with
                                // the new name if the test gave one, or else the owner unchanged.
                                renamesAskedSince.push_back(since);
                                auto to = renamedTo.find(owner);
                                return to == renamedTo.end() ? owner : to->second;
                            }}};

    // Puts three run folders on disk and lists them, then zeroes the count, so that `reloads`
    // holds what the library asked for and not this first listing.
    Library() {
        QObject::connect(&library, &ProjectRuns::changed, [this](const QString& member) {
            // Takes the picked set as it stands at each announcement, so a repeated pick shows up
            // as a second entry. Announcements of other members are ignored.
            if (member == QStringLiteral("selectedRunIDs")) pickedRuns.push_back(library.selectedRunIDs());
        });
        fs::create_directories(trash);
        for (const auto& name : {b1, a2, a1}) {
            fs::create_directories(root / "runs" / name);
            core::writeFileAtomically(root / "runs" / name / "manifest.json", "{}");
        }
        reload();
        reloads = 0;
        // The trash lies in the same scratch folder, so a rename is enough to move a run. The new
        // place is returned because a put-back has to know where the run went.
        moveToTrash = [this](const fs::path& item) {
            const fs::path to = trash / item.filename();
            fs::rename(item, to);
            return to;
        };
    }
    // The runs still on disk, newest first, as the project lists them.
    void reload() {
        // Rebuilds the list from what is on disk. The names are walked in a fixed order, so a run
        // put back returns to its old place in the list.
        ++reloads;
        runs.clear();
        for (const auto& name : {b1, a2, a1})
            if (fs::exists(root / "runs" / name)) runs.push_back(entryForFolder<RunEntry>(root / "runs" / name));
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& r : runs) out.push_back(r.id());
        return out;
    }
    // Deletes the folder for good, for the tests that need no way back.
    static RunDeletion::Remover removeFolder() {
        return [](const fs::path& url) { fs::remove_all(url); };
    }
};

}  // namespace

// The list is b1, a2, a1. With a2 selected and both a1 and a2 deleted, nothing below a2 survives,
// so the search turns upwards and finds b1. The history is chosen when no run is left.
TEST(ProjectRuns, DeletingRunsMovesTheSelectionToTheNearestSurvivor) {
    struct Case {
        std::set<std::string> deleted;
        std::optional<SidebarItem> selected;
        std::optional<SidebarItem> expected;  // none: the selection is left alone
    };
    const std::vector<Case> cases{
        {{a2}, SidebarItem::run(a2), SidebarItem::run(a1)},          // the one below it
        {{a1}, SidebarItem::run(a1), SidebarItem::run(a2)},          // none below: the one above
        {{a1, a2}, SidebarItem::run(a2), SidebarItem::run(b1)},      // none below survives: above
        {{a1, a2, b1}, SidebarItem::run(a2), SidebarItem::history()},  // none left: the history
        {{a1}, SidebarItem::run(b1), SidebarItem::run(b1)},          // a survivor stays selected
        {{a1}, SidebarItem::history(), std::nullopt},
        {{a1}, std::nullopt, std::nullopt},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        Library l;
        // Set directly and not through the ask, so `selections` records what the library chose and
        // nothing else.
        l.selection = cases[i].selected;
        l.library.deleteRuns(cases[i].deleted, Library::removeFolder());
        EXPECT_EQ(l.reloads, 1);
        for (const auto& name : cases[i].deleted) EXPECT_FALSE(fs::exists(l.root / "runs" / name));
        if (cases[i].expected) {
            // Exactly one selection is made, even in the case where b1 was selected and stays: the
            // library selects it again after the reload.
            ASSERT_EQ(l.selections.size(), 1u);
            EXPECT_EQ(l.selections.back(), cases[i].expected);
        } else {
            EXPECT_TRUE(l.selections.empty());
        }
    }
}

// a1 is flagged and is the baseline of alpha; b1 is flagged, has a note and is the baseline of
// beta. Deleting a1 must take both of its marks, including the baseline filed under the script's
// name, and leave the three of b1.
TEST(ProjectRuns, DeletedRunsLoseTheirMarksAndTheSurvivorsKeepTheirs) {
    Library l;
    l.view.mark([&](RunLibrary& lib) {
        lib.setFlag(true, {a1, b1});
        lib.setNote("keep", b1);
        lib.setBaseline(a1, "alpha");
        lib.setBaseline(b1, "beta");
    });
    l.library.deleteRuns({a1}, Library::removeFolder());
    EXPECT_FALSE(l.view.library().marks(a1).flagged);
    EXPECT_FALSE(l.view.library().baselines.count("alpha"));
    EXPECT_TRUE(l.view.library().marks(b1).flagged);
    EXPECT_EQ(l.view.library().marks(b1).note, std::optional<std::string>("keep"));
    EXPECT_EQ(l.view.library().baselines.at("beta"), b1);
    // Saved, not only shown.
    EXPECT_EQ(RunLibrary::load(l.root), l.view.library());
}

// The remover fails for a2 alone, so a1 is gone and a2 is still on disk. The list has to be read
// again before the error leaves `deleteRuns`, or it would still show a1.
TEST(ProjectRuns, AFailedRemovalIsThrownAfterTheRunsAreListedAgainAndKeepsEveryMark) {
    Library l;
    l.view.mark([&](RunLibrary& lib) { lib.setFlag(true, {a1, a2}); });
    l.selection = SidebarItem::run(a2);
    EXPECT_THROW(l.library.deleteRuns({a1, a2},
                                      [](const fs::path& url) {
                                          if (url.filename() == a2) throw std::runtime_error("The disk is locked.");
                                          fs::remove_all(url);
                                      }),
                 RunDeletion::Failure);
    EXPECT_EQ(l.reloads, 1);
    EXPECT_EQ(l.names(), (std::vector<std::string>{b1, a2}));
    // The survivor that could not be removed stays selected.
    ASSERT_EQ(l.selections.size(), 1u);
    EXPECT_EQ(l.selections.back(), SidebarItem::run(a2));
    EXPECT_TRUE(l.view.library().marks(a2).flagged);
}

// A stress, random or capacity job is stopped when its folder is the deleted run. Kind and folder
// both matter: a stress job in b1 goes on, and so does a search whose folder is a1.
TEST(ProjectRuns, OnlyACheckWritingIntoADeletedRunIsStopped) {
    struct Case {
        JobKind kind;
        std::string folder;
        bool stopped;
    };
    const std::vector<Case> cases{
        {JobKind::stress, a1, true},
        {JobKind::random, a1, true},
        {JobKind::capacity, a1, true},
        {JobKind::stress, b1, false},  // into a run that stays
        {JobKind::run, a1, false},     // a run job writes a folder of its own
        {JobKind::search, a1, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        Library l;
        int cancels = 0;
        ActiveRun job;
        job.kind = cases[i].kind;
        job.folder = l.root / "runs" / cases[i].folder;
        // Counts into a local that outlives the call to `deleteRuns`, so the expectation tells one
        // cancel from none and also from two.
        job.cancel = [&] { ++cancels; };
        l.activeRun = job;
        l.library.deleteRuns({a1}, Library::removeFolder());
        EXPECT_EQ(cancels, cases[i].stopped ? 1 : 0);
    }
}

// Each of the three settings could hide a1: it belongs to alpha and not to beta, it has no flag,
// and the search text may not match it. All three are reset before the run is picked.
TEST(ProjectRuns, RevealingARunClearsWhatWouldHideItAndPicksItInTheHistory) {
    Library l;
    l.view.setFolder(LibraryFolder::script("beta"));
    l.view.setSearchTokens({RunFilter::flagged()});
    l.view.setSearchText("momentum");
    l.library.revealInLibrary(a1);
    EXPECT_EQ(l.view.folder(), LibraryFolder::all());
    EXPECT_TRUE(l.view.searchTokens().empty());
    EXPECT_EQ(l.view.searchText(), "");
    ASSERT_EQ(l.selections.size(), 1u);
    EXPECT_EQ(l.selections.back(), SidebarItem::history());
    // The pick is announced once, so a listener doesn't pass through a selection without a1.
    ASSERT_EQ(l.pickedRuns.size(), 1u);
    EXPECT_EQ(l.pickedRuns.back(), (std::set<std::string>{a1}));
}

// A script's folder goes by the owner's name, which gives a1 and a2 for alpha. The flagged folder
// goes by the marks, so it holds b1 once that is flagged, whichever script it belongs to.
TEST(ProjectRuns, AFolderHoldsItsScriptsRuns) {
    Library l;
    EXPECT_EQ(l.library.runs(LibraryFolder::all()).size(), 3u);
    const auto alpha = l.library.runs(LibraryFolder::script("alpha"));
    ASSERT_EQ(alpha.size(), 2u);
    for (const auto& r : alpha) EXPECT_EQ(r.script, "alpha");
    l.view.mark([&](RunLibrary& lib) { lib.setFlag(true, {b1}); });
    const auto flagged = l.library.runs(LibraryFolder::flagged());
    ASSERT_EQ(flagged.size(), 1u);
    EXPECT_EQ(flagged.front().id(), b1);
}

TEST(ProjectRuns, TrashedRunsComeBackUnderTheNameTheirOwnerTookWhileAway) {
    Library l;
    l.view.mark([&](RunLibrary& lib) {
        lib.addTag("best", {a1});
        lib.setBaseline(a1, "alpha");
    });
    // The count at the moment of trashing. It has to be kept with the undo, because by the time
    // the run comes back the count has moved on.
    l.renameCount = 3;
    l.library.trashRuns({a1});
    EXPECT_FALSE(fs::exists(l.root / "runs" / a1));
    EXPECT_TRUE(fs::exists(l.trash / a1));
    ASSERT_EQ(l.undos.size(), 1u);
    EXPECT_EQ(l.undos.back().first, "Move to Trash");
    EXPECT_EQ(l.notices.back(), std::optional<std::string>("Moved a run of alpha to the Trash."));

    // Two more renames happen while the run is away; the put-back asks from the count it left at.
    l.renameCount = 5;
    l.renamedTo["alpha"] = "trend";
    l.library.trashRuns({});  // nothing chosen: nothing to undo
    ASSERT_EQ(l.undos.size(), 1u);
    // Taken out before the list is cleared, because the undo registers its redo in the same list.
    // The single entry counted afterwards is then the redo.
    auto undo = l.undos.back().second;
    l.undos.clear();
    undo();
    EXPECT_TRUE(fs::exists(l.root / "runs" / a1));
    // Asked from 3, the count when the run left, and not from 5. Asking from 5 would miss the
    // renames made in between, and the run would come back under a name no longer in use.
    EXPECT_EQ(l.renamesAskedSince, (std::vector<size_t>{3}));
    ASSERT_EQ(l.writes.size(), 1u);
    // The folder is still called after alpha, so the new owner has to be recorded in the project
    // file.
    EXPECT_EQ(l.writes.back().runOwners.at(a1), "trend");
    EXPECT_EQ(l.view.library().marks(a1).tags, (std::vector<std::string>{"best"}));
    // The baseline returns under the owner's new name; the tag belongs to the run and comes back
    // as it was.
    EXPECT_EQ(l.view.library().baselines.at("trend"), a1);
    EXPECT_FALSE(l.view.library().baselines.count("alpha"));
    // The redo moves it again, without a notice of its own.
    ASSERT_EQ(l.undos.size(), 1u);
    EXPECT_EQ(l.notices.back(), std::nullopt);
    l.undos.back().second();
    EXPECT_FALSE(fs::exists(l.root / "runs" / a1));
}

// The two runs have different owners, so the notice gives a number where the one for a single run
// names its script.
TEST(ProjectRuns, AnOwnerNotRenamedLeavesTheProjectFileUnwritten) {
    Library l;
    l.library.trashRuns({a2, b1});
    EXPECT_EQ(l.notices.back(), std::optional<std::string>("Moved 2 runs to the Trash."));
    l.selection = SidebarItem::history();
    l.undos.back().second();
    // With no rename to answer, each owner comes back unchanged and there is nothing to record, so
    // the project file is not written.
    EXPECT_TRUE(l.writes.empty());
    EXPECT_EQ(l.names(), (std::vector<std::string>{b1, a2, a1}));
    // Shown in the history, they come back picked.
    ASSERT_FALSE(l.pickedRuns.empty());
    EXPECT_EQ(l.pickedRuns.back(), (std::set<std::string>{a2, b1}));
}

// Picking the same two runs twice gives two announcements, although the set did not change the
// second time.
TEST(ProjectRuns, PickedRunsKeepOnlyThoseStillListedAndAComparisonsPickIsAlwaysAnnounced) {
    Library l;
    l.library.pickRuns({a1, a2});
    l.library.pickRuns({a1, a2});
    EXPECT_EQ(l.pickedRuns.size(), 2u);
    // Keeps what is both picked and listed: {a1, a2} against {a1, b1} leaves a1. b1 is listed but
    // was not picked, so it is not added.
    l.library.keepPicked({a1, b1});
    EXPECT_EQ(l.library.selectedRunIDs(), (std::set<std::string>{a1}));
    ASSERT_EQ(l.pickedRuns.size(), 3u);
    // a1 is no longer listed, so the pick becomes empty, and that change is announced too.
    l.library.keepPicked({b1});
    EXPECT_TRUE(l.library.selectedRunIDs().empty());
    EXPECT_EQ(l.pickedRuns.size(), 4u);
}
