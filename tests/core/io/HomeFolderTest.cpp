#include <gtest/gtest.h>

#include <cstdlib>

#include "core/io/HomeFolder.h"

using namespace qm::core;
namespace fs = std::filesystem;

// The rules in order: the override, an absolute XDG data folder, an absolute HOME, the account's
// home folder; unset, empty and relative values are passed over alike.
TEST(HomeFolder, FollowsTheRulesInOrderAndNeverGoesRelative) {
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
        std::string shown;
        for (const auto& [k, v] : c.env) shown += k + "=" + v + " ";
        EXPECT_EQ(homeFolder(c.env), c.home) << shown;
        if (auto h = homeFolder(c.env)) {
            EXPECT_TRUE(h->is_absolute()) << shown;
        }
    }
    EXPECT_EQ(baseFolder({{"XDG_CONFIG_HOME", "/c"}}, "XDG_CONFIG_HOME", ".config"), fs::path("/c"));
    EXPECT_EQ(baseFolder({{"HOME", "/h"}}, "XDG_CACHE_HOME", ".cache"), fs::path("/h/.cache"));
}

TEST(HomeFolder, ReadsTheProcessEnvironment) {
    const char* before = std::getenv("QUILLMAR_HOME");
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("QUILLMAR_HOME", "/tmp/qlm-home-from-env", 1);
    EXPECT_EQ(processEnvironment().at("QUILLMAR_HOME"), "/tmp/qlm-home-from-env");
    EXPECT_EQ(homeFolder(), fs::path("/tmp/qlm-home-from-env"));
    if (kept) {
        ::setenv("QUILLMAR_HOME", kept->c_str(), 1);
    } else {
        ::unsetenv("QUILLMAR_HOME");
    }
}
