#pragma once
// The text that identifies a project folder among the open windows and the waiting requests: the
// folder's path with "." and ".." resolved, not percent-encoded, without one trailing "/".
#include <filesystem>
#include <string>

namespace qm::kit {

std::string projectKey(const std::filesystem::path& folder);

}  // namespace qm::kit
