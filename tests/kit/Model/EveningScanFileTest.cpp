// Filing a scan's rows over the day's earlier file: the earlier file goes only when the new one is
// in place, on the same file system as the engine's output or another.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <optional>

#include "core/io/Files.h"
#include "kit/Model/EveningScanFile.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

fs::path pathOf(const QTemporaryDir& d) { return fs::path(d.path().toStdString()); }

size_t entries(const fs::path& folder) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        (void)e;
        ++n;
    }
    return n;
}

// A folder on another file system than the project's, when the machine has one (a memory file system).
std::optional<fs::path> otherFileSystem(const fs::path& project) {
    struct stat here{}, there{};
    if (::stat(project.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0) return std::nullopt;
    if (here.st_dev == there.st_dev || ::access("/dev/shm", W_OK) != 0) return std::nullopt;
    return fs::path("/dev/shm");
}

struct Side {
    const char* name;
    bool otherFileSystem;
};

class EveningScanFileTest : public ::testing::TestWithParam<Side> {
protected:
    void SetUp() override {
        ASSERT_TRUE(project_.isValid());
        day_ = pathOf(project_) / "evening" / "scans" / "2024-05-01";
        fs::create_directories(day_);
        if (GetParam().otherFileSystem) {
            const auto other = otherFileSystem(pathOf(project_));
            if (!other) GTEST_SKIP() << "no second file system to move from";
            output_.emplace(QString::fromStdString((*other / "qlm-scan-XXXXXX").string()));
        } else {
            output_.emplace();
        }
        ASSERT_TRUE(output_->isValid());
    }
    fs::path out() const { return pathOf(*output_) / "2F1C-OUT.csv"; }
    fs::path target() const { return day_ / "oversold.csv"; }

    QTemporaryDir project_;
    std::optional<QTemporaryDir> output_;
    fs::path day_;
};

}  // namespace

TEST_P(EveningScanFileTest, ReplacesTheDaysEarlierFileAndTakesTheOutputAway) {
    core::writeFileAtomically(target(), "ticker,score\nOLD,1\n");
    core::writeFileAtomically(out(), "ticker,score\nNEW,2\n");
    EveningScanFile::place(out(), target());
    EXPECT_EQ(core::readFile(target()), "ticker,score\nNEW,2\n");
    EXPECT_FALSE(fs::exists(out()));
    EXPECT_EQ(entries(day_), 1u);  // no partial copy left beside it
}

TEST_P(EveningScanFileTest, AMoveThatFailsKeepsTheEarlierFile) {
    core::writeFileAtomically(target(), "ticker,score\nOLD,1\n");
    // The engine's output is missing: nothing can be moved.
    try {
        EveningScanFile::place(out(), target());
        ADD_FAILURE() << "moved a file that isn't there";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(core::fileSystemSentence(e), "Can’t move " + out().string() + " to " + target().string() +
                                                   ": No such file or directory.");
    }
    EXPECT_EQ(core::readFile(target()), "ticker,score\nOLD,1\n");
    EXPECT_EQ(entries(day_), 1u);
}

TEST_P(EveningScanFileTest, AFolderInTheWayIsLeftAsItWasAndTheOutputStays) {
    // Something the user put where the day's file goes: neither it nor the rows are lost.
    fs::create_directories(target());
    core::writeFileAtomically(target() / "keep.txt", "mine");
    core::writeFileAtomically(out(), "ticker,score\nNEW,2\n");
    EXPECT_THROW(EveningScanFile::place(out(), target()), fs::filesystem_error);
    EXPECT_EQ(core::readFile(target() / "keep.txt"), "mine");
    EXPECT_EQ(core::readFile(out()), "ticker,score\nNEW,2\n");
    EXPECT_EQ(entries(day_), 1u);
}

TEST_P(EveningScanFileTest, AFirstFileOfTheDayIsSimplyPlaced) {
    core::writeFileAtomically(out(), "ticker,score\n");
    EveningScanFile::place(out(), target());
    EXPECT_EQ(core::readFile(target()), "ticker,score\n");
    EXPECT_FALSE(fs::exists(out()));
}

INSTANTIATE_TEST_SUITE_P(Sides, EveningScanFileTest,
                         ::testing::Values(Side{"SameFileSystem", false}, Side{"OtherFileSystem", true}),
                         [](const auto& info) { return std::string(info.param.name); });
