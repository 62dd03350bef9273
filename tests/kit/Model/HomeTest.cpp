/*
 * Checks how marker files and folders are found inside a folder on disk, and how a list of changed
 * paths is sorted into project areas. The first test needs a real temporary folder, while the
 * second passes only strings to a static function.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "kit/Model/FolderMark.h"
#include "kit/Model/Project.h"

using namespace qm::kit;
namespace fs = std::filesystem;

TEST(FolderMark, HoldsFilesAndFolders) {
    QTemporaryDir dir;
    fs::path folder(dir.path().toStdString());
    EXPECT_FALSE(holds(folder, FolderMark::walkForward));
    std::ofstream(folder / "walkforward.json") << "{}";
    fs::create_directories(folder / "scripts");
    EXPECT_TRUE(holds(folder, FolderMark::walkForward));
    EXPECT_TRUE(holds(folder, FolderMark::scripts));
    EXPECT_FALSE(holds(folder, FolderMark::live));
    EXPECT_EQ(folderMarkName(FolderMark::portfolio), "portfolio.json");
    EXPECT_TRUE(FolderFiles{folder}.exists("walkforward.json"));
    EXPECT_FALSE(FolderFiles{folder}.exists("trades.csv"));
    EXPECT_FALSE(FolderFiles{folder / "missing"}.exists("walkforward.json"));
}

TEST(ProjectAreas, ClassifyChangedPaths) {
    using A = ProjectArea;
    const std::string p = "/u/Momentum";
    auto areas = [&](std::vector<std::string> changed, std::string folder = "/u/Momentum") {
        return Project::areas(changed, folder);
    };
    const std::set<A> all{A::runs, A::searches, A::live, A::files};
    EXPECT_EQ(areas({p + "/runs/x/trades.csv", p + "/momentum.qlm"}), (std::set<A>{A::runs, A::files}));
    // A change to the project folder itself names no part below it, so all four areas are
    // reported, whatever else is listed.
    EXPECT_EQ(areas({p + "/runs/x", p}), all);
    EXPECT_EQ(areas({p + "/"}), all);
    EXPECT_EQ(areas({p + "/live/acct/live.json"}, p + "/"), (std::set<A>{A::live}));
    EXPECT_EQ(areas({p + "/.DS_Store"}), std::set<A>{});
    // Only the first component below the project decides: a hidden name there reports nothing, but
    // one inside runs still reports runs.
    EXPECT_EQ(areas({p + "/runs/.tmp"}), (std::set<A>{A::runs}));
    // The prefix has to end at a separator, or "/u/Momentum2" would pass as being inside
    // "/u/Momentum".
    EXPECT_EQ(areas({"/u/Momentum2/runs/x", "/elsewhere/a.qlm"}), std::set<A>{});
    EXPECT_EQ(areas({p + "//searches/s"}), (std::set<A>{A::searches}));
    EXPECT_EQ(areas({p + "/runsextra/a"}), (std::set<A>{A::files}));
    EXPECT_EQ(areas({}), std::set<A>{});
    EXPECT_EQ(allProjectAreas, (std::array<A, 4>{A::runs, A::searches, A::live, A::files}));
}
