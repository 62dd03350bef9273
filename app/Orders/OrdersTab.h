#pragma once
// The orders a run's strategy places in the session after its last day, as the engine works them
// out from the run folder: whether they are due, their totals, the grid, the orders that filled at
// the last close and can't be placed now, and Copy as CSV. Shown for a run and for a live account's
// replay. A newer load replaces an older one; an older answer arriving late is dropped.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/results/NextOrders.h"
#include "kit/Results/LiveLoaded.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm::kit {
struct DataLibrary;
class EngineClient;
class ProjectContents;
class ProjectData;
class ProjectFolders;
class ProjectLive;
}

namespace qm::app {

class CandidatesSection;
class OrderExports;

// The window's models the Orders tab reads, and how it runs the selected script again.
struct OrdersTabModels {
    kit::ProjectData& data;                // the open data the orders are for, and opening it again
    const kit::ProjectContents& contents;  // the project's file, which names its data
    const kit::ProjectFolders& folders;    // the run and study listed for the run folder
    const kit::DataLibrary& library;       // whether the data named is in the library
    kit::EngineClient& engine;             // the window's engine, which works the orders out
    kit::ProjectLive& live;                // writes exports; the project's exports are its own
    std::function<bool()> canRunAgain;     // whether Run Again can run now
    std::function<void()> runAgain;        // runs the selection again
};

class OrdersTab : public QWidget {
    Q_OBJECT
public:
    // `runFolder` is the shown run (or replay); `currency` the run's account currency.
    OrdersTab(OrdersTabModels project, std::filesystem::path runFolder, core::Currency currency,
              QWidget* parent = nullptr);

    void load();
    const std::optional<core::NextOrders>& orders() const { return orders_; }
    const std::optional<std::string>& failure() const { return failure_; }
    bool noOrders() const { return noOrders_; }
    // Asks the engine for the order list and puts it on the clipboard.
    void copy();
    QPushButton* copyButton() const { return copy_; }
    // The export menu ("Order List (CSV)…", "Interactive Brokers Basket…", "Choose Template File…").
    QPushButton* exportButton() const { return export_; }
    // The name in proposed file names, unless set (e.g. to a live account's name): the script or
    // portfolio that owns the run now, as the project lists it, so a run of a script renamed
    // since proposes the new name (a walk-forward's out-of-sample run: its study's); else the
    // name in the run folder's name.
    void setScript(std::string script) {
        script_ = std::move(script);
        scriptSet_ = true;
    }
    std::string script() const;
    // Where exports go; the project's own (which outlive the tab) unless set.
    void setExports(OrderExports* exports) { exports_ = exports; }
    // The candidates at the last close, below the orders of a backtest; none for a live replay or
    // before the first answer.
    CandidatesSection* candidates() const { return candidates_; }
    QWidget* content() const { return content_; }
    // For a live account's orders: how the account is replayed on the project's data (the status
    // note's Update) and why it can't be now. Without it a live account's note offers nothing.
    void setUpdate(std::function<std::optional<std::string>()> blocker, std::function<void()> update) {
        updateBlocker_ = std::move(blocker);
        update_ = std::move(update);
    }
    // Shows a bar above the orders (the warning that the data lies behind today); the tab owns it.
    void setDataBehindBar(QWidget* bar);
    QWidget* dataBehindBar() const { return dataBehindBar_; }

signals:
    void loadShown();
    void copied();
    // The copy failed: the alert is up and the clipboard unchanged.
    void copyFailed(const QString& why);

public:
    // What a load was made for: the run folder's name, and the fingerprint and last day of the
    // data the project has open. The tab loads again only when it changes.
    struct Key {
        std::string run;
        std::optional<std::string> data;
        std::optional<core::Day> through;
        bool operator==(const Key&) const = default;
    };
    Key key() const;

private:
    void present();
    // What the tab says when the engine found the project's data gone or changed under it.
    std::string awaySentence() const;
    // Has the window open its data again, then loads the orders anew or says what is wrong.
    void whenDataChecked();

    OrdersTabModels project_;
    QWidget* dataBehindBar_ = nullptr;
    std::filesystem::path run_;
    core::Currency currency_;
    kit::LoadTickets tickets_;
    std::optional<core::NextOrders> orders_;
    std::optional<std::string> failure_;
    bool noOrders_ = false;
    QVBoxLayout* outer_;
    QWidget* content_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* export_ = nullptr;
    std::string script_;
    bool scriptSet_ = false;
    OrderExports* exports_ = nullptr;
    CandidatesSection* candidates_ = nullptr;
    std::optional<Key> loadedKey_;
    std::function<std::optional<std::string>()> updateBlocker_;
    std::function<void()> update_;
    OrderExports& exports();
};

}  // namespace qm::app
