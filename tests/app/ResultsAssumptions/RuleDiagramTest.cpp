// The rule diagrams' geometry and their place in the Assumptions tab's rows.
#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <cmath>

#include "app/Design/Palette.h"
#include "app/Results/RuleDiagram.h"

#include <QApplication>
#include <functional>
#include <optional>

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

// A label that meets a bar (the order's over the volume bars, an exchange's name as long as
// "Nasdaq" at its bar's start) stands on the window's colour: no pixel of its ink touches a pixel
// of a bar's fill.
TEST(RuleDiagram, LabelsReadWhereTheyMeetABar) {
    using D = kit::Assumption::Diagram;
    const QPalette pal = QApplication::palette();
    const QColor window = pal.color(QPalette::Window);
    const auto over = [&window](const QColor& fill) {
        const double a = fill.alphaF();
        return QColor(int(fill.red() * a + window.red() * (1 - a)), int(fill.green() * a + window.green() * (1 - a)),
                      int(fill.blue() * a + window.blue() * (1 - a)));
    };
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const auto saturation = [](const QColor& c) {
        return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
    };
    struct Case {
        D kind;
        std::optional<double> cap;
        QColor bar;
        // Where the labels are, and what of it is a label's ink.
        QRect labels;
        std::function<bool(const QColor&)> ink;
    };
    // The volume bars are grey and the labels coloured; the haircut bars red and the names grey.
    const auto coloured = [&](const QColor& c) { return saturation(c) > 60; };
    const auto grey = [&](const QColor& c) { return saturation(c) < 24 && distance(c, window) > 150; };
    const Case cases[] = {
        {D::volume, std::nullopt, over(app::Palette::quaternary(pal)), QRect(40, 8, 70, 15), coloured},
        {D::volume, 0.01, over(app::Palette::quaternary(pal)), QRect(40, 8, 70, 15), coloured},
        {D::haircuts, std::nullopt, over(app::Palette::withAlpha(app::Palette::loss(pal), 0.85)), QRect(0, 0, 60, 58), grey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        kit::Assumption rule;
        rule.diagram = c.kind;
        rule.haircuts = {{"NYSE", 0.3}, {"Nasdaq", 0.55}, {"Other", 0.3}};
        rule.volumeCap = c.cap;
        RuleDiagram diagram(rule);
        QImage image(diagram.size(), QImage::Format_ARGB32);
        image.fill(window);
        diagram.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect area = c.labels & image.rect().adjusted(1, 1, -1, -1);
        int inkPixels = 0, touching = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                if (!c.ink(image.pixelColor(x, y))) continue;
                ++inkPixels;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (distance(image.pixelColor(x + dx, y + dy), c.bar) <= 12) ++touching;
            }
        EXPECT_GT(inkPixels, 8);
        EXPECT_EQ(touching, 0);
    }
}

// The volume bars stand whole beside the order and its label: the label is set clear of them, so
// no bar has a corner cut out of it for the label's ground, with or without a cap.
TEST(RuleDiagram, VolumeBarsStandWholeBesideTheLabel) {
    const QPalette pal = QApplication::palette();
    const QColor window = pal.color(QPalette::Window);
    const QColor fill = app::Palette::quaternary(pal);
    const double a = fill.alphaF();
    const QColor bar(int(fill.red() * a + window.red() * (1 - a)), int(fill.green() * a + window.green() * (1 - a)),
                     int(fill.blue() * a + window.blue() * (1 - a)));
    const auto isBar = [&bar](const QColor& c) {
        return std::abs(c.red() - bar.red()) + std::abs(c.green() - bar.green()) + std::abs(c.blue() - bar.blue()) <= 12;
    };
    for (std::optional<double> cap : {std::optional<double>(), std::optional<double>(0.01)}) {
        SCOPED_TRACE(cap ? "capped" : "no cap");
        kit::Assumption rule;
        rule.diagram = kit::Assumption::Diagram::volume;
        rule.volumeCap = cap;
        RuleDiagram diagram(rule);
        QImage image(diagram.size(), QImage::Format_ARGB32);
        image.fill(window);
        diagram.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The bars cross the row just above the ground line; each is a run of bar-coloured pixels there.
        const int row = 48;
        int bars = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (!isBar(image.pixelColor(x, row))) continue;
            int end = x;
            while (end + 1 < image.width() && isBar(image.pixelColor(end + 1, row))) ++end;
            ++bars;
            // Its top, up its middle column; then every pixel inside its edges is its fill.
            const int mid = (x + end) / 2;
            int top = row;
            while (top > 0 && isBar(image.pixelColor(mid, top - 1))) --top;
            int cut = 0;
            for (int y = top + 1; y <= row; ++y)
                for (int i = x + 1; i < end; ++i) cut += !isBar(image.pixelColor(i, y));
            EXPECT_EQ(cut, 0) << "the bar at x " << x << " to " << end << ", top " << top;
            x = end;
        }
        EXPECT_EQ(bars, 5);
    }
}
