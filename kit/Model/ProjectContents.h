#pragma once
// The project's file and what its folder lists: the scripts, the portfolios and the strategies each
// holds, the runs (and which of them ran a portfolio) and the searches, each listed anew from disk
// on request. Every observed member notifies through changed(<member name>).
#include <QObject>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/records/PortfolioSpec.h"
#include "kit/Model/Observed.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Model/Project.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Model/SidebarItem.h"

namespace qm::kit {

class RunsViewState;

class ProjectContents : public ObservedModel {
    Q_OBJECT
public:
    using SpecMap = std::map<std::string, core::PortfolioSpec>;

    // What the lists ask of the window as they change.
    struct Asks {
        // A portfolio renamed by another program: it went from one path and came at another with
        // its very contents.
        std::function<void(const std::string& from, const std::string& to)> portfolioMoved;
        // The portfolio as listed now (followed through renames), if it still is.
        std::function<std::optional<PortfolioFile>(const PortfolioFile&)> listedPortfolio;
        // The portfolios were listed anew.
        std::function<void()> portfoliosListed;
        // The runs were listed anew; `names` are their folders' names.
        std::function<void(const std::set<std::string>& names)> runsListed;
        // The searches were listed anew; `names` are their folders' names.
        std::function<void(const std::set<std::string>& names)> searchesListed;
    };

    // `runsView` outlives the lists: listing the runs loads its library anew.
    ProjectContents(std::filesystem::path folder, RunsViewState& runsView, QObject* parent = nullptr);

    const std::filesystem::path& folder() const { return folder_; }
    // The project as it is now: the folder and the current file.
    Project project() const { return Project{folder_, file_}; }
    void setAsks(Asks asks) { asks_ = std::move(asks); }

    // Saves the file and assigns it; throws the write error (nothing changes then).
    void writeProjectFile(const ProjectFile& copy);
    void saveIfChanged(const ProjectFile& copy) {
        if (copy != file_) writeProjectFile(copy);
    }
    // Writes a portfolio's content unless the same content is held; throws the write error.
    void setSpec(const core::PortfolioSpec& spec, const PortfolioFile& portfolio);

    // Each lists anew from disk, announcing only what changed.
    void reloadScripts() { setScripts(project().scripts()); }
    void reloadPortfolios();
    void reloadRuns();
    void reloadSearches();
    // The same with lists just made.
    void reloadRuns(std::vector<RunEntry> listed);
    void reloadSearches(std::vector<SearchEntry> listed);

    // The same runs are listed, with something changed inside a run's folder: announces
    // changed("runFiles").
    void runFilesChanged() { notify("runFiles"); }

    // Where the selection goes when the selected item goes: the first script, if any.
    std::optional<SidebarItem> lastScriptSelection() const;

    QM_OBSERVED(ProjectFile, file, setFile);
    QM_OBSERVED(std::vector<ScriptFile>, scripts, setScripts);
    QM_OBSERVED(std::vector<PortfolioFile>, portfolios, setPortfolios);
    QM_OBSERVED(SpecMap, portfolioSpecs, setPortfolioSpecs);
    QM_OBSERVED(std::vector<RunEntry>, runs, setRuns);
    QM_OBSERVED(std::vector<SearchEntry>, searches, setSearches);
    QM_OBSERVED(std::set<std::string>, portfolioRunIDs, setPortfolioRunIDs);

private:
    const std::filesystem::path folder_;
    RunsViewState& runsView_;
    Asks asks_;
};

}  // namespace qm::kit
