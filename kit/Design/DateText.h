#pragma once
// Dates as the views write them, in the locale's own order, separators and month abbreviations:
// a day as "Mar 5, 2024" in United States English, "5. März 2024" in German; a moment adds its
// time ("Mar 5, 2024, 14:30"); chart ticks read "2024", "Mar 2024" or "Mar 5".
#include <QLocale>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/values/Day.h"
#include "core/values/Moment.h"

namespace qm::kit {

struct DateText {
    enum class Tick { year, month, day };

    // The abbreviated date without weekday or time.
    static std::string day(const core::Day& day, const QLocale& locale = QLocale());
    // The date with its weekday and its month written out ("Tuesday, December 31, 2024"), in the
    // same order and separators as `day`.
    static std::string full(const core::Day& day, const QLocale& locale = QLocale());
    // The abbreviated date, then ", " and the time when the moment has one.
    static std::string formatted(const core::Moment& moment, const QLocale& locale = QLocale());
    // With a time: month and day (no year), ", " and the time; otherwise `formatted`.
    static std::string compact(const core::Moment& moment, const QLocale& locale = QLocale());
    // The day in the locale's short figures ("3/5/24" in United States English, "5.3.24" in
    // German), then ", " and the time when the moment has one: for a column too narrow for `compact`.
    static std::string numeric(const core::Moment& moment, const QLocale& locale = QLocale());
    // The two days joined by " – "; nothing when either is missing.
    static std::optional<std::string> range(const std::optional<core::Day>& first, const std::optional<core::Day>& last,
                                            const QLocale& locale = QLocale());
    // A point in time (a file's or a run's making) as a moment of the local clock, to the minute.
    static core::Moment local(std::chrono::system_clock::time_point at);
    // The same point written as a moment: "Mar 5, 2024, 14:30", or "Mar 5, 14:30" in `compact`, so
    // that every time of the local clock reads like the times of bars.
    static std::string formatted(std::chrono::system_clock::time_point at, const QLocale& locale = QLocale());
    static std::string compact(std::chrono::system_clock::time_point at, const QLocale& locale = QLocale());
    // A sentence from elsewhere (the engine's) with each day written as "YYYY-MM-DD" written as
    // `day` writes it ("data begins on 2016-01-04" reads "data begins on Jan 4, 2016").
    static std::string isoDays(std::string_view sentence, const QLocale& locale = QLocale());
    // The display format of a date field (Qt's format letters) that writes a day as `day` does:
    // "MMM d, yyyy" in United States English, "d. MMM yyyy" in German.
    static std::string fieldFormat(const QLocale& locale = QLocale());
    // An axis label: the year, the abbreviated month and year, or the abbreviated month and day.
    static std::string tick(const core::Day& day, Tick format, const QLocale& locale = QLocale());
};

}  // namespace qm::kit
