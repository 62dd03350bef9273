/*
 * Decides whether open data is old enough to warn about and builds the warning sentence.
 * sentence() first rules out the cases where no claim can be made, then has DataAge count the days
 * in the unit countsEveryDay() picks. The caller passes today in, so the result does not depend on
 * the clock.
 */
#include "kit/Model/DataBehind.h"

#include <QDate>

#include "kit/Design/DateText.h"
#include "kit/Model/DataAge.h"

namespace qm::kit {

bool DataBehind::countsEveryDay(const core::OpenInfo& open) {
    return open.firstCoinDate && !open.firstTradableDate && !open.firstFuturesDate;
}

core::Day DataBehind::today() {
    const QDate now = QDate::currentDate();
    return core::Day{now.year(), now.month(), now.day()};
}

std::optional<std::string> DataBehind::sentence(const std::optional<core::OpenInfo>& open,
                                                const std::optional<LockboxStatus>& lockbox,
                                                const std::optional<DataEntry>& entry, const core::Day& today,
                                                const QLocale& locale) {
    if (!open || !open->lastDate) return std::nullopt;
    if (lockbox && lockbox->state != core::LockboxState::revealed) return std::nullopt;
    if (!entry || !entry->source.folder()) return std::nullopt;
    // The entry may have changed since the data was opened; differing fingerprints mean it
    // describes other data.
    if (entry->fingerprint != open->fingerprint) return std::nullopt;
    const bool everyDay = countsEveryDay(*open);
    const int64_t days = DataAge::behind(*open->lastDate, today, everyDay);
    if (!DataAge::isBehind(days)) return std::nullopt;
    const core::Day last = *open->lastDate;
    // A date the calendar lacks, such as 30 February, is shown in ISO form.
    const bool real = QDate(last.year, last.month, last.day).isValid();
    std::string text = "The data ends " + (real ? DateText::day(last, locale) : last.iso());
    if (auto age = DataAge::words(days, everyDay)) text += ", " + *age;
    return text + ".";
}

}  // namespace qm::kit
