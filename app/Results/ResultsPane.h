#pragma once
// The results of one finished run on one result tab. It reads the run folder and works out its
// analysis away from the GUI thread, asks the engine for the run's breakdown, loads the run set
// beside it and hands the tab what it shows. Every load carries a generation, so the answer of a
// run no longer shown is dropped. Every tab of a run is made here from the same read folder; a tab
// made by another area (the Chart, the Orders) comes from the window's slot, else a placeholder.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/messages/OpenInfo.h"
#include "core/results/TriesRef.h"
#include "core/results/ChoicesFunnel.h"
#include "kit/Model/RunTab.h"
#include "kit/Results/GuardedLoad.h"
#include "kit/Results/ResultsCache.h"
#include "app/Results/RobustnessTab.h"
#include "app/Results/SummaryTab.h"
#include "app/Trades/TradesPane.h"
#include "kit/Results/ConditionSplit.h"
#include "kit/Results/DayZoom.h"
#include "kit/Results/TimelineInputs.h"

class QStackedLayout;

namespace qm::kit {
class EngineClient;
}

namespace qm::app {

// The tabs of a run are the project model's.
using RunTab = kit::RunTab;

// What the pane is given by the window around it.
struct ResultsSource {
    kit::EngineClient* engine = nullptr;  // none: no breakdown, no funnel headline
    kit::ResultsCache* cache = nullptr;   // the window's cache of shown runs
    // The data the project has open now.
    std::function<std::optional<core::OpenInfo>()> openData;
    // The run set beside a run folder: its folder and short title ("Run 3"); nothing for none.
    std::function<std::optional<std::pair<std::filesystem::path, QString>>(const std::filesystem::path&)> compared;
    // The run's script in the project's tries log, handed to the engine's breakdown so that the
    // trust strip and the Robustness tab can count every try; nothing counts none.
    std::function<std::optional<core::TriesRef>(const std::filesystem::path&)> tries;
    // Everything else the Summary tab asks of the window.
    SummaryHost summary;

    // The Trades tab's seam; unset members are made from the engine and `openData`.
    TradesPane::Project trades;
    // The Timeline's inputs for a run, wired to the window's stored spans; unset: spans the pane keeps.
    std::function<kit::TimelineInputs(const std::filesystem::path&, std::shared_ptr<const core::RunFolder>,
                                      std::shared_ptr<const kit::RunAnalysis>)>
        timeline;
    // The window's "compare on tabs" switch, shared by Timeline and Returns; unset: always on.
    std::function<bool()> comparesOnTabs;
    std::function<void(bool)> setComparesOnTabs;
    // Opens the Timeline on a range of days (Returns' heatmap and falls).
    std::function<void(kit::DayWindow)> inspectOnTimeline;
    // Opens the Timeline with a worst fall's days picked (Returns' falls).
    std::function<void(const core::RunBreakdown::Fall&, const core::RunFolder&, const kit::RunAnalysis&)> showOnTimeline;
    // Fills the checks' blocker, start and progress of the Robustness tab for the shown run.
    std::function<void(RobustnessInputs&)> robustness;
    std::function<void(const std::filesystem::path&)> showInFiles;
    // A tab another area makes for the run (the Chart, the Orders); null leaves a placeholder.
    std::function<QWidget*(RunTab, const std::filesystem::path&)> tabSlot;
    // The Returns tab's condition split (`kit::ConditionSplitHost::of` the window's model).
    kit::ConditionSplitHost split;
    // What else the window shows of a run on a tab (the runs it may be compared with, the data
    // library's names of its data): the tab is made again when this changes, and only then or
    // when the run, what it is compared with or the open data's bearing on it changes.
    std::function<QString(const core::RunFolder&, RunTab)> shownState;
    // What the data banner calls the result and what brings it to the project's data.
    std::string resultWord = "run";
    std::string againWords = "Re-run";
};

class ResultsPane : public QWidget {
    Q_OBJECT
public:
    ResultsPane(ResultsSource source, QWidget* parent = nullptr);

