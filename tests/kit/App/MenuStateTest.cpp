// What the menu items show for the project window in front, and for none.
#include <gtest/gtest.h>

#include "FakeProject.h"
#include "kit/App/MenuTable.h"

using namespace qm::kit;
using qm::test::FakeProject;
using qm::test::runningJob;

namespace {

// Asks MenuTable::state how commands look for a given project pointer, which may be null, and an
// AppCommandState. The first test gathers its commands by flattening the menu trees, a parent
// before its children, so a command added to a menu is covered without a change here. The others
// set fields on a FakeProject or on the application state and ask again, since each call is handed
// both.
std::vector<Command> commandsOf(const std::vector<MenuItem>& items) {
    std::vector<Command> out;
    for (const auto& item : items) {
        // Separators are skipped so that their command field never enters the list as if it could
        // be chosen.
        if (item.kind == MenuItem::Kind::separator) continue;
        out.push_back(item.command);
        for (auto c : commandsOf(item.children)) out.push_back(c);
    }
    return out;
}

std::vector<Command> allCommands() {
    std::vector<Command> out;
    for (const auto& menu : MenuTable::menus())
        for (auto c : commandsOf(menu.items)) out.push_back(c);
    return out;
}

TEST(MenuState, WithNoProjectInFrontEveryProjectItemIsDisabled) {
    AppCommandState app;
    for (Command c : allCommands()) {
        const MenuItem* item = MenuTable::item(c);
        // The item is dereferenced next, so a menu command that the lookup cannot find has to stop
        // the test here.
        ASSERT_NE(item, nullptr);
        auto s = MenuTable::state(c, nullptr, app);
        if (item->needsProject) { EXPECT_FALSE(s.enabled) << item->title; }
    }
    // These work without a project. Naming them keeps the test from passing when everything is
    // disabled.
    for (Command c : {Command::newProject, Command::openProject, Command::openRecent, Command::createSampleProject,
                      Command::welcome, Command::dataLibrary, Command::help, Command::copyToolPath, Command::quit})
        EXPECT_TRUE(MenuTable::state(c, nullptr, app).enabled) << MenuTable::item(c)->title;
    // With no job or editor to describe, the titles fall back to fixed wording.
    EXPECT_EQ(MenuTable::state(Command::cancelJob, nullptr, app).title, "Cancel Run");
    EXPECT_EQ(MenuTable::state(Command::toggleEditor, nullptr, app).title, "Hide Editor");
    EXPECT_FALSE(MenuTable::state(Command::runAutomatically, nullptr, app).checked);
}

TEST(MenuState, ProjectItemsFollowWhatTheProjectOffers) {
    FakeProject p("/x/Alpha");
    AppCommandState app;
    // A project in front is not enough for Run: the fake offers no commands yet.
    EXPECT_FALSE(MenuTable::state(Command::run, &p, app).enabled);
    p.available = {Command::run, Command::runAutomatically};
    p.checked = {Command::runAutomatically};
    EXPECT_TRUE(MenuTable::state(Command::run, &p, app).enabled);
    EXPECT_FALSE(MenuTable::state(Command::optimize, &p, app).enabled);
    EXPECT_TRUE(MenuTable::state(Command::runAutomatically, &p, app).checked);
    // This command is not in p.available, yet it is enabled as soon as a project is in front.
    EXPECT_TRUE(MenuTable::state(Command::saveLanguageReference, &p, app).enabled);
    p.hidden = true;
    // The title names what choosing the item will do, so a hidden editor gives "Show Editor".
    EXPECT_EQ(MenuTable::state(Command::toggleEditor, &p, app).title, "Show Editor");
}

TEST(MenuState, TheCancelItemNamesTheRunningJob) {
    FakeProject p("/x/Alpha");
    AppCommandState app;
    EXPECT_FALSE(MenuTable::state(Command::cancelJob, &p, app).enabled);
    // The wording is not always the kind's name: a random job, for example, reads "Cancel
    // Comparison".
    const std::pair<JobKind, const char*> cases[] = {
        {JobKind::run, "Cancel Run"},          {JobKind::search, "Cancel Search"},
        {JobKind::walkForward, "Cancel Walk Forward"}, {JobKind::random, "Cancel Comparison"},
        {JobKind::stress, "Cancel Stress Tests"},      {JobKind::capacity, "Cancel Capacity Test"},
    };
    for (auto [kind, title] : cases) {
        p.job = runningJob(kind, std::chrono::system_clock::now());
        auto s = MenuTable::state(Command::cancelJob, &p, app);
        EXPECT_EQ(s.title, title);
        EXPECT_TRUE(s.enabled);
    }
}

TEST(MenuState, ApplicationStatesShowAndHideItems) {
    AppCommandState app;
    app.creatingSample = true;
    EXPECT_FALSE(MenuTable::state(Command::createSampleProject, nullptr, app).enabled);
    EXPECT_FALSE(MenuTable::state(Command::privacyPolicy, nullptr, app).visible);
    EXPECT_FALSE(MenuTable::state(Command::contactSupport, nullptr, app).visible);
    app.hasSupportAddress = true;
    EXPECT_TRUE(MenuTable::state(Command::contactSupport, nullptr, app).visible);
    // The support address brings up its own item only; the privacy item stays hidden.
    EXPECT_FALSE(MenuTable::state(Command::privacyPolicy, nullptr, app).visible);
}

TEST(MenuState, TheMenusStandInTheirOrder) {
    std::vector<std::string> titles;
    for (const auto& m : MenuTable::menus()) titles.push_back(m.title);
    // In Qt the & marks the mnemonic letter. Editor uses D, because E is already taken by Edit.
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&View", "E&ditor", "&Run", "&Window", "&Help"}));
    std::vector<std::string> run;
    // Index 4 is Run in the order checked above. Only top-level entries are collected, separators
    // included, so the count of 12 leaves out the children of submenus.
    for (const auto& item : MenuTable::menus()[4].items) run.push_back(item.title);
    EXPECT_EQ(run.front(), "Run");
    EXPECT_EQ(run.back(), "Cancel Run");
    EXPECT_EQ(run.size(), 12u);
}

}  // namespace
