// The design gallery on a run made by the real engine: every piece shows the run's own figures,
// and pointer moves repaint the chart overlay without painting the chart again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPainter>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <cstdlib>

#include "app/Design/Bars.h"
#include "app/Design/Crosshair.h"
#include "app/Design/DesignGallery.h"
#include "app/Design/Inspector.h"
#include "app/Design/MetricTable.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Tag.h"
#include "app/Design/ZoneBar.h"
#include "app/Shell/ProjectWindow.h"
#include "core/run/RunFolder.h"
#include "kit/Design/Format.h"
#include "kit/Results/Series.h"
#include "kit/Results/SummaryFigures.h"
#include "support/DrawnPlots.h"
#include "support/DrawnText.h"
#include "support/ScratchDir.h"
#include "support/SampleRun.h"
#include "support/SpinUntil.h"

using namespace qm::app;

namespace {

class GalleryRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new qm::test::ScratchDir("gallery");
        const auto store = dir_->path() / "store";
        run_ = dir_->path() / "run";
        ok_ = qm::test::synthSmallStore(store) && qm::test::runRsi2Pullback(store, run_);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static qm::test::ScratchDir* dir_;
    static std::filesystem::path run_;
    static bool ok_;
};
qm::test::ScratchDir* GalleryRun::dir_ = nullptr;
std::filesystem::path GalleryRun::run_;
bool GalleryRun::ok_ = false;

}  // namespace

// The metric table shows every row whole, at a common size and at the least: no row lies below
// the table's visible part and none is cut at its foot; the settings form beside it fits its width.
TEST_F(GalleryRun, TheMetricTableShowsEveryRow) {
    ASSERT_TRUE(ok_) << "the engine could not make the run";
    for (QSize size : {QSize(1280, 800), QSize(900, 560)}) {
        SCOPED_TRACE(size.width());
        DesignGallery gallery(run_);
        gallery.resize(size);
        gallery.show();
        QApplication::processEvents();
        MetricTable* table = gallery.metricTable();
        ASSERT_NE(table, nullptr);
        const int rows = table->model()->rowCount();
        ASSERT_GT(rows, 0);
        const QRect last = table->visualRect(table->model()->index(rows - 1, 0));
        EXPECT_GT(last.height(), 0);
        EXPECT_LE(last.bottom(), table->viewport()->height() - 1) << "the last row is cut";
        EXPECT_EQ(table->verticalScrollBar()->maximum(), 0);
        // The settings form holds its rows in its width: nothing in it is reached by scrolling sideways.
        auto* form = gallery.findChild<InspectorForm*>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->horizontalScrollBar()->maximum(), 0);
    }
}

TEST_F(GalleryRun, ShowsTheRunsOwnFigures) {
    ASSERT_TRUE(ok_) << "the engine could not make the run";
    const auto run = qm::core::RunFolder::read(run_);
    const std::string runName = "Run 2 of rsi2_pullback";
    DesignGallery gallery(run_, {runName, {{run.manifest.dataFingerprint, "Daily US"}}});
    gallery.resize(1280, 800);
    gallery.show();
    QApplication::processEvents();

    // The data tags name the run's data by its library entry, the fingerprint kept for the tooltip.
    int dataTags = 0;
    for (Tag* tag : gallery.findChildren<Tag*>()) {
        EXPECT_FALSE(tag->text().contains(QString::fromStdString(run.manifest.dataFingerprint.substr(0, 8))))
            << tag->text().toStdString();
        if (tag->text() == QStringLiteral("Daily US")) {
            ++dataTags;
            EXPECT_TRUE(tag->toolTip().contains(QString::fromStdString(run.manifest.dataFingerprint)));
        }
    }
    EXPECT_EQ(dataTags, 2);
    // The path names the run as the windows do, never by its folder.
    auto* path = gallery.findChild<PathBar*>();
    ASSERT_NE(path, nullptr);
    ASSERT_FALSE(path->crumbs().empty());
    EXPECT_EQ(path->crumbs().back().title.toStdString(), runName);
    // Counts are grouped as everywhere else.
    bool closed = false;
    for (QLabel* l : gallery.findChildren<QLabel*>())
        closed = closed || l->text() == QLocale().toString(qlonglong(run.metrics->closedTrades));
    EXPECT_TRUE(closed) << run.metrics->closedTrades;
    // One figure, one text: the glance's share of winning trades reads as the table's win rate.
    const QString winRate = QString::fromStdString(qm::kit::Format::percent(run.metrics->winRate, 1));
    int winTexts = 0;
    for (QLabel* l : gallery.findChildren<QLabel*>())
        if (l->text().contains(QStringLiteral("Won "))) {
            EXPECT_EQ(l->text(), QStringLiteral("Won ") + winRate);
            ++winTexts;
        }
    EXPECT_EQ(winTexts, 1);

    // The metric table's first row is the run's CAGR, and every figure of the Summary's table reads
    // and is toned as the Summary's table has it: one figure, one text.
    ASSERT_NE(gallery.metricTable(), nullptr);
    auto* model = qobject_cast<MetricTableModel*>(gallery.metricTable()->model());
    ASSERT_NE(model, nullptr);
    ASSERT_GT(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("CAGR"));
    const qm::kit::EquityCurve curve(run.daily, run.benchmark ? &*run.benchmark : nullptr);
    const auto summary = qm::kit::SummaryFigures::rows(*run.metrics, curve, std::nullopt, curve.hasBenchmark());
    int shared = 0;
    for (const auto& row : model->rows())
        for (const auto& s : summary)
            if (s.label == row.label) {
                SCOPED_TRACE(row.label);
                ++shared;
                EXPECT_EQ(row.value, s.value);
                EXPECT_EQ(row.tone, s.tone);
                EXPECT_EQ(row.benchmark, s.benchmark);
            }
    EXPECT_GE(shared, 7);
    // The inspector form's rows are whole: none squeezed below its control, none over another.
    const auto rows = gallery.findChildren<InspectorRow*>();
    ASSERT_GE(rows.size(), 4);
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]->shownLabel().toStdString());
        EXPECT_GE(rows[i]->height(), rows[i]->content()->sizeHint().height());
        if (i > 0 && rows[i]->parentWidget() == rows[i - 1]->parentWidget()) {
            EXPECT_GT(rows[i]->y(), rows[i - 1]->geometry().bottom());
        }
    }

    // Hovering the equity chart moves the crosshair of both charts, and repaints no chart.
    Crosshair* eq = gallery.equityCrosshair();
    Crosshair* dd = gallery.drawdownCrosshair();
    ASSERT_TRUE(eq && dd);
    eq->repaint();
    dd->repaint();
    const int paintsBefore = eq->chartPaints() + dd->chartPaints();
    const QRectF plot = eq->plot();
    ASSERT_FALSE(plot.isEmpty());
    QMouseEvent move(QEvent::MouseMove, QPointF(plot.center().x(), plot.center().y()), eq->mapToGlobal(QPointF(plot.center())),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(eq, &move);
    ASSERT_TRUE(gallery.hover()->index());
    eq->repaint();
    dd->repaint();
    EXPECT_EQ(eq->chartPaints() + dd->chartPaints(), paintsBefore);
    EXPECT_FALSE(eq->readoutRect().isEmpty());
    EXPECT_TRUE(eq->xOf(*gallery.hover()->index()));
    EXPECT_TRUE(dd->xOf(*gallery.hover()->index()));
}

