// A clicked notice whose project is gone: nothing is shown when it can't be found at all; when it
// goes while its window is being opened, the finished job it asked to show is taken back and an
// alert says why the project couldn't be opened.
#include <gtest/gtest.h>

#include "GoneProject.h"
#include "ShellFixture.h"
#include "app/App/AppDelegate.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;

namespace {

class NoticeClick : public test::ShellTest {};

TEST_F(NoticeClick, ANoticeOfAProjectThatIsGoneShowsNothing) {
    const fs::path alpha = project("Alpha");
    app->showWelcome();
    fs::remove(alpha / kit::ProjectFile::fileName);
    app->delegate().show(kit::NoticeTarget{alpha, alpha / "runs" / "r1", std::string("run")});
    EXPECT_TRUE(app->projectWindows().empty());
    EXPECT_TRUE(asked.empty()) << asked.front().message.toStdString();
    EXPECT_FALSE(app->model().takeShowRequest(alpha)) << "a job was queued for a project that isn't there";
    EXPECT_TRUE(app->model().recents().empty());
    EXPECT_FALSE(app->delegate().pendingNotice());
}

TEST_F(NoticeClick, AProjectGoneWhileItsWindowOpensTakesItsJobBackAndSaysWhy) {
    const fs::path alpha = project("Alpha");
    app->showWelcome();
    // The project file goes between finding the project and opening its window.
    test::GoneOnSecondFind gone{alpha};
    app->delegate().projectFolder = gone.finder();
    app->delegate().show(kit::NoticeTarget{alpha, alpha / "searches" / "s1", std::string("search")});
    EXPECT_EQ(gone.finds, 2);
    ASSERT_FALSE(gone.reason.empty());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message.toStdString(), "Couldn\u2019t open the project");
    EXPECT_EQ(asked[0].informative.toStdString(), gone.reason);
    EXPECT_EQ(asked[0].buttons.join(",").toStdString(), "OK");
    EXPECT_FALSE(app->model().takeShowRequest(alpha)) << "the search stayed queued for a window that never opened";
    EXPECT_TRUE(app->projectWindows().empty());
    EXPECT_TRUE(app->model().recents().empty());
}

}  // namespace
