// Removing runs through a remover, the one sentence for every failure, the digests dropped, and
// which run is selected afterwards.
#include <gtest/gtest.h>

#include <fstream>

#include "kit/History/RunDeletion.h"
#include "support/ScratchDir.h"

using namespace qm::kit;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// Checks the removal of runs and the choice of the run selected afterwards. The removal tests hand
// run entries, a digest cache, a remover callback and a numbering function to RunDeletion::remove,
// then read the Failure it throws. The callback decides from the folder it is given whether that
// run fails and with which reason. The first test works on real scratch folders, while the later
// ones use made-up paths and removers that touch no disk.
RunEntry entry(const fs::path& url) { return entryForFolder<RunEntry>(url); }

// Numbers the runs by their place in `runs`, as a window numbers a script's runs.
RunTableText::RunNumber numbered(const std::vector<RunEntry>& runs) {
    // The list is captured by value, so the returned function still works after a temporary list,
    // such as the one in numbered({}), is gone.
    return [runs](const RunEntry& run) {
        for (size_t i = 0; i < runs.size(); ++i)
            if (runs[i] == run) return int64_t(i + 1);
        // Places start at 1, which leaves 0 for a run that is not in the list.
        return int64_t(0);
    };
}

void writeManifest(const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "manifest.json")
        << R"({"engine_version":"1","protocol_version":1,"language_version":1,"config_hash":"c","data_fingerprint":"f"})";
}

}  // namespace

TEST(RunDeletion, GoesOnPastFailuresAndEvictsEveryDigest) {
    qm::test::ScratchDir dir("run-deletion");
    RunDigestCache cache;
    std::vector<RunEntry> runs;
    for (const char* n : {"a", "b", "c"}) {
        writeManifest(dir / n);
        runs.push_back(entry(dir / n));
        // The cache has to hold all three digests first, or finding them gone after the removal
        // would prove nothing.
        ASSERT_NO_THROW(cache.digest(dir / n).result());
        ASSERT_TRUE(cache.cached(dir / n));
    }
    std::vector<fs::path> called;
    const RunDeletion::Remover remover = [&](const fs::path& url) {
        called.push_back(url);
        // The failing run sits in the middle, so the call for "c" shows that a failure doesn't end
        // the loop.
        if (url.filename() == "b") throw std::system_error(std::make_error_code(std::errc::permission_denied));
        fs::remove_all(url);
    };
    try {
        RunDeletion::remove(runs, cache, remover, numbered(runs));
        FAIL() << "no failure";
    } catch (const RunDeletion::Failure& f) {
        ASSERT_EQ(f.runs().size(), 1u);
        EXPECT_EQ(f.runs()[0].run.id(), "b");
        // The number is 2 because b is second in `runs`, and the error's own text follows as a
        // sentence ending in a full stop.
        EXPECT_EQ(f.errorDescription(), "Run 2 of b couldn\u2019t be deleted. Permission denied.");
    }
    EXPECT_EQ(called, (std::vector<fs::path>{dir / "a", dir / "b", dir / "c"}));
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_TRUE(fs::exists(dir / "b"));
    // The digest of "b" goes too, although its folder is still there.
    for (const char* n : {"a", "b", "c"}) EXPECT_FALSE(cache.cached(dir / n)) << n;

    // Nothing given: nothing called, nothing thrown.
    EXPECT_NO_THROW(RunDeletion::remove({}, cache, [](const fs::path&) { FAIL(); }, numbered({})));
}

TEST(RunDeletion, SeveralFailuresNameEveryRunAndTheFirstReason) {
    RunDigestCache cache;
    const std::vector<RunEntry> runs = {entry("/p/runs/x"), entry("/p/runs/y"), entry("/p/runs/z")};
    int calls = 0;
    try {
        RunDeletion::remove(runs, cache, [&](const fs::path& url) {
            ++calls;
            // Returning without throwing counts as removed: remove goes by what the remover
            // throws, so y is missing from the failure.
            if (url.filename() == "y") return;
            throw std::runtime_error(url.filename() == "x" ? "First reason." : "Second reason.");
        }, numbered(runs));
        FAIL() << "no failure";
    } catch (const RunDeletion::Failure& f) {
        // x and z keep their places in the full list, 1 and 3, and the reason comes from x because
        // it failed first.
        EXPECT_EQ(std::string(f.what()), "2 runs couldn\u2019t be deleted (Run 1 of x, Run 3 of z). First reason.");
    }
    EXPECT_EQ(calls, 3);
}

// A run is named as the deletion question and every window name it, by its number among its
// script's runs and the script ("Run 3 of untitled"), never by its folder's name or its time.
TEST(RunDeletion, AFailureNamesTheRunAsAPersonKnowsIt) {
    RunDigestCache cache;
    const std::vector<RunEntry> runs = {entry("/p/runs/20261216-180605-untitled-0bba"), entry("/p/runs/odd name")};
    const auto number = [](const RunEntry& run) { return run.script == "untitled" ? int64_t(3) : int64_t(1); };
    try {
        RunDeletion::remove(runs, cache, [&](const fs::path&) { throw std::runtime_error("The disk is locked."); }, number);
        FAIL() << "no failure";
    } catch (const RunDeletion::Failure& f) {
        EXPECT_EQ(std::string(f.what()), "2 runs couldn\u2019t be deleted (Run 3 of untitled, Run 1 of odd name). "
                                         "The disk is locked.");
        // A Failure built from one of the caught entries carries that entry's reason along and
        // switches to the wording for a single run.
        EXPECT_EQ(std::string(RunDeletion::Failure({f.runs().front()}, number).what()),
                  "Run 3 of untitled couldn\u2019t be deleted. The disk is locked.");
    }
}

TEST(RunDeletion, SelectionAfterDeleting) {
    const Names order = {"A", "B", "C", "D"};
    struct Case {
        std::set<std::string> deleted;
        std::string selected;
        std::optional<std::string> expected;
    };
    // A selected run that stays is kept. Otherwise the next surviving run in the order is taken,
    // so deleting B and C from B gives D. With none left after it, the choice falls back to the
    // one before: deleting B, C and D gives A.
    const std::vector<Case> cases = {
        {{"C"}, "B", "B"},
        {{"C"}, "Q", "Q"},  // kept, though not in the order
        {{"Q"}, "Q", std::nullopt},
        {{"B"}, "B", "C"},
        {{"B", "C"}, "B", "D"},
        {{"B", "C", "D"}, "B", "A"},
        {{"A", "B", "C", "D"}, "B", std::nullopt},
        {{"D"}, "D", "C"},
    };
    for (const auto& c : cases) EXPECT_EQ(RunDeletion::selection(c.deleted, c.selected, order), c.expected) << c.selected;
}
