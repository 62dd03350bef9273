// Moving an item to the Trash, always in the user's home and never in the current folder; putting
// it back: never over something that took its name, and without a ghost left in the Trash's
// records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "kit/History/RunTrash.h"
#include "kit/Model/ProjectError.h"
#include "support/ScratchDir.h"

using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// The message of the ProjectError the step throws; empty when it throws none.
std::string trashError(const std::function<void()>& step) {
    try {
        step();
    } catch (const ProjectError& e) {
        return e.message();
    }
    return {};
}

std::string putBackError(const fs::path& trashed, const fs::path& home) {
    return trashError([&] { RunTrash::putBack(trashed, home); });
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

// Whatever the home variables hold, the Trash is an absolute path: a relative or missing HOME or
// XDG_DATA_HOME never puts it in the current folder.
TEST(RunTrash, TheTrashIsAlwaysAnAbsolutePath) {
    using Env = core::Environment;
    const fs::path account = core::userHomeFolder(Env{}).value_or("/");
    ASSERT_TRUE(account.is_absolute()) << account;
    const fs::path accountTrash = account / ".local/share/Trash";
    const std::vector<std::pair<Env, fs::path>> cases = {
        {Env{{"HOME", "/home/u"}}, "/home/u/.local/share/Trash"},
        {Env{{"XDG_DATA_HOME", "/x"}, {"HOME", "/home/u"}}, "/x/Trash"},
        {Env{{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}}, "/home/u/.local/share/Trash"},
        {Env{}, accountTrash},
        {Env{{"HOME", ""}, {"XDG_DATA_HOME", ""}}, accountTrash},
        {Env{{"HOME", "."}}, accountTrash},
        {Env{{"HOME", "home"}, {"XDG_DATA_HOME", "data"}}, accountTrash},
    };
    for (const auto& [env, expected] : cases) {
        std::string given;
        for (const auto& [k, v] : env) given += k + "=" + v + " ";
        EXPECT_EQ(RunTrash::folder(env), expected) << given;
    }
}

namespace {

// Sets (or with no value unsets) an environment variable for the life of the value.
struct EnvironmentVariable {
    std::string name;
    std::optional<std::string> saved;
    EnvironmentVariable(std::string n, const std::optional<std::string>& value) : name(std::move(n)) {
        if (const char* old = std::getenv(name.c_str())) saved = old;
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    ~EnvironmentVariable() {
        if (saved) ::setenv(name.c_str(), saved->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
};

// Works in another folder for the life of the value.
struct WorkingFolder {
    fs::path saved = fs::current_path();
    explicit WorkingFolder(const fs::path& folder) { fs::current_path(folder); }
    ~WorkingFolder() {
        std::error_code ec;
        fs::current_path(saved, ec);
    }
};

std::string moveInError(const fs::path& item, const fs::path& trash) {
    return trashError([&] { RunTrash::moveIn(item, trash); });
}

}  // namespace

// A user whose data folder does not exist yet, with XDG_DATA_HOME unset: the Trash is made in the
// home folder, and nothing is written into the current folder.
TEST(RunTrash, AnItemGoesToTheHomeTrashEvenWhenTheDataFolderIsMissing) {
    qm::test::ScratchDir dir("run-trash-home");
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "work");
    const fs::path item = dir / "project" / "ma_trend.qlm";
    fs::create_directories(item.parent_path());
    std::ofstream(item) << "long when close > sma(close, 50)\n";
    EnvironmentVariable home("HOME", (dir / "home").string());
    EnvironmentVariable data("XDG_DATA_HOME", std::nullopt);
    WorkingFolder work(dir / "work");

    const fs::path trash = dir / "home" / ".local" / "share" / "Trash";
    const fs::path trashed = RunTrash::moveIn(item);
    EXPECT_EQ(trashed, trash / "files" / "ma_trend.qlm");
    EXPECT_FALSE(fs::exists(item));
    EXPECT_TRUE(fs::exists(trashed));
    std::ifstream info(RunTrash::infoFile(trashed));
    const std::string text((std::istreambuf_iterator<char>(info)), {});
    EXPECT_EQ(text.rfind("[Trash Info]\nPath=" + item.string() + "\nDeletionDate=", 0), 0u) << text;
    EXPECT_EQ(fs::status(trash).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(dir / "work")) << "the current folder was written to";

    // A second item of that name is kept apart; a missing one is refused.
    std::ofstream(item) << "again\n";
    EXPECT_EQ(RunTrash::moveIn(item), trash / "files" / "ma_trend 2.qlm");
    EXPECT_TRUE(fs::exists(trash / "info" / "ma_trend 2.qlm.trashinfo"));
    EXPECT_EQ(moveInError(item, trash), "\u201cma_trend.qlm\u201d couldn\u2019t be moved to the Trash because it doesn\u2019t exist.");
    EXPECT_TRUE(fs::is_empty(dir / "work"));
}

TEST(RunTrash, ARelativeOrUnmakeableTrashIsRefusedAndTheItemStays) {
    qm::test::ScratchDir dir("run-trash-refused-move");
    const fs::path item = dir / "old.qlm";
    std::ofstream(item) << "kept\n";
    EXPECT_NE(moveInError(item, "Trash").find("isn\u2019t an absolute path"), std::string::npos);
    std::ofstream(dir / "file") << "not a folder\n";
    const std::string blocked = moveInError(item, dir / "file" / "Trash");
    EXPECT_EQ(blocked.rfind("\u201cold.qlm\u201d couldn\u2019t be moved to the Trash: ", 0), 0u) << blocked;
    EXPECT_TRUE(fs::exists(item));
    EXPECT_FALSE(fs::exists("Trash"));
}
