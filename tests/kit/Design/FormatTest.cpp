#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <limits>

#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Design/RebalanceWords.h"

using namespace qm::kit;
using qm::core::Currency;
using qm::core::Day;
using qm::core::Moment;
using qm::core::Money;
using qm::core::RebalancePeriod;

namespace {

const QLocale us("en_US");
const std::string dash = "\u2014";

Currency cur(const char* code) { return *Currency::fromRaw(code); }

struct Case {
    std::string got;
    std::string want;
};

void expectAll(const std::vector<Case>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

}  // namespace

TEST(Format, PercentsAndNumbersInUnitedStatesEnglish) {
    const double inf = std::numeric_limits<double>::infinity();
    expectAll({
        {Format::percent(0.1234, 1, us), "12.3%"},
        {Format::percent(0.1234, 0, us), "12%"},
        {Format::percent(-0.0567, 2, us), "-5.67%"},
        {Format::percent(15.5, 1, us), "1,550%"},
        {Format::percent(10, 2, us), "1,000%"},
        {Format::percent(-10, 2, us), "-1,000%"},
        {Format::percent(9.999, 1, us), "999.9%"},
        {Format::percent(std::nullopt, 1, us), dash},
        {Format::percent(std::nan(""), 1, us), dash},
        {Format::percent(inf, 1, us), dash},
        {Format::signedPercent(0.05, 1, us), "+5.0%"},
        {Format::signedPercent(-0.031, 1, us), "-3.1%"},
        {Format::signedPercent(0, 1, us), "0.0%"},
        {Format::signedPercent(-inf, 1, us), dash},
        {Format::ratio(1.2345, 2, us), "1.23"},
        {Format::ratio(1234.5678, 2, us), "1,234.57"},
        {Format::ratio(12.0, 2, us), "12.00"},
        {Format::ratio(std::nullopt, 2, us), dash},
        {Format::paramValue(20, us), "20"},
        {Format::paramValue(0.125, us), "0.125"},
        {Format::paramValue(1.0 / 3.0, us), "0.333333"},
        {Format::paramValue(0.00000025, us), "0"},
        {Format::paramValue(1234.5, us), "1,234.5"},
        {Format::searched("0.weight", 40, us), "40%"},
        {Format::searched("1.lookback", 20, us), "20"},
        {Format::searched("x.weight", 40, us), "40"},
        {Format::searched("weight", 40, us), "40"},
        // Ties go to the even digit.
        {Format::ratio(0.125, 2, us), "0.12"},
        {Format::ratio(0.375, 2, us), "0.38"},
    });
}

TEST(Format, AColumnOfScoresShowsOneCountOfDecimalsInEveryRow) {
    const double nan = std::nan("");
    struct Column {
        std::vector<double> values;
        int digits;
        std::vector<std::string> texts;
    };
    const std::vector<Column> columns = {
        // Typical size a few units: three decimals, the small one too.
        {{-4.361, -6.42, -8.19, -0.7717}, 3, {"-4.361", "-6.420", "-8.190", "-0.772"}},
        // Typical size below one: four decimals at most.
        {{0.7717, 0.031, 0.5, 0.00042}, 4, {"0.7717", "0.0310", "0.5000", "0.0004"}},
        {{52.17, 61.3, 8.1}, 2, {"52.17", "61.30", "8.10"}},
        {{8190.5, 12000.25, 950.1}, 0, {"8,190", "12,000", "950"}},
        // Whole values keep no decimals; zeros and missing values don't decide the size.
        {{3, 12, -7, 0}, 0, {"3", "12", "-7", "0"}},
        {{0, nan, 2.5, 1.25, 3.75}, 3, {"0.000", dash, "2.500", "1.250", "3.750"}},
        {{}, 2, {}},
        {{0, nan}, 2, {"0.00", dash}},
    };
    for (size_t i = 0; i < columns.size(); ++i) {
        const auto& c = columns[i];
        const int digits = Format::columnDigits(c.values);
        EXPECT_EQ(digits, c.digits) << "column " << i;
        for (size_t r = 0; r < c.texts.size(); ++r)
            EXPECT_EQ(Format::ratio(c.values[r], digits, us), c.texts[r]) << "column " << i << " row " << r;
    }
}

TEST(Format, MoneyIsFormattedFromItsExactDecimal) {
    const Currency usd = cur("USD"), jpy = cur("JPY"), krw = cur("KRW"), eur = cur("EUR");
    expectAll({
        {Format::money(Money{1'234'567'890}, usd, true, us), "$1,234.57"},
        {Format::money(Money{1'234'567'890}, usd, false, us), "$1,235"},
        {Format::money(Money{1'234'567'890}, jpy, true, us), "\u00a51,235"},
        {Format::money(Money{1'234'567'890}, krw, true, us), "\u20a91,235"},
        {Format::money(Money{-2'500'000}, usd, true, us), "-$2.50"},
        // Exactly 2.675: a double would hold 2.67499999…, the decimal ties to even.
        {Format::money(Money{2'675'000}, usd, true, us), "$2.68"},
        {Format::money(Money{2'665'000}, usd, true, us), "$2.66"},
        {Format::money(std::nullopt, usd, true, us), dash},
        {Format::money(Money{INT64_MAX}, usd, true, us), "$9,223,372,036,854.78"},
        {Format::signedMoney(Money{1'234'567'890}, usd, us), "+$1,234.57"},
        {Format::signedMoney(Money{0}, usd, us), "$0.00"},
        {Format::signedMoney(Money{-1'500'000}, jpy, us), "-\u00a52"},
        {Format::price(Money{12'345'678}, usd, us), "$12.3457"},
        {Format::price(Money{12'500'000}, usd, us), "$12.50"},
        {Format::price(Money{1'234'500'000}, jpy, us), "\u00a51,234.5"},
        {Format::price(Money{100'000'000}, jpy, us), "\u00a5100"},
        {Format::price(std::nullopt, usd, us), dash},
        {Format::dollars(1234.5, usd, true, us), "$1,234.50"},
        {Format::dollars(1234.56, usd, false, us), "$1,235"},
        {Format::dollars(1234.56, jpy, true, us), "\u00a51,235"},
        {Format::dollars(std::nan(""), usd, true, us), dash},
        {Format::signedDollars(1234.56, usd, us), "+$1,235"},
        {Format::signedDollars(-80.4, eur, us), "-\u20ac80"},
        {Format::signedDollars(0, usd, us), "$0"},
        {Format::signedDollars(0.3, usd, us), "$0"},
        {Format::symbol(usd, us), "$"},
        {Format::symbol(eur, us), "\u20ac"},
        {Format::symbol(cur("CHF"), us), "CHF "},
        {Format::symbol(cur("XQZ"), us), "XQZ "},
    });
}

TEST(Format, RebalanceWords) {
    const auto d5 = RebalancePeriod::days(5), d1 = RebalancePeriod::days(1), big = RebalancePeriod::days(1000);
    expectAll({
        {RebalanceWords::title(RebalancePeriod::week()), "Weekly"},
        {RebalanceWords::when(RebalancePeriod::month()), "on the first trading day of each month"},
        {RebalanceWords::often(RebalancePeriod::quarter()), "quarterly"},
        {RebalanceWords::title(d5), "Every 5 days"},
        {RebalanceWords::when(d5), "every 5 trading days"},
        {RebalanceWords::often(d5), "every 5 trading days"},
        {RebalanceWords::title(d1), "Every 1 days"},
        {RebalanceWords::when(big), "every 1000 trading days"},
    });
}

TEST(Format, DatesInUnitedStatesEnglish) {
    const Moment plain{Day{2024, 3, 5}, std::nullopt};
    const Moment timed{Day{2024, 3, 5}, 14 * 60 + 30};
    expectAll({
        {DateText::formatted(plain, us), "Mar 5, 2024"},
        {DateText::compact(plain, us), "Mar 5, 2024"},
        {DateText::formatted(timed, us), "Mar 5, 2024, 14:30"},
        {DateText::compact(timed, us), "Mar 5, 14:30"},
        {*DateText::range(Day{2024, 1, 2}, Day{2024, 12, 31}, us), "Jan 2, 2024 \u2013 Dec 31, 2024"},
        {DateText::tick(Day{2024, 3, 1}, DateText::Tick::year, us), "2024"},
        {DateText::tick(Day{2024, 3, 1}, DateText::Tick::month, us), "Mar 2024"},
        {DateText::tick(Day{2024, 3, 9}, DateText::Tick::day, us), "Mar 9"},
        // Far ends of the calendar still read as their own day.
        {DateText::day(Day{1900, 1, 1}, us), "Jan 1, 1900"},
        {DateText::day(Day{2099, 12, 31}, us), "Dec 31, 2099"},
    });
    EXPECT_FALSE(DateText::range(std::nullopt, Day{2024, 12, 31}, us));
    EXPECT_FALSE(DateText::range(Day{2024, 1, 2}, std::nullopt, us));
}

// The same figures in five locales: each takes its own percent style, separators, currency
// pattern and date order instead of pieces glued by hand.
TEST(Format, FollowsTheLocale) {
    struct Row {
        const char* locale;
        const char* percent;   // 0.125, 1 digit
        const char* money;     // 1,234.5 USD
        const char* date;      // 2024-03-05
        const char* monthTick; // March 2024
        const char* full;      // 2024-03-05 with its weekday and month written out
    };
    const Row rows[] = {
        {"en_US", "12.5%", "$1,234.50", "Mar 5, 2024", "Mar 2024", "Tuesday, March 5, 2024"},
        {"de_DE", "12,5\u00a0%", "1.234,50\u00a0$", "5. M\u00e4rz 2024", "M\u00e4rz 2024", "Dienstag, 5. M\u00e4rz 2024"},
        {"fr_FR", "12,5\u00a0%", "1\u202f234,50\u00a0$US", "5 mars 2024", "mars 2024", "mardi 5 mars 2024"},
        {"tr_TR", "%12,5", "$1.234,50", "5 Mar 2024", "Mar 2024", "5 Mart 2024 Sal\u0131"},
        {"ja_JP", "12.5%", "$1,234.50", "2024\u5e743\u67085\u65e5", "2024\u5e743\u6708",
         "2024\u5e743\u67085\u65e5\u706b\u66dc\u65e5"},
    };
    for (const auto& r : rows) {
        const QLocale l(r.locale);
        EXPECT_EQ(Format::percent(0.125, 1, l), r.percent) << r.locale;
        EXPECT_EQ(Format::money(Money{1'234'500'000}, cur("USD"), true, l), r.money) << r.locale;
        EXPECT_EQ(DateText::day(Day{2024, 3, 5}, l), r.date) << r.locale;
        EXPECT_EQ(DateText::tick(Day{2024, 3, 5}, DateText::Tick::month, l), r.monthTick) << r.locale;
        EXPECT_EQ(DateText::full(Day{2024, 3, 5}, l), r.full) << r.locale;
    }
}

// Counts, quantities and plain figures of up to four significant digits in the reader's locale:
// its grouping, decimal mark and minus sign, never a comma and a point written in by hand.
TEST(Format, CountsQuantitiesAndSignificantFiguresFollowTheLocale) {
    using qm::core::Quantity;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* locale;
        std::vector<std::string> counts;        // 0, 7, 1204, -1234567
        std::vector<std::string> quantities;    // 1234567 shares, 1.5 coins, 1234.125, 0.0001
        std::vector<std::string> significant;   // -8.19, 0.77172, 52.166, 1234.56, 12345.6, 0, -0.0042, NaN
    };
    const Row rows[] = {
        {"en_US",
         {"0", "7", "1,204", "-1,234,567"},
         {"1,234,567", "1.5", "1,234.125", "0.0001"},
         {"-8.19", "0.7717", "52.17", "1,235", "12,350", "0", "-0.0042", dash}},
        {"de_DE",
         {"0", "7", "1.204", "-1.234.567"},
         {"1.234.567", "1,5", "1.234,125", "0,0001"},
         {"-8,19", "0,7717", "52,17", "1.235", "12.350", "0", "-0,0042", dash}},
        // A locale whose minus is the minus sign, not a hyphen.
        {"sv_SE",
         {"0", "7", "1\u00a0204", "\u22121\u00a0234\u00a0567"},
         {"1\u00a0234\u00a0567", "1,5", "1\u00a0234,125", "0,0001"},
         {"\u22128,19", "0,7717", "52,17", "1\u00a0235", "12\u00a0350", "0", "\u22120,0042", dash}},
    };
    for (const auto& r : rows) {
        const QLocale l(r.locale);
        std::vector<std::string> counts, quantities, significant;
        for (int64_t n : {int64_t(0), int64_t(7), int64_t(1204), int64_t(-1234567)}) counts.push_back(Format::count(n, l));
        for (const Quantity& q : {Quantity{1234567, 0}, Quantity{150, 2}, Quantity{1234125, 3}, Quantity{1, 4}})
            quantities.push_back(Format::quantity(q.decimal(), l));
        for (double v : {-8.19, 0.77172, 52.166, 1234.56, 12345.6, 0.0, -0.0042, nan})
            significant.push_back(Format::significant(v, 4, l));
        EXPECT_EQ(counts, r.counts) << r.locale;
        EXPECT_EQ(quantities, r.quantities) << r.locale;
        EXPECT_EQ(significant, r.significant) << r.locale;
    }
}

// A date in short figures keeps the locale's order and separators, its year in two digits, and a
// moment's time after it: "3/5/24" in United States English, never "2024-03-05" in one column and
// "Mar 5, 2024" in the next.
TEST(Format, ADateInShortFiguresFollowsTheLocale) {
    const Moment plain{Day{2024, 3, 5}, std::nullopt};
    const Moment timed{Day{2024, 12, 31}, 14 * 60 + 30};
    struct Row {
        const char* locale;
        const char* plain;
        const char* timed;
    };
    const Row rows[] = {
        {"en_US", "3/5/24", "12/31/24, 14:30"},
        {"de_DE", "5.3.24", "31.12.24, 14:30"},
        {"en_GB", "05/03/24", "31/12/24, 14:30"},
        {"ja_JP", "24/3/5", "24/12/31, 14:30"},
    };
    for (const auto& r : rows) {
        const QLocale l(r.locale);
        EXPECT_EQ(DateText::numeric(plain, l), r.plain) << r.locale;
        EXPECT_EQ(DateText::numeric(timed, l), r.timed) << r.locale;
    }
}

// The C locale (a Linux session without a language) writes dates as United States English does,
// the long ones too: never the day before the month in one place and after it in another.
TEST(Format, DatesInTheCLocaleReadOneWay) {
    const QLocale c = QLocale::c();
    expectAll({
        {DateText::day(Day{2024, 12, 31}, c), "Dec 31, 2024"},
        {DateText::full(Day{2024, 12, 31}, c), "Tuesday, December 31, 2024"},
    });
}

// The same kind of figure reads one way wherever it comes from: counts and amounts in sentences the
// engine wrote, signed differences, exact millionths and times of the local clock.
TEST(Format, FiguresFromElsewhereTakeTheDesignSystemsForms) {
    const QLocale de(QLocale::German, QLocale::Germany);
    expectAll({
        // Counts in a sentence: grouped, while dates, decimals, names and ids keep their digits.
        {Format::groupedCounts("85589 candidates on 2515 closes: 1200 ranked, 300 ordered.", us),
         "85,589 candidates on 2,515 closes: 1,200 ranked, 300 ordered."},
        {Format::groupedCounts("85589 candidates on 2515 closes", de), "85.589 candidates on 2.515 closes"},
        {Format::groupedCounts("on 2016-01-04 at 0.12345, id #12345, SYN12345, x_12345, 12:30, 12345.6", us),
         "on 2016-01-04 at 0.12345, id #12345, SYN12345, x_12345, 12:30, 12345.6"},
        {Format::groupedCounts("(12345)", us), "(12,345)"},
        // A chance never rounds to a certainty: one more digit, then "more than" or "less than".
        {Format::chance(0.9996, 0, us), "more than 99.9%"},
        {Format::chance(0.9996, 1, us), "more than 99.9%"},
        {Format::chance(0.996, 0, us), "99.6%"},
        {Format::chance(0.994, 0, us), "99%"},
        {Format::chance(0.0004, 0, us), "less than 0.1%"},
        {Format::chance(0.004, 0, us), "0.4%"},
        {Format::chance(1.0, 0, us), "100%"},
        {Format::chance(0.0, 1, us), "0.0%"},
        {Format::chance(0.9996, 1, de), "more than 99,9\u00a0%"},
        {Format::chance(std::nullopt, 0, us), dash},
        // Counts the engine grouped with commas take the locale's grouping; lists and decimals don't.
        {Format::groupedCounts("The best 303 trades of 6,044 made 1,234,567 in 1,2,3 or 12,34 or 6,044.5", de),
         "The best 303 trades of 6.044 made 1.234.567 in 1,2,3 or 12,34 or 6,044.5"},
        {Format::groupedCounts("6,044, 1,0000 and $1,234", us), "6,044, 1,0000 and $1,234"},
        {Format::groupedCounts("", us), ""},
        // Amounts with a code: the locale's money text, fraction digits as written.
        {Format::currencyAmounts("Best made 287,039.86 USD, while all made 1,200 USD.", us),
         "Best made $287,039.86, while all made $1,200."},
        {Format::currencyAmounts("Closed P&L -1,234.50 EUR \u2192 99 EUR", us), "Closed P&L -\u20ac1,234.50 \u2192 \u20ac99"},
        {Format::currencyAmounts("Closed P&L 287,039.86 USD", de), "Closed P&L 287.039,86\u00a0$"},
        // Not an amount: a code glued to more letters, a number inside a word, no code at all.
        {Format::currencyAmounts("12 USDT, A12 USD, 12 usd, 2024 trades", us), "12 USDT, A12 USD, 12 usd, 2024 trades"},
        // Signed differences.
        {Format::signedRatio(1.25, 2, us), "+1.25"},
        {Format::signedRatio(-0.5, 1, us), "-0.5"},
        {Format::signedRatio(0, 1, us), "0.0"},
        {Format::signedRatio(-2.5, 1, de), "-2,5"},
        {Format::signedRatio(std::nullopt, 1, us), dash},
        // Millionths, exactly.
        {Format::micros(467100007, us), "467.100007"},
        {Format::micros(46710000, us), "46.71"},
        {Format::micros(-100000000000, us), "-100,000"},
        {Format::micros(9500000, de), "9,5"},
        {Format::paramValue(10, de), "10"},
        {Format::paramValue(9.5, de), "9,5"},
    });
}

TEST(Format, ADateFieldWritesADayAsTheDayTextDoes) {
    // A field's format in Qt's letters gives, with Qt's month names, the text every view writes.
    struct Field {
        const char* locale;
        const char* format;  // empty: only the text is checked
    };
    for (const auto& f : std::vector<Field>{{"en_US", "MMM d, yyyy"}, {"de_DE", "d. MMM yyyy"}, {"en_GB", "d MMM yyyy"},
                                            {"fr_FR", ""}, {"ja_JP", ""}, {"es_ES", ""}}) {
        const QLocale locale(QString::fromLatin1(f.locale));
        const std::string format = DateText::fieldFormat(locale);
        if (*f.format) {
            EXPECT_EQ(format, f.format) << f.locale;
        }
        for (const Day d : {Day{2024, 12, 31}, Day{2015, 1, 2}, Day{2016, 5, 4}})
            EXPECT_EQ(locale.toString(QDate(d.year, d.month, d.day), QString::fromStdString(format)).toStdString(),
                      DateText::day(d, locale))
                << f.locale << " " << d.iso();
    }
}

TEST(Format, TimesOfTheLocalClockReadAsMoments) {
    // 2024-03-05 14:30 local time, whatever the zone the test runs in.
    const QDateTime local(QDate(2024, 3, 5), QTime(14, 30, 59));
    const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
    EXPECT_EQ(DateText::local(at), (Moment{Day{2024, 3, 5}, 14 * 60 + 30}));
    const QLocale de(QLocale::German, QLocale::Germany);
    expectAll({
        {DateText::formatted(at, us), "Mar 5, 2024, 14:30"},
        {DateText::compact(at, us), "Mar 5, 14:30"},
        {DateText::formatted(at, de), DateText::day(Day{2024, 3, 5}, de) + ", 14:30"},
    });
}
