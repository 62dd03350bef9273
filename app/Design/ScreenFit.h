#pragma once
// Windows kept within the screen: a window opens no larger than its screen's available area (the
// desktop less panels and docks) and never partly off it, whatever size it asked for or wherever
// the window manager first put it.
#include <QRect>

class QWidget;

namespace qm::app::ScreenFit {

// The frame rectangle `frame` moved, and cut to size when larger, so that it lies inside `area`.
QRect within(const QRect& frame, const QRect& area);
// Moves a top-level window, and shrinks it when it must (down to its minimum size), so that its
// frame lies inside the available area of the screen it is on.
void keepOnScreen(QWidget* window);
// Keeps the window on screen each time it is shown: once at once, and again once the window
// manager has framed and placed it. Calling it again for the same window does nothing more. On a
// platform without real screens (offscreen rendering) windows keep the size and place given.
void watch(QWidget* window);

}  // namespace qm::app::ScreenFit
