// The rule diagrams' geometry and their place in the Assumptions tab's rows.
#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <cmath>

#include "app/Results/RuleDiagram.h"

using namespace qm;
using app::RuleDiagram;

TEST(RuleDiagram, HaircutRowsAndBars) {
    // Rows centred in the frame, at most 19 tall.
    EXPECT_DOUBLE_EQ(RuleDiagram::haircutRowCentre(58, 3, 0), 10);
    EXPECT_DOUBLE_EQ(RuleDiagram::haircutRowCentre(58, 3, 1), 29);
    EXPECT_DOUBLE_EQ(RuleDiagram::haircutRowCentre(58, 3, 2), 48);
    EXPECT_DOUBLE_EQ(RuleDiagram::haircutRowCentre(58, 2, 0), 19.5);
    EXPECT_DOUBLE_EQ(RuleDiagram::haircutRowCentre(58, 1, 0), 29);
    EXPECT_DOUBLE_EQ(RuleDiagram::haircutRowHeight(58, 5), 11.6);
    EXPECT_DOUBLE_EQ(RuleDiagram::haircutRowCentre(58, 5, 0), 5.8);

    const struct {
        double cut, width, offset;
        const char* text;
    } cases[] = {{0, 1, 0, "0%"}, {0.004, 1, 0.256, "0%"}, {0.3, 19.2, 19.2, "30%"}, {1.5, 64, 64, "all"}, {1, 64, 64, "all"}};
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const auto& c : cases) {
        EXPECT_NEAR(RuleDiagram::haircutBarWidth(c.cut), c.width, 1e-9) << c.cut;
        EXPECT_NEAR(RuleDiagram::haircutValueOffset(c.cut), c.offset, 1e-9) << c.cut;
        EXPECT_EQ(RuleDiagram::haircutText(c.cut), c.text) << c.cut;
    }
    EXPECT_EQ(RuleDiagram::haircutText(NAN), "\u2014");
}

TEST(RuleDiagram, VolumeCapFill) {
    EXPECT_DOUBLE_EQ(RuleDiagram::volumeFill(0.01), 2);  // 0.8 raised to 2
    EXPECT_DOUBLE_EQ(RuleDiagram::volumeFill(0.05), 4);
    EXPECT_DOUBLE_EQ(RuleDiagram::volumeFill(0.5), 8);
}

TEST(RuleDiagram, EachKindDrawsInItsFrame) {
    using D = kit::Assumption::Diagram;
    for (D kind : {D::fill, D::sameBar, D::haircuts, D::totalLoss, D::volume}) {
        kit::Assumption rule;
        rule.diagram = kind;
        rule.haircuts = {{"NYSE", 0.3}, {"OTC", 1.0}};
        rule.volumeCap = 0.01;
        RuleDiagram diagram(rule);
        EXPECT_EQ(diagram.size(), QSize(124, 58));
        QImage image(diagram.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        diagram.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) painted += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(painted, 100) << int(kind);
    }
    kit::Assumption empty;
    empty.diagram = D::haircuts;  // no haircuts: nothing drawn
    RuleDiagram none(empty);
    QImage image(none.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    none.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
}
