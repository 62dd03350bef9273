// The run and study folders of a project window on their own: finding the listed run or study of a
// folder name, a run's number and the run before it, and the run folders read once and kept for
// the few runs used last.
#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "kit/Model/ProjectFolders.h"
#include "kit/Run/PreviewState.h"
#include "support/RunFolderFixture.h"
#include "support/ScratchDir.h"
#include "support/SpinUntil.h"

using namespace qm::kit;

namespace {

RunEntry runIn(const std::string& folder, const std::string& owner) { return {"/p/runs/" + folder, std::nullopt, owner}; }
SearchEntry studyIn(const std::string& folder, const std::string& owner) {
    return {"/p/searches/" + folder, std::nullopt, owner};
}

// Runs of "a", "b" and "café", newest first, a study of "a", and a preview of "a" not among the runs.
struct FolderLists {
    std::vector<RunEntry> runs{runIn("a-3", "a"), runIn("b-1", "b"), runIn("a-2", "a"), runIn("a-1", "a"),
                               runIn("caf\u00e9-1", "caf\u00e9")};
    std::vector<SearchEntry> searches{studyIn("a-S", "a")};
    PreviewState previews;
    ProjectFolders folders{ProjectFolders::Reads{runs, searches, previews}};

    FolderLists() { previews.setLatest(Preview{"a.qlm", runIn("a-P", "a"), false, std::nullopt}); }
};

std::optional<std::string> runFolderOf(const std::optional<RunEntry>& r) { return r ? std::optional(r->id()) : std::nullopt; }

template <class T>
T readWhole(QFuture<T> future) {
    EXPECT_TRUE(qm::test::spinUntil([&] { return future.isFinished(); }, 10000));
    return future.result();
}

}  // namespace

TEST(ProjectFolders, FindsTheListedRunOrStudyOfAFolderName) {
    FolderLists l;
    struct Case {
        const char* name;
        std::string folder;
        std::optional<std::string> run, study;
    };
    const std::vector<Case> cases{
        {"a listed run", "a-2", "a-2", std::nullopt},
        {"the name with its accent composed otherwise", "cafe\u0301-1", "caf\u00e9-1", std::nullopt},
        {"the name in another case", "A-2", std::nullopt, std::nullopt},
        {"the preview's run", "a-P", "a-P", std::nullopt},
        {"a listed study", "a-S", std::nullopt, "a-S"},
        {"neither", "c-1", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runFolderOf(l.folders.runEntry(c.folder)), c.run);
        const auto study = l.folders.searchEntry(c.folder);
        EXPECT_EQ(study ? std::optional(study->id()) : std::nullopt, c.study);
    }
    // The lists are read as they are at each call.
    l.runs.erase(l.runs.begin());
    EXPECT_FALSE(l.folders.runEntry("a-3"));
    l.previews.setLatest(std::nullopt);
    EXPECT_FALSE(l.folders.runEntry("a-P"));
}

TEST(ProjectFolders, NumbersRunsAndFindsTheRunBefore) {
    FolderLists l;
    const RunEntry preview = *l.previews.latest()->entry;
    struct Case {
        RunEntry run;
        bool preview;
        std::optional<int64_t> number;  // none: not asked
        std::optional<std::string> previous;
    };
    const std::vector<Case> cases{
        {l.runs[0], false, 3, "a-2"},
        {l.runs[2], false, 2, "a-1"},
        {l.runs[3], false, 1, std::nullopt},
        {l.runs[1], false, 1, std::nullopt},
        // Before a preview comes its script's newest run.
        {preview, true, std::nullopt, "a-3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run.id());
        EXPECT_EQ(l.folders.isPreview(c.run), c.preview);
        if (c.number) EXPECT_EQ(l.folders.runNumber(c.run), *c.number);
        EXPECT_EQ(runFolderOf(l.folders.previousRun(c.run)), c.previous);
    }
}

TEST(ProjectFolders, KeepsTheRunFoldersUsedLast) {
    qm::test::ScratchDir dir("folders");
    std::vector<RunEntry> runs;
    const size_t count = ProjectFolders::runFolderCacheSize + 1;
    for (size_t i = 0; i < count; ++i) {
        const std::string name = "alpha-" + std::to_string(i);
        qm::test::writeFolder(dir / name, qm::test::runFolderFiles());
        runs.push_back(RunEntry{dir / name, std::nullopt, "alpha"});
    }
    std::vector<SearchEntry> searches;
    PreviewState previews;
    ProjectFolders folders{ProjectFolders::Reads{runs, searches, previews}};
    std::vector<QString> announced;
    QObject::connect(&folders, &ProjectFolders::changed, [&](const QString& member) { announced.push_back(member); });

    // Read once, then answered at once from what was kept.
    EXPECT_FALSE(folders.loadedRunFolder(runs[0].id()));
    const auto first = readWhole(folders.runFolder(runs[0]));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->url, runs[0].url);
    EXPECT_EQ(announced, std::vector<QString>{"runFolderCache"});
    EXPECT_EQ(folders.loadedRunFolder(runs[0].id()), first);
    auto again = folders.runFolder(runs[0]);
    ASSERT_TRUE(again.isFinished());
    EXPECT_EQ(again.result(), first);

    // Filling the cache, then asking for the first again: the next one read pushes out the one
    // asked for least recently, the second.
    for (size_t i = 1; i + 1 < count; ++i) ASSERT_TRUE(readWhole(folders.runFolder(runs[i])));
    for (size_t i = 0; i + 1 < count; ++i) EXPECT_TRUE(folders.loadedRunFolder(runs[i].id())) << i;
    (void)folders.runFolder(runs[0]);
    ASSERT_TRUE(readWhole(folders.runFolder(runs[count - 1])));
    EXPECT_EQ(folders.loadedRunFolder(runs[0].id()), first);
    EXPECT_FALSE(folders.loadedRunFolder(runs[1].id()));
    for (size_t i = 2; i < count; ++i) EXPECT_TRUE(folders.loadedRunFolder(runs[i].id())) << i;

    // Forgetting a kept folder drops it and announces it; each forgetting is counted, kept or not.
    announced.clear();
    EXPECT_EQ(folders.runFolderChanges(runs[0].id()), 0u);
    folders.forgetRunFolder(runs[0].id());
    EXPECT_FALSE(folders.loadedRunFolder(runs[0].id()));
    EXPECT_EQ(announced, std::vector<QString>{"runFolderCache"});
    folders.forgetRunFolder(runs[0].id());
    folders.forgetRunFolder(runs[1].id());
    EXPECT_EQ(announced.size(), 1u);
    EXPECT_EQ(folders.runFolderChanges(runs[0].id()), 2u);
    EXPECT_EQ(folders.runFolderChanges(runs[1].id()), 1u);
}

TEST(ProjectFolders, AnUnreadableRunFolderThrowsAndIsNotKept) {
    qm::test::ScratchDir dir("folders");
    std::vector<RunEntry> runs{RunEntry{dir / "20240101-000000-alpha-0001", std::nullopt, "alpha"}};
    std::vector<SearchEntry> searches;
    PreviewState previews;
    ProjectFolders folders{ProjectFolders::Reads{runs, searches, previews}};
    auto read = folders.runFolder(runs[0]);
    ASSERT_TRUE(qm::test::spinUntil([&] { return read.isFinished(); }, 10000));
    EXPECT_ANY_THROW(read.result());
    EXPECT_FALSE(folders.loadedRunFolder(runs[0].id()));
}
