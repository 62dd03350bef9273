#include "app/Design/ViewCommands.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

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
        if (!key->matches(QKeySequence::Copy) || !action_->isEnabled()) return QObject::eventFilter(watched, event);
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
    QObject::connect(action, &QAction::triggered, view, [text = std::move(text)] {
        const QString t = text();
        if (!t.isEmpty()) copyToClipboard(t);
    });
    view->addAction(action);
    view->installEventFilter(new CopyKey(action, action));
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
