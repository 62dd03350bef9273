#pragma once
// A project window's run library state: the project's run marks as last loaded or saved, and the
// problem that stops them from being edited. Every edit of marks and baselines goes through
// `mark`, which edits a copy, writes "library.json", and only then replaces the copy the views
// show; a failed read or save refuses every edit until the runs are reloaded successfully.
#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "kit/History/LibraryFolder.h"
#include "kit/History/RunFilter.h"
#include "kit/History/RunLibrary.h"

namespace qm::kit {

// How the runs table is grouped: "none", "script", "tag", "day".
enum class RunGrouping { none, script, tag, day };

class RunsViewState : public QObject {
    Q_OBJECT
public:
    explicit RunsViewState(std::filesystem::path projectFolder, QObject* parent = nullptr);

    const std::filesystem::path& projectFolder() const { return projectFolder_; }
    const RunLibrary& library() const { return library_; }
    const std::optional<std::string>& problem() const { return problem_; }

    // Setting an equal value notifies nobody.
    void setLibrary(const RunLibrary& library);
    void setProblem(const std::optional<std::string>& problem);

    // What the user looks at (kept in memory for the window's life only).
    const LibraryFolder& folder() const { return folder_; }
    const std::vector<RunFilter>& searchTokens() const { return searchTokens_; }
    const std::string& searchText() const { return searchText_; }
    RunGrouping grouping() const { return grouping_; }
    void setFolder(const LibraryFolder& folder);
    void setSearchTokens(const std::vector<RunFilter>& tokens);
    void setSearchText(const std::string& text);
    void setGrouping(RunGrouping grouping);
    // Tokens or typed text (spaces and tabs trimmed) are present.
    bool searching() const;
    // The tokens, then the typed text's own token (or a text token of it) when it is not blank.
    std::vector<RunFilter> filters() const;

    // Loads "library.json" as the project's runs are re-listed: on success the library is taken
    // and the problem cleared; on failure the problem is the error's sentence and the library
    // stays as it was.
    void reload();

    // Applies `edit` to a copy, makes the same changes in the file as it is on disk now (keeping
    // what other writers marked meanwhile, RunLibrary::apply) and saves that, which becomes the
    // library shown; refused while there is a problem; an edit that changes nothing writes nothing.
    void mark(const std::function<void(RunLibrary&)>& edit);
    // Flags every named run unless all are flagged already, in which case it unflags them all.
    void toggleFlag(const std::set<std::string>& runs);
    // Adds the tag to every named run unless all carry it already, in which case it removes it.
    void toggleTag(const std::string& tag, const std::set<std::string>& runs);

signals:
    void libraryChanged();
    void problemChanged();
    void folderChanged();
    void searchChanged();
    void groupingChanged();

private:
    std::filesystem::path projectFolder_;
    RunLibrary library_;
    std::optional<std::string> problem_;
    LibraryFolder folder_;
    std::vector<RunFilter> searchTokens_;
    std::string searchText_;
    RunGrouping grouping_ = RunGrouping::none;
};

}  // namespace qm::kit
