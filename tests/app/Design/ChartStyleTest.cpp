#include <gtest/gtest.h>

#include <QApplication>
#include <QCategoryAxis>
#include <QFrame>
#include <QLabel>
#include <QTimeZone>

#include "app/Design/ChartStyle.h"
#include "app/Design/InfoButton.h"
#include "app/Design/Symbols.h"
#include "kit/Model/DataAge.h"

using namespace qm::app;

TEST(ChartStyle, StrokesCarryTheirGeometry) {
    struct Case {
        QPen pen;
        double width;
        Qt::PenCapStyle cap;
        bool dashed;
    };
    const QColor c(Qt::red);
    const Case cases[] = {{ChartStyle::gridLine(c), 0.5, Qt::FlatCap, false},
                          {ChartStyle::strategyLine(c), 1.5, Qt::RoundCap, false},
                          {ChartStyle::benchmarkLine(c), 1.0, Qt::RoundCap, false},
                          {ChartStyle::line(c), 1.25, Qt::RoundCap, false},
                          {ChartStyle::comparedLine(c), 1.2, Qt::RoundCap, true}};
    for (const auto& k : cases) {
        EXPECT_DOUBLE_EQ(k.pen.widthF(), k.width);
        EXPECT_EQ(k.pen.capStyle(), k.cap);
        EXPECT_EQ(k.pen.color(), c);
        EXPECT_EQ(k.pen.style() == Qt::CustomDashLine, k.dashed);
    }
    // 3 points on and 3 off, in the pen's own units.
    const auto dashes = ChartStyle::comparedLine(c).dashPattern();
    ASSERT_EQ(dashes.size(), 2);
    EXPECT_NEAR(dashes[0] * 1.2, 3, 1e-9);
}

TEST(ChartStyle, TimeAxisPutsLabelledTicksOnTheirDays) {
    QCategoryAxis axis;
    const QDateTime lo(QDate(2019, 6, 1), QTime(0, 0));
    const QDateTime hi(QDate(2024, 3, 1), QTime(0, 0));
    ChartStyle::applyTimeAxis(&axis, lo, hi);
    EXPECT_EQ(axis.categoriesLabels(), (QStringList{"2020", "2021", "2022", "2023", "2024"}));
    EXPECT_EQ(axis.endValue(QStringLiteral("2021")), double(QDateTime(QDate(2021, 1, 1), QTime(0, 0)).toMSecsSinceEpoch()));
    EXPECT_EQ(axis.min(), double(lo.toMSecsSinceEpoch()));
    // A second range replaces the ticks.
    ChartStyle::applyTimeAxis(&axis, QDateTime(QDate(2023, 3, 15), QTime(0, 0)), QDateTime(QDate(2023, 5, 20), QTime(0, 0)));
    EXPECT_EQ(axis.categoriesLabels(), (QStringList{"Apr 2023", "May 2023"}));
    // Repeated labels stay apart.
    ChartStyle::appendTick(&axis, QStringLiteral("May 2023"), axis.max() + 1);
    EXPECT_EQ(axis.categoriesLabels().size(), 3);
}

TEST(AppearanceRedraw, RebuildsOnlyWhenLightAndDarkSwitch) {
    const QPalette saved = QApplication::palette();
    QWidget view;
    int rebuilt = 0;
    new AppearanceRedraw(&view, [&] { ++rebuilt; });
    view.show();
    QPalette otherLight = saved;
    otherLight.setColor(QPalette::Highlight, Qt::green);
    QApplication::setPalette(otherLight);
    QApplication::processEvents();
    EXPECT_EQ(rebuilt, 0);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(20, 20, 20));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    QApplication::processEvents();
    EXPECT_EQ(rebuilt, 1);
    QApplication::setPalette(saved);
    QApplication::processEvents();
    EXPECT_EQ(rebuilt, 2);
}

TEST(InfoButton, ShowsTheSameTextEverywhere) {
    QWidget host;
    auto* info = new InfoButton(QStringLiteral("Deflated Sharpe corrects for the number of tries."), &host);
    host.show();
    EXPECT_EQ(info->toolTip(), QStringLiteral("Deflated Sharpe corrects for the number of tries."));
    EXPECT_EQ(info->accessibleName(), QStringLiteral("About this"));
    EXPECT_EQ(info->accessibleDescription(), info->toolTip());
    EXPECT_FALSE(info->shown());
    info->click();
    ASSERT_TRUE(info->shown());
    const auto labels = info->popover()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), info->toolTip());
    EXPECT_EQ(labels[0]->width(), 320);
    info->toggle();
    EXPECT_FALSE(info->shown());
}

TEST(Symbols, EverySymbolTheDesignSystemNamesHasAGlyphInItsColour) {
    const char* names[] = {"info.circle.fill", "info.circle", "exclamationmark.triangle.fill", "xmark.octagon.fill",
                           "checkmark.circle.fill", "lock.fill", "lock.open.fill", "chevron.right",
                           "arrow.down.to.line", "arrow.right.circle.fill", "hourglass", "folder"};
    const QColor tint(0xC2, 0x75, 0x00);
    for (const char* name : names) {
        EXPECT_TRUE(Symbols::known(QString::fromLatin1(name))) << name;
        const QImage image = Symbols::pixmap(QString::fromLatin1(name), tint, 16).toImage();
        int inked = 0, other = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255) (c.rgb() == tint.rgb() ? inked : other)++;
            }
        EXPECT_GE(inked, 4) << name;
        EXPECT_EQ(other, 0) << name;
    }
}

TEST(Symbols, EveryDataFindingHasItsOwnGlyph) {
    // The data-quality findings name their symbols in the kit; none may fall back to the plain dot.
    for (const auto& [code, info] : qm::kit::QualityFindingInfo::known())
        EXPECT_TRUE(Symbols::known(QString::fromStdString(info.symbol))) << code << ": " << info.symbol;
    EXPECT_TRUE(Symbols::known(QString::fromStdString(qm::kit::QualityFindingInfo::of("SOMETHING_NEW").symbol)));
}
