#pragma once
// A project's lockbox as its project file and its log describe it together. When the two
// disagree the status names the problem and the lockbox counts as revealed.
#include <optional>
#include <string>

#include "core/messages/LockboxRequest.h"
#include "core/messages/LockboxSetting.h"
#include "core/messages/LockboxState.h"
#include "core/messages/ProjectLockbox.h"
#include "core/values/Day.h"
#include "kit/Model/LockboxLog.h"

namespace qm::kit {

struct LockboxStatus {
    core::LockboxSetting setting;
    core::LockboxState state = core::LockboxState::revealed;
    std::optional<core::Day> sealedAt;
    std::optional<core::Day> revealedAt;
    std::optional<std::string> problem;

    static constexpr const char* noLockboxInFile = "The project file no longer has the lockbox its log records.";
    static constexpr const char* logChanged = "The lockbox\u2019s log (lockbox.jsonl) was changed outside Quillmar.";
    static constexpr const char* logMissing = "The lockbox\u2019s log (lockbox.jsonl) is missing.";
    static constexpr const char* fileDoesNotMatch = "The project file\u2019s lockbox doesn\u2019t match its log.";
    static constexpr const char* sealedAfterReveal = "The log seals the lockbox again after it was revealed.";
    static constexpr const char* holdsBackLess = "The log moves the lockbox to hold back less than it did.";

    // Nothing exactly when the project file has no lockbox and the log has no entries.
    static std::optional<LockboxStatus> of(const std::optional<core::ProjectLockbox>& lockbox, const LockboxLog& log);

    // What the engine is asked to apply: the setting, the state and, when revealed, the reveal day.
    core::LockboxRequest request() const;

    friend bool operator==(const LockboxStatus&, const LockboxStatus&) = default;
};

}  // namespace qm::kit
