#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QCategoryAxis>
#include <QFrame>
#include <QLabel>
#include <QWheelEvent>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPen>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <QFontMetrics>

#include "app/Design/ChartStyle.h"
#include "app/Design/Fonts.h"
#include "app/Design/InfoButton.h"
#include "app/Design/Symbols.h"
#include "app/Results/RunChart.h"
#include "kit/Model/DataAge.h"
#include "support/DrawnText.h"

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

namespace {

// Lets the chart lay out and fit its labels: the event loop runs until the date labels shown have
// stayed the same for a while.
QStringList settledDateLabels(const RunChart& chart) {
    QStringList last = chart.dateLabels();
    QElapsedTimer still;
    still.start();
    QElapsedTimer all;
    all.start();
    while (still.elapsed() < 150 && all.elapsed() < 3000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (chart.dateLabels() != last) {
            last = chart.dateLabels();
            still.restart();
        }
    }
    return last;
}

// The date labels the chart's scene draws now: the visible text items that read as years, left to right.
QStringList drawnYears(const RunChart& chart) {
    std::vector<std::pair<qreal, QString>> found;
    for (QGraphicsItem* item : chart.scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (!text || !text->isVisible()) continue;
        QString t = text->toPlainText();
        t.remove(QChar(0x200B));
        bool year = false;
        const int n = t.toInt(&year);
        if (year && n > 1900 && n < 2100) found.emplace_back(text->scenePos().x(), t);
    }
    std::sort(found.begin(), found.end());
    QStringList out;
    for (const auto& [x, t] : found) out << t;
    return out;
}

RunChart* yearsChart(QWidget& pane) {
    const double lower = double(QDateTime(QDate(2016, 1, 4), QTime(0, 0)).toMSecsSinceEpoch());
    const double upper = double(QDateTime(QDate(2024, 12, 31), QTime(0, 0)).toMSecsSinceEpoch());
    auto* column = new QVBoxLayout(&pane);
    auto* chart = new RunChart(lower, upper, true, false);
    column->addWidget(chart);
    chart->addLine({lower, upper}, {1.0, 2.0}, QPen(Qt::black), QStringLiteral("growth"));
    chart->setValueAxis(1.0, 2.0, {1.0, 1.5, 2.0}, [](double v) { return std::to_string(v).substr(0, 4); }, {});
    return chart;
}

}  // namespace

// A chart made and laid out before its view is shown (a comparison that arrived while its pane was
// hidden) draws every year as soon as it is shown at a width with room for them.
TEST(RunChart, AChartLaidOutWhileHiddenDrawsItsYearsOnceShownWide) {
    QWidget pane;
    auto* chart = yearsChart(pane);
    const QStringList years{"2017", "2018", "2019", "2020", "2021", "2022", "2023", "2024"};
    QApplication::processEvents();
    QApplication::processEvents();
    pane.resize(1280, 320);
    pane.show();
    // Drawn at once, before the event loop turns again (a picture taken as the pane shows).
    EXPECT_EQ(drawnYears(*chart), years);
    EXPECT_EQ(settledDateLabels(*chart), years);
    EXPECT_EQ(drawnYears(*chart), years);
}

