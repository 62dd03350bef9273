// The run tabs' picker as drawn: each tab's title stands at least as tall as the same title set at
// the least legible size, and reads on the bar, in light and dark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QToolButton>

#include "app/Results/RunTabPicker.h"
#include "support/DrawnText.h"
#include "support/SampleRun.h"

using namespace qm;

TEST(RunTabPicker, EveryTitleIsDrawnAtTheLeastLegibleSizeAndReads) {
    test::inLightAndDark([](bool dark) {
        app::RunTabPicker picker;
        picker.resize(picker.sizeHint().expandedTo(QSize(900, 28)));
        picker.show();
        QApplication::processEvents();
        const QImage image = picker.grab().toImage();
        QFont least = QApplication::font();
        least.setPointSizeF(app::Fonts::minimumPoints);
        int measured = 0;
        for (QToolButton* b : picker.findChildren<QToolButton*>()) {
            if (!b->isVisible() || b->text().isEmpty()) continue;
            const QRect box(b->mapTo(&picker, QPoint(0, 0)), b->size());
            const QRect inside = box.adjusted(3, 3, -3, -3);
            const QColor ground = test::groundOf(image, inside);
            const double want = QFontMetricsF(least).tightBoundingRect(b->text()).height();
            EXPECT_GE(test::inkHeight(image, inside, ground), want - 1) << b->text().toStdString() << (dark ? " dark" : " light");
            EXPECT_GE(test::strongestContrast(image, inside, ground), 4.5) << b->text().toStdString() << (dark ? " dark" : " light");
            ++measured;
        }
        EXPECT_GE(measured, 6);
    });
}
