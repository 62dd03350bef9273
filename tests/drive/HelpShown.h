// The help window as the tests find it on the screen.
#pragma once

#include <QApplication>

#include "app/Shell/HelpWindow.h"
#include "drive/Drive.h"

namespace qm::drive {

// The shown help window, or null while none shows.
inline app::HelpWindow* shownHelpWindow() {
    app::HelpWindow* help = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* h = qobject_cast<app::HelpWindow*>(w); h && h->isVisible()) help = h;
    return help;
}

// Waits for the help window to show and be the active window; null when it never is.
inline app::HelpWindow* activeHelpWindow(int ms = 10000) {
    app::HelpWindow* help = nullptr;
    waitUntil([&] { return (help = shownHelpWindow()) && help->isActiveWindow(); }, ms);
    return help && help->isActiveWindow() ? help : nullptr;
}

}  // namespace qm::drive
