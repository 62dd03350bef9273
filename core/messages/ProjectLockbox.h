#pragma once
// How the project file keeps its lockbox: the setting and the head of the lockbox log, flattened
// into one object.
#include <string>

#include "core/json/Json.h"
#include "core/messages/LockboxSetting.h"

namespace qm::core {

struct ProjectLockbox {
    LockboxSetting setting;
    std::string logHead;  // lower-case hex SHA-256 of the lockbox log's last line

    // Strict: exactly "start", "embargo_days" and "log_head", all required.
    static ProjectLockbox fromJson(const JsonIn& in);
    // "start", "embargo_days", "log_head" (always, even when empty)
    Json toJson() const;

    friend bool operator==(const ProjectLockbox&, const ProjectLockbox&) = default;
};

}  // namespace qm::core
