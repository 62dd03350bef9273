#pragma once
// The checks that lists of runs make of a run folder against the stamps of its "manifest.json",
// cheap enough for hundreds of runs: every stamped file's size first (one look at the file system
// per file), and the whole bytes of a file only when it is read anyway. A folder whose manifest
// stamps nothing (written before files were stamped) passes.
#include <filesystem>
#include <string>

#include "core/csv/RunFileError.h"
#include "core/run/RunManifest.h"

namespace qm::kit {

// A file of a run folder that is not what the run wrote: missing, cut short, grown or changed.
// Its text names the file and says why, as a read of the whole folder would.
class DamagedRunFile : public core::RunFileError {
public:
    using core::RunFileError::RunFileError;
};

namespace RunFolderCheck {

// Throws DamagedRunFile for the first stamped file, in the order a run folder is read, that is
// missing or whose size is not its stamp's.
void checkSizes(const std::filesystem::path& folder, const core::RunManifest& manifest);
// The bytes of the folder's file `name`, read whole; throws DamagedRunFile when they are not what
// its stamp says, std::system_error when the file can't be read.
std::string readStamped(const std::filesystem::path& folder, const std::string& name, const core::RunManifest& manifest);
// Throws DamagedRunFile when the file's stamp doesn't match `bytes` (read from it just now).
void checkBytes(const std::filesystem::path& folder, const std::string& name, const core::RunManifest& manifest,
                const std::string& bytes);
// Throws RunFileError naming the first file a read of the whole folder would take ("manifest.json",
// the run's files in read order, then any other file the manifest stamps) that is there but is not
// a regular file: a pipe or a device there would hold the read for ever. Only looks, opens nothing.
void checkKinds(const std::filesystem::path& folder);
// The folder's manifest; throws RunFileError naming "manifest.json" when it can't be read.
core::RunManifest readManifest(const std::filesystem::path& folder);

}  // namespace RunFolderCheck

}  // namespace qm::kit
