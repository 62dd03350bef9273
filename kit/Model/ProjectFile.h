#pragma once
// The project file "quillmar-project.json" (format "qlm-project", version 1): the project's data
// entry, run settings, each script's saved settings, the lockbox and the project's switches.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"
#include "core/messages/ProjectLockbox.h"
#include "core/settings/RunSettings.h"
#include "kit/Model/ScriptSettings.h"

namespace qm::kit {

struct ProjectFile {
    static constexpr const char* fileName = "quillmar-project.json";
    static constexpr const char* format = "qlm-project";
    static constexpr int64_t version = 1;

    std::optional<std::string> data;
    core::RunSettings run;
    // Keyed by the script's path relative to the project folder ("scans/oversold.qlm").
    std::map<std::string, ScriptSettings> scripts;
    std::optional<core::ProjectLockbox> lockbox;
    std::optional<bool> runAutomatically;  // "run_automatically"; unset counts as on
    std::optional<std::string> triesHead;  // "tries_head"
    // "run_owners": run and study folder name → the name of the script that owns it now, for the
    // folders made before their script was renamed. The folders keep the name they were written
    // under; a folder not listed here belongs to the name in its folder name. Written only when
    // it holds something.
    std::map<std::string, std::string> runOwners;

    // Strict at every level; absent keys that have defaults take them.
    static ProjectFile fromJson(const core::JsonIn& in);
    core::Json toJson() const;

    // The file's bytes: pretty-printed, keys sorted at every level, slashes unescaped, one final
    // line feed. Throws JsonEncodeError for a value that is not a finite number.
    std::string encoded() const;
    // Reads the file's bytes; throws JsonError.
    static ProjectFile decoded(std::string_view bytes);

    friend bool operator==(const ProjectFile&, const ProjectFile&) = default;
};

}  // namespace qm::kit
