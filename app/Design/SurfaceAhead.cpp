#include "app/Design/SurfaceAhead.h"

#include <QBackingStore>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace qm::app::SurfaceAhead {

namespace {

// Draws the window into the band `band` of `bands` of its surface and leaves the next band to the
// next turn.
void drawBand(QPointer<QWidget> window, QSize size, int band, int bands) {
    if (!window || window->isVisible() || window->size() != size) return;
    QBackingStore* store = window->backingStore();
    if (!store || store->size() != size) return;
    const int top = size.height() * band / bands;
    const int bottom = size.height() * (band + 1) / bands;
    const QRect rect(0, top, size.width(), bottom - top);
    if (!rect.isEmpty()) {
        store->beginPaint(rect);
        if (QPaintDevice* device = store->paintDevice())
            window->render(device, rect.topLeft(), QRegion(rect), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        store->endPaint();
    }
    if (band + 1 < bands) QTimer::singleShot(0, window, [window, size, band, bands] { drawBand(window, size, band + 1, bands); });
}

}  // namespace

void prepare(QWidget* window, int bands) {
    if (!window || !window->isWindow() || window->isVisible()) return;
    window->winId();  // the native window, and with it the surface's store
    QBackingStore* store = window->backingStore();
    if (!store) return;
    const QSize size = window->size();
    if (size.isEmpty()) return;
    store->resize(size);
    QPointer<QWidget> guarded = window;
    QTimer::singleShot(0, window, [guarded, size, bands] { drawBand(guarded, size, 0, std::max(bands, 1)); });
}

}  // namespace qm::app::SurfaceAhead
