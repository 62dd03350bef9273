#pragma once
// What a person typed into a date field, read in the field's own format (Qt's format letters, as
// `DateText::fieldFormat` gives them): a day, or a sentence saying why the text is not one. The
// field keeps the text as typed while it is not a date, rather than turning it into another day.
#include <QLocale>
#include <optional>
#include <string>

#include "core/values/Day.h"

namespace qm::kit {

struct DateEntry {
    std::optional<core::Day> day;
    // Empty when `day` is set: "Not a date: February 2019 has 28 days."
    std::string problem;

    // Reads `text` in `format` (month names in `locale`, any case; a written-out name, or a short
    // one with or without its dot; any run of spaces where the format has one), or as
    // "YYYY-MM-DD". `example` is the day a sentence about an unreadable text shows as the form
    // to follow.
    static DateEntry read(const QString& text, const QString& format, const core::Day& example,
                          const QLocale& locale = QLocale());
    // The days a field takes, and why it takes no other: its view's reason for each end.
    struct Range {
        core::Day first;
        core::Day last;
        // Why a day before `first` (after `last`) is not taken, opening the sentence: "Not in the
        // data" gives "Not in the data: choose a day from … to …"; empty, no reason is known:
        // "Choose a day from … to …".
        std::string before{};
        std::string after{};
        // False where the view has no bound of its own and these are only the days a field can
        // hold: a day outside them is told it is not a date, with no range to choose from.
        bool bounded = true;
    };
    // The same, and then a day outside the range says why, in the view's words.
    static DateEntry read(const QString& text, const QString& format, const Range& range,
                          const QLocale& locale = QLocale());
};

}  // namespace qm::kit
