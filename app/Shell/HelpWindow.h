#pragma once
// The help window: a sidebar listing the language reference (each topic with its sections and
// subsections), the first-session guide and the example scripts, with a search over all of them;
// and a page showing the chosen section's blocks, an example or the guide. It draws everything
// from the application's help model and keeps no state of its own.
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>

#include "app/Help/DocViews.h"
#include "kit/App/HelpModel.h"

class QLabel;
class QListWidgetItem;
class QScrollArea;
class QSplitter;

namespace qm::kit {
struct HelpHeading;
}

namespace qm::app {

class QuillmarApp;

class HelpWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* title = "Quillmar Help";
    // The narrowest window that keeps the sidebar; without it the window narrows to 480.
    static constexpr int sidebarMinimumWidth = 620;
    static constexpr int detailMinimumWidth = 480;
    static constexpr int pageWidth = 780;

    explicit HelpWindow(QuillmarApp& app, QWidget* parent = nullptr);

    kit::HelpModel& model() const { return model_; }
    // After loading: the topic's first section.
    void showTopic(const QString& id);
    // After loading: the section holding the anchor, scrolled to it.
    void showAnchor(const std::string& anchor);
    // A heading found in the loaded reference: its section, scrolled to it, the search cleared.
    void openAt(const kit::HelpHeading& heading);
    // The topic of the section shown, else empty.
    QString currentTopic() const;

    QLineEdit* searchField() const { return search_; }
    // The widget that takes what is typed into the window: the one with its focus, else the
    // search field (the page without the sidebar), which then has the focus for when the window
    // becomes active.
    QWidget* typingTarget();
    // The sidebar's list: the reference and examples, or the search results while searching.
    QListWidget* results() const { return list_; }
    QListWidget* sidebar() const { return list_; }
    QLabel* noResults() const { return noResults_; }
    QScrollArea* pageScroll() const { return scroll_; }
    // What the page shows now (a section's blocks, an example, the guide, the failure or the
    // spinner).
    QWidget* pageContent() const { return content_; }
    DocBlocksView* blocks() const { return blocks_; }
    bool sidebarShown() const;

    // What a link in a page does: a fragment opens the heading it names, http and https open in
    // the browser, anything else is ignored. Answers whether the browser was asked.
    bool follow(const QUrl& link);
    // The browser step, replaceable in tests.
    std::function<void(const QUrl&)> openInBrowser;

    // The sidebar's width when the window has room for it, unless moved by hand.
    static constexpr int sidebarWidth = 290;
    static constexpr int sidebarLeastWidth = 240;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void modelChanged(const QString& member);
    void rebuildList();
    void fillDueList();
    void rebuildPage();
    void syncListSelection(bool centre);
    // Scrolls the sidebar so that the chosen row stands in its middle (not while searching).
    void centreChosenRow();
    void scrollToTarget();
    void applyColumns();
    void rowChosen(QListWidgetItem* item);
    // Gives the sidebar its chosen width, less what a narrow window needs for the page.
    void fitSidebar();

    QuillmarApp& app_;
    kit::HelpModel& model_;
    QSplitter* split_ = nullptr;
    QWidget* side_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* noResults_ = nullptr;
    DocPageScroll* scroll_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<DocBlocksView> blocks_;
    bool settling_ = false;  // a second scroll to the target is due
    std::optional<kit::HelpItem> shownItem_;
    bool shownProblem_ = false;
    bool syncing_ = false;
    bool pressing_ = false;   // the pointer's button is down in the sidebar
    bool centreDue_ = false;  // the chosen row is centred once the button is let go
    bool listDue_ = false;  // the sidebar's rows wait for the window's first drawing
    int sidebarChosen_ = sidebarWidth;  // the sidebar's width as last set by hand
    bool fittingSidebar_ = false;
};

}  // namespace qm::app
