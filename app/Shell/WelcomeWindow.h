#pragma once
// The window shown at every launch: the application's icon, name and version, the ways into work
// (a new project, an existing one, the data library, the sample project), the recent projects,
// the drop area for project folders and market data, and one line on the application engine.
// Showing it checks the engine, rereads the recent projects and hands the delegate what waited
// for a window. Opening a project through it closes it.
#include <QLabel>
#include <QPushButton>
#include <QMainWindow>
#include <functional>
#include <vector>

#include "kit/App/EngineStatus.h"

class QHBoxLayout;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace qm::kit {
struct RecentProject;
}

namespace qm::app {

class DropArea;
class Unavailable;
class QuillmarApp;

// One row of the action list: symbol (or a spinner while busy), title over detail, shortcut hint.
class WelcomeAction : public QPushButton {
    Q_OBJECT
public:
    WelcomeAction(const QString& title, const QString& detail, const QString& systemImage, const QString& shortcut,
                  QWidget* parent = nullptr);
    void setBusy(bool busy, const QString& title, const QString& detail);
    QString title() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    QSize sizeHint() const override { return {352, 46}; }

private:
    QString title_, detail_, symbol_, shortcut_;
    bool busy_ = false;
    bool hovering_ = false;
    int spin_ = 0;
};

class WelcomeWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* title = "Welcome to Quillmar";

    explicit WelcomeWindow(QuillmarApp& app, QWidget* parent = nullptr);
    // Puts another drop area in place of the current one.
    void setDropArea(DropArea* area);
    DropArea* dropArea() const { return dropArea_; }
    // The engine line: "Starting engine…", "Engine 0.1.0 · protocol 1 · language 1" or the failure.
    QString engineLine() const { return status_->accessibleName(); }
    static QString footnote(const kit::EngineStatus& status);
    // Draws the engine line for a status (the window follows the application engine's own).
    void showStatus(const kit::EngineStatus& status);
    // The titles of the action rows, in order.
    QStringList actionTitles() const;
    WelcomeAction* action(const QString& title) const;
    QListWidget* recentList() const { return recents_; }
    // The crash line ("Quillmar’s engine stopped unexpectedly on Jan 31. Send a Report…"), empty
    // while no crash is on offer (and then no line at all); clicking it opens the crash report sheet.
    QString crashText() const;
    QPushButton* crashLine() const { return crashLine_; }
    // Opens the recent project of a row, as a double click or Return does.
    void openRecent(int row);
    // Removes a recent project from the list, as its context menu does.
    void forgetRecent(int row);

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void take(const QList<QUrl>& urls);
    void makeActions();
    void fillActions();
    void fillRecents();
    void showEngine();
    void showCrash();
    void restyle();
    // Runs an opening step; closes this window when a project window came of it.
    void opening(const std::function<void()>& step);

    QuillmarApp& app_;
    DropArea* dropArea_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QPushButton* crashLine_ = nullptr;
    QHBoxLayout* crashRow_ = nullptr;
    QWidget* actions_ = nullptr;
    WelcomeAction* sample_ = nullptr;
    WelcomeAction* create_ = nullptr;
    WelcomeAction* open_ = nullptr;
    WelcomeAction* data_ = nullptr;
    QListWidget* recents_ = nullptr;
    Unavailable* noRecents_ = nullptr;
    QWidget* right_ = nullptr;
    QList<QLabel*> secondaries_;
};

}  // namespace qm::app
