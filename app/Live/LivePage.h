#pragma once
// The page of one live account: its header (name, what it holds, Import Broker File…, Update), the
// problem and waiting-fills bars, the tab picker and the chosen tab: how the account tracks the
// backtest, its fills matched against the model's orders, its statement and its replay's results.
// The page loads the account off the GUI thread whenever the window's live state asks for a reload
// and when the account's replay starts or ends; only the newest load shows.
#include <QList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "kit/Model/LiveAccount.h"
#include "kit/Results/LiveLoaded.h"

class QLabel;
class QComboBox;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace qm::kit {
struct DataLibrary;
class EngineClient;
class ProjectContents;
class ProjectData;
class ProjectFolders;
class ProjectLive;
class ProjectLockbox;
class ProjectNavigation;
class ProjectSelection;
class ProjectTabs;
}

namespace qm::app {

class SelectorBar;

// The window's models a live account's page reads and hands to its tabs.
struct LivePageModels {
    kit::ProjectLive& live;                // the accounts, their state, imports and updates
    kit::ProjectSelection& selection;      // the sidebar's selection, which the page's actions select it in
    kit::ProjectData& data;                // the open data the header names the last day of
    kit::ProjectLockbox& lockbox;          // the lockbox log, which the header follows
    kit::ProjectTabs& tabs;                // the run tab choice the account's tabs share
    kit::ProjectNavigation& navigation;    // where the account tab's chart returns to
    kit::EngineClient& engine;             // the window's engine, which reads the account
    const kit::ProjectContents& contents;  // for the page's own Orders tab: the project's file
    const kit::ProjectFolders& folders;    // for the page's own Orders tab: the runs listed
    const kit::DataLibrary& library;       // for the page's own Orders tab: the data library
    std::function<bool()> canRunAgain;     // for the page's own Orders tab: its Run Again
    std::function<void()> runAgain;
};

class LivePage : public QWidget {
    Q_OBJECT
public:
    // The widest a placeholder's sentence runs before it wraps.
    static constexpr int placeholderTextWidth = 460;
    // What the window hands the page: the data-behind bar (none: no bar), the Orders tab of a run
    // folder (none: the page's own OrdersTab), and the file chooser of Import Broker File….
    struct Host {
        std::function<QWidget*()> dataBehindBar;
        std::function<QWidget*(const std::filesystem::path& replay)> ordersTab;
        std::function<void()> chooseBrokerFiles;
    };

    LivePage(LivePageModels project, kit::LiveAccountEntry entry, Host host = {}, QWidget* parent = nullptr);

    const kit::LiveAccountEntry& entry() const { return entry_; }
    const std::optional<kit::LiveLoaded>& loaded() const { return loaded_; }
    const std::optional<std::string>& failure() const { return failure_; }
    // Starts a load now (the page also loads when shown and on every reload of the live state).
    void load();

    // "Since Mar 4, 2024 · $25,000 to start · 12 fills · data through Jun 28, 2024".
    QString subtitle() const;
    QLabel* subtitleLabel() const { return subtitle_; }
    QPushButton* updateButton() const { return update_; }
    QPushButton* importButton() const { return import_; }
    QWidget* problemBar() const { return problemBar_; }
    QWidget* waitingBar() const { return waitingBar_; }
    QWidget* tabContent() const { return content_; }
    // The spinner and "Updating…" beside the buttons, shown while the account's replay runs.
    QWidget* updatingMark() const { return updatingMark_; }
    // The account's menu (Import Broker File…, Update, Show in Files, Move to Trash…).
    QToolButton* menuButton() const { return menu_; }
    // Whether a drag of files is over the page.
    bool dropping() const { return dropping_; }
    // Imports the local files among dropped addresses into the account, in drop order; nothing
    // when none is a local file.
    void drop(const QList<QUrl>& urls);

signals:
    // A load has asked the engine for the account.
    void loadBegun();
    // A load ended and its outcome is on screen.
    void loadShown();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool isUpdating() const;
    // Loads once the current turn of the event loop is done, however many changes asked for it.
    void loadSoon();
    void refreshHeader();
    void refreshBars();
    void showTab();
    QWidget* placeholder(const QString& symbol, const QString& title, const QString& description);

    LivePageModels project_;
    kit::LiveAccountEntry entry_;
    Host host_;
    kit::LoadTickets tickets_;
    std::optional<kit::LiveLoaded> loaded_;
    std::optional<std::string> failure_;
    bool started_ = false;
    bool loadQueued_ = false;
    bool updatingShown_ = false;  // whether the account's replay was running at the last change
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* updatingMark_;
    QProgressBar* spinner_;
    QPushButton* import_;
    QPushButton* update_;
    QToolButton* menu_;
    bool dropping_ = false;
    QWidget* ring_ = nullptr;
    QVBoxLayout* bars_;
    QWidget* problemBar_ = nullptr;
    QWidget* waitingBar_ = nullptr;
    QWidget* dataBar_ = nullptr;
    SelectorBar* tabs_ = nullptr;
    QVBoxLayout* body_;
    QWidget* content_ = nullptr;
};

}  // namespace qm::app
