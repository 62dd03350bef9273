#pragma once
// The rules of the lockbox's set-up editor: where a draft starts and how it follows the scripts'
// need, which start days it may take, what the need line and the estimate say, and when a draft
// may be sealed. Days are calendar days; embargoes are trading days.
#include <QLocale>
#include <optional>
#include <string>
#include <utility>

#include "core/messages/LockboxSetting.h"
#include "core/values/Day.h"
#include "kit/Model/EmbargoNeed.h"
#include "kit/Model/LockboxStatus.h"

namespace qm::kit {

struct LockboxDraft {
    // Trading days to calendar days.
    static constexpr double tradingDaysPerYear = 252;
    static constexpr double calendarDaysPerYear = 365.25;

    // Two years before the data's last day, but not before its first day (data shorter than two
    // years starts on its first day, the earliest the start field offers); nothing without a last
    // day.
    static std::optional<core::Day> defaultStart(const std::optional<core::Day>& lastDate,
                                                 const std::optional<core::Day>& firstDate = std::nullopt);
    // The need's days, or 0 without a need.
    static int64_t needDays(const std::optional<EmbargoNeed>& need);
    // The larger of the need's days and the sealed embargo (when sealed); never below 0.
    static int64_t minimumEmbargo(const std::optional<EmbargoNeed>& need, const std::optional<core::LockboxSetting>& sealed);

    // The draft after a reset: the status's setting while there is a lockbox; unchanged before
    // the first measurement; else the draft's start (or the default start, or today) with the
    // larger of the draft's embargo and the need's days.
    static std::optional<core::LockboxSetting> reset(const std::optional<core::LockboxSetting>& draft,
                                                     const std::optional<LockboxStatus>& status, bool measured,
                                                     const std::optional<EmbargoNeed>& need,
                                                     const std::optional<core::Day>& defaultStart, core::Day today);

    // The days the start may take: from the data's first day (none: unbounded) to its last day,
    // or, while sealed, to the sealed start; an upper bound before the lower one becomes it.
    struct StartRange {
        std::optional<core::Day> lower, upper;
        friend bool operator==(const StartRange&, const StartRange&) = default;
    };
    static StartRange startRange(const std::optional<core::Day>& firstDate, const std::optional<core::Day>& lastDate,
                                 const std::optional<core::LockboxSetting>& sealed);

    // The line under the embargo: what the neediest script needs, and why.
    static std::string needLine(const std::optional<EmbargoNeed>& need, bool measured);

    // What keeps a draft from being sealed now.
    struct Gate {
        bool busy = false;
        bool measured = false;
        bool dataOpen = false;
        bool jobRunning = false;
        std::optional<LockboxStatus> status;
        std::optional<EmbargoNeed> need;
    };
    static bool canSeal(const core::LockboxSetting& setting, const Gate& gate);

    // "Research would see data through about …; the lockbox holds about … trading days (… years)."
    // Empty without the data's last day.
    static std::string estimate(const core::LockboxSetting& setting, const std::optional<core::Day>& lastDate,
                                const QLocale& locale = QLocale());
};

}  // namespace qm::kit
