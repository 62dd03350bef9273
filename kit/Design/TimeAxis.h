#pragma once
// The ticks of a date axis and how they are labelled: year starts when two or more lie in the
// range, else month starts (thinned to at most 8), else days on a step of 1, 2, 5, 7, 14 or 28.
#include <QDateTime>
#include <QTimeZone>
#include <vector>

#include "kit/Design/DateText.h"

namespace qm::kit {

struct TimeAxis {
    std::vector<QDateTime> ticks;
    DateText::Tick format = DateText::Tick::day;

    // The range's year starts (midnight of 1 January in `zone`), at a stride that leaves at most 12.
    static std::vector<QDateTime> yearTicks(const QDateTime& lower, const QDateTime& upper,
                                            const QTimeZone& zone = QTimeZone::systemTimeZone());
    static TimeAxis of(const QDateTime& lower, const QDateTime& upper,
                       const QTimeZone& zone = QTimeZone::systemTimeZone());
};

}  // namespace qm::kit
