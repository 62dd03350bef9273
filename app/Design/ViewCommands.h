#pragma once
// Two commands any view can take: the application's Copy (Ctrl+C) answered with text the view
// supplies while it or something in it has the focus, and Escape closing a sheet.
#include <QString>
#include <functional>

class QAction;
class QTableView;
class QWidget;

namespace qm::app {

// Puts non-empty text from `text` on the clipboard on Copy; empty text leaves the clipboard as it
// was. Returns the action (owned by the view).
QAction* copyCommand(QWidget* view, std::function<QString()> text);
// The selected rows of a table as they show, in the table's order, under a title line of the shown
// columns: cells joined by tabs, lines by line feeds; empty when no row is selected.
QString selectedRowsText(const QTableView& table);
// Edit ▸ Copy (and Ctrl+C) in the table copies its selected rows.
void copiesSelectedRows(QTableView* table);
// Puts text on the clipboard as plain text, replacing what it held.
void copyToClipboard(const QString& text);
// Runs `close` on Escape, through a hidden "Close" action of the view.
QAction* closesOnEscape(QWidget* view, std::function<void()> close);

}  // namespace qm::app
