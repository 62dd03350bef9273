// Recent projects: the file, its entries, titles and the rules of noting an opened project.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <regex>

#include "core/io/Files.h"
#include "kit/App/AppModel.h"
#include "kit/App/ProjectKey.h"
#include "kit/Model/Project.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// Works on the recent list through recents.json in a scratch home, which QUILLMAR_HOME points the
// model to. Tests fill the file by hand or through the model's own calls, then often build another
// model to see what a new launch would read. All models of one test share the home and the
// settings, so state passes from one to the next through storage alone. The projects left open at
// quit are tested in the same way.
class Recents : public ::testing::Test {
protected:
    test::ScratchDir scratch{"recents"};
    QTemporaryDir settingsDir;
    std::unique_ptr<QSettings> settings;
    fs::path home() const { return scratch / "home"; }

    void SetUp() override {
        settings = std::make_unique<QSettings>(settingsDir.filePath("settings.ini"), QSettings::IniFormat);
    }
    std::unique_ptr<AppModel> model() {
        return std::make_unique<AppModel>(
            AppModel::Options{{{"QUILLMAR_HOME", home().string()}}, QString("/nowhere/qlm"), std::nullopt}, *settings);
    }
    // Makes a real project on disk, because the list leaves out entries whose folder no longer
    // holds one. The data name given here is what later comes back as the entry's dataName.
    fs::path project(const std::string& relative, std::optional<std::string> data = std::nullopt) {
        ProjectFile file;
        file.data = data;
        return Project::create(scratch / relative, file).folder;
    }
    std::string file() const { return core::readFile(home() / "recents.json"); }
    void writeFile(const std::string& text) {
        // The home folder is not made by the fixture, so it has to exist before the file can be
        // written into it.
        fs::create_directories(home());
        core::writeFileAtomically(home() / "recents.json", text);
    }
    static std::string entry(const fs::path& folder, const std::string& opened = "700000000.5") {
        return R"({"url":"file://)" + folder.string() + R"(/","opened":)" + opened + "}";
    }
};

TEST_F(Recents, AnEntryWhoseProjectIsGoneIsLeftOutUntilTheNextWriteDropsIt) {
    auto alpha = project("Alpha", "Sample");
    auto beta = project("Beta");
    writeFile("[" + entry(alpha) + "," + entry(beta) + "]");
    fs::remove_all(beta);
    auto m = model();
    ASSERT_EQ(m->recents().size(), 1u);
    EXPECT_EQ(projectKey(m->recents()[0].url), projectKey(alpha));
    EXPECT_EQ(m->recents()[0].dataName, std::optional<std::string>("Sample"));
    EXPECT_NE(file().find("Beta"), std::string::npos);  // reading does not rewrite
    // Noting any project writes the whole list again, and only then does the missing one leave the
    // file.
    m->noteOpened(alpha);
    EXPECT_EQ(file().find("Beta"), std::string::npos);
}

TEST_F(Recents, OneMalformedEntryCostsOnlyThatEntry) {
    auto alpha = project("Alpha");
    auto beta = project("Beta");
    auto gamma = project("Gamma");
    const std::vector<std::string> bad = {
        R"({"url":"file:///x/","opened":"yesterday"})",  // opened as text
        R"({"opened":1})",                                // no url
        R"({"url":42,"opened":1})",                       // url not text
        R"({"url":"https://example.com/p/","opened":1})", // not a file address
        R"("just text")",
    };
    for (const auto& b : bad) {
        // The bad entry stands between two good ones, so a reader that stopped at it would return
        // one entry instead of two.
        writeFile("[" + entry(alpha) + "," + b + "," + entry(beta) + "]");
        auto m = model();
        ASSERT_EQ(m->recents().size(), 2u) << b;
        m->noteOpened(gamma);
        auto again = model();
        // Alpha, Beta and the newly noted Gamma make three: the rewrite kept both good neighbours
        // of the bad entry.
        EXPECT_EQ(again->recents().size(), 3u) << b;
    }
}

TEST_F(Recents, AFileThatIsNoArrayGivesNone) {
    // The last text is an array cut short. Its first part does not count as a list either.
    for (std::string text : {"", "{}", "not json", "[1,"}) {
        writeFile(text);
        EXPECT_TRUE(model()->recents().empty()) << text;
    }
}

TEST_F(Recents, TheFileIsCompactWithSlashesEscapedAndTimesFromTwoThousandOne) {
    auto alpha = project("Alpha");
    auto m = model();
    auto before = std::chrono::system_clock::now();
    m->noteOpened(alpha);
    std::string text = file();
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // This looks at the raw text, where each slash of the address has a backslash before it; a
    // JSON reader would hide the difference.
    EXPECT_NE(text.find("file:\\/\\/\\/"), std::string::npos) << text;
    EXPECT_EQ(text.find("file:///"), std::string::npos) << text;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, std::regex(R"("opened":([0-9.e+]+))"))) << text;
    double seconds = std::stod(match[1]);
    // The system clock counts from 1970 and the file from 2001. Between them lie 31 years with 8
    // leap days, so 11323 days of 86400 seconds, which is 978307200.
    double expected = std::chrono::duration<double>(before.time_since_epoch()).count() - 978307200.0;
    EXPECT_NEAR(seconds, expected, 5.0);
    // And it reads back as the same entry.
    auto again = model();
    ASSERT_EQ(again->recents().size(), 1u);
    EXPECT_EQ(projectKey(again->recents()[0].url), projectKey(alpha));
}

