// The key that tells whether two folder paths are one project among the open windows.
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/App/ProjectKey.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

TEST(ProjectKey, EverySpellingOfOneFolderIsOneKeyAndOtherFoldersDiffer) {
    test::ScratchDir scratch{"projectkey"};
    const fs::path alpha = scratch / "Projects" / "Alpha";
    fs::create_directories(alpha);
    fs::create_directories(scratch / "Projects" / "Beta");
    fs::create_directory_symlink(alpha, scratch / "Alpha link");
    fs::create_directory_symlink(scratch / "Projects", scratch / "Projects link");

    const std::string key = projectKey(alpha);
    EXPECT_EQ(key.back(), 'a') << key;
    struct Case {
        fs::path path;
        bool same;
    };
    const std::vector<Case> cases = {
        {fs::path(alpha.string() + "/"), true},
        {alpha / ".", true},
        {scratch / "Projects" / "Beta" / ".." / "Alpha", true},
        {scratch / "Alpha link", true},
        {fs::path((scratch / "Alpha link").string() + "/"), true},
        {scratch / "Projects link" / "Alpha", true},
        {scratch / "Projects" / "Beta", false},
        {scratch / "Projects" / "Gamma", false},  // not made yet: a key all the same
        {scratch / "Projects link" / "Gamma", false},
    };
    for (const auto& c : cases) EXPECT_EQ(projectKey(c.path) == key, c.same) << c.path;
    // A folder not made yet is named alike through a link and without.
    EXPECT_EQ(projectKey(scratch / "Projects link" / "Gamma"), projectKey(scratch / "Projects" / "Gamma"));
}
