#pragma once
// The keyboard's place, seen on every control: once the focus has moved by the keyboard (Tab,
// Shift+Tab, a shortcut), a ring in the accent colour is drawn around the widget that has it, over
// whatever the widget draws itself, so flat buttons, painted views and lists show it alike in
// light and dark. A click that moves the focus takes the ring away until the keyboard moves it
// again. One ring per window, shown while that window has the focus; it lets the mouse through
// and is passed over by assistive technology.
#include <QPointer>

#include "app/Design/AccessibleElement.h"

class QTimer;

namespace qm::app {

class FocusRing : public AccessibleHidden {
    Q_OBJECT
public:
    // Starts following the focus in every window of the application (once; later calls do nothing).
    static void install();
    // The ring of a window, when one was made for it.
    static FocusRing* of(QWidget* window);
    // The widget the ring is drawn around while it shows.
    QWidget* target() const { return target_; }
    // Puts the ring of `focus`'s window around it (when the keyboard moved the focus there) and
    // hides the rings of the other windows.
    static void showFor(QWidget* focus);
    // How far the ring stands out from the widget's edge.
    static constexpr int outset = 3;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit FocusRing(QWidget* window);
    void follow(QWidget* target);
    void place();

    QPointer<QWidget> target_;
    QTimer* timer_;
};

}  // namespace qm::app
