#pragma once
// Keys typed while a window is on its way to the front. A window asked for from the keyboard
// (F1 for the help) asks the window manager to make it the active window, which takes a moment;
// the keys typed meanwhile would still reach the window that had the focus, its shortcuts and
// its focused view (Backspace in the navigator moves a script to the Trash). Until the new
// window is active they go to the widget that takes its typing instead, as if it had become
// active at once, and no shortcut of any window acts on them. A click, the window hidden, or
// `longestMs` without it becoming active ends the hand-over.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QWidget;

namespace qm::app {

class KeyHandOver : public QObject {
public:
    static constexpr int longestMs = 1500;

    // Hands the keys typed from now on to `target()` (asked at each key: a widget of `window`, or
    // none to let the key go) until `window` is active. Nothing when it is already; a hand-over
    // under way ends.
    static void start(QWidget* window, std::function<QWidget*()> target);
    // Whether keys are being handed over now.
    static bool underWay();

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    KeyHandOver(QWidget* window, std::function<QWidget*()> target);
    bool inWindow(QObject* receiver) const;
    void finish();

    QPointer<QWidget> window_;
    std::function<QWidget*()> target_;
    QTimer expiry_;
    bool forwarding_ = false;
    bool finished_ = false;
};

}  // namespace qm::app
