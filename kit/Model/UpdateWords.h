#pragma once
// The two sentences that tell what a data update brings: what it adds after the old data, and
// whether it changed history the old data already held.
#include <QLocale>
#include <functional>
#include <string>

#include "core/messages/UpdateReport.h"

namespace qm::kit {

struct UpdateWords {
    using DayWords = std::function<std::string(const core::Day&)>;

    // "Adds 3 trading days (… to …) and 1 dividend." / "Adds nothing after …." / "Adds nothing."
    static std::string added(const core::StoreDiff& diff, const DayWords& day, const QLocale& locale = QLocale());
    // "History changed from …, …" / "Nothing up to … changed, …"
    static std::string history(const core::StoreDiff& diff, const DayWords& day);
};

}  // namespace qm::kit
