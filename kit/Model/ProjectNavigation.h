#pragma once
// The project window's Back and Forward history: places recorded as the selection and the run tab
// change, and returned to without being recorded again, and the chart spot or script line a
// window goes to, the items visited lately and whether Open Quickly shows. Each notifies through
// changed(<its name>), the history through changed("history").
#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/History/NavigationHistory.h"
#include "kit/Model/LiveAccount.h"
#include "kit/Model/Observed.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Model/ProjectPlace.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Model/SidebarItem.h"

namespace qm::kit {

class ProjectNavigation : public ObservedModel {
    Q_OBJECT
public:
    using Place = ProjectPlace;
    // What the history reads of the project: its lists as they are at each call.
    struct Reads {
        const std::vector<ScriptFile>& scripts;
        const std::vector<PortfolioFile>& portfolios;
        const std::vector<RunEntry>& runs;
        const std::vector<SearchEntry>& searches;
    };
    // What it asks of it.
    struct Asks {
        // The place the window shows now; none when it shows nothing to return to.
        std::function<std::optional<Place>()> currentPlace;
        std::function<std::optional<RunEntry>(const std::string& folderName)> runEntry;
        // Shows a place gone back or forward to (while `retracing` is set).
        std::function<void(const Place&)> go;
        // The project's live accounts as listed now.
        std::function<const std::vector<LiveAccountEntry>&()> liveAccounts;
    };
    ProjectNavigation(const Reads& reads, Asks asks, QObject* parent = nullptr);

    const NavigationHistory<Place>& history() const { return history_; }
    // Records a step of the security chart, with what it showed just before the step.
    void noteChartStep(const ChartSpot& before);
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    bool isUsable(const Place& place) const;
    // Records the place shown now (nothing while retracing).
    void notePlace();
    // Every recorded place becomes what `change` makes of it.
    void rewrite(const std::function<Place(const Place&)>& change);
    // The chart spot the run's kept chart model shows now; none without such a model.
    std::optional<ChartSpot> chartSpot(const std::optional<std::string>& run) const;
    // Set while a place is returned to: the steps it takes are not recorded.
    bool retracing = false;

    // The chart spot a Go Back or Go Forward returned to, for the Chart tab to show (and clear).
    QM_OBSERVED(std::optional<ChartSpot>, returningChart, setReturningChart);
    // A script's line to show in its editor, for the editor to carry out (and clear).
    QM_OBSERVED(std::optional<RevealRequest>, revealRequest, setRevealRequest);
    // The project items selected lately, the latest first (Open Quickly ranks them first).
    QM_OBSERVED(std::vector<SidebarItem>, visited, setVisited);
    // Whether the Open Quickly panel shows.
    QM_OBSERVED(bool, showsOpenQuickly, setShowsOpenQuickly) = false;

private:
    // Refreshes the current history place's chart spot from its run's chart model.
    void keepChartSpot();
    void go(const Place& place);

    const std::vector<ScriptFile>& scripts_;
    const std::vector<PortfolioFile>& portfolios_;
    const std::vector<RunEntry>& runs_;
    const std::vector<SearchEntry>& searches_;
    const std::function<std::optional<Place>()> currentPlace;
    const std::function<std::optional<RunEntry>(const std::string&)> runEntry;
    const std::function<void(const Place&)> show;
    const std::function<const std::vector<LiveAccountEntry>&()> liveAccounts;
    NavigationHistory<Place> history_;
};

}  // namespace qm::kit
