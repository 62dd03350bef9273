/*
 * Checks how live accounts are found, named and stored under a project's live folder. An account
 * is a folder holding a live.json, and the tests create such folders in a temporary project and
 * list them through Project. The rest covers an entry's paths, the choice of a free folder for a
 * new account, and the round trip of the account's JSON.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/io/Files.h"
#include "core/messages/LiveAccountInfo.h"
#include "kit/Model/Project.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// The name is spliced in unescaped, so it must hold no quotes or backslashes. The extra "x" key
// checks that an unknown key doesn't stop the read.
std::string liveJson(const std::string& name) {
    return R"({"name":")" + name + R"(","first_session":"2024-03-04","start":"run-1","cash":25000000000,"params":{"n":2,"k":0.5},"x":1})";
}

// The project is built anew on each call, so whatever carries over between calls is on disk.
struct ProjectFolder {
    QTemporaryDir dir;
    Project project() const { return Project{fs::path(dir.path().toStdString()), {}}; }
    // No json leaves a folder without a live.json, while an empty string writes an empty one. The
    // listing treats the two differently.
    void account(const std::string& folder, const std::optional<std::string>& json) const {
        fs::create_directories(project().liveFolder() / folder);
        if (json) core::writeFileAtomically(project().liveFolder() / folder / "live.json", *json);
    }
};

}  // namespace

TEST(LiveAccounts, ListsAccountsByName) {
    ProjectFolder p;
    EXPECT_TRUE(p.project().liveAccounts().empty());
    p.account("b", liveJson("b"));
    p.account("upper", liveJson("A"));
    p.account("ten", liveJson("a10"));
    p.account("nine", liveJson("a9"));
    p.account("no-params", R"({"name":"zz","first_session":"2024-03-04","start":"s","cash":1})");
    p.account("empty", "");
    p.account("not-an-account", std::nullopt);
    core::writeFileAtomically(p.project().liveFolder() / ".DS_Store", "x");
    std::vector<std::string> names;
    for (const auto& a : p.project().liveAccounts()) names.push_back(a.name);
    // The order ignores case and compares digits as numbers, so a9 precedes a10. An empty
    // live.json, or one without params, is still listed, but under its folder's name: "no-params",
    // not "zz". A folder without live.json and the stray plain file are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a9", "a10", "b", "empty", "no-params"}));
}

TEST(LiveAccounts, EntryLocations) {
    ProjectFolder p;
    LiveAccountEntry e{p.project().liveFolder() / "roth-ira", "Roth IRA"};
    EXPECT_EQ(e.id(), "roth-ira");
    EXPECT_EQ(e.trackingURL(), p.project().liveFolder() / "roth-ira" / "tracking.json");
    EXPECT_FALSE(e.hasReplay());
    fs::create_directories(e.replay());
    // The replay folder alone doesn't count; its manifest.json does.
    EXPECT_FALSE(e.hasReplay());
    core::writeFileAtomically(e.replay() / "manifest.json", "{}");
    EXPECT_TRUE(e.hasReplay());
}

TEST(LiveAccounts, NewFolderNames) {
    struct Case {
        const char *name, *folder;
    };
    const Case cases[] = {{"My Account #1", "my-account-1"}, {"  Roth IRA  ", "roth-ira"}, {"Überweisung", "überweisung"},
                          {"***", "live"},                    {"", "live"},                  {"--a--b--", "a-b"},
                          {"Cafe\u0301 ½", "cafe\u0301-½"}};
    for (const auto& c : cases) EXPECT_EQ(liveAccountFolderBase(c.name), c.folder) << c.name;
    ProjectFolder p;
    EXPECT_EQ(p.project().newLiveAccountFolder("My Account #1"), p.project().liveFolder() / "my-account-1");
    p.account("my-account-1", std::nullopt);
    // Any existing item takes a name, even a plain file, so the search goes from my-account-1 past
    // -2 to -3. The call only picks the path and creates nothing.
    core::writeFileAtomically(p.project().liveFolder() / "my-account-1-2", "a plain file");
    EXPECT_EQ(p.project().newLiveAccountFolder("My Account #1"), p.project().liveFolder() / "my-account-1-3");
    EXPECT_FALSE(fs::exists(p.project().liveFolder() / "my-account-1-3"));
}

TEST(LiveAccountInfo, ReadsAndWrites) {
    auto info = core::readJson<core::LiveAccountInfo>(liveJson("Main"));
    EXPECT_EQ(info.cash, core::Money{25'000'000'000});
    EXPECT_EQ(info.params.at("k"), 0.5);
    EXPECT_EQ(core::readJson<core::LiveAccountInfo>(core::dumpCompact(info.toJson())), info);
    EXPECT_ANY_THROW(core::readJson<core::LiveAccountInfo>(R"({"name":"a","first_session":"d","start":"s","cash":1.5,"params":{}})"));
    EXPECT_ANY_THROW(core::readJson<core::LiveAccountInfo>(R"({"name":"a","first_session":"d","start":"s","cash":1,"params":{"n":"2"}})"));
}
