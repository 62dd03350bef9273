#include "app/Shell/MenuBar.h"

#include "app/Help/HelpMenuSearch.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "app/App/QuillmarApp.h"
#include "app/Design/EditCommands.h"
#include "app/Editor/ExampleMenu.h"
#include "app/Shell/ProjectSession.h"
#include "kit/App/AppModel.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectScripts.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/Shortcuts.h"
#include "kit/App/MenuTable.h"
#include "kit/App/OpenProject.h"

namespace qm::app {

namespace {

void hideSeparatorsWithoutItems(QMenu& menu) {
    // A separator shows only between two visible items.
    QAction* pending = nullptr;
    bool seenVisible = false;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) {
            a->setVisible(false);
            if (seenVisible) pending = a;
            continue;
        }
        if (!a->isVisible()) continue;
        if (pending) pending->setVisible(true);
        pending = nullptr;
        seenVisible = true;
    }
}

}  // namespace

MenuBar* MenuBar::install(QMainWindow& window, QuillmarApp& app) {
    auto* bar = new MenuBar(window, app);
    bar->build(true);
    return bar;
}

MenuBar* MenuBar::installAfterFirstDrawing(QMainWindow& window, QuillmarApp& app) {
    auto* bar = new MenuBar(window, app);
    bar->build(false);
    return bar;
}

MenuBar* MenuBar::of(QMainWindow& window) { return window.findChild<MenuBar*>(QString(), Qt::FindDirectChildrenOnly); }

void MenuBar::takeTyping(QWidget& window) {
    auto* field = qobject_cast<QLineEdit*>(window.focusWidget());
    if (field && field->isModified()) emit field->editingFinished();
}

MenuBar::MenuBar(QMainWindow& window, QuillmarApp& app) : QObject(&window), window_(window), app_(app) {
    refreshTimer_.setInterval(300);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        if (window_.isActiveWindow()) refresh();
    });
    refreshTimer_.start();
    soonTimer_.setSingleShot(true);
    soonTimer_.setInterval(0);
    connect(&soonTimer_, &QTimer::timeout, this, &MenuBar::refresh);
    connect(&app.model(), &kit::AppModel::creatingSampleChanged, this, &MenuBar::refresh);
    connect(&app.model(), &kit::AppModel::recentsChanged, this, &MenuBar::refresh);
    connect(&app.model(), &kit::AppModel::openProjectsChanged, this, &MenuBar::refresh);
    connect(qApp, &QApplication::focusChanged, this, &MenuBar::refresh);
    qApp->installEventFilter(this);
}

void MenuBar::refreshSoon() {
    if (!soonTimer_.isActive()) soonTimer_.start();
}

QAction* MenuBar::action(kit::Command command) const {
    const_cast<MenuBar*>(this)->fillDueItems();
    auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : found->second;
}

QMenu* MenuBar::menu(const QString& title) const {
    const_cast<MenuBar*>(this)->fillDueItems();
    auto found = menus_.find(title);
    return found == menus_.end() ? nullptr : found->second;
}

void MenuBar::addItems(QMenu& menu, const std::vector<kit::MenuItem>& items) {
    for (const auto& item : items) {
        if (item.kind == kit::MenuItem::Kind::separator) {
            menu.addSeparator();
            continue;
        }
        QString title = QString::fromStdString(item.title);
        if (item.kind == kit::MenuItem::Kind::submenu) {
            QMenu* sub = menu.addMenu(title);
            actions_[item.command] = sub->menuAction();
            addItems(*sub, item.children);
            if (item.command == kit::Command::openRecent)
                connect(sub, &QMenu::aboutToShow, this, [this, sub] { fillRecent(*sub); });
            if (item.command == kit::Command::newScriptFromExample)
                connect(sub, &QMenu::aboutToShow, this, [this, sub] { fillExamples(*sub); });
            connect(sub, &QMenu::aboutToShow, this, &MenuBar::refresh);
            continue;
        }
        QAction* action = menu.addAction(title);
        action->setShortcuts(Shortcuts::sequences(item.keys));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setCheckable(item.checkable);
        const kit::Command command = item.command;
        connect(action, &QAction::triggered, this, [this, command] {
            // Run and Optimize, whose keys can start a job while a field of the panel is still
            // being typed in, take that value first, as leaving the field would. (A menu opened
            // with the mouse or Alt takes the focus, which does the same.)
            if (command == kit::Command::run || command == kit::Command::optimize) takeTyping(window_);
            refresh();
            QAction* a = this->action(command);
            if (a && !a->isEnabled()) return;
            app_.perform(command, &window_);
        });
        actions_[command] = action;
    }
}

void MenuBar::fillMenu(QMenu& menu, const kit::Menu& described) {
    addItems(menu, described.items);
    const QString plain = QString::fromStdString(described.title).remove(u'&');
    if (plain == QStringLiteral("Window")) connect(&menu, &QMenu::aboutToShow, this, [this, &menu] { fillWindows(menu); });
    if (plain == QStringLiteral("Help")) HelpMenuSearch::install(menu, app_);
}

