// A date field's typed text read in the field's own format: a day, or why the text is not one.
#include <gtest/gtest.h>

#include <QLocale>

#include "kit/Design/DateEntry.h"
#include "kit/Design/DateText.h"

using namespace qm::kit;
using qm::core::Day;

TEST(DateEntry, ReadsTheFieldsFormAndSaysWhyATextIsNotADate) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    struct Row {
        // Refers to the locales declared above, which outlive the rows.
        const QLocale& locale;
        const char* text;
        std::optional<Day> day;
        const char* problem;
    };
    // The rows cover accepted spellings, days the month lacks, a month past 12, and text that
    // can't be read. Day 0 gets the same sentence as day 31 of April. The ISO form is accepted in
    // the US field, and German takes "Feb" with or without its dot but refuses the American order.
    const Row rows[] = {
        {us, "Feb 3, 2019", Day{2019, 2, 3}, ""},
        {us, "feb 3,2019", Day{2019, 2, 3}, ""},
        {us, "February 28, 2019", Day{2019, 2, 28}, ""},
        {us, "Feb 29, 2020", Day{2020, 2, 29}, ""},
        {us, "2019-02-03", Day{2019, 2, 3}, ""},
        {us, "Feb 30, 2019", std::nullopt, "Not a date: February 2019 has 28 days."},
        {us, "Feb 29, 2019", std::nullopt, "Not a date: February 2019 has 28 days."},
        {us, "Apr 31, 2024", std::nullopt, "Not a date: April 2024 has 30 days."},
        {us, "Apr 0, 2024", std::nullopt, "Not a date: April 2024 has 30 days."},
        {us, "2019-13-01", std::nullopt, "Not a date: a year has 12 months."},
        {us, "Fen 3, 2019", std::nullopt, "Not a date: write one as Jan 2, 2015."},
        {us, "Feb 3", std::nullopt, "Not a date: write one as Jan 2, 2015."},
        {us, "Feb 3, 2019x", std::nullopt, "Not a date: write one as Jan 2, 2015."},
        {us, "", std::nullopt, "Not a date: write one as Jan 2, 2015."},
        {de, "3. Feb. 2019", Day{2019, 2, 3}, ""},
        {de, "3. Feb 2019", Day{2019, 2, 3}, ""},
        {de, "3. M\u00e4rz 2019", Day{2019, 3, 3}, ""},
        {de, "30. Feb. 2019", std::nullopt, "Not a date: Februar 2019 has 28 days."},
        {de, "Feb 3, 2019", std::nullopt, "Not a date: write one as 2. Jan. 2015."},
    };
    for (const auto& r : rows) {
        const QString format = QString::fromStdString(DateText::fieldFormat(r.locale));
        // The day passed in is not a default for bad text. It is the example in the message,
        // written in the field's own format: "Jan 2, 2015" for US English and "2. Jan. 2015" for
        // German.
        const DateEntry e = DateEntry::read(QString::fromUtf8(r.text), format, Day{2015, 1, 2}, r.locale);
        EXPECT_EQ(e.day, r.day) << r.text;
        EXPECT_EQ(e.problem, r.problem) << r.text;
    }
}

TEST(DateEntry, ADayOutsideTheFieldsRangeSaysItsViewsReason) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QString format = QString::fromStdString(DateText::fieldFormat(us));
    const Day first{2015, 1, 2};
    const Day last{2024, 12, 31};
    // Both bounds belong to the range. The first text is the reason for a day before it and the
    // second for a day after it.
    const DateEntry::Range data{first, last, "Not in the data", "Only earlier while sealed"};
    EXPECT_EQ(DateEntry::read(QStringLiteral("Jan 2, 2015"), format, data, us).day, first);
    EXPECT_EQ(DateEntry::read(QStringLiteral("Dec 31, 2024"), format, data, us).day, last);
    struct Row {
        DateEntry::Range range;
        const char* text;
        const char* problem;
    };
    // A reason goes before the allowed days, joined by a colon; without one the sentence starts at
    // "Choose". With the last field false, the message speaks of years instead of naming the two
    // bounds. February 30, 2030 is also past the range's end, yet the month's length is what gets
    // reported.
    const Row rows[] = {
        {data, "Jan 1, 2015", "Not in the data: choose a day from Jan 2, 2015 to Dec 31, 2024."},
        {data, "Jan 1, 2025", "Only earlier while sealed: choose a day from Jan 2, 2015 to Dec 31, 2024."},
        {{first, last}, "Jan 1, 2025", "Choose a day from Jan 2, 2015 to Dec 31, 2024."},
        // No bound of the view's: only that the field holds no such day.
        {{Day{100, 1, 1}, Day{9999, 12, 31}, "", "", false}, "Jan 1, 0099", "Not a date: write a year from 100 to 9999."},
        // What is no date says so first, whatever the range.
        {data, "Feb 30, 2030", "Not a date: February 2030 has 28 days."},
    };
    for (const auto& r : rows) {
        const DateEntry e = DateEntry::read(QString::fromUtf8(r.text), format, r.range, us);
        // A refused text must leave the day empty as well as give a problem, so an out-of-range
        // day is not handed on.
        EXPECT_FALSE(e.day) << r.text;
        EXPECT_EQ(e.problem, r.problem) << r.text;
    }
    // A view with no bound takes the days a field holds, the earliest and latest too.
    const DateEntry::Range any{Day{100, 1, 1}, Day{9999, 12, 31}, "", "", false};
    // Britain and its colonies skipped this date when they changed calendars in September 1752;
    // the field is still expected to read it as an ordinary day.
    EXPECT_EQ(DateEntry::read(QStringLiteral("Sep 13, 1752"), format, any, us).day, (Day{1752, 9, 13}));
}
