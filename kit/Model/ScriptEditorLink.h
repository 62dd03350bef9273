#pragma once
// What the project model asks of the visible script editor: which script it shows, and to look
// at that script's file again after it changed on disk.
#include <functional>
#include <string>

namespace qm::kit {

struct ScriptEditorLink {
    std::function<std::string()> script;  // the shown script's relative path
    std::function<void()> checkDisk;      // reload the file, or mark it changed on disk when edited
    // Replaces the whole text as one undoable change named "Use Run’s Script".
    std::function<void(const std::string&)> restore;
};

}  // namespace qm::kit
