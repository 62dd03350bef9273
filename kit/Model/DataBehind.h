#pragma once
// Whether a project's open data lies behind today, and the sentence that says how far. Views that
// act on a project's most recent data (orders, a live account, a scan) show it as a warning.
#include <optional>
#include <string>

#include <QLocale>

#include "core/messages/OpenInfo.h"
#include "core/values/Day.h"
#include "kit/Model/DataEntry.h"
#include "kit/Model/LockboxStatus.h"

namespace qm::kit {

struct DataBehind {
    // The sentence, or nothing when the data is current or cannot be called behind: the data is not
    // open or has no last day, the lockbox is sealed, the project names no library entry, the entry
    // has no source folder (generated data), or the entry is not the data that is open.
    // Weekdays count unless the open data holds coins only; two or more make the data behind.
    static std::optional<std::string> sentence(const std::optional<core::OpenInfo>& open,
                                               const std::optional<LockboxStatus>& lockbox,
                                               const std::optional<DataEntry>& entry, const core::Day& today,
                                               const QLocale& locale = QLocale());
    // Whether only calendar days count (coins, without exchange-traded securities or futures).
    static bool countsEveryDay(const core::OpenInfo& open);
    // The current date in the local calendar.
    static core::Day today();
    // What the warning adds after the sentence.
    static constexpr const char* advice = " Update it before trading on what this shows.";
};

}  // namespace qm::kit
