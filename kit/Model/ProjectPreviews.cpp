// The automatic preview's setting, debounce and sweep.
#include "kit/Model/ProjectPreviews.h"

#include <system_error>

namespace qm::kit {

namespace fs = std::filesystem;

// `file` and `home` are kept as references, so both must outlive this object. The folder and the
// write callback are its own copies.
ProjectPreviews::ProjectPreviews(fs::path folder, const ProjectFile& file, const fs::path& home,
                                 std::function<void(const ProjectFile&)> writeProjectFile, QObject* parent)
    : PreviewState(parent), folder_(std::move(folder)), file_(file), home(home), writeProjectFile(std::move(writeProjectFile)) {}

void ProjectPreviews::setRunsAutomatically(bool on) {
    ProjectFile copy = file_;
    // On is stored as no value, because runsAutomatically() takes only a stored false as off.
    // Turning it on in a project that never turned it off therefore leaves the copy equal, and
    // nothing is written.
    copy.runAutomatically = on ? std::nullopt : std::optional<bool>(false);
    if (copy != file_) {
        try {
            writeProjectFile(copy);
        } catch (...) {
        }
    }
    if (!on) cancelPreview();
}

void ProjectPreviews::schedulePreview(const ScriptFile& script) {
    // Each call starts the wait over: with the delay of 600 ms, edits at 0, 400 and 900 ms let the
    // timer run out at 1500 ms. Stopping comes before the setting is looked at, so a wait already
    // begun ends even when previews are off.
    timer.stop();
    if (file_.runAutomatically == std::optional<bool>(false)) return;
    timerScript = script.relativePath;
    timer.start(previewDelay);
}

void ProjectPreviews::sweepPreviews(bool keepLatest) {
    if (home.empty()) return;
    const fs::path root = project().previewsFolder(home);
    std::set<fs::path> keeping;
    // Paths are compared by their text, so both sides are normalized: a kept folder spelled
    // "a/./b" would otherwise not match "a/b" and would be deleted.
    for (const auto& folder : previewJobFolders) keeping.insert(folder.lexically_normal());
    if (auto latest = this->latest(); keepLatest && latest && latest->entry)
        keeping.insert(latest->entry->url.lexically_normal());
    auto entriesOf = [](const fs::path& folder) {
        // The entries are gathered before any is removed, since a directory iterator need not cope
        // with removals while it runs. A folder that is absent or can't be read gives an empty
        // list.
        std::vector<fs::path> out;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
        return out;
    };
    for (const auto& scriptFolder : entriesOf(root)) {
        std::error_code ec;
        if (!fs::is_directory(scriptFolder, ec)) continue;
        for (const auto& preview : entriesOf(scriptFolder))
            if (!keeping.count(preview.lexically_normal())) fs::remove_all(preview, ec);
        fs::remove(scriptFolder, ec);  // only once empty
    }
    std::error_code ec;
    fs::remove(root, ec);  // only once empty
}

void ProjectPreviews::cancelPreview() {
    timer.stop();
    if (this->job) {
        // The job leaves the member before its cancel is called, so a call back into this method
        // finds no job to cancel a second time.
        auto job = std::move(*this->job);
        this->job.reset();
        if (job.cancel) job.cancel();
    }
    if (auto latest = this->latest()) {
        latest->running = false;
        setLatest(latest);
    }
}

void ProjectPreviews::keepPreview() {
    auto kept = latest();
    if (!kept || !kept->entry || !keepAsks.listsScript(kept->script)) return;
    const std::string oldName = kept->entry->id();
    RunEntry run;
    try {
        // A preview of a script renamed since it was made carries the old name in its folder's
        // name: the project file records whose run it is before it is listed.
        if (auto named = parseRunFolderName(oldName); named && named->script != kept->entry->script) {
            ProjectFile copy = file_;
            copy.runOwners[oldName] = kept->entry->script;
            if (copy != file_) writeProjectFile(copy);
        }
        run = project().keepPreview(kept->entry->url);
    } catch (const std::exception& e) {
        kept->failure = std::string("The preview couldn\u2019t be kept: ") + e.what();
        setLatest(kept);
        return;
    }
    keepAsks.forgetRunFolder(oldName);
    setLatest(std::nullopt);
    sweepPreviews();
    // The runs are listed anew before the choice, which names a run that has only just joined
    // them.
    keepAsks.reloadRuns();
    keepAsks.chooseRun(kept->entry->script, run.id());
}

}  // namespace qm::kit
