#pragma once
// What a cached close history of one security is kept under: the data's fingerprint, the
// security, the window of days asked for, and the last day the open data's lockbox lets through.
// The cut-off keeps closes fetched where the same data is revealed (or before it was sealed) from
// being drawn where it is sealed.
#include <optional>

#include "core/messages/OpenInfo.h"
#include "core/values/Day.h"
#include "core/values/SecurityID.h"

namespace qm::kit {

struct CloseHistoryKey {
    std::string fingerprint;
    core::SecurityID security;
    std::optional<core::Day> from;
    std::optional<core::Day> through;
    std::optional<core::Day> lockboxCutoff;  // the lockbox's last day let through; none without a lockbox

    static CloseHistoryKey of(const core::OpenInfo& open, core::SecurityID security, std::optional<core::Day> from,
                              std::optional<core::Day> through) {
        return CloseHistoryKey{open.fingerprint, security, from, through,
                               open.lockbox ? std::optional(open.lockbox->dataThrough) : std::nullopt};
    }
    friend bool operator==(const CloseHistoryKey&, const CloseHistoryKey&) = default;
    friend auto operator<=>(const CloseHistoryKey&, const CloseHistoryKey&) = default;
};

}  // namespace qm::kit