void MenuBar::build(bool items) {
    QMenuBar* bar = window_.menuBar();
    for (const auto& described : kit::MenuTable::menus()) {
        QMenu* menu = bar->addMenu(QString::fromStdString(described.title));
        QString plain = QString::fromStdString(described.title).remove(u'&');
        menus_[plain] = menu;
        if (items) {
            fillMenu(*menu, described);
        } else {
            // A menu opened before its items are in takes them first.
            connect(menu, &QMenu::aboutToShow, this, &MenuBar::fillDueItems);
        }
        connect(menu, &QMenu::aboutToShow, this, &MenuBar::refresh);
    }
    if (items) {
        refresh();
        return;
    }
    itemsDue_ = true;
    // A window never drawn (never exposed) still gets its items.
    QTimer::singleShot(1000, this, &MenuBar::fillDueItems);
}

void MenuBar::fillDueItems() {
    if (!itemsDue_) return;
    itemsDue_ = false;
    for (const auto& described : kit::MenuTable::menus())
        if (QMenu* menu = this->menu(QString::fromStdString(described.title).remove(u'&'))) fillMenu(*menu, described);
    refresh();
}

void MenuBar::refresh() {
    if (itemsDue_) return;  // the items take their states as they come in
    kit::OpenProject* focused = nullptr;
    if (auto* projectWindow = qobject_cast<ProjectWindow*>(&window_)) focused = projectWindow->project();
    const auto state = app_.commandState();
    for (auto& [command, action] : actions_) {
        auto s = kit::MenuTable::state(command, focused, state);
        QString title = QString::fromStdString(s.title);
        if (action->text() != title) action->setText(title);
        action->setEnabled(s.enabled);
        action->setVisible(s.visible);
        if (action->isCheckable()) action->setChecked(s.checked);
    }
    if (auto* recent = action(kit::Command::openRecent)) recent->setEnabled(true);
    refreshEditItems();
    for (auto& [title, menu] : menus_) hideSeparatorsWithoutItems(*menu);
}

void MenuBar::refreshEditItems() {
    // The Edit items are enabled exactly when a view in front (or the window's undo stack) takes
    // them, so a key no view takes reaches the focused widget; Undo and Redo name their step.
    QWidget* focus = QuillmarApp::focusIn(&window_);
    const QUndoStack* stack = QuillmarApp::undoStackOf(&window_);
    for (auto& [command, action] : actions_) {
        auto edit = editCommandOf(command);
        if (!edit) continue;
        action->setEnabled(EditRoute::canPerform(*edit, focus, stack));
        if (*edit != EditCommand::undo && *edit != EditCommand::redo) continue;
        QString title = QString::fromStdString(kit::MenuTable::item(command)->title);
        const QString step = action->isEnabled() ? EditRoute::stepName(*edit, focus, stack) : QString();
        if (!step.isEmpty()) title += u' ' + step;
        if (action->text() != title) action->setText(title);
    }
}

bool MenuBar::eventFilter(QObject* watched, QEvent* event) {
    // Items waiting for the window's first drawing come in on the turn after it: a timer started
    // while the loop fires its timers waits for the next turn, so the first timer starts another.
    if (itemsDue_ && watched == &window_ && event->type() == QEvent::UpdateRequest)
        QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, &MenuBar::fillDueItems); });
    // Before a key is matched against the shortcuts, the Edit items take the state of the view it
    // goes to: a selection made a moment ago is copied, and a key no view takes passes on.
    if (event->type() == QEvent::ShortcutOverride && window_.isActiveWindow()) refreshEditItems();
    return QObject::eventFilter(watched, event);
}

void MenuBar::fillRecent(QMenu& menu) {
    menu.clear();
    const auto& recents = app_.model().recents();
    for (const auto& recent : recents) {
        QAction* item = menu.addAction(QString::fromStdString(recent.menuTitle(recents)));
        auto url = recent.url;
        connect(item, &QAction::triggered, this, [this, url] { app_.openStep(url, &window_); });
    }
    if (!recents.empty()) menu.addSeparator();
    QAction* clear = menu.addAction(QStringLiteral("Clear Menu"));
    clear->setEnabled(!recents.empty());
    connect(clear, &QAction::triggered, this, [this] { app_.model().clearRecents(); });
}

void MenuBar::fillWindows(QMenu& menu) {
    for (QAction* a : menu.actions())
        if (a->property("projectWindow").isValid()) {
            menu.removeAction(a);
            a->deleteLater();
        }
    for (ProjectWindow* window : app_.projectWindows()) {
        QAction* item = menu.addAction(window->windowTitle());
        item->setProperty("projectWindow", true);
        item->setCheckable(true);
        item->setChecked(window == &window_);
        QPointer<ProjectWindow> target = window;
        connect(item, &QAction::triggered, this, [target] {
            if (!target) return;
            target->show();
            target->raise();
            target->activateWindow();
        });
    }
}

void MenuBar::fillExamples(QMenu& menu) {
    // The examples installed with the application, each added to the focused project fitted to its data.
    auto* projectWindow = qobject_cast<ProjectWindow*>(&window_);
    kit::ProjectModel* model = projectWindow && projectWindow->session() ? projectWindow->session()->model() : nullptr;
    if (!model) {
        menu.clear();
        return;
    }
    QPointer<kit::ProjectModel> target = model;
    ExampleMenu::fill(menu, kit::ExampleScript::load(kit::AppModel::examplesFolder()), [target](const kit::ExampleScript& e) {
        if (target) target->scriptActions().startFittedExample(e);
    });
}

}  // namespace qm::app
