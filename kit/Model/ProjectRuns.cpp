// The run library: folders, the listed runs, revealing a run, and deleting runs or moving them to
// the Trash with an undo that puts them back with their marks.
#include "kit/Model/ProjectRuns.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "kit/History/RunDigestCache.h"
#include "kit/History/RunListing.h"
#include "kit/History/RunTrash.h"
#include "kit/Model/ProjectError.h"

namespace qm::kit {

namespace fs = std::filesystem;

// Works on the project's live run list through references bound here, so after asks_.reloadRuns()
// the same runs_ shows the new listing. Moving to the Trash is a deletion with its own remover:
// trashRuns saves marks and baselines, calls deleteRuns, then registers an undo that leads to
// putBackRuns, which in turn registers trashRuns again. Both removal methods hold a failure back
// and throw it last, so the reload, the selection and the undo also follow a job that stopped
// halfway.
ProjectRuns::ProjectRuns(RunsViewState& view, const Reads& reads, Asks asks, QObject* parent)
    : ObservedModel(parent),
      view_(view),
      file_(reads.file),
      runs_(reads.runs),
      portfolioRunIDs_(reads.portfolioRunIDs),
      selection_(reads.selection),
      activeRun_(reads.activeRun),
      moveToTrash(reads.moveToTrash),
      showAlert(reads.showAlert),
      asks_(std::move(asks)) {}

std::vector<RunEntry> ProjectRuns::runs(const LibraryFolder& folder) const {
    return RunListing::runsIn(runs_, folder, view_.library());
}

std::vector<RunEntry> ProjectRuns::libraryRuns(const std::map<std::string, RunDigest>& digests) const {
    return RunListing::libraryRuns(runs_, view_, digests);
}

// Search and folder are reset before the run is picked, so neither can filter it out. The pick
// replaces earlier ones, and the name is not checked against runs_.
void ProjectRuns::revealInLibrary(const std::string& name) {
    view_.setSearchTokens({});
    view_.setSearchText({});
    view_.setFolder(LibraryFolder::all());
    asks_.setSelection(SidebarItem::history());
    setSelectedRunIDs({name});
}

void ProjectRuns::deleteRuns(const std::set<std::string>& names, const RunDeletion::Remover& remover) {
    // Copied in listing order before anything goes: the ids give the marks to keep, the runs found
    // gone after the reload, and the order from which the next selection is chosen.
    std::vector<std::string> before;
    std::vector<RunEntry> doomed;
    for (const auto& r : runs_) {
        before.push_back(r.id());
        if (names.count(r.id())) doomed.push_back(r);
    }
    // Only a job that writes into one of the doomed folders is cancelled, and before that folder
    // is removed; other jobs go on.
    if (activeRun_ && writesIntoRun(activeRun_->kind) && activeRun_->cancel &&
        std::any_of(doomed.begin(), doomed.end(), [&](const RunEntry& r) { return r.url == activeRun_->folder; }))
        activeRun_->cancel();
    std::exception_ptr failure;
    try {
        RunDeletion::remove(doomed, RunDigestCache::shared(), remover,
                            [this](const RunEntry& r) { return asks_.runNumber(r); });
        std::set<std::string> keep;
        for (const auto& n : before)
            if (!names.count(n)) keep.insert(n);
        // Reached only when remove() did not throw, so after a failure this method drops no marks.
        view_.mark([&](RunLibrary& l) { l.keepOnly(keep); });
    } catch (...) {
        failure = std::current_exception();
    }
    // A copy, since selection_ refers to the project's own value, which the reload may change.
    const std::optional<SidebarItem> selected = selection_;
    asks_.reloadRuns();
    if (selected && selected->kind == SidebarItem::Case::run) {
        // What is gone comes from the new listing, not from the names asked for: with a, b, c
        // before and the removal of b done but that of c failed, gone is only b.
        std::set<std::string> gone(before.begin(), before.end());
        for (const auto& r : runs_) gone.erase(r.id());
        const auto next = RunDeletion::selection(gone, selected->payload, before);
        asks_.setSelection(next ? SidebarItem::run(*next) : SidebarItem::history());
    }
    if (failure) std::rethrow_exception(failure);
}

void ProjectRuns::trashRuns(const std::set<std::string>& names) {
    std::vector<RunEntry> chosen;
    for (const auto& r : runs_)
        if (names.count(r.id())) chosen.push_back(r);
    // Taken before deleteRuns, which drops the marks of removed runs.
    std::map<std::string, RunLibrary::Marks> marks;
    for (const auto& r : chosen) marks[r.id()] = view_.library().marks(r.id());
    std::map<std::string, std::string> baselines;
    for (const auto& [script, run] : view_.library().baselines)
        if (names.count(run)) baselines[script] = run;
    // Shared with the remover, which fills it run by run, so it lists exactly the runs that
    // reached the Trash even when a later one throws. The key is the folder's name, matched
    // against run ids below.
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
    // The undo covers what did move: if one of three runs is refused and two moved, it speaks of
    // "2 runs". With nothing moved, none is registered.
    if (!moved->empty()) {
        std::string subject;
        if (moved->size() == 1) {
            const std::string name = moved->begin()->first;
            auto it = std::find_if(chosen.begin(), chosen.end(), [&](const RunEntry& r) { return r.id() == name; });
            subject = "a run of " + (it != chosen.end() ? it->script : name);
        } else {
            subject = std::to_string(moved->size()) + " runs";
        }
        // The closure holds copies of the map, marks and baselines, and the rename count as of
        // now, so the undo can follow renames made after this point.
        asks_.registerUndo("Move to Trash", "Moved " + subject + " to the Trash.",
                           [this, moved = *moved, marks, baselines, renamesBefore = asks_.renameCount()] {
                               putBackRuns(moved, marks, baselines, renamesBefore);
                           });
    }
    if (failure) std::rethrow_exception(failure);
}

void ProjectRuns::putBackRuns(const std::map<std::string, MovedRun>& moved,
                              const std::map<std::string, RunLibrary::Marks>& marks,
                              const std::map<std::string, std::string>& baselines, size_t renamesBefore) {
    std::set<std::string> back;
    std::optional<std::string> firstError;
    // Each run is tried on its own, so one that can't go back doesn't keep the others in the
    // Trash.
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
        const std::string owner = asks_.renamedOwner(where.owner, where.portfolio, renamesBefore);
        owners[name] = owner;
        if (owner != where.owner) file.runOwners[name] = owner;
    }
    // Written only when an owner's name changed. A failed write doesn't stop the undo: the
    // restored runs are still listed and marked below.
    try {
        if (file != file_) asks_.writeProjectFile(file);
    } catch (const std::exception& e) {
        if (!firstError) firstError = e.what();
    }
    if (firstError && showAlert) showAlert(*firstError);
    asks_.reloadRuns();
    view_.mark([&](RunLibrary& l) {
        for (const auto& name : back) {
            auto m = marks.find(name);
            l.setMarks(m == marks.end() ? RunLibrary::Marks{} : m->second, name);
        }
        // A baseline follows its script's rename: if A became B, A's baseline run is set for B,
        // unless B already has one, which is kept.
        for (const auto& [script, run] : baselines) {
            if (!back.count(run)) continue;
            const std::string owner = owners.count(run) ? owners.at(run) : script;
            if (!l.baselines.count(owner)) l.setBaseline(run, owner);
        }
    });
    if (selection_ && selection_->kind == SidebarItem::Case::history) setSelectedRunIDs(back);
    // The reverse action takes only the runs that came back, and trashRuns reads their marks
    // afresh when it is used.
    if (!back.empty())
        asks_.registerUndo("Move to Trash", std::nullopt, [this, back] {
            try {
                trashRuns(back);
            } catch (...) {
            }
        });
}

// With a, b, c picked and b, c, d listed, b and c stay picked.
void ProjectRuns::keepPicked(const std::set<std::string>& listed) {
    std::set<std::string> picked;
    for (const auto& id : selectedRunIDs_)
        if (listed.count(id)) picked.insert(id);
    pickRuns(std::move(picked));
}

}  // namespace qm::kit
