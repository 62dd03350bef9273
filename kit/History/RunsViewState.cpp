/*
 * Holds what a runs window shows and turns each change into a signal. Every setter compares first,
 * stores, then emits, so a listener already reads the new value. Marks take a longer path: the
 * toggles decide on an edit from the shown library and hand it to `mark`, which merges it into the
 * file on disk under a lock and shows the result only after saving. `problem_` links the two
 * halves: a failed load, lock or save sets it, `mark` then does nothing, and a successful `reload`
 * clears it.
 */
#include "kit/History/RunsViewState.h"

#include <algorithm>
#include <system_error>

#include "kit/Model/ProjectError.h"

namespace qm::kit {

RunsViewState::RunsViewState(std::filesystem::path projectFolder, QObject* parent)
    : QObject(parent), projectFolder_(std::move(projectFolder)) {}

void RunsViewState::setLibrary(const RunLibrary& library) {
    if (library == library_) return;
    library_ = library;
    emit libraryChanged();
}

void RunsViewState::setProblem(const std::optional<std::string>& problem) {
    if (problem == problem_) return;
    problem_ = problem;
    emit problemChanged();
}

void RunsViewState::setFolder(const LibraryFolder& folder) {
    if (folder == folder_) return;
    folder_ = folder;
    emit folderChanged();
}

void RunsViewState::setSearchTokens(const std::vector<RunFilter>& tokens) {
    if (tokens == searchTokens_) return;
    searchTokens_ = tokens;
    emit searchChanged();
}

void RunsViewState::setSearchText(const std::string& text) {
    if (text == searchText_) return;
    searchText_ = text;
    emit searchChanged();
}

void RunsViewState::setGrouping(RunGrouping grouping) {
    if (grouping == grouping_) return;
    grouping_ = grouping;
    emit groupingChanged();
}

namespace {
std::string viewBlankTrimmed(const std::string& s) {
    // For "  ab " the first kept position is 2 and the last 3, giving length 2. Line breaks are
    // kept.
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}
}  // namespace

bool RunsViewState::searching() const { return !searchTokens_.empty() || !viewBlankTrimmed(searchText_).empty(); }

std::vector<RunFilter> RunsViewState::filters() const {
    std::vector<RunFilter> all = searchTokens_;
    const std::string typed = viewBlankTrimmed(searchText_);
    // Text that doesn't parse as a token becomes a words filter, so typed text always narrows by
    // something.
    if (!typed.empty()) all.push_back(RunFilter::token(typed).value_or(RunFilter::words(typed)));
    return all;
}

void RunsViewState::reload() {
    try {
        RunLibrary loaded = RunLibrary::load(projectFolder_);
        // The library is replaced before the problem is cleared, so listeners to libraryChanged
        // may still see the old problem.
        setLibrary(loaded);
        setProblem(std::nullopt);
    } catch (const ProjectError& e) {
        setProblem(e.message());
    }
}

void RunsViewState::mark(const std::function<void(RunLibrary&)>& edit) {
    if (problem_) return;
    RunLibrary edited = library_;
    edit(edited);
    // Compared before locking, so an edit without effect touches neither the lock nor the file.
    if (edited == library_) return;
    // Another window, maybe of another process, may have written the file since it was read here:
    // the change goes into what the file holds now, so that window's marks stay.
    // Held from the read to the write: a writer of another process waits for this one.
    std::optional<RunLibrary::WriteLock> lock;
    try {
        lock.emplace(projectFolder_);
    } catch (const ProjectError& e) {
        setProblem(e.message());
        return;
    }
    RunLibrary copy;
    try {
        copy = RunLibrary::load(projectFolder_);
    } catch (const ProjectError& e) {
        // Never written over: what it holds may be marks of another window.
        const std::string read = std::string(RunLibrary::fileName) + " can\u2019t be read: ";
        std::string reason = e.message();
        // The load error may already open with the file's name; that part is cut so the sentence
        // below doesn't say it twice.
        if (reason.rfind(read, 0) == 0) reason = reason.substr(read.size());
        setProblem(std::string(RunLibrary::fileName) + " can\u2019t be saved: the file there can\u2019t be read (" + reason + ").");
        return;
    }
    // `library_` is the state the edit started from, so only what differs between it and `edited`
    // is carried into the fresh copy.
    copy.apply(library_, edited);
    try {
        copy.save(projectFolder_);
    } catch (const std::system_error& e) {
        // system_error derives from std::exception and must be caught first; its code gives the
        // plain system message.
        setProblem(std::string(RunLibrary::fileName) + " can\u2019t be saved: " + e.code().message());
        return;
    } catch (const std::exception& e) {
        setProblem(std::string(RunLibrary::fileName) + " can\u2019t be saved: " + e.what());
        return;
    }
    // The lock lives until this function returns, so it is still held while listeners to
    // libraryChanged run.
    setLibrary(copy);
}

void RunsViewState::toggleFlag(const std::set<std::string>& runs) {
    if (runs.empty()) return;
    // With two of three runs flagged this is false and all three get flagged; the next toggle
    // unflags all three. An empty set would count as all flagged, hence the return above.
    const bool allFlagged = std::all_of(runs.begin(), runs.end(), [&](const std::string& r) { return library_.marks(r).flagged; });
    const std::vector<std::string> names(runs.begin(), runs.end());
    mark([&](RunLibrary& l) { l.setFlag(!allFlagged, names); });
}

void RunsViewState::toggleTag(const std::string& tag, const std::set<std::string>& runs) {
    if (runs.empty()) return;
    const bool allTagged = std::all_of(runs.begin(), runs.end(), [&](const std::string& r) {
        const auto tags = library_.marks(r).tags;
        return std::find(tags.begin(), tags.end(), tag) != tags.end();
    });
    const std::vector<std::string> names(runs.begin(), runs.end());
    mark([&](RunLibrary& l) {
        if (allTagged) {
            l.removeTag(tag, names);
        } else {
            l.addTag(tag, names);
        }
    });
}

}  // namespace qm::kit
