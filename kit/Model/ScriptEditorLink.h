#pragma once
// What the project model asks of the visible script editor: which script it shows, and to look
// at that script's file again after it changed on disk.
#include <functional>
#include <optional>
#include <string>

namespace qm::kit {

struct ScriptEditorLink {
    std::function<std::string()> script;  // the shown script's relative path
    std::function<void()> checkDisk;      // reload the file, or mark it changed on disk when edited
    // Replaces the whole text as one undoable change named "Use Run’s Script".
    std::function<void(const std::string&)> restore;
    // Writes the pending text now, over a file changed on disk; why it failed, or nothing.
    std::function<std::optional<std::string>()> save;
    // Another editor of the same script took over: from then on this one never writes the file.
    std::function<void()> standDown;
    // The text last read from or written to the script's file.
    std::function<std::string()> savedText;
};

}  // namespace qm::kit
