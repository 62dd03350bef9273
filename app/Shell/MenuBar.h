#pragma once
// The menu bar every window shows, made from the one menu table: items reach the project window
// in front, and their titles and states follow it.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <map>
#include <vector>

#include "kit/App/Command.h"

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

namespace qm::kit {
struct Menu;
struct MenuItem;
}  // namespace qm::kit

namespace qm::app {

class QuillmarApp;

class MenuBar : public QObject {
    Q_OBJECT
public:
    static MenuBar* install(QMainWindow& window, QuillmarApp& app);
    // The menus' titles now and their items on the turn after the window is first drawn, so that
    // making the items and their keys does not hold the window's first frame. Asking for an
    // action or opening a menu brings the items in at once.
    static MenuBar* installAfterFirstDrawing(QMainWindow& window, QuillmarApp& app);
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
    void build(bool items);
    void addItems(QMenu& menu, const std::vector<kit::MenuItem>& items);
    void fillMenu(QMenu& menu, const kit::Menu& described);
    void fillDueItems();
    void fillRecent(QMenu& menu);
    void fillExamples(QMenu& menu);
    void fillWindows(QMenu& menu);

    QMainWindow& window_;
    QuillmarApp& app_;
    std::map<kit::Command, QAction*> actions_;
    std::map<QString, QMenu*> menus_;
    QTimer refreshTimer_;
    QTimer soonTimer_;
    bool itemsDue_ = false;  // the menus' items wait for the window's first drawing
};

}  // namespace qm::app
