#pragma once
// Two commands any view can take: the application's Copy (Ctrl+C) answered with text the view
// supplies while it or something in it has the focus, and Escape closing a sheet.
#include <QString>
#include <functional>

class QAction;
class QWidget;

namespace qm::app {

// Puts non-empty text from `text` on the clipboard on Copy; empty text leaves the clipboard as it
// was. Returns the action (owned by the view).
QAction* copyCommand(QWidget* view, std::function<QString()> text);
// Puts text on the clipboard as plain text, replacing what it held.
void copyToClipboard(const QString& text);
// Runs `close` on Escape, through a hidden "Close" action of the view.
QAction* closesOnEscape(QWidget* view, std::function<void()> close);

}  // namespace qm::app
