#pragma once
// Zooming a chart whose visible part is a window of day indices: a touchpad pinch scales the window
// about the point where the fingers came down, and Ctrl+wheel zooms 1.25 per notch at the pointer.
// The new window goes to the chart's owner (nothing: every day).
#include <QObject>
#include <functional>
#include <optional>

#include "kit/Design/PinchRule.h"

class QWidget;

namespace qm::app {

class PinchToZoom : public QObject {
    Q_OBJECT
public:
    using Window = std::optional<kit::DayWindow>;
    // `zoom` reads the window shown now (nothing: every day); `set` receives each new window.
    PinchToZoom(QWidget* view, int64_t count, double leading, std::function<Window()> zoom,
                std::function<void(Window)> set);

    void setCount(int64_t count) { count_ = count; }
    // The width at the view's leading edge that is not part of the day axis.
    void setLeading(double leading) { leading_ = leading; }
    // One step of a gesture that began at x with the window `start`, scaled by `magnification` in all.
    void apply(kit::DayWindow start, double magnification, double x);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    kit::DayWindow shown() const;
    QWidget* view_;
    int64_t count_;
    double leading_;
    std::function<Window()> zoom_;
    std::function<void(Window)> set_;
    std::optional<kit::DayWindow> start_;
    double magnification_ = 1;
    double anchorX_ = 0;
};

}  // namespace qm::app