// A growth chart's date labels are fitted to the width it is drawn at, however it got there: shown
// narrow and then widened it shows every year, shown wide and then narrowed it leaves out years
// so those shown stand whole apart, and widened again it shows every year once more.
TEST(RunChart, DateLabelsFitTheWidthTheChartIsDrawnAtAfterItIsResized) {
    const double lower = double(QDateTime(QDate(2016, 1, 4), QTime(0, 0)).toMSecsSinceEpoch());
    const double upper = double(QDateTime(QDate(2024, 12, 31), QTime(0, 0)).toMSecsSinceEpoch());
    QWidget pane;
    auto* column = new QVBoxLayout(&pane);
    auto* chart = new RunChart(lower, upper, true, false);
    column->addWidget(chart);
    chart->addLine({lower, upper}, {1.0, 2.0}, QPen(Qt::black), QStringLiteral("growth"));
    chart->setValueAxis(1.0, 2.0, {1.0, 1.5, 2.0}, [](double v) { return std::to_string(v).substr(0, 4); }, {});
    const QStringList years{"2017", "2018", "2019", "2020", "2021", "2022", "2023", "2024"};
    // Whether the labels shown fit the drawn plot side by side with a space between each two.
    const auto fitWhole = [&](const QStringList& shown) {
        const QFontMetrics fm(chart->chart()->axes(Qt::Horizontal).front()->labelsFont());
        int need = 0;
        for (const QString& l : shown) need += fm.horizontalAdvance(l + QStringLiteral("  "));
        return need <= chart->chart()->plotArea().width();
    };

    pane.resize(150, 260);
    pane.show();
    const QStringList narrow = settledDateLabels(*chart);
    EXPECT_LT(narrow.size(), years.size());
    EXPECT_TRUE(fitWhole(narrow)) << narrow.join(' ').toStdString();

    pane.resize(1100, 360);
    EXPECT_EQ(settledDateLabels(*chart), years);
    EXPECT_EQ(drawnYears(*chart), years);

    pane.resize(240, 360);
    const QStringList cut = settledDateLabels(*chart);
    EXPECT_GE(cut.size(), 2);
    EXPECT_LT(cut.size(), years.size());
    EXPECT_TRUE(fitWhole(cut)) << cut.join(' ').toStdString();

    pane.resize(1280, 360);
    EXPECT_EQ(settledDateLabels(*chart), years);
    EXPECT_EQ(drawnYears(*chart), years);
}

// The wheel over a run's chart is left to the page the chart stands in, as over any other part of
// it: the chart has nothing of its own to scroll, and a wheel event it took would go no further.
TEST(RunChart, TheWheelOverAChartIsLeftToThePageItStandsIn) {
    QWidget pane;
    auto* chart = yearsChart(pane);
    pane.resize(800, 200);
    pane.show();
    QApplication::processEvents();
    const QPointF over(chart->viewport()->width() / 2.0, chart->viewport()->height() / 2.0);
    for (const QPoint delta : {QPoint(0, -120), QPoint(0, 120), QPoint(-120, 0)}) {
        QWheelEvent e(over, chart->viewport()->mapToGlobal(over), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart->viewport(), &e);
        EXPECT_FALSE(e.isAccepted()) << delta.x() << "," << delta.y();
    }
}

// A run chart's labels stand as tall as figures at the least legible size, on any desktop's text
// size: its years and its amounts alike.
TEST(RunChart, ItsLabelsAreDrawnAtLeastAsTallAsTheLeastLegibleFigures) {
    QWidget pane;
    auto* chart = yearsChart(pane);
    pane.resize(1280, 320);
    pane.show();
    settledDateLabels(*chart);
    QApplication::processEvents();
    const QImage image = pane.grab().toImage();
    const QColor ground = pane.palette().color(QPalette::Window);
    int measured = 0;
    for (QGraphicsItem* item : chart->scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (!text || !text->isVisible()) continue;
        QString t = text->toPlainText();
        t.remove(QChar(0x200B));
        if (t.isEmpty() || !t.front().isDigit()) continue;
        SCOPED_TRACE(t.toStdString());
        const QRectF inScene = text->mapRectToScene(text->boundingRect());
        const QRect inView = chart->mapFromScene(inScene).boundingRect();
        const QRect inPane(chart->mapTo(&pane, inView.topLeft()), inView.size());
        ASSERT_FALSE(inPane.isEmpty());
        EXPECT_GE(qm::test::inkHeight(image, inPane, ground), qm::test::leastFigureHeight() - 0.5);
        ++measured;
    }
    EXPECT_GE(measured, 8);
}
