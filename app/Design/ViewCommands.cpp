#include "app/Design/ViewCommands.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

namespace qm::app {

void copyToClipboard(const QString& text) {
    QClipboard* board = QGuiApplication::clipboard();
    board->clear();
    board->setText(text);
}

QAction* copyCommand(QWidget* view, std::function<QString()> text) {
    auto* action = new QAction(QStringLiteral("Copy"), view);
    action->setShortcut(QKeySequence::Copy);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(action, &QAction::triggered, view, [text = std::move(text)] {
        const QString t = text();
        if (!t.isEmpty()) copyToClipboard(t);
    });
    view->addAction(action);
    return action;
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
