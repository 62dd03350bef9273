#pragma once
// The file operations on a project's scripts: new strategy and scan scripts from their templates,
// checking a typed name, renaming, duplicating and removing a script with its saved settings, and
// the script to select after one is removed. The project file in memory follows each file
// operation that succeeded; the caller saves it.
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/Model/Project.h"
#include "kit/Model/ProjectError.h"
#include "kit/Model/ScriptFile.h"

namespace qm::kit {

namespace ScriptTemplate {
inline constexpr const char* strategyName = "New strategy";
const std::string& text();
}  // namespace ScriptTemplate

namespace ScanTemplate {
inline constexpr const char* scanName = "New scan";
const std::string& text();
}  // namespace ScanTemplate

namespace ScriptFiles {

inline constexpr const char* scriptExtension = "qlm";

// "untitled.qlm", "untitled 2.qlm", … at the top of the project folder; never overwrites, and never
// takes a name that runs or studies of the project still carry.
ScriptFile createScript(const Project& project);
// "untitled scan.qlm", "untitled scan 2.qlm", …
ScriptFile createScan(const Project& project);
// The file name for a typed name, or ProjectError with the sentence saying why not.
std::string scriptFileName(const std::string& typed);
// The script with another file name in the same folder.
ScriptFile sibling(const ScriptFile& script, const std::string& fileName);
// Refuses a name taken by another script, or carried by runs or studies of an earlier one.
ScriptFile renameScript(Project& project, const ScriptFile& script, const std::string& typed);
ScriptFile duplicateScript(Project& project, const ScriptFile& script, const std::string& source);
void removeScript(Project& project, const ScriptFile& script,
                  const std::function<void(const std::filesystem::path&)>& remover);
// The script to select after `relativePath` goes: the next one, else the previous one.
std::optional<std::string> neighbor(const std::string& relativePath, const std::vector<ScriptFile>& scripts);

}  // namespace ScriptFiles

}  // namespace qm::kit
