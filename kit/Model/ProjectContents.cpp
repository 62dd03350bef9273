// The project's file and its lists, listed anew from disk.
#include "kit/Model/ProjectContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "kit/History/RunLibrary.h"
#include "kit/History/RunsViewState.h"
#include "kit/Model/ProjectError.h"
#include "kit/Model/ProjectRefresh.h"

namespace qm::kit {

ProjectContents::ProjectContents(std::filesystem::path folder, RunsViewState& runsView, QObject* parent)
    : ObservedModel(parent), folder_(std::move(folder)), runsView_(runsView) {}

void ProjectContents::writeProjectFile(const ProjectFile& copy) {
    Project{folder_, copy}.save();
    setFile(copy);
}

void ProjectContents::setSpec(const core::PortfolioSpec& spec, const PortfolioFile& given) {
    // A portfolio no longer in the project is not written back into it under its old name.
    const std::optional<PortfolioFile> portfolio = asks_.listedPortfolio ? asks_.listedPortfolio(given) : given;
    if (!portfolio)
        throw ProjectError("\u201c" + given.name() + "\u201d is no longer in the project, so the change wasn\u2019t saved.");
    auto it = portfolioSpecs_.find(portfolio->relativePath);
    if (it != portfolioSpecs_.end() && it->second == spec) return;
    portfolio->write(spec);
    portfolioSpecs_[portfolio->relativePath] = spec;
    notify("portfolioSpecs");
}

void ProjectContents::reloadPortfolios() {
    auto list = project().portfolios();
    SpecMap specs;
    for (const auto& p : list) {
        try {
            specs.emplace(p.relativePath, p.read());
        } catch (...) {
        }
    }
    // Renamed by another program: one portfolio went and one came holding its very contents. An edit
    // of the one that went is then saved in the one that came.
    const auto lists = [](const std::vector<PortfolioFile>& in, const std::string& path) {
        return std::any_of(in.begin(), in.end(), [&](const PortfolioFile& p) { return p.relativePath == path; });
    };
    std::vector<std::string> gone, came;
    for (const auto& p : portfolios_)
        if (!lists(list, p.relativePath)) gone.push_back(p.relativePath);
    for (const auto& p : list)
        if (!lists(portfolios_, p.relativePath)) came.push_back(p.relativePath);
    if (gone.size() == 1 && came.size() == 1) {
        const auto held = portfolioSpecs_.find(gone.front());
        const auto now = specs.find(came.front());
        if (held != portfolioSpecs_.end() && now != specs.end() && held->second == now->second && asks_.portfolioMoved)
            asks_.portfolioMoved(gone.front(), came.front());
    }
    // Both lists change before either is told: a view that saves an edit as the list changes
    // finds the portfolio and its contents in step.
    const bool listChanged = list != portfolios_, specsChanged = specs != portfolioSpecs_;
    portfolios_ = std::move(list);
    portfolioSpecs_ = std::move(specs);
    if (listChanged) notify("portfolios");
    if (specsChanged) notify("portfolioSpecs");
    if (asks_.portfoliosListed) asks_.portfoliosListed();
}

void ProjectContents::reloadRuns() { reloadRuns(project().runs(runs_)); }

void ProjectContents::reloadRuns(std::vector<RunEntry> listed) {
    if (!ProjectRefresh::sameListing(listed, runs_)) {
        runs_ = std::move(listed);
        notify("runs");
    }
    try {
        runsView_.setLibrary(RunLibrary::load(folder_));
        runsView_.setProblem(std::nullopt);
    } catch (const std::exception& e) {
        runsView_.setProblem(std::string(e.what()));
    }
    std::set<std::string> portfolioRuns, names;
    const int dir = ::open(project().runsFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const auto& r : runs_) {
        std::string name = r.id();
        struct stat st;
        if (dir >= 0 && ::fstatat(dir, (name + "/portfolio.json").c_str(), &st, 0) == 0) portfolioRuns.insert(name);
        names.insert(std::move(name));
    }
    if (dir >= 0) ::close(dir);
    setPortfolioRunIDs(std::move(portfolioRuns));
    if (asks_.runsListed) asks_.runsListed(names);
}

void ProjectContents::reloadSearches() { reloadSearches(project().searches(searches_)); }

void ProjectContents::reloadSearches(std::vector<SearchEntry> listed) {
    if (!ProjectRefresh::sameListing(listed, searches_)) {
        searches_ = std::move(listed);
        notify("searches");
    }
    std::set<std::string> names;
    for (const auto& s : searches_) names.insert(s.id());
    if (asks_.searchesListed) asks_.searchesListed(names);
}

std::optional<SidebarItem> ProjectContents::lastScriptSelection() const {
    if (scripts_.empty()) return std::nullopt;
    return SidebarItem::script(scripts_.front().relativePath);
}

}  // namespace qm::kit
