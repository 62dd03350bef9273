#pragma once
// The text that identifies a project folder among the open windows and the waiting requests: the
// folder's path with "." and ".." resolved and, for an absolute path, the symbolic links on the way
// that exist, not percent-encoded, without one trailing "/".
#include <filesystem>
#include <string>

namespace qm::kit {

std::string projectKey(const std::filesystem::path& folder);

}  // namespace qm::kit
