/*
 * Moves and shrinks top-level windows so their frames fit the available area of their screen.
 * `watch` attaches an event filter that calls `keepOnScreen` at each show, which finds the screen,
 * asks `within` for the fitted frame and applies it if it differs.
 */
#include "app/Design/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace qm::app::ScreenFit {

namespace {

// Marks a window that already has a watcher, so that a second `watch` installs no other.
const char* const watchedProperty = "qm_screen_fit";

QScreen* screenOf(const QWidget* window) {
    // The screen under the frame's centre wins for a window that spans two; the fallbacks serve a
    // centre that lies on no screen.
    if (QScreen* s = QGuiApplication::screenAt(window->frameGeometry().center())) return s;
    if (QScreen* s = window->screen()) return s;
    return QGuiApplication::primaryScreen();
}

class ShowWatcher : public QObject {
public:
    // The window is the parent, so the watcher is deleted with it.
    explicit ShowWatcher(QWidget* window) : QObject(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            // The window may be deleted or hidden before a delayed check runs, so the guarded
            // pointer and the visibility are tested then.
            QPointer<QWidget> window = qobject_cast<QWidget*>(watched);
            keepOnScreen(window);
            // The window manager frames and places the window after it is shown.
            for (int delay : {0, 150, 600})
                QTimer::singleShot(delay, this, [window] {
                    if (window && window->isVisible()) keepOnScreen(window);
                });
        }
        // The event is only observed; returning true would keep it from the window.
        return false;
    }
};

}  // namespace

QRect within(const QRect& frame, const QRect& area) {
    if (area.isEmpty()) return frame;
    QRect out = frame;
    out.setWidth(std::min(frame.width(), area.width()));
    out.setHeight(std::min(frame.height(), area.height()));
    // The size is cut first, so the upper bound never falls below the lower. A 400 wide frame at x
    // 1800 in an area from 0 to 1920 moves to 1520.
    const int x = std::clamp(out.x(), area.left(), area.left() + area.width() - out.width());
    const int y = std::clamp(out.y(), area.top(), area.top() + area.height() - out.height());
    out.moveTo(x, y);
    return out;
}

void keepOnScreen(QWidget* window) {
    if (!window || !window->isWindow()) return;
    QScreen* screen = screenOf(window);
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    const QRect fitted = within(frame, area);
    if (fitted == frame) return;
    // The frame's own width and height beside the window's.
    const QSize extra = frame.size() - window->geometry().size();
    if (fitted.size() != frame.size()) {
        // `resize` takes the size without the frame, so the frame's share is subtracted. The
        // minimum size wins over the fit, so such a window can still reach past the right or
        // bottom edge.
        const QSize inner = (fitted.size() - extra).expandedTo(window->minimumSize());
        window->resize(inner);
    }
    window->move(fitted.topLeft());
}

void watch(QWidget* window) {
    if (!window || window->property(watchedProperty).toBool()) return;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
    window->setProperty(watchedProperty, true);
    window->installEventFilter(new ShowWatcher(window));
    // A window already on screen may get no further show event, so it is fitted now.
    if (window->isVisible()) keepOnScreen(window);
}

}  // namespace qm::app::ScreenFit
