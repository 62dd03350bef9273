// The pictures at the project window's least size lay each view out at the room the window gives it:
// the places are measured on a real project window, and follow its size.
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowView.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/Model/ProjectModel.h"

using namespace qm;
using namespace qm::app;

namespace {

class ShotPlacesTest : public test::ShellTest {};

TEST_F(ShotPlacesTest, EachPlaceIsTheRoomAProjectWindowOfThatSizeGivesIt) {
    ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    const auto run = model(w).selectedRun();
    ASSERT_TRUE(run);
    const std::filesystem::path folder = w->folder();
    w->closeForQuit();
    ASSERT_TRUE(test::spinUntil([&] { return app->projectWindows().empty(); }, 5000));

    ShotContext context{*app, home(), folder, {run->url}, {}, {}};
    const QSize least(ProjectWindow::minimumWindowWidth, ProjectWindow::minimumWindowHeight);
    const auto small = ShotRegistry::measurePlaces(context, least);
    const auto wide = ShotRegistry::measurePlaces(context, QSize(1280, 800));
    for (const auto* places : {&small, &wide})
        for (ShotPlace place : {ShotPlace::detail, ShotPlace::beside, ShotPlace::besideNavigator, ShotPlace::source,
                                ShotPlace::tab, ShotPlace::scan})
            ASSERT_TRUE(places->count(place)) << "place " << int(place) << " was not measured";

    for (const auto& [size, places] : {std::pair{least, small}, std::pair{QSize(1280, 800), wide}}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const QSize detail = places.at(ShotPlace::detail), beside = places.at(ShotPlace::beside);
        // The detail less the navigator, and less the inspector where one shows; below the toolbar.
        EXPECT_LE(detail.width(), size.width() - ProjectView::navigatorLeastWidth);
        EXPECT_LT(detail.height(), size.height());
        EXPECT_LE(beside.width(), detail.width() - ProjectView::inspectorLeastWidth);
        EXPECT_EQ(beside.height(), detail.height());
        // The detail and the inspector together are the whole detail, within the line between them.
        EXPECT_NEAR(places.at(ShotPlace::besideNavigator).width(), detail.width(), 2);
        // The editor and a run's tab share the detail beside the inspector, one above the other.
        const QSize source = places.at(ShotPlace::source), tab = places.at(ShotPlace::tab);
        EXPECT_EQ(source.width(), beside.width());
        EXPECT_LT(source.height(), beside.height());
        EXPECT_LE(tab.width(), beside.width());
        EXPECT_LT(tab.height(), beside.height());
        EXPECT_LE(places.at(ShotPlace::scan).width(), beside.width());
    }
    // A wider window gives its views the width it gains.
    EXPECT_GE(wide.at(ShotPlace::detail).width() - small.at(ShotPlace::detail).width(), 300);
    EXPECT_GT(wide.at(ShotPlace::beside).width(), small.at(ShotPlace::beside).width());

    // At the least size a view takes its place; a window of its own, the window's size.
    ShotRegistry::places = small;
    EXPECT_EQ(ShotRegistry::sizeOf(ShotPlace::tab, least), small.at(ShotPlace::tab));
    EXPECT_EQ(ShotRegistry::sizeOf(ShotPlace::window, least), least);
    ShotRegistry::places.clear();
    EXPECT_EQ(ShotRegistry::sizeOf(ShotPlace::tab, least), least);
}

}  // namespace
