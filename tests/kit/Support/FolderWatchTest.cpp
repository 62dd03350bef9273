// Changes in a folder tree, gathered into batches.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <fstream>

#include "kit/Support/FolderWatch.h"
#include "support/ScratchDir.h"
#include "tests/kit/Engine/EngineTestSupport.h"

using namespace qm::kit;
namespace fs = std::filesystem;

using qm::kit::testing::spinUntil;

namespace {

// Runs the event loop for the full time even if a batch arrives earlier. That is what a test needs
// to show that nothing more comes; spinUntil returns as soon as its condition holds.
void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The temporary stream closes at the end of the statement, so the text is on its way to the file
// system before the caller goes on.
void write(const fs::path& file, const std::string& text = "x") { std::ofstream(file) << text; }

// Compares whole path strings, so a batch has to spell a path just as root / name does.
bool contains(const std::vector<std::string>& batch, const fs::path& path) {
    return std::find(batch.begin(), batch.end(), path.string()) != batch.end();
}

class Watch : public ::testing::Test {
protected:
    qm::test::ScratchDir root{"watch"};
    std::vector<std::vector<std::string>> batches;
    // The callback holds a pointer to the fixture. Tests keep the returned watch in a local
    // variable, so it is gone before batches is destroyed.
    std::unique_ptr<FolderWatch> make() {
        return FolderWatch::make(root.path(), [this](const std::vector<std::string>& b) { batches.push_back(b); });
    }
};

TEST_F(Watch, ABurstOfWritesArrivesAsOneBatch) {
    fs::create_directories(root / "scripts" / "deep");
    auto watch = make();
    ASSERT_TRUE(watch);
    write(root / "a.qlm");
    write(root / "scripts" / "deep" / "b.qlm");
    spin(100);
    EXPECT_TRUE(batches.empty()) << "the batch waits a quarter of a second";
    ASSERT_TRUE(spinUntil([&] { return !batches.empty(); }, 1000));
    // Longer than the quarter second a batch waits, so a second batch would have arrived by now.
    // The size check then proves that both writes came together.
    spin(300);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_TRUE(contains(batches[0], root / "a.qlm"));
    EXPECT_TRUE(contains(batches[0], root / "scripts" / "deep" / "b.qlm"));
}

TEST_F(Watch, AFileWrittenInPlaceIsReported) {
    write(root / "edited.qlm", "one");
    auto watch = make();
    {
        // Opening with in and out together doesn't truncate, so the existing bytes are overwritten
        // in place. The inner scope flushes and closes the stream before the wait begins.
        std::fstream f(root / "edited.qlm", std::ios::in | std::ios::out);
        f << "two";
    }
    ASSERT_TRUE(spinUntil([&] { return !batches.empty(); }, 1000));
    EXPECT_TRUE(contains(batches[0], root / "edited.qlm"));
}

TEST_F(Watch, ANewFolderIsWatchedAndWhatItHoldsReported) {
    auto watch = make();
    // Both folders and the file are made without running the event loop in between, so the watch
    // has to pick up folders that already have contents.
    fs::create_directories(root / "runs" / "r1");
    write(root / "runs" / "r1" / "manifest.json");
    ASSERT_TRUE(spinUntil([&] { return !batches.empty(); }, 1000));
    spin(300);
    // Emptied only after things have settled, so that batches[0] below can come from nothing but
    // the write to daily.csv. That write shows the new inner folder is itself watched.
    batches.clear();
    write(root / "runs" / "r1" / "daily.csv");
    ASSERT_TRUE(spinUntil([&] { return !batches.empty(); }, 1000));
    EXPECT_TRUE(contains(batches[0], root / "runs" / "r1" / "daily.csv"));
}

TEST_F(Watch, DotFoldersBelowTheRootAreLeftOut) {
    fs::create_directories(root / ".git");
    auto watch = make();
    write(root / ".git" / "index");
    // Twice the quarter second a batch waits, so a report of the write would have shown up.
    spin(500);
    EXPECT_TRUE(batches.empty());
}

TEST_F(Watch, StopDropsThePendingBatchAndEndsReports) {
    auto watch = make();
    write(root / "a.qlm");
    // Short enough that the batch for a.qlm is still pending when stop is called. The second stop
    // checks that repeating the call does no harm, and b.qlm is written to show that nothing new
    // is gathered.
    spin(50);
    watch->stop();
    watch->stop();
    write(root / "b.qlm");
    spin(500);
    EXPECT_TRUE(batches.empty());
    EXPECT_FALSE(watch->isRunning());
}

TEST_F(Watch, AFolderMovedInIsReportedWithWhatItHoldsAndWatched) {
    qm::test::ScratchDir outside{"watch-outside"};
    fs::create_directories(outside / "r2" / "charts");
    write(outside / "r2" / "manifest.json");
    write(outside / "r2" / "charts" / "equity.csv");
    auto watch = make();
    // A rename brings the whole tree in at one stroke, with no separate writes for the files
    // inside, so their paths must come from reading the folder. It works only if both scratch
    // folders are on the same file system.
    fs::rename(outside / "r2", root / "r2");
    ASSERT_TRUE(spinUntil([&] { return !batches.empty(); }, 1000));
    EXPECT_TRUE(contains(batches[0], root / "r2"));
    EXPECT_TRUE(contains(batches[0], root / "r2" / "manifest.json"));
    EXPECT_TRUE(contains(batches[0], root / "r2" / "charts" / "equity.csv"));
    spin(300);
    batches.clear();
    write(root / "r2" / "charts" / "drawdown.csv");
    ASSERT_TRUE(spinUntil([&] { return !batches.empty(); }, 1000));
    EXPECT_TRUE(contains(batches[0], root / "r2" / "charts" / "drawdown.csv"));
}

TEST_F(Watch, AFolderMovedAwayIsNoLongerReportedUnderItsOldName) {
    qm::test::ScratchDir outside{"watch-away"};
    fs::create_directories(root / "runs" / "old");
    auto watch = make();
    ASSERT_TRUE(watch);
    const size_t watched = watch->watchedFolders();
    fs::rename(root / "runs" / "old", outside / "old");
    ASSERT_TRUE(spinUntil([&] { return !batches.empty(); }, 1000));
    EXPECT_TRUE(contains(batches[0], root / "runs" / "old"));
    // The moved folder has no subfolders, so exactly one watch has to go.
    EXPECT_EQ(watch->watchedFolders(), watched - 1);
    spin(300);
    batches.clear();
    // A watch tied to the folder rather than to its path would follow the move and report this
    // write under the old name.
    write(outside / "old" / "daily.csv");
    spin(500);
    EXPECT_TRUE(batches.empty()) << "a write outside the tree is not reported";
}

TEST_F(Watch, ALinkToAFolderIsReportedButNotFollowed) {
    qm::test::ScratchDir outside{"watch-linked"};
    fs::create_directories(root / "data");
    // The link exists before the watch starts, so only a write behind it could cause a batch, and
    // the wait below shows that none does.
    fs::create_directory_symlink(outside.path(), root / "data" / "linked");
    auto watch = make();
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->watchedFolders(), 2u) << "the root and data, not the linked folder";
    write(outside / "prices.csv");
    spin(500);
    EXPECT_TRUE(batches.empty());
}

TEST_F(Watch, AnUnwatchableRootGivesNoWatch) {
    // Failure is told by a null pointer, not an exception, so callers have to test the result
    // before using it.
    EXPECT_EQ(FolderWatch::make(root / "missing", [](const std::vector<std::string>&) {}), nullptr);
}

}  // namespace
