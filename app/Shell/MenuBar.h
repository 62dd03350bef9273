#pragma once
// The menu bar every window shows, made from the one menu table: items reach the project window
// in front, and their titles and states follow it.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <map>

#include "kit/App/Command.h"

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

namespace qm::app {

class QuillmarApp;

class MenuBar : public QObject {
    Q_OBJECT
public:
    static MenuBar* install(QMainWindow& window, QuillmarApp& app);
    static MenuBar* of(QMainWindow& window);
    // Takes a value still being typed into the window's focused field, as leaving the field would,
    // so that a run started now runs with what the field shows.
    static void takeTyping(QWidget& window);

    QAction* action(kit::Command command) const;
    // Titles, check marks and enabled states as they are now.
    void refresh();
    // A refresh once the event loop is next free, however many are asked for before then: a
    // command's key works as soon as the state it needs holds, without waiting for the next poll.
    void refreshSoon();
    QMenu* menu(const QString& title) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MenuBar(QMainWindow& window, QuillmarApp& app);
    void refreshEditItems();
    void build();
    void fillRecent(QMenu& menu);
    void fillExamples(QMenu& menu);
    void fillWindows(QMenu& menu);

    QMainWindow& window_;
    QuillmarApp& app_;
    std::map<kit::Command, QAction*> actions_;
    std::map<QString, QMenu*> menus_;
    QTimer refreshTimer_;
    QTimer soonTimer_;
};

}  // namespace qm::app
