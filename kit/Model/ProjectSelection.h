#pragma once
// A project window's selection: the item it shows (a script, portfolio, run, study or live
// account, or a page of the window) and what derives from it: the item's owner, the script,
// portfolio, run and study it shows, and the owner's runs and studies. Notifies
// changed("selection") when the item changes.
#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/messages/ScriptKind.h"
#include "kit/Model/Observed.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Model/SidebarItem.h"

namespace qm::kit {

class PreviewState;

class ProjectSelection : public ObservedModel {
    Q_OBJECT
public:
    // What the selection reads of the project: its lists and the latest preview, as they are at
    // each call.
    struct Reads {
        const std::vector<ScriptFile>& scripts;
        const std::vector<PortfolioFile>& portfolios;
        const std::vector<RunEntry>& runs;
        const std::vector<SearchEntry>& searches;
        const std::set<std::string>& portfolioRunIDs;
        const PreviewState& previews;
    };
    // What it asks of the project.
    struct Asks {
        // The script's kind: its check's, else its header's.
        std::function<std::optional<core::ScriptKind>(const ScriptFile&)> kind;
        // What follows a new selection, once it is announced.
        std::function<void(const std::optional<SidebarItem>&)> afterSelection;
    };
    ProjectSelection(const Reads& reads, Asks asks, QObject* parent = nullptr);

    const std::optional<SidebarItem>& selection() const { return selection_; }
    // Assigning the item already selected stores it silently.
    void setSelection(std::optional<SidebarItem> item);

    // The name of the script or portfolio the selected item is or belongs to.
    std::optional<std::string> ownerName() const;
    std::optional<ScriptFile> selectedScript() const;
    std::optional<PortfolioFile> selectedPortfolio() const;
    // The selected run, or the run a selected script or portfolio shows: the one chosen in its
    // results, else its preview when chosen, else its newest; none while it shows a study or a scan.
    std::optional<RunEntry> selectedRun() const;
    std::optional<SearchEntry> selectedSearch() const;
    // The latest preview's run, when it is the selected script's.
    std::optional<RunEntry> shownPreview() const;
    std::vector<RunEntry> ownerRuns() const;
    std::vector<SearchEntry> ownerSearches() const;

    // The results each script or portfolio shows, by its name: a run, a study, its preview or its
    // scan; the newest run where none is chosen.
    using ResultsMap = std::map<std::string, ResultsItem>;
    // Selects the item and chooses it in its owner's results: a run, a study, the latest preview
    // (selecting its script) or the selected script's scan.
    void show(const ResultsItem& item);
    // Chooses what the script or portfolio of that name shows.
    void choose(const std::string& owner, ResultsItem item) {
        auto chosen = chosenResults_;
        chosen[owner] = std::move(item);
        setChosenResults(std::move(chosen));
    }
    QM_OBSERVED(ResultsMap, chosenResults, setChosenResults);
    // The last script, portfolio, run, study or live account selected.
    QM_OBSERVED(std::optional<SidebarItem>, lastProjectSelection, setLastProjectSelection);

private:
    const std::vector<ScriptFile>& scripts_;
    const std::vector<PortfolioFile>& portfolios_;
    const std::vector<RunEntry>& runs_;
    const std::vector<SearchEntry>& searches_;
    const std::set<std::string>& portfolioRunIDs_;
    const PreviewState& previews_;
    const std::function<std::optional<core::ScriptKind>(const ScriptFile&)> scriptKind;
    const std::function<void(const std::optional<SidebarItem>&)> afterSelection;
    std::optional<SidebarItem> selection_;
};

}  // namespace qm::kit
