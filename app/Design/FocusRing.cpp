#include "app/Design/FocusRing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>

#include "app/Design/Palette.h"

namespace qm::app {

namespace {

const char* const ringName = "qm_focus_ring";

// Whether the keyboard moved the focus last: the ring shows only then.
bool byKeyboard = false;
// The key being pressed, while it is down (none after its release or a click). Qt gives a window
// its first focus as a Tab would, with the Tab reason, when it opens or comes to the front, and
// moves the focus on that way from a widget that hides: only a Tab actually pressed counts.
int keyDown = 0;

// Watches every focus change for its reason; the rings follow once the change is done.
class FocusWatch : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) keyDown = static_cast<QKeyEvent*>(event)->key();
        else if (type == QEvent::KeyRelease || type == QEvent::MouseButtonPress) keyDown = 0;
        if ((type == QEvent::FocusIn || type == QEvent::FocusOut) && watched->isWidgetType()) {
            if (type == QEvent::FocusIn) {
                // Tab leaves a table as it leaves any control (the arrows move within it), so
                // the keyboard never stays caught in one.
                if (auto* view = qobject_cast<QAbstractItemView*>(watched); view && view->tabKeyNavigation())
                    view->setTabKeyNavigation(false);
                switch (static_cast<QFocusEvent*>(event)->reason()) {
                    case Qt::TabFocusReason:
                    case Qt::BacktabFocusReason:
                        if (keyDown == Qt::Key_Tab || keyDown == Qt::Key_Backtab) byKeyboard = true;
                        break;
                    case Qt::ShortcutFocusReason:
                        if (keyDown != 0) byKeyboard = true;
                        break;
                    case Qt::MouseFocusReason: byKeyboard = false; break;
                    default: break;
                }
            }
            if (!pending_) {
                pending_ = true;
                QTimer::singleShot(0, this, [this] {
                    pending_ = false;
                    FocusRing::showFor(QApplication::focusWidget());
                });
            }
        }
        return false;
    }

private:
    bool pending_ = false;
};

}  // namespace

void FocusRing::install() {
    static FocusWatch* watch = nullptr;
    if (watch || !qApp) return;
    watch = new FocusWatch(qApp);
    qApp->installEventFilter(watch);
}

FocusRing* FocusRing::of(QWidget* window) {
    if (!window) return nullptr;
    for (QObject* child : window->children())
        if (child->objectName() == QLatin1String(ringName))
            if (auto* ring = qobject_cast<FocusRing*>(child)) return ring;
    return nullptr;
}

void FocusRing::showFor(QWidget* focus) {
    QWidget* window = focus ? focus->window() : nullptr;
    // A popup keeps the focus of the window under it and draws no ring of its own.
    if (window && (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)) return;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (FocusRing* ring = of(top); ring && top != window) ring->follow(nullptr);
    if (!window) return;
    FocusRing* ring = of(window);
    // The menu bar walked by keys marks the menu it stands on itself: a ring round the whole bar
    // would say nothing more.
    const bool wanted = byKeyboard && focus != window && window->isActiveWindow() && !qobject_cast<QMenuBar*>(focus);
    if (!wanted) {
        if (ring) ring->follow(nullptr);
        return;
    }
    if (!ring) ring = new FocusRing(window);
    ring->follow(focus);
}

FocusRing::FocusRing(QWidget* window) : AccessibleHidden(window), timer_(new QTimer(this)) {
    setObjectName(QLatin1String(ringName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // The widget may move under the ring (a scroll, a split moved, a layout): the ring keeps up.
    timer_->setInterval(120);
    connect(timer_, &QTimer::timeout, this, &FocusRing::place);
}

void FocusRing::follow(QWidget* target) {
    target_ = target;
    if (!target) {
        timer_->stop();
        hide();
        return;
    }
    place();
    timer_->start();
}

void FocusRing::place() {
    QWidget* window = parentWidget();
    if (!target_ || !window || !target_->isVisible() || target_->window() != window || !target_->hasFocus()) {
        if (isVisible()) hide();
        if (!target_ || !target_->hasFocus()) timer_->stop();
        return;
    }
    // Around the part of the widget that shows (a control half scrolled away is ringed where it
    // shows): its rectangle cut by each widget it lies in, in the window's coordinates.
    QRect seen = target_->rect();
    for (QWidget* w = target_; w != window && w->parentWidget(); w = w->parentWidget())
        seen = seen.translated(w->pos()) & w->parentWidget()->rect();
    if (seen.isEmpty()) {
        hide();
        return;
    }
    const QRect around = seen.adjusted(-outset, -outset, outset, outset) & window->rect();
    if (geometry() != around) setGeometry(around);
    if (!isVisible()) show();
    if (window->children().last() != this) raise();
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink = Palette::accent(QApplication::palette());
    ink.setAlphaF(0.85);
    p.setPen(QPen(ink, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
}

}  // namespace qm::app
