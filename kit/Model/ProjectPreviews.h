#pragma once
// A project window's automatic preview after an edit, beyond its shown state: the setting that
// turns it on, the debounce before one starts, the folders of preview jobs not yet ended, and the
// sweep of the previews the window can no longer show.
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "kit/Model/Project.h"
#include "kit/Model/ProjectFile.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Run/PreviewState.h"

namespace qm::kit {

class ProjectPreviews : public PreviewState {
    Q_OBJECT
public:
    // `file` and `home` are read as they are at each call; `writeProjectFile` saves and assigns the
    // project file (throwing the write error).
    ProjectPreviews(std::filesystem::path folder, const ProjectFile& file, const std::filesystem::path& home,
                    std::function<void(const ProjectFile&)> writeProjectFile, QObject* parent = nullptr);

    bool runsAutomatically() const { return file_.runAutomatically != std::optional<bool>(false); }
    void setRunsAutomatically(bool on);
    void schedulePreview(const ScriptFile& script);
    void cancelPreview();
    // The debounce before a preview starts.
    std::chrono::milliseconds previewDelay{600};
    // Empties the project's previews folder of every preview the window can no longer show, keep or
    // bring back: all but the latest preview's folder (and not that one either once the window
    // closes, `keepLatest` false) and the folders of preview jobs the engine may still be writing.
    // Script folders left empty go, and the project's folder once it is empty.
    void sweepPreviews(bool keepLatest = true);
    // The folders of preview jobs not yet ended, the cancelled ones among them.
    std::set<std::filesystem::path> previewJobFolders;

    // Keeps the latest preview as a run of its script, when it has a folder and its script is still
    // listed: the project file first records whose run a preview of a script renamed since is, the
    // folder goes to the runs, and the kept run becomes its script's chosen result. A preview that
    // can't be kept stays, saying why.
    void keepPreview();
    // What keeping a preview asks of the window, set once by it.
    struct KeepAsks {
        std::function<bool(const std::string& relativePath)> listsScript;
        std::function<void(const std::string& folderName)> forgetRunFolder;
        std::function<void()> reloadRuns;
        std::function<void(const std::string& script, const std::string& folderName)> chooseRun;
    };
    KeepAsks keepAsks;

private:
    Project project() const { return Project{folder_, file_}; }

    const std::filesystem::path folder_;
    const ProjectFile& file_;
    const std::filesystem::path& home;
    const std::function<void(const ProjectFile&)> writeProjectFile;
};

}  // namespace qm::kit
