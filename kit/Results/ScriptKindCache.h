#pragma once
// A script's kind, told cheaply enough to ask each time a view is drawn: from the engine's check
// when that names a kind, else from the script's header, read at most once per modification time
// of its file. A window keeps one cache; entries are keyed by the script's relative path and
// replaced when the file's modification time no longer matches.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/messages/ScriptCheck.h"
#include "core/messages/ScriptKind.h"
#include "kit/Model/ScriptFile.h"

namespace qm::kit {

class ScriptKindCache {
public:
    using Modified = std::optional<std::filesystem::file_time_type>;
    // The script's current text (an unsaved edit included), or none when it can't be read.
    using Source = std::function<std::optional<std::string>(const ScriptFile&)>;

    struct Entry {
        Modified modified;  // none when the file could not be read
        std::optional<core::ScriptKind> kind;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Strategy, scan, or none when it can't tell. Never fails.
    std::optional<core::ScriptKind> kind(const ScriptFile& script, const core::ScriptCheck* check, const Source& source);

    const std::map<std::string, Entry>& entries() const { return entries_; }

private:
    std::map<std::string, Entry> entries_;
};

}  // namespace qm::kit
