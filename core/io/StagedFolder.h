#pragma once
// A folder written in private and put in place whole.
//
// A job that writes an output folder file by file writes into a hidden sibling of the target
// (".<name>.staging-<pid>-<n>") and moves it into place at the end, only while the target's name
// is still free: nothing is there, or an empty folder (which the caller may have made for the
// job). Of several writers aiming at one folder exactly one places its folder; the others learn
// that the name was taken and their files go. A writer that fails or is stopped before placing
// leaves nothing at the target, and its staging folder is removed when the StagedFolder goes; a
// staging folder left by a process that was killed is removed by the next writer into the same
// parent (removeStaleStagings).
//
//     core::StagedFolder staged(outDir);             // throws std::system_error when it can't be made
//     write files into staged.path();
//     if (!staged.place()) throw "…was taken by another writer";
#include <filesystem>
#include <string>

namespace qm::core {

class StagedFolder {
public:
    // Makes the target's parent folders when missing, removes stale staging folders beside the
    // target, and creates this writer's staging folder. Throws std::system_error naming the path.
    explicit StagedFolder(std::filesystem::path target);
    // Removes the staging folder unless it was placed.
    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    // Where to write the files.
    const std::filesystem::path& path() const { return staging_; }
    const std::filesystem::path& target() const { return target_; }
    bool placed() const { return placed_; }

    // Moves the staging folder to the target when the name is free (nothing there, or an empty
    // folder). False, with the staging folder left to the destructor, when something else holds
    // the name by now (another writer's folder, a file). Throws std::system_error for other failures.
    bool place();

    // After place(): the placed folder is removed again (a failure after placing, such as the last
    // file not fitting on the disk). Errors are ignored.
    void discardPlaced();

private:
    std::filesystem::path target_;
    std::filesystem::path staging_;
    bool placed_ = false;
};

// Moves the folder `from` to `to` when that name is free: nothing there, or an empty folder. False
// when something else is there (a folder with files, a file); throws std::system_error for other
// failures. Of several movers racing for one name, one wins.
bool placeFolder(const std::filesystem::path& from, const std::filesystem::path& to);

// The staging folder name a writer in this process uses beside `target` (fresh on every call).
std::filesystem::path stagingPathFor(const std::filesystem::path& target);

// Removes the staging folders in `parent` whose writer process is gone. A folder of a live
// process (or one whose owner can't be told) is left alone. Errors are ignored.
void removeStaleStagings(const std::filesystem::path& parent);

// Whether `path` is an empty folder (not a link to one).
bool isEmptyFolder(const std::filesystem::path& path);

}  // namespace qm::core
