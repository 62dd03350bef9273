// The project model's run library: folders, the listed runs, revealing a run, and deleting runs
// or moving them to the Trash with an undo that puts them back with their marks.
#include <algorithm>

#include "kit/History/RunDigestCache.h"
#include "kit/History/RunListing.h"
#include "kit/History/RunTrash.h"
#include "kit/Model/ProjectError.h"
#include "kit/Model/ProjectModel.h"

namespace qm::kit {

namespace fs = std::filesystem;

std::vector<RunEntry> ProjectModel::runs(const LibraryFolder& folder) const {
    return RunListing::runsIn(runs_, folder, runsView_.library());
}

std::vector<RunEntry> ProjectModel::libraryRuns(const std::map<std::string, RunDigest>& digests) const {
    return RunListing::libraryRuns(runs_, runsView_, digests);
}

void ProjectModel::revealInLibrary(const std::string& name) {
    runsView_.setSearchTokens({});
    runsView_.setSearchText({});
    runsView_.setFolder(LibraryFolder::all());
    setSelection(SidebarItem::history());
    setSelectedRunIDs({name});
}

void ProjectModel::deleteRuns(const std::set<std::string>& names, const RunDeletion::Remover& remover) {
    std::vector<std::string> before;
    std::vector<RunEntry> doomed;
    for (const auto& r : runs_) {
        before.push_back(r.id());
        if (names.count(r.id())) doomed.push_back(r);
    }
    if (activeRun_ && writesIntoRun(activeRun_->kind) && activeRun_->cancel &&
        std::any_of(doomed.begin(), doomed.end(), [&](const RunEntry& r) { return r.url == activeRun_->folder; }))
        activeRun_->cancel();
    std::exception_ptr failure;
    try {
        RunDeletion::remove(doomed, RunDigestCache::shared(), remover, [this](const RunEntry& r) { return runNumber(r); });
        std::set<std::string> keep;
        for (const auto& n : before)
            if (!names.count(n)) keep.insert(n);
        runsView_.mark([&](RunLibrary& l) { l.keepOnly(keep); });
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<SidebarItem> selected = selection_;
    reloadRuns();
    if (selected && selected->kind == SidebarItem::Case::run) {
        std::set<std::string> gone(before.begin(), before.end());
        for (const auto& r : runs_) gone.erase(r.id());
        const auto next = RunDeletion::selection(gone, selected->payload, before);
        setSelection(next ? SidebarItem::run(*next) : SidebarItem::history());
    }
    if (failure) std::rethrow_exception(failure);
}

void ProjectModel::trashRuns(const std::set<std::string>& names) {
    std::vector<RunEntry> chosen;
    for (const auto& r : runs_)
        if (names.count(r.id())) chosen.push_back(r);
    std::map<std::string, RunLibrary::Marks> marks;
    for (const auto& r : chosen) marks[r.id()] = runsView_.library().marks(r.id());
    std::map<std::string, std::string> baselines;
    for (const auto& [script, run] : runsView_.library().baselines)
        if (names.count(run)) baselines[script] = run;
    auto moved = std::make_shared<std::map<std::string, MovedRun>>();
    std::exception_ptr failure;
    try {
        deleteRuns(names, [this, moved](const fs::path& url) {
            if (!moveToTrash) throw ProjectError("There is no Trash to move the run to.");
            const fs::path to = moveToTrash(url);
            (*moved)[url.filename().string()] = MovedRun{url, to, {}, false};
        });
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto& [name, where] : *moved)
        for (const auto& r : chosen)
            if (r.id() == name) {
                where.owner = r.script;
                where.portfolio = portfolioRunIDs_.count(name) > 0;
            }
    if (!moved->empty()) {
        std::string subject;
        if (moved->size() == 1) {
            const std::string name = moved->begin()->first;
            auto it = std::find_if(chosen.begin(), chosen.end(), [&](const RunEntry& r) { return r.id() == name; });
            subject = "a run of " + (it != chosen.end() ? it->script : name);
        } else {
            subject = std::to_string(moved->size()) + " runs";
        }
        registerUndo("Move to Trash", "Moved " + subject + " to the Trash.",
                     [this, moved = *moved, marks, baselines, renamesBefore = renames_.size()] {
                         putBackRuns(moved, marks, baselines, renamesBefore);
                     });
    }
    if (failure) std::rethrow_exception(failure);
}

void ProjectModel::putBackRuns(const std::map<std::string, MovedRun>& moved,
                               const std::map<std::string, RunLibrary::Marks>& marks,
                               const std::map<std::string, std::string>& baselines, size_t renamesBefore) {
    std::set<std::string> back;
    std::optional<std::string> firstError;
    for (const auto& [name, where] : moved) {
        try {
            RunTrash::putBack(where.to, where.from);
            back.insert(name);
        } catch (const std::exception& e) {
            if (!firstError) firstError = e.what();
        }
    }
    // A script or portfolio renamed while its runs were in the Trash takes them back under its new
    // name, not whatever carries the old one now; the project file records it.
    std::map<std::string, std::string> owners;
    ProjectFile file = file_;
    for (const auto& name : back) {
        const MovedRun& where = moved.at(name);
        std::string owner = where.owner;
        for (size_t i = renamesBefore; i < renames_.size(); ++i)
            if (renames_[i].portfolio == where.portfolio && renames_[i].from == owner) owner = renames_[i].to;
        owners[name] = owner;
        if (owner != where.owner) file.runOwners[name] = owner;
    }
    try {
        saveIfChanged(file);
    } catch (const std::exception& e) {
        if (!firstError) firstError = e.what();
    }
    if (firstError && showAlert) showAlert(*firstError);
    reloadRuns();
    runsView_.mark([&](RunLibrary& l) {
        for (const auto& name : back) {
            auto m = marks.find(name);
            l.setMarks(m == marks.end() ? RunLibrary::Marks{} : m->second, name);
        }
        for (const auto& [script, run] : baselines) {
            if (!back.count(run)) continue;
            const std::string owner = owners.count(run) ? owners.at(run) : script;
            if (!l.baselines.count(owner)) l.setBaseline(run, owner);
        }
    });
    if (selection_ && selection_->kind == SidebarItem::Case::history) setSelectedRunIDs(back);
    if (!back.empty())
        registerUndo("Move to Trash", std::nullopt, [this, back] {
            try {
                trashRuns(back);
            } catch (...) {
            }
        });
}

void ProjectModel::undoFromNotice(const std::function<std::optional<std::string>()>& nextUndo,
                                  const std::function<void()>& undo) {
    if (undoNotice_ && nextUndo && undo) {
        if (auto action = nextUndo(); action && *action == undoNotice_->action) undo();
    }
    setUndoNotice(std::nullopt);
}

}  // namespace qm::kit
