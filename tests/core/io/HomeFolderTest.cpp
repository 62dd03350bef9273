/*
 * Pins down how the program's data folder and the other base folders are worked out from a set of
 * environment variables. Most cases pass a hand-built Environment, so only the account's own home
 * folder and the current folder depend on the machine. Two tests change QUILLMAR_HOME in the real
 * process environment instead and put an earlier value back, because later tests in the same
 * process see the same variables. homeFolder can come back empty, while homeFolderOrRoot is held
 * to an absolute path even when no home folder is known.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/io/HomeFolder.h"

using namespace qm::core;
namespace fs = std::filesystem;

// The rules in order: the override, an absolute XDG data folder, an absolute HOME, the account's
// home folder; unset, empty and relative values are passed over alike.
TEST(HomeFolder, FollowsTheRulesInOrderAndNeverGoesRelative) {
    // With no variables at all only the account's home folder is left. It may be unknown, and then
    // the last three cases expect no folder.
    const auto account = userHomeFolder(Environment{});
    struct Case {
        Environment env;
        std::optional<fs::path> home;
    };
    const std::optional<fs::path> accountHome =
        account ? std::optional<fs::path>(*account / ".local/share/Quillmar") : std::nullopt;
    const Case cases[] = {
        {{{"QUILLMAR_HOME", "/srv/q"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/home/u"}}, fs::path("/srv/q")},
        {{{"QUILLMAR_HOME", "qhome"}}, fs::current_path() / "qhome"},
        {{{"QUILLMAR_HOME", ""}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/home/u"}}, fs::path("/x/Quillmar")},
        {{{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}}, fs::path("/home/u/.local/share/Quillmar")},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, fs::path("/home/u/.local/share/Quillmar")},
        {{}, accountHome},
        {{{"HOME", ""}}, accountHome},
        {{{"HOME", "u"}, {"XDG_DATA_HOME", "data"}}, accountHome},
    };
    for (const Case& c : cases) {
        // Lists the variables of the case so that a failure tells which row broke.
        std::string shown;
        for (const auto& [k, v] : c.env) shown += k + "=" + v + " ";
        EXPECT_EQ(homeFolder(c.env), c.home) << shown;
        if (auto h = homeFolder(c.env)) {
            EXPECT_TRUE(h->is_absolute()) << shown;
        }
    }
    // The variable's value is used as it stands, with no Quillmar added; the given subfolder
    // matters only when the path is built from HOME.
    EXPECT_EQ(baseFolder({{"XDG_CONFIG_HOME", "/c"}}, "XDG_CONFIG_HOME", ".config"), fs::path("/c"));
    EXPECT_EQ(baseFolder({{"HOME", "/h"}}, "XDG_CACHE_HOME", ".cache"), fs::path("/h/.cache"));
}

TEST(HomeFolder, ReadsTheProcessEnvironment) {
    const char* before = std::getenv("QUILLMAR_HOME");
    // Copied before setenv runs, since the pointer from getenv may not outlive a change to the
    // variable.
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("QUILLMAR_HOME", "/tmp/qlm-home-from-env", 1);
    // Both calls follow setenv and must see the new value, so an environment remembered from
    // program start would fail here.
    EXPECT_EQ(processEnvironment().at("QUILLMAR_HOME"), "/tmp/qlm-home-from-env");
    EXPECT_EQ(homeFolder(), fs::path("/tmp/qlm-home-from-env"));
    if (kept) {
        ::setenv("QUILLMAR_HOME", kept->c_str(), 1);
    } else {
        ::unsetenv("QUILLMAR_HOME");
    }
}

TEST(HomeFolderOrRoot, OverrideThenXdgDataHomeThenHome) {
    using Env = Environment;
    Env overridden{{"QUILLMAR_HOME", "/srv/q"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/home/u"}};
    EXPECT_EQ(homeFolderOrRoot(overridden), fs::path("/srv/q"));
    EXPECT_TRUE(homeFolderOverridden(overridden));

    // An empty override has to count as unset in both functions, or one would report an override
    // that the other ignores.
    Env empty{{"QUILLMAR_HOME", ""}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/home/u"}};
    EXPECT_EQ(homeFolderOrRoot(empty), fs::path("/x/Quillmar"));
    EXPECT_FALSE(homeFolderOverridden(empty));

    Env plain{{"HOME", "/home/u"}};
    EXPECT_EQ(homeFolderOrRoot(plain), fs::path("/home/u/.local/share/Quillmar"));
    EXPECT_FALSE(homeFolderOverridden(plain));

    // A relative XDG_DATA_HOME is not a valid base folder and is passed over.
    Env relativeXdg{{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}};
    EXPECT_EQ(homeFolderOrRoot(relativeXdg), fs::path("/home/u/.local/share/Quillmar"));

    // A relative override is taken relative to the current folder.
    Env relative{{"QUILLMAR_HOME", "qhome"}};
    EXPECT_EQ(homeFolderOrRoot(relative), fs::current_path() / "qhome");

    // Without a usable HOME the account's home folder serves: the home folder and the other base
    // folders are never taken relative to the current folder.
    const fs::path account = userHomeFolder(Env{}).value_or("/");
    // The paths expected below are built on this folder, so it must be absolute for them to prove
    // anything.
    ASSERT_TRUE(account.is_absolute()) << account;
    for (const Env& env : {Env{}, Env{{"HOME", ""}}, Env{{"HOME", "."}}, Env{{"HOME", "u"}, {"XDG_DATA_HOME", "data"}}}) {
        EXPECT_EQ(homeFolderOrRoot(env), account / ".local/share/Quillmar");
        EXPECT_EQ(baseFolderOrRoot(env, "XDG_CACHE_HOME", ".cache"), account / ".cache");
    }
    EXPECT_EQ(baseFolderOrRoot(Env{{"XDG_CONFIG_HOME", "/c"}}, "XDG_CONFIG_HOME", ".config"), fs::path("/c"));
}

TEST(HomeFolderOrRoot, ReadsTheProcessEnvironment) {
    const char* before = std::getenv("QUILLMAR_HOME");
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("QUILLMAR_HOME", "/tmp/qlm-home-or-root", 1);
    EXPECT_EQ(homeFolderOrRoot(), fs::path("/tmp/qlm-home-or-root"));
    EXPECT_TRUE(homeFolderOverridden(processEnvironment()));
    ::unsetenv("QUILLMAR_HOME");
    EXPECT_FALSE(homeFolderOverridden(processEnvironment()));
    // The variable is already unset here, so only an earlier value needs putting back.
    if (kept) ::setenv("QUILLMAR_HOME", kept->c_str(), 1);
}