TEST_F(Recents, NotingMovesToTheFrontAndDedupesByProjectKey) {
    auto alpha = project("Alpha");
    auto beta = project("Beta");
    auto m = model();
    m->noteOpened(alpha);
    m->noteOpened(beta);
    // A trailing slash and a "/." are other spellings of Alpha. Both must move the existing entry
    // to the front instead of adding one, which leaves Alpha, then Beta.
    m->noteOpened(fs::path(alpha.string() + "/"));
    m->noteOpened(alpha / "." );
    ASSERT_EQ(m->recents().size(), 2u);
    EXPECT_EQ(projectKey(m->recents()[0].url), projectKey(alpha));
    EXPECT_EQ(projectKey(m->recents()[1].url), projectKey(beta));
}

TEST_F(Recents, NotingAThirteenthProjectDropsTheOldest) {
    auto m = model();
    // The list holds 12 with the newest first, so noting P13 pushes out P1 and leaves P2 at the
    // end.
    for (int i = 1; i <= 13; ++i) m->noteOpened(project("P" + std::to_string(i)));
    ASSERT_EQ(m->recents().size(), 12u);
    EXPECT_EQ(m->recents().front().url.filename(), "P13");
    EXPECT_EQ(m->recents().back().url.filename(), "P2");
    EXPECT_EQ(model()->recents().size(), 12u);
}

TEST_F(Recents, ForgetAndClearWriteTheFile) {
    auto alpha = project("Alpha");
    auto beta = project("Beta");
    auto m = model();
    m->noteOpened(alpha);
    m->noteOpened(beta);
    // Beta was noted last and so stands first; forgetting entry 0 leaves Alpha.
    m->forget(m->recents()[0]);
    ASSERT_EQ(model()->recents().size(), 1u);
    EXPECT_EQ(model()->recents()[0].url.filename(), "Alpha");
    m->clearRecents();
    EXPECT_TRUE(model()->recents().empty());
}

TEST_F(Recents, MenuTitlesTellFoldersOfTheSameNameApart) {
    auto home = RecentProject::userHome();
    RecentProject work{home / "Work" / "Alpha", {}, {}};
    RecentProject old{home / "Old" / "Alpha", {}, {}};
    RecentProject outside{"/srv/Alpha", {}, {}};
    RecentProject beta{home / "Beta", {}, {}};
    std::vector<RecentProject> list{work, old, beta};
    // The parent folder is added only when another project in the given list has the same name,
    // and the user's home is shortened to ~. Alone in its list, the same project is plain "Alpha".
    EXPECT_EQ(work.menuTitle(list), "Alpha \u2014 ~/Work");
    EXPECT_EQ(old.menuTitle(list), "Alpha \u2014 ~/Old");
    EXPECT_EQ(beta.menuTitle(list), "Beta");
    EXPECT_EQ(outside.menuTitle({work, outside}), "Alpha \u2014 /srv");
    EXPECT_EQ(work.menuTitle({work}), "Alpha");
}

TEST_F(Recents, AChosenLocationResolvesToItsProjectFolder) {
    auto alpha = project("Alpha");
    // Choosing the project file itself gives the folder that holds it.
    EXPECT_EQ(AppModel::projectFolder(alpha / ProjectFile::fileName), alpha);
    EXPECT_EQ(AppModel::projectFolder(alpha / ".." / "Alpha"), alpha);
    fs::create_directories(scratch / "Empty");
    try {
        AppModel::projectFolder(scratch / "Empty");
        FAIL() << "a folder without a project resolved";
    } catch (const ProjectError& e) {
        EXPECT_NE(std::string(e.what()).find("is not a Quillmar project"), std::string::npos) << e.what();
    }
    // Resolving a location does not note it as opened, so the list stays empty.
    EXPECT_TRUE(model()->recents().empty());
}

}  // namespace

TEST_F(Recents, TheProjectsOpenAtQuitOpenAgainWhileTheyStillHoldAProject) {
    auto alpha = project("Alpha");
    auto beta = project("Beta");
    auto gamma = project("Gamma");
    {
        // The first model ends with this block, as at a quit, and a new one is built for the next
        // launch.
        auto m = model();
        EXPECT_TRUE(m->openAtQuit().empty());  // never quit yet: nothing to reopen
        // The same folder twice (one written with a trailing slash) is one window.
        m->rememberOpenAtQuit({beta, alpha, fs::path(beta.string() + "/"), gamma});
    }
    fs::remove_all(gamma);  // gone since: not reopened
    auto m = model();
    const auto reopened = m->openAtQuit();
    // Four paths went in: the second spelling of Beta was merged and Gamma no longer exists. The
    // other two keep the order they were given in.
    ASSERT_EQ(reopened.size(), 2u);
    EXPECT_EQ(projectKey(reopened[0]), projectKey(beta));
    EXPECT_EQ(projectKey(reopened[1]), projectKey(alpha));
    // A quit with no project window open leaves nothing for the next launch.
    m->rememberOpenAtQuit({});
    EXPECT_TRUE(model()->openAtQuit().empty());
}
