#pragma once
// Reading the run folder a request names, with the failures a user can act on.
#include <optional>
#include <string>

#include "core/run/RunFolder.h"
#include "core/values/Moment.h"

namespace qm::engine::study {

// Reads the finished run folder at `dir`. Throws ServeError: "NOT_FOUND" when there is no such
// folder, "BAD_REQUEST" when it holds no finished run (no "manifest.json") or a file can't be read,
// naming the folder and the file.
core::RunFolder loadRunFolder(const std::string& dir);

// What a person knows a run or study by: the script (or portfolio, or signals folder) it ran and
// the moment of the local clock it was made, as the name of a folder the application made holds
// them ("20261216-180605-momentum-0bba"). Nothing when the folder's name has another form.
struct RunMade {
    std::string script;
    core::Moment made;
};
std::optional<RunMade> madeOfFolderName(const std::string& name);
std::optional<RunMade> runMadeOf(const core::RunFolder& run);

}  // namespace qm::engine::study
