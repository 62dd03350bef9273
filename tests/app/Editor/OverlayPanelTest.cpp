// The panel raised beside the text (completion list, call tip, quick help) stands out from the
// text behind it: its edge, as drawn, differs from the editor's background in light and in dark.
#include <QApplication>
#include <QImage>
#include <QLabel>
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
