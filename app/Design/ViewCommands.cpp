/*
 * Gives a widget its own Copy and Escape actions, and turns a table's selection into tab-separated
 * text. One closure made in copyCommand serves the action, the Edit menu's Copy and, through an
 * event filter that triggers the action, the raw key, so every route copies the same text. That
 * text is asked for at the moment of copying, not kept. copiesSelectedRows joins the two halves:
 * the row formatter becomes the table's text source.
 */
#include "app/Design/ViewCommands.h"

#include "app/Design/EditCommands.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStringList>
#include <QTableView>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace qm::app {

namespace {

// Ctrl+C with the focus in the view is the view's own: the key is claimed before the window's
// shortcuts see it (the window's Edit ▸ Copy answers to the same key), then copies.
class CopyKey : public QObject {
public:
    CopyKey(QAction* action, QObject* parent) : QObject(parent), action_(action) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        // With the action disabled, both events go on to the usual handling and the key is not
        // claimed.
        if (!key->matches(QKeySequence::Copy) || !action_->isEnabled()) return QObject::eventFilter(watched, event);
        // Accepting the ShortcutOverride only claims the key. Qt then delivers it as a KeyPress,
        // and the copy runs on that one alone, so one press copies once.
        if (event->type() == QEvent::KeyPress) action_->trigger();
        key->accept();
        return true;
    }

private:
    QAction* action_;
};

}  // namespace

void copyToClipboard(const QString& text) {
    QClipboard* board = QGuiApplication::clipboard();
    board->clear();
    board->setText(text);
}

QAction* copyCommand(QWidget* view, std::function<QString()> text) {
    auto* action = new QAction(QStringLiteral("Copy"), view);
    action->setShortcut(QKeySequence::Copy);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    auto copy = [text] {
        const QString t = text();
        if (!t.isEmpty()) copyToClipboard(t);
    };
    QObject::connect(action, &QAction::triggered, view, copy);
    // Edit ▸ Copy takes it while the view has text to give.
    EditCommands::of(view).take(EditCommand::copy, copy, [action, text] { return action->isEnabled() && !text().isEmpty(); });
    view->addAction(action);
    // The filter is a child of the action it points to, so the two are deleted together.
    view->installEventFilter(new CopyKey(action, action));
    return action;
}

QString selectedRowsText(const QTableView& table) {
    const QAbstractItemModel* model = table.model();
    const QItemSelectionModel* selection = table.selectionModel();
    if (!model || !selection) return {};
    std::vector<int> rows;
    // selectedRows lists only rows selected across all their columns, so a few picked cells copy
    // nothing.
    for (const QModelIndex& index : selection->selectedRows()) rows.push_back(index.row());
    if (rows.empty()) return {};
    const QHeaderView* header = table.horizontalHeader();
    const QHeaderView* side = table.verticalHeader();
    // The numbers are the model's rows; ordering them by position in the side header follows rows
    // that have been moved on screen.
    std::sort(rows.begin(), rows.end(), [side](int a, int b) { return side->visualIndex(a) < side->visualIndex(b); });
    std::vector<int> columns;
    // Walks the columns as they stand on screen: if 0, 1, 2 are shown as 2, 0, 1 and 0 is hidden,
    // the list is 2, 1.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!table.isColumnHidden(column)) columns.push_back(column);
    }
    // A cell's own tabs and line breaks would split it: they become spaces.
    auto cell = [](QString text) {
        for (QChar& c : text)
            if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
        return text;
    };
    QStringList lines;
    QStringList titles;
    for (int column : columns) titles << cell(model->headerData(column, Qt::Horizontal).toString());
    lines << titles.join(u'\t');
    for (int row : rows) {
        QStringList cells;
        for (int column : columns) cells << cell(model->index(row, column).data().toString());
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n') + u'\n';
}

void copiesSelectedRows(QTableView* table) {
    copyCommand(table, [table] { return selectedRowsText(*table); });
}

QAction* closesOnEscape(QWidget* view, std::function<void()> close) {
    auto* action = new QAction(QStringLiteral("Close"), view);
    action->setShortcut(QKeySequence::Cancel);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(action, &QAction::triggered, view, std::move(close));
    view->addAction(action);
    return action;
}

}  // namespace qm::app
