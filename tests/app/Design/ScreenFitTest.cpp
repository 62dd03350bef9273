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
    struct Case {
        QSize size;
        QPoint at;
    };
    const Case cases[] = {
        {{area.width() / 2, area.height() / 2}, {area.right() - 50, area.top() + 10}},  // off the right
        {{area.width() / 2, area.height() / 2}, {area.left() - 400, area.bottom() - 20}},  // off the left and bottom
        {{area.width() + 200, area.height() / 2}, {area.left() + 30, area.top()}},       // wider than the screen
    };
    for (const auto& c : cases) {
        QWidget window;
        window.setMinimumSize(100, 80);
        window.resize(c.size);
        window.move(c.at);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ScreenFit::keepOnScreen(&window);
        EXPECT_TRUE(area.contains(window.frameGeometry()))
            << window.frameGeometry().x() << "," << window.frameGeometry().y() << " " << window.frameGeometry().width()
            << "x" << window.frameGeometry().height();
        EXPECT_GE(window.width(), window.minimumWidth());
    }
}