// Renders the gallery, light and dark, into PNG files when QM_GALLERY_OUT names a folder.
TEST_F(GalleryRun, RendersLightAndDark) {
    ASSERT_TRUE(ok_);
    const char* out = std::getenv("QM_GALLERY_OUT");
    qm::test::inLightAndDark([&](bool dark) {
        DesignGallery gallery(run_);
        gallery.resize(1280, 800);
        gallery.show();
        gallery.showHoverAndSpan();
        QApplication::processEvents();
        const QPixmap shot = gallery.grab();
        EXPECT_EQ(shot.size(), QSize(1280, 800));
        if (out) {
            EXPECT_TRUE(shot.save(QString::fromUtf8(out) + (dark ? "/design-gallery-dark.png" : "/design-gallery-light.png")));
        }
        EXPECT_FALSE(gallery.equityCrosshair()->measuredRect().isEmpty());
    });
}

// Measured on the drawn gallery: the equity plot and the drawdown plot under it start and end at
// the same x, light and dark, on a common and on a large screen.
TEST_F(GalleryRun, TheStackedPlotsLineUpAsDrawn) {
    ASSERT_TRUE(ok_);
    qm::test::inLightAndDark([&](bool dark) {
        for (int width : {1280, 1920}) {
            SCOPED_TRACE(std::to_string(width) + (dark ? " dark" : " light"));
            DesignGallery gallery(run_);
            gallery.resize(width, 800);
            gallery.show();
            ASSERT_TRUE(gallery.equityChart() && gallery.drawdownChart());
            qm::test::DrawnSpan e, d;
            auto measure = [&] {
                const QImage picture = gallery.grab().toImage();
                e = qm::test::drawnPlot(picture, &gallery, gallery.equityChart());
                d = qm::test::drawnPlot(picture, &gallery, gallery.drawdownChart());
                return std::abs(e.left - d.left) <= 1 && std::abs(e.right - d.right) <= 1;
            };
            qm::test::spinUntil(measure, 20000);
            ASSERT_GT(e.right - e.left, gallery.equityChart()->width() / 2);
            EXPECT_NEAR(e.left, d.left, 1);
            EXPECT_NEAR(e.right, d.right, 1);
        }
    });
}

namespace {

// The date labels a chart's scene draws under its plot, left to right (blank ones left out).
std::vector<QGraphicsTextItem*> drawnDates(QChartView* view) {
    std::vector<QGraphicsTextItem*> out;
    const QRectF plot = view->chart()->plotArea();
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            text && text->isVisible() && text->sceneBoundingRect().top() >= plot.bottom() &&
            !text->toPlainText().remove(QChar(0x200B)).trimmed().isEmpty())
            out.push_back(text);
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->sceneBoundingRect().left() < b->sceneBoundingRect().left(); });
    return out;
}


}  // namespace

