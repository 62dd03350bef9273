#pragma once
// A live account's "Your Account" tab: the engine's replay of the user's fills is an ordinary run
// folder, shown with the result tabs a backtest has. The picker offers six of them; the run tab
// choice is the project window's own, so a choice made here carries over to the runs and back.
// Robustness and Orders, which the picker leaves out, show where to look instead.
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "core/values/Values.h"
#include "kit/Model/RunTab.h"

class QLabel;

namespace qm::core {
struct RunFolder;
}
namespace qm::kit {
class EngineClient;
class ProjectData;
class ProjectNavigation;
class ProjectTabs;
}

namespace qm::app {

class ResultsPane;
class RunTabPicker;

// The window's models the account tab reads: the open data and the engine its results and chart
// use, the navigation its chart returns to, and the run tab choice it shares with the runs.
struct LiveAccountTabModels {
    kit::ProjectData& data;
    kit::ProjectNavigation& navigation;
    kit::EngineClient& engine;
    kit::ProjectTabs& tabs;
};

class LiveAccountTab : public QWidget {
    Q_OBJECT
public:
    // `startCash`: the cash the account started with, which the replay's first close may differ from.
    LiveAccountTab(std::shared_ptr<const core::RunFolder> replay, LiveAccountTabModels project,
                   std::optional<core::Money> startCash = std::nullopt, QWidget* parent = nullptr);

    // Summary, Timeline, Returns, Trades, Chart and Assumptions, in that order.
    static const std::vector<kit::RunTab>& tabs();

    RunTabPicker* picker() const { return picker_; }
    ResultsPane* pane() const { return pane_; }
    // The title of the note shown for a tab the picker leaves out; empty while a result shows.
    QString noteTitle() const;
    // The line under the bar saying where the run's figures start; hidden for a replay without days.
    QLabel* measureNote() const { return measure_; }

private:
    void follow();

    std::shared_ptr<const core::RunFolder> replay_;
    LiveAccountTabModels project_;
    RunTabPicker* picker_ = nullptr;
    QLabel* measure_ = nullptr;
    ResultsPane* pane_ = nullptr;
    QWidget* note_ = nullptr;
    QString noteTitle_;
};

}  // namespace qm::app