    // Shows a run folder (read here, or taken from the cache) on a tab.
    void show(const std::filesystem::path& folder, RunTab tab);
    void setTabSlot(std::function<QWidget*(RunTab, const std::filesystem::path&)> slot) { source_.tabSlot = std::move(slot); }
    // Another tab of the same run: reads nothing.
    void setTab(RunTab tab);
    RunTab tab() const { return tab_; }
    // The compared run or the open data changed: the comparison is loaded again.
    void refreshComparison();
    // The data library's names changed: the tabs that name the run's data (the Overview's trust
    // strip, the Assumptions' provenance) are drawn again.
    void refreshDataNames();
    // The open data changed: a run without trades asks again why, when its funnel was for other data,
    // and a run with trades asks again for its doubtful trades.
    void refreshFunnel();
    // The project's tries log or the run's place in it changed (another try of its script, the
    // script renamed): the breakdown, which counts every try, is asked again when the reference it
    // was asked with is not the one the run has now. The figures shown stay until it arrives.
    void refreshTries();
    // The shown run's trades on days the open data doubts, asked with the open data's store; nothing
    // while it loads, without open data, for a run without trades or when the engine failed.
    std::optional<core::RunBreakdown::Doubtful> doubtful() const;
    // Why the shown run made no trades: the funnel's headline, else the sentence of its failure.
    std::optional<QString> noTradesReason() const;
    // The engine is still being asked why the shown run made no trades.
    bool findingWhy() const { return funnel_.state() == decltype(funnel_)::State::loading; }
    // The shown folder changed on disk (a check wrote into it): it is read again. While the new
    // reading fails, the run read before stays under a warning with the reader's message.
    void reload();
    // The reader's message of a failed reload, shown over the run kept on screen.
    std::optional<QString> reloadProblem() const { return reloadProblem_; }
    const std::filesystem::path& folder() const { return folder_; }
    // The widget of the tab shown now (null while loading or failed).
    QWidget* tabWidget() const { return tabWidget_; }

    SummaryTab* summary() const { return summary_; }
    // The run the shown one is compared with now (empty when none) and its title ("Run 2").
    const std::filesystem::path& comparedFolder() const { return comparedFolder_; }
    const QString& comparedTitle() const { return comparedTitle_; }
    // "Can’t Read This Run" with the reader's message, when the folder can't be read.
    std::optional<QString> failure() const { return failure_; }
    bool loading() const { return !entry_; }

signals:
    // The shown content changed (a load finished).
    void shown();

private:
    // Makes the tab again when what it shows changed since it was made; a tab made again for the
    // same run keeps the reader's scroll places, chosen rows and keys.
    void present();
    QString shownKey() const;
    void loadSideRequests();
    void askBreakdown(std::optional<core::TriesRef> tries);
    // Reads the run this one is compared with, unless it is the one read before or the window's
    // cache holds it.
    void loadComparison();
    void read(bool keepShown);
    QWidget* makeTab();
    std::shared_ptr<const core::RunFolder> runShared() const;
    std::shared_ptr<const kit::RunAnalysis> analysisShared() const;

    ResultsSource source_;
    std::filesystem::path folder_;
    RunTab tab_ = RunTab::overview;
    std::shared_ptr<const kit::ResultsCache::Entry> entry_;
    std::optional<QString> failure_;
    std::optional<QString> reloadProblem_;
    kit::TimelineSpanStore spans_;
    std::shared_ptr<const core::RunBreakdown> breakdownShared_;
    std::shared_ptr<const core::RunFolder> comparedShared_;
    std::filesystem::path comparedFolder_;
    QWidget* tabWidget_ = nullptr;
    kit::GuardedLoad<std::shared_ptr<const kit::ResultsCache::Entry>> load_;
    kit::GuardedLoad<core::RunBreakdown> breakdown_;
    std::optional<core::TriesRef> triesAsked_;  // the reference the breakdown was asked with
    kit::GuardedLoad<core::RunFolder> compared_;
    kit::GuardedLoad<core::ChoicesFunnel> funnel_;
    kit::GuardedLoad<core::RunBreakdown> doubtful_;
    std::optional<std::string> doubtfulData_;  // the open data the doubtful trades were asked with
    void loadFunnel();
    void loadDoubtful();
    std::optional<std::string> funnelData_;  // the open data the funnel was asked with
    QString comparedTitle_;
    QStackedLayout* stack_ = nullptr;
    QWidget* content_ = nullptr;
    SummaryTab* summary_ = nullptr;
    QString presentedKey_;  // what the content shows (shownKey), when it was made
    std::filesystem::path presentedFolder_;
    RunTab presentedTab_ = RunTab::overview;
};

}  // namespace qm::app
