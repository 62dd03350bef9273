#pragma once
// Taking the user from a figure of a run to where it shows in detail: a trade or a security on the
// run's Chart tab, a script line in the chart's lower pane, a fall of the equity curve or a range
// of days on the Timeline. The actions only set state (the selection, the run's chart model, the
// run's timeline span, the run tab, the inspector); the tabs follow it. Nothing here fails
// visibly: a run that cannot be read or that the project does not list leaves the window as it was.
#include <QFuture>
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/results/RunBreakdown.h"
#include "core/results/RunChanges.h"
#include "core/run/RunFolder.h"
#include "kit/Model/ClosedSpan.h"
#include "kit/Model/InspectorTab.h"
#include "kit/Model/NavigatorTab.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/RunTab.h"
#include "kit/Model/SidebarItem.h"

namespace qm::kit {

class ProjectComparisons;
struct RunAnalysis;

class ProjectFigureLinks : public QObject {
    Q_OBJECT
public:
    // What the links read of the project: its runs, each run's Timeline state, the inspector's
    // tab and whether the inspector shows, as they are at each call.
    struct Reads {
        const std::vector<RunEntry>& runs;
        ProjectComparisons& comparisons;
        const InspectorTab& inspectorTab;
        const bool& showsInspector;
    };
    // What they ask of the project.
    struct Asks {
        // Reads the run's folder once; the reader's error is thrown unchanged.
        std::function<QFuture<std::shared_ptr<const core::RunFolder>>(const RunEntry&)> runFolder;
        // The listed run of that folder name.
        std::function<std::optional<RunEntry>(const std::string&)> runEntry;
        std::function<std::optional<RunEntry>()> selectedRun;
        std::function<void(std::optional<SidebarItem>)> setSelection;
        std::function<void(RunTab)> setRunTab;
        // Turns to a tab of the navigator, putting back what it showed.
        std::function<void(NavigatorTab)> showNavigator;
        std::function<void(InspectorTab)> setInspectorTab;
        std::function<void(bool)> setShowsInspector;
    };
    ProjectFigureLinks(const Reads& reads, Asks asks, QObject* parent = nullptr);

    // Opens a compared trade on the Chart tab of `run`, the run `side` belongs to: selects the
    // run, shows the trade's security over its days and picks the Chart tab. A run that cannot be
    // read changes nothing.
    void showOnChart(const core::RunChanges::Trade& trade, const core::RunChanges::Side& side, const RunEntry& run);
    // Opens a security of `run` on its Chart tab over the days from `from` to `to` (in either
    // order), for one strategy or all: selects the run, shows the security and picks the Chart tab
    // once the run's folder is read. A run that cannot be read changes nothing.
    void showSecurityOfRun(const RunEntry& run, core::SecurityID security, std::optional<int64_t> strategy, core::Day from,
                           core::Day to);
    // Turns to the Project view and shows the security on the Chart tab of the run it shows (the
    // newest run when it shows none), once that run's folder has been read.
    QFuture<void> showSecurityOnChart(core::SecurityID security);
    // The Chart tab with the script line `line` of `run` in its lower pane, shown again when the
    // user had hidden it. The selection stays: the caller shows that run.
    void showOnChart(const core::RunFolder& run, const std::string& line);
    // The Timeline tab with the days of `fall` picked, any zoom and picked day of the run dropped;
    // nothing for a run the project does not list, an empty curve or a fall after its last day.
    void showOnTimeline(const core::RunBreakdown::Fall& fall, const core::RunFolder& run, const RunAnalysis& analysis);
    // The Timeline tab with the range of day indexes picked and the Range inspector open.
    void inspectOnTimeline(ClosedSpan<int64_t> range, const RunEntry& run);

private:
    // Once the run's folder is read: selects the run, shows the security over the days on its
    // chart and picks the Chart tab.
    void openOnChart(const RunEntry& run, core::SecurityID security, std::optional<int64_t> strategy, core::Day from,
                     core::Day to);

    const std::vector<RunEntry>& runs_;
    ProjectComparisons& comparisons_;
    const InspectorTab& inspectorTab_;
    const bool& showsInspector_;
    const Asks asks_;
};

}  // namespace qm::kit
