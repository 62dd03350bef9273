// A window's first frame rehearsed before the window is first shown: its surface drawn whole while
// the window stays hidden, and drawn anew by the window's first frame; nothing drawn once the
// window shows.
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

class Block : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        QWidget::paintEvent(event);
    }
};

// A window of the ground colour holding a block of another; its height is no multiple of the bands.
struct Window {
    QWidget window;
    Block* block = new Block(&window);
    Window() {
        paintWith(window, ground);
        paintWith(*block, blockColour);
        block->setGeometry(blockRect);
        window.resize(300, 203);
    }
    // The surface as last drawn (the offscreen platform's surface is an image).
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

TEST(SurfaceAhead, AHiddenWindowIsDrawnWholeIntoItsSurfaceAndDrawnAnewWhenShown) {
    Window w;
    SurfaceAhead::prepare(&w.window, 4);
    turns(10);
    EXPECT_FALSE(w.window.isVisible());
    ASSERT_NE(w.window.backingStore(), nullptr) << "the surface is made";
    EXPECT_EQ(w.window.backingStore()->size(), w.window.size());
    ASSERT_NE(w.surface(), nullptr);
    // Every band drawn, its first and last rows included, the block in its place.
    for (int y : {0, 50, 51, 101, 102, 151, 152, 202})
        for (int x : {0, 150, 299}) EXPECT_EQ(w.at({x, y}), ground) << x << "," << y;
    for (int y : {blockRect.top(), 50, 51, blockRect.bottom()}) EXPECT_EQ(w.at({blockRect.center().x(), y}), blockColour) << y;

    // What changes before the window shows is what its first frame draws.
    const QColor later(0x20, 0xa0, 0x40);
    paintWith(*w.block, later);
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    turns(10);
    ASSERT_NE(w.surface(), nullptr);
    EXPECT_EQ(w.at(blockRect.center()), later) << "the first frame draws the whole window";
    EXPECT_EQ(w.at({blockRect.right() + 10, blockRect.center().y()}), ground);
}

TEST(SurfaceAhead, NothingIsDrawnAheadOnceTheWindowShows) {
    struct Case {
        const char* what;
        bool showFirst;  // shown before `prepare`, else right after it
    };
    for (const Case& c : {Case{"shown meanwhile", false}, Case{"already shown", true}}) {
        SCOPED_TRACE(c.what);
        Window w;
        if (c.showFirst) {
            w.window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
            turns(10);
            w.block->paints = 0;
        }
        // A band a row: the block lies across forty of them.
        SurfaceAhead::prepare(&w.window, w.window.height());
        if (!c.showFirst) {
            w.window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
        }
        turns(2 * w.window.height());
        EXPECT_LE(w.block->paints, 2) << "drawn by the window's own frames only";
        ASSERT_NE(w.surface(), nullptr);
        EXPECT_EQ(w.at(blockRect.center()), blockColour);
    }
}
