// A window's drawing surface made before the window is first shown: written whole while the
// window stays hidden, and drawn over by the window's first frame.
#include <gtest/gtest.h>

#include <QBackingStore>
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "app/Design/SurfaceAhead.h"

using namespace qm::app;

namespace {

const QColor ground(0x12, 0x34, 0x56);
const QColor blockColour(0xc0, 0x40, 0x20);
const QRect blockRect(20, 30, 60, 40);

void paintWith(QWidget& w, const QColor& colour) {
    QPalette p = w.palette();
    p.setColor(QPalette::Window, colour);
    w.setPalette(p);
    w.setAutoFillBackground(true);
}

// A window of the ground colour holding a block of another; its height is no multiple of the bands.
struct Window {
    QWidget window;
    QWidget* block = new QWidget(&window);
    Window() {
        paintWith(window, ground);
        paintWith(*block, blockColour);
        block->setGeometry(blockRect);
        window.resize(300, 203);
    }
    // The surface as last written (the offscreen platform's surface is an image).
    const QImage* surface() const {
        QBackingStore* store = window.backingStore();
        return store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
    }
    QColor at(QPoint p) const {
        const QImage* image = surface();
        const qreal scale = image->devicePixelRatio();
        return image->pixelColor(QPointF(p * scale).toPoint());
    }
};

void turns(int n) {
    for (int i = 0; i < n; ++i) QCoreApplication::processEvents();
}

}  // namespace

TEST(SurfaceAhead, AHiddenWindowsSurfaceIsWrittenWholeAndItsFirstFrameDrawsOverIt) {
    Window w;
    SurfaceAhead::prepare(&w.window, 4);
    turns(10);
    EXPECT_FALSE(w.window.isVisible());
    ASSERT_NE(w.window.backingStore(), nullptr) << "the surface is made";
    EXPECT_EQ(w.window.backingStore()->size(), w.window.size());
    ASSERT_NE(w.surface(), nullptr);
    // Every band written, its first and last rows included; the window's widgets not drawn yet.
    for (int y : {0, 50, 51, 101, 102, 151, 152, 202})
        for (int x : {0, 150, 299}) EXPECT_EQ(w.at({x, y}), ground) << x << "," << y;
    EXPECT_EQ(w.at(blockRect.center()), ground);

    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    turns(10);
    ASSERT_NE(w.surface(), nullptr);
    EXPECT_EQ(w.at(blockRect.center()), blockColour) << "the first frame draws the whole window";
    EXPECT_EQ(w.at({blockRect.right() + 10, blockRect.center().y()}), ground);
}

TEST(SurfaceAhead, AWindowShownMeanwhileKeepsWhatItsFrameDrew) {
    Window w;
    // A band a row: most of them would come after the window's first frame.
    SurfaceAhead::prepare(&w.window, w.window.height());
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    turns(2 * w.window.height());
    ASSERT_NE(w.surface(), nullptr);
    for (int y = blockRect.top(); y <= blockRect.bottom(); y += 5) EXPECT_EQ(w.at({blockRect.center().x(), y}), blockColour) << y;
}

TEST(SurfaceAhead, AShownWindowIsLeftAsItIs) {
    Window w;
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    turns(10);
    SurfaceAhead::prepare(&w.window, 4);
    turns(10);
    ASSERT_NE(w.surface(), nullptr);
    EXPECT_EQ(w.at(blockRect.center()), blockColour);
}
