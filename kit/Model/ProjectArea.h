#pragma once
// The parts of a project that a change of files can touch, so a window reloads only what changed.
#include <array>
#include <set>
#include <string>
#include <vector>

namespace qm::kit {

enum class ProjectArea { runs, searches, live, files };

inline constexpr std::array<ProjectArea, 4> allProjectAreas = {ProjectArea::runs, ProjectArea::searches,
                                                               ProjectArea::live, ProjectArea::files};

// The areas that the changed absolute paths touch in the project folder at `projectFolder`.
// Exact text comparison: no links resolved, no case folded.
std::set<ProjectArea> projectAreas(const std::vector<std::string>& changed, const std::string& projectFolder);

}  // namespace qm::kit
