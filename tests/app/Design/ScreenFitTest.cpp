// Windows stay within their screen's available area, whatever size they ask for and wherever they
// were put.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "app/Design/ScreenFit.h"

using namespace qm::app;

TEST(ScreenFit, FramesMoveAndShrinkIntoTheArea) {
    const QRect area(0, 24, 1600, 976);  // a 1600 × 1000 screen less a top panel
    struct Case {
        QRect frame;
        QRect fitted;
    };
    const Case cases[] = {
        {{100, 100, 980, 640}, {100, 100, 980, 640}},     // inside: unchanged
        {{900, 500, 980, 640}, {620, 360, 980, 640}},     // off the right and the bottom: moved back
        {{-50, 0, 980, 640}, {0, 24, 980, 640}},          // off the left and under the panel
        {{40, 60, 1296, 1048}, {40, 24, 1296, 976}},      // taller than the area: cut to it, at its top
        {{0, 0, 2000, 1200}, {0, 24, 1600, 976}},         // larger both ways
    };
    for (const auto& c : cases) {
        const QRect got = ScreenFit::within(c.frame, area);
        EXPECT_EQ(got, c.fitted) << c.frame.x() << "," << c.frame.y() << " " << c.frame.width() << "x" << c.frame.height();
        EXPECT_TRUE(area.contains(got));
    }
}

TEST(ScreenFit, AShownWindowIsPutBackOnItsScreen) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();

    // A new window's size leaves room for its frame.
    const QSize asked = area.size() + QSize(300, 300);
    const QSize size = ScreenFit::bounded(asked, screen);
    EXPECT_LE(size.width(), area.width() - ScreenFit::frameAllowance.width());
    EXPECT_LE(size.height(), area.height() - ScreenFit::frameAllowance.height());
    EXPECT_EQ(ScreenFit::bounded(QSize(200, 100), screen), QSize(200, 100));

    QWidget window;
    window.setMinimumSize(100, 80);
    window.resize(area.width() + 200, area.height() / 2);
    window.move(area.right() - 50, area.top() + 10);
    ScreenFit::watch(window.window());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(window.frameGeometry()); }, 2000))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " " << window.frameGeometry().width() << "x"
        << window.frameGeometry().height();

    // Moved off again and shown anew: back on the screen.
    window.hide();
    window.move(area.left() - 400, area.bottom() - 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(window.frameGeometry()); }, 2000));
}
