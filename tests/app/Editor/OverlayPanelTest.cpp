// The panel raised beside the text (completion list, call tip, quick help) stands out from the
// text behind it: its edge, as drawn, differs from the editor's background in light and in dark.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "app/Design/Palette.h"
#include "app/Editor/OverlayPanel.h"
#include "support/SampleRun.h"

using namespace qm;
using app::Palette;

TEST(OverlayPanel, ItsEdgeStandsOutFromTheTextBehindInLightAndDark) {
    const QPalette light = QApplication::palette();
    ASSERT_FALSE(Palette::isDark(light));
    // A dark desktop's tooltips: the window's colours.
    QPalette dark = test::darkPalette();
    dark.setColor(QPalette::ToolTipBase, dark.color(QPalette::Window));
    dark.setColor(QPalette::ToolTipText, dark.color(QPalette::WindowText));
    for (const auto& [theme, palette] : {std::pair{"light", light}, std::pair{"dark", dark}}) {
        SCOPED_TRACE(theme);
        QWidget editor;
        editor.setPalette(palette);
        editor.setAutoFillBackground(true);
        editor.setBackgroundRole(QPalette::Base);
        editor.resize(420, 260);
        auto* panel = new app::OverlayPanel(&editor);
        panel->present(new QLabel(QStringLiteral("sma(x, n)")), QRect(40, 30, 60, 16), &editor, false);
        ASSERT_TRUE(panel->isVisibleTo(&editor));
        const QImage drawn = editor.grab().toImage();
        const QRect g = panel->geometry();
        ASSERT_GT(g.left(), 0);
        const int y = g.center().y();
        const QColor ground = drawn.pixelColor(g.left() - 1, y), edge = drawn.pixelColor(g.left(), y);
        EXPECT_EQ(ground, palette.color(QPalette::Base)) << "the test reads the panel's edge off the editor's background";
        // About what the platform's light frame gives (2:1); a dark frame as dark as the text's
        // background gave 1.03:1.
        EXPECT_GE(Palette::contrast(edge, ground), 1.8) << edge.name().toStdString() << " on " << ground.name().toStdString();
    }
}

// Content taller than the room on either side of its anchor (quick help in a short window) scrolls
// in a panel that stays inside the window; content that fits is shown whole, without a scroll bar.
TEST(OverlayPanel, ContentTallerThanTheWindowScrollsInsideIt) {
    QWidget window;
    window.resize(460, 180);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    auto* panel = new app::OverlayPanel(&window);
    struct Case {
        int height;
        bool scrolls;
    };
    for (const Case c : {Case{600, true}, Case{60, false}}) {
        SCOPED_TRACE(c.height);
        auto* content = new QLabel(QStringLiteral("help"));
        content->setFixedSize(380, c.height);
        panel->present(content, QRect(40, 50, 60, 16), &window, false);
        QApplication::processEvents();
        const QRect g = panel->geometry();
        EXPECT_TRUE(window.rect().contains(g)) << g.y() << " " << g.height();
        EXPECT_EQ(panel->scroller() != nullptr, c.scrolls);
        if (c.scrolls) {
            // Every row of the content can be scrolled into view, and none of its width is cut.
            const QScrollBar* bar = panel->scroller()->verticalScrollBar();
            EXPECT_EQ(bar->maximum(), c.height - panel->scroller()->viewport()->height());
            EXPECT_GE(panel->scroller()->viewport()->width(), 380);
        } else {
            EXPECT_GE(g.height(), c.height);
        }
    }
    // Presented again once the window has room, the same content shows whole.
    auto* tall = new QLabel(QStringLiteral("help"));
    tall->setFixedSize(380, 600);
    panel->present(tall, QRect(40, 50, 60, 16), &window, false);
    ASSERT_NE(panel->scroller(), nullptr);
    window.resize(460, 900);
    panel->present(tall, QRect(40, 50, 60, 16), &window, false);
    EXPECT_EQ(panel->scroller(), nullptr);
    EXPECT_GE(panel->height(), 600);
    EXPECT_EQ(tall->parentWidget(), panel);
}
