// A parameter's row in the run panel as it is drawn: the stepper beside the field shows its two
// arrows in light and dark, and a click on the upper or lower arrow steps the value up or down.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QStyleFactory>
#include <QTest>

#include "app/Design/DesignStyle.h"
#include "app/Run/ScriptSection.h"
#include "support/SampleRun.h"

using namespace qm;

namespace {

// Pixels of `image` inside `rect` that stand clearly apart from `ground`.
int inked(const QImage& image, const QRect& rect, const QColor& ground) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.lightness() - ground.lightness()) >= 40) ++n;
        }
    return n;
}

}  // namespace

TEST(ParamRowLook, TheStepperShowsBothArrowsAndEachStepsItsWay) {
    test::inLightAndDark([](bool dark) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setStyle(new app::DesignStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
        core::ParamInfo info;
        info.name = "entry_level";
        info.defaultValue = 10;
        info.lo = 5;
        info.hi = 30;
        info.step = 5;
        std::vector<double> committed;
        app::ParamRow row({info, 10, std::nullopt}, std::nullopt, [&](double v) { committed.push_back(v); });
        row.resize(240, row.sizeHint().height());
        row.show();
        QApplication::processEvents();
        auto* stepper = row.findChild<QAbstractSpinBox*>();
        ASSERT_NE(stepper, nullptr);
        const QRect box = stepper->geometry();
        ASSERT_GT(box.width(), 8);
        // Beside the field, not over it.
        EXPECT_GT(box.left(), row.field()->geometry().right());
        const QImage picture = row.grab().toImage();
        const QColor ground = row.palette().color(QPalette::Window);
        const QRect upper(box.left(), box.top(), box.width(), box.height() / 2);
        const QRect lower(box.left(), box.top() + box.height() / 2, box.width(), box.height() - box.height() / 2);
        EXPECT_GE(inked(picture, upper, ground), 6);
        EXPECT_GE(inked(picture, lower, ground), 6);
        QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(box.width() / 2, box.height() / 4));
        QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(box.width() / 2, box.height() * 3 / 4));
        EXPECT_EQ(committed, (std::vector<double>{15, 5}));
    });
}
