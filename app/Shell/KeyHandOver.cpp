#include "app/Shell/KeyHandOver.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <memory>

namespace qm::app {

namespace {

QPointer<KeyHandOver>& current() {
    static QPointer<KeyHandOver> handOver;
    return handOver;
}

}  // namespace

void KeyHandOver::start(QWidget* window, std::function<QWidget*()> target) {
    if (KeyHandOver* last = current()) last->finish();
    if (!window || !window->isVisible() || window->isActiveWindow()) return;
    current() = new KeyHandOver(window, std::move(target));
}

bool KeyHandOver::underWay() { return current() && !current()->finished_; }

KeyHandOver::KeyHandOver(QWidget* window, std::function<QWidget*()> target)
    : QObject(window), window_(window), target_(std::move(target)) {
    expiry_.setSingleShot(true);
    expiry_.setInterval(longestMs);
    connect(&expiry_, &QTimer::timeout, this, &KeyHandOver::finish);
    expiry_.start();
    qApp->installEventFilter(this);
}

void KeyHandOver::finish() {
    if (finished_) return;
    finished_ = true;
    qApp->removeEventFilter(this);
    expiry_.stop();
    deleteLater();
}

bool KeyHandOver::inWindow(QObject* receiver) const {
    if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget->window() == window_;
    if (auto* window = qobject_cast<QWindow*>(receiver)) return window == window_->windowHandle();
    return false;
}

bool KeyHandOver::eventFilter(QObject* receiver, QEvent* event) {
    const QEvent::Type type = event->type();
    if (finished_) return false;
    if (type == QEvent::MouseButtonPress || type == QEvent::NonClientAreaMouseButtonPress) {
        finish();  // the pointer now says where the person works
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride &&
        type != QEvent::InputMethod)
        return false;
    if (!window_ || !window_->isVisible() || window_->isActiveWindow()) {
        finish();
        return false;
    }
    if (QApplication::activePopupWidget()) return false;  // an open menu takes its keys
    if (inWindow(receiver)) {
        // A key handed over is typing for the widget it goes to, not a shortcut of the window.
        if (forwarding_ && type == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        return false;
    }
    if (!qobject_cast<QWidget*>(receiver) && !qobject_cast<QWindow*>(receiver)) return false;
    if (type == QEvent::ShortcutOverride) {
        event->accept();  // no shortcut of the window being left
        return true;
    }
    // Typed for the window on its way, the key goes nowhere else even when nothing there takes it.
    QWidget* target = target_ ? target_() : nullptr;
    if (!target || target->window() != window_) return true;
    forwarding_ = true;
    const std::unique_ptr<QEvent> copy(event->clone());
    QCoreApplication::sendEvent(target, copy.get());
    forwarding_ = false;
    return true;
}

}  // namespace qm::app
