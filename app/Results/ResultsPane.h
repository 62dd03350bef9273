#pragma once
// The results of one finished run on one result tab. It reads the run folder and works out its
// analysis away from the GUI thread, asks the engine for the run's breakdown, loads the run set
// beside it and hands the tab what it shows. Every load carries a generation, so the answer of a
// run no longer shown is dropped. Tabs other than Summary are placeholders in their slots here.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/messages/OpenInfo.h"
#include "core/results/ChoicesFunnel.h"
#include "kit/Results/GuardedLoad.h"
#include "kit/Results/ResultsCache.h"
#include "app/Results/SummaryTab.h"

class QStackedLayout;

namespace qm::kit {
class EngineClient;
}

namespace qm::app {

enum class RunTab { overview, timeline, returns, trades, chart, assumptions, robustness, orders };

// What the pane is given by the window around it.
struct ResultsSource {
    kit::EngineClient* engine = nullptr;  // none: no breakdown, no funnel headline
    kit::ResultsCache* cache = nullptr;   // the window's cache of shown runs
    // The data the project has open now.
    std::function<std::optional<core::OpenInfo>()> openData;
    // The run set beside a run folder: its folder and short title ("Run 3"); nothing for none.
    std::function<std::optional<std::pair<std::filesystem::path, QString>>(const std::filesystem::path&)> compared;
    // Everything else the Summary tab asks of the window.
    SummaryHost summary;
};

class ResultsPane : public QWidget {
    Q_OBJECT
public:
    ResultsPane(ResultsSource source, QWidget* parent = nullptr);

    // Shows a run folder (read here, or taken from the cache) on a tab.
    void show(const std::filesystem::path& folder, RunTab tab);
    // Another tab of the same run: reads nothing.
    void setTab(RunTab tab);
    RunTab tab() const { return tab_; }
    // The compared run or the open data changed: the comparison is loaded again.
    void refreshComparison();

    SummaryTab* summary() const { return summary_; }
    // "Can’t Read This Run" with the reader's message, when the folder can't be read.
    std::optional<QString> failure() const { return failure_; }
    bool loading() const { return !entry_; }

signals:
    // The shown content changed (a load finished).
    void shown();

private:
    void present();
    void loadSideRequests();

    ResultsSource source_;
    std::filesystem::path folder_;
    RunTab tab_ = RunTab::overview;
    std::shared_ptr<const kit::ResultsCache::Entry> entry_;
    std::optional<QString> failure_;
    kit::GuardedLoad<std::shared_ptr<const kit::ResultsCache::Entry>> load_;
    kit::GuardedLoad<core::RunBreakdown> breakdown_;
    kit::GuardedLoad<core::RunFolder> compared_;
    kit::GuardedLoad<core::ChoicesFunnel> funnel_;
    QString comparedTitle_;
    QStackedLayout* stack_ = nullptr;
    QWidget* content_ = nullptr;
    SummaryTab* summary_ = nullptr;
};

}  // namespace qm::app
