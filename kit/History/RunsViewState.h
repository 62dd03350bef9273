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
#include "kit/History/RunLibrary.h"

namespace qm::kit {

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

    // Loads "library.json" as the project's runs are re-listed: on success the library is taken
    // and the problem cleared; on failure the problem is the error's sentence and the library
    // stays as it was.
    void reload();

    // Applies `edit` to a copy and saves it; refused while there is a problem; an edit that
    // changes nothing writes nothing.
    void mark(const std::function<void(RunLibrary&)>& edit);
    // Flags every named run unless all are flagged already, in which case it unflags them all.
    void toggleFlag(const std::set<std::string>& runs);
    // Adds the tag to every named run unless all carry it already, in which case it removes it.
    void toggleTag(const std::string& tag, const std::set<std::string>& runs);

    // The runs pane's folder: all runs at first.
    const LibraryFolder& folder() const { return folder_; }
    void setFolder(const LibraryFolder& folder) {
        if (folder == folder_) return;
        folder_ = folder;
        emit folderChanged();
    }

signals:
    void libraryChanged();
    void problemChanged();
    void folderChanged();

private:
    std::filesystem::path projectFolder_;
    RunLibrary library_;
    std::optional<std::string> problem_;
    LibraryFolder folder_;
};

}  // namespace qm::kit
