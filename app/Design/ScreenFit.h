#pragma once
// Windows kept within the screen: a window opens no larger than its screen's available area (the
// desktop less panels and docks) and never partly off it, whatever size it asked for or wherever
// the window manager first put it.
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace qm::app::ScreenFit {

// Room a window manager's frame takes around a window before it is shown and the real frame can
// be measured: its title bar and borders.
inline constexpr QSize frameAllowance{16, 48};

// The frame rectangle `frame` moved, and cut to size when larger, so that it lies inside `area`.
QRect within(const QRect& frame, const QRect& area);
// `wanted`, no larger than the available area of `screen` (the primary screen when none) less
// the frame allowance.
QSize bounded(QSize wanted, const QScreen* screen = nullptr);
// Moves a top-level window, and shrinks it when it must (down to its minimum size), so that its
// frame lies inside the available area of the screen it is on.
void keepOnScreen(QWidget* window);
// Keeps the window on screen each time it is shown: once at once, and again once the window
// manager has framed and placed it. Calling it again for the same window does nothing more.
void watch(QWidget* window);

}  // namespace qm::app::ScreenFit
