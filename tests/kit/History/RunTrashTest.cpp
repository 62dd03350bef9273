// Putting an item back from the Trash: never over something that took its name, and without a
// ghost left in the Trash's records.
#include <gtest/gtest.h>

#include <fstream>

#include "kit/History/RunTrash.h"
#include "kit/Model/ProjectError.h"
#include "support/ScratchDir.h"

using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

std::string putBackError(const fs::path& trashed, const fs::path& home) {
    try {
        RunTrash::putBack(trashed, home);
    } catch (const ProjectError& e) {
        return e.message();
    }
    return {};
}

}  // namespace

TEST(RunTrash, PutsBackAndForgetsTheTrashRecord) {
    qm::test::ScratchDir dir("run-trash");
    const fs::path trashed = dir / "Trash" / "files" / "run A";
    fs::create_directories(trashed);
    fs::create_directories(dir / "Trash" / "info");
    std::ofstream(trashed / "manifest.json") << "{}";
    std::ofstream(dir / "Trash" / "info" / "run A.trashinfo") << "[Trash Info]\n";
    const fs::path home = dir / "runs" / "run A";
    fs::create_directories(home.parent_path());
    RunTrash::putBack(trashed, home);
    EXPECT_TRUE(fs::exists(home / "manifest.json"));
    EXPECT_FALSE(fs::exists(trashed));
    EXPECT_FALSE(fs::exists(dir / "Trash" / "info" / "run A.trashinfo"));
}

TEST(RunTrash, RefusesWhatIsGoneOrTaken) {
    qm::test::ScratchDir dir("run-trash-refused");
    fs::create_directories(dir / "runs");
    EXPECT_EQ(putBackError(dir / "Trash" / "files" / "r1", dir / "runs" / "r1"),
              "\u201cr1\u201d is no longer in the Trash, so it can\u2019t be put back.");
    const fs::path trashed = dir / "Trash" / "files" / "r2";
    fs::create_directories(trashed);
    std::ofstream(dir / "runs" / "r2") << "a script's text";
    EXPECT_EQ(putBackError(trashed, dir / "runs" / "r2"),
              "Something else is now called \u201cr2\u201d, so it can\u2019t be put back.");
    std::string kept;
    std::getline(std::ifstream(dir / "runs" / "r2"), kept);
    EXPECT_EQ(kept, "a script's text");
    EXPECT_TRUE(fs::exists(trashed));
}
