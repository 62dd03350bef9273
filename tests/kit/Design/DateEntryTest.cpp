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
        const QLocale& locale;
        const char* text;
        std::optional<Day> day;
        const char* problem;
    };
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
        const DateEntry e = DateEntry::read(QString::fromUtf8(r.text), format, Day{2015, 1, 2}, r.locale);
        EXPECT_EQ(e.day, r.day) << r.text;
        EXPECT_EQ(e.problem, r.problem) << r.text;
    }
}

TEST(DateEntry, ADayOutsideTheFieldsRangeIsNotTaken) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QString format = QString::fromStdString(DateText::fieldFormat(us));
    const Day first{2015, 1, 2};
    const Day last{2024, 12, 31};
    EXPECT_EQ(DateEntry::read(QStringLiteral("Jan 2, 2015"), format, first, last, us).day, first);
    EXPECT_EQ(DateEntry::read(QStringLiteral("Dec 31, 2024"), format, first, last, us).day, last);
    for (const char* text : {"Jan 1, 2015", "Jan 1, 2025"}) {
        const DateEntry e = DateEntry::read(QString::fromUtf8(text), format, first, last, us);
        EXPECT_FALSE(e.day) << text;
        EXPECT_EQ(e.problem, "Not in the data: choose a day from Jan 2, 2015 to Dec 31, 2024.") << text;
    }
}