// At the project window's least size and at a common one, the charts' years are drawn whole: a
// year without room is left out, none is cut to "2…" and none runs into the next.
TEST_F(GalleryRun, TheChartsLeaveOutYearsRatherThanCutThem) {
    ASSERT_TRUE(ok_);
    for (QSize size : {QSize(ProjectWindow::minimumWindowWidth, ProjectWindow::minimumWindowHeight), QSize(1280, 800)}) {
        SCOPED_TRACE(std::to_string(size.width()));
        DesignGallery gallery(run_);
        gallery.resize(size);
        gallery.show();
        ASSERT_TRUE(gallery.equityChart() && gallery.drawdownChart());
        for (QChartView* chart : {gallery.equityChart(), gallery.drawdownChart()}) {
            std::string why;
            const bool whole = qm::test::spinUntil([&] {
                const auto dates = drawnDates(chart);
                if (dates.size() < 2) {
                    why = std::to_string(dates.size()) + " dates drawn";
                    return false;
                }
                for (size_t i = 0; i < dates.size(); ++i) {
                    const QString text = dates[i]->toPlainText();
                    if (text.contains(QChar(0x2026)) || text.contains(QStringLiteral("..."))) {
                        why = "a cut label: " + text.toStdString();
                        return false;
                    }
                    if (i > 0 && dates[i - 1]->sceneBoundingRect().right() > dates[i]->sceneBoundingRect().left()) {
                        why = "labels drawn over each other: " + dates[i - 1]->toPlainText().toStdString() + " and " + text.toStdString();
                        return false;
                    }
                }
                return true;
            }, 10000);
            EXPECT_TRUE(whole) << why;
        }
    }
}

// The Sharpe meter's zone names are drawn whole under the bar: "Losing" and "Strong" keep their
// descenders, as tall as the same words drawn in the same font with room to spare, light and dark,
// at the desktop's font and at a larger one, on a common screen and at the project window's least
// size (where the page's wrapped texts take more lines).
TEST_F(GalleryRun, TheZoneNamesKeepTheirDescenders) {
    ASSERT_TRUE(ok_);
    const QFont desktop = QApplication::font();
    qm::test::inLightAndDark([&](bool dark) {
      for (double points : {desktop.pointSizeF(), 12.0})
      for (QSize size : {QSize(1280, 800), QSize(ProjectWindow::minimumWindowWidth, ProjectWindow::minimumWindowHeight)}) {
        SCOPED_TRACE(std::string(dark ? "dark " : "light ") + std::to_string(points) + " points, " + std::to_string(size.width()));
        QFont base = desktop;
        base.setPointSizeF(points);
        QApplication::setFont(base);
        DesignGallery gallery(run_);
        gallery.resize(size);
        gallery.show();
        QApplication::processEvents();
        const auto bars = gallery.findChildren<ZoneBar*>();
        ASSERT_EQ(bars.size(), 1);
        ZoneBar* bar = bars.front();
        const QImage picture = bar->grab().toImage();
        const QColor ground = bar->palette().color(QPalette::Window);
        const auto names = bar->names();
        const auto rects = bar->nameRects();
        ASSERT_EQ(names.size(), rects.size());
        // The gallery's zones, lowest first.
        const QStringList zoneNames = {QStringLiteral("Losing"), QStringLiteral("Modest"), QStringLiteral("Strong")};
        int descending = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i].on) continue;  // the current zone's name is in a heavier weight
            ASSERT_LT(names[i].index, zoneNames.size());
            const QString name = zoneNames[names[i].index];
            if (!name.contains(QLatin1Char('g'))) continue;
            ++descending;
            SCOPED_TRACE(name.toStdString());
            // The same word drawn in the names' font on a canvas with room below it.
            const QFont font = Fonts::style(TextStyle::caption2);
            const QFontMetrics fm(font);
            QImage free(fm.horizontalAdvance(name) + 8, fm.height() * 3, QImage::Format_ARGB32_Premultiplied);
            free.fill(ground);
            {
                QPainter p(&free);
                p.setFont(font);
                p.setPen(Palette::secondary(bar->palette()));
                p.drawText(QPoint(4, fm.height() + fm.ascent()), name);
            }
            const auto [freeTop, freeBottom] = qm::test::inkRows(free, free.rect(), ground, 90);
            ASSERT_GE(freeTop, 0);
            // The name's part of the bar's picture, down to the bar's last row.
            const QRect area = rects[i].toAlignedRect().adjusted(0, 0, 0, bar->height());
            const auto [top, bottom] = qm::test::inkRows(picture, area, ground, 90);
            ASSERT_GE(top, 0) << "no name drawn";
            EXPECT_EQ(bottom - top, freeBottom - freeTop) << "drawn from row " << top << " to " << bottom << " of " << bar->height()
                                                          << "; whole, it takes " << freeBottom - freeTop + 1 << " rows";
        }
        EXPECT_GE(descending, 1) << "no name with a descender to measure";
      }
    });
    QApplication::setFont(desktop);
}
