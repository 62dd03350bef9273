// The design gallery on a run made by the real engine: every piece shows the run's own figures,
// and pointer moves repaint the chart overlay without painting the chart again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <cstdlib>

#include "app/Design/Crosshair.h"
#include "app/Design/DesignGallery.h"
#include "app/Design/Inspector.h"
#include "app/Design/MetricTable.h"
#include "app/Design/Tag.h"
#include "core/run/RunFolder.h"
#include "kit/Design/Format.h"
#include "support/DrawnPlots.h"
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
// the table's visible part and none is cut at its foot.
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
    }
}

TEST_F(GalleryRun, ShowsTheRunsOwnFigures) {
    ASSERT_TRUE(ok_) << "the engine could not make the run";
    const auto run = qm::core::RunFolder::read(run_);
    DesignGallery gallery(run_);
    gallery.resize(1280, 800);
    gallery.show();
    QApplication::processEvents();

    // The fingerprint tags carry the run's fingerprint.
    const QString shortPrint = QString::fromStdString(run.manifest.dataFingerprint.substr(0, 8));
    int fingerprintTags = 0;
    for (Tag* tag : gallery.findChildren<Tag*>())
        if (tag->text() == shortPrint) ++fingerprintTags;
    EXPECT_EQ(fingerprintTags, 2);

    // The metric table's first row is the run's CAGR.
    ASSERT_NE(gallery.metricTable(), nullptr);
    auto* model = gallery.metricTable()->model();
    ASSERT_GT(model->rowCount(), 0);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("CAGR"));
    EXPECT_EQ(model->index(0, 1).data().toString().toStdString(), qm::kit::Format::percent(run.metrics->cagr, 1));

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
