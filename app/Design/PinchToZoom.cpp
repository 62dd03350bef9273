/*
 * Turns touchpad pinches and Ctrl+wheel turns on a chart view into new day windows. It installs
 * itself as the view's event filter, and both inputs end in `apply`, which hands the scaled window
 * to `set_`. A pinch is always scaled from the window it started with, whereas each wheel event
 * starts from the window shown at that moment.
 */
#include "app/Design/PinchToZoom.h"

#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>

namespace qm::app {

PinchToZoom::PinchToZoom(QWidget* view, int64_t count, double leading, std::function<Window()> zoom,
                         std::function<void(Window)> set)
    : QObject(view), view_(view), count_(count), leading_(leading), zoom_(std::move(zoom)), set_(std::move(set)) {
    view->installEventFilter(this);
}

kit::DayWindow PinchToZoom::shown() const {
    if (auto w = zoom_()) return *w;
    // With no window set, all days are shown; the clamp makes an empty chart 0 to 0 instead of
    // ending at -1.
    return kit::DayWindow{0, std::max<int64_t>(0, count_ - 1)};
}

void PinchToZoom::apply(kit::DayWindow start, double magnification, double x) {
    const kit::PinchRule rule{count_, leading_, double(view_->width())};
    if (!rule.active()) return;
    set_(rule.scaled(start, magnification, x));
}

bool PinchToZoom::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_) return false;
    if (event->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(event);
        switch (g->gestureType()) {
        case Qt::BeginNativeGesture:
            start_.reset();
            magnification_ = 1;
            return true;
        case Qt::ZoomNativeGesture:
            // Window and anchor are captured at the first zoom step and then held, because
            // `magnification_` is the total since the gesture began. Scaling the current window by
            // that total would compound it.
            if (!start_) {
                start_ = shown();
                anchorX_ = g->position().x();
            }
            // Each event carries a relative change: two steps of 0.1 give 1.1 × 1.1 = 1.21.
            magnification_ *= 1 + g->value();
            if (std::fabs(magnification_ - 1) >= 0.01) apply(*start_, magnification_, anchorX_);
            return true;
        case Qt::EndNativeGesture:
            start_.reset();
            return true;
        default:
            return false;
        }
    }
    if (event->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(event);
        if (!(w->modifiers() & Qt::ControlModifier)) return false;
        const double notches = w->angleDelta().y() / 120.0;
        if (notches == 0) return true;
        // A standard notch is 120 units, so 240 is two notches and zooms by 1.25² = 1.5625;
        // turning back divides by the same amount.
        apply(shown(), std::pow(1.25, notches), w->position().x());
        return true;
    }
    return false;
}

}  // namespace qm::app
