// The import folder's numbers, days and times as its fast writers give them, against the texts
// the general formatters give (the folder's text must not change with the writer).
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <random>
#include <string>

#include "core/values/Decimal.h"
#include "engine/data/TextScan.h"

using namespace qm::engine::data;

namespace {

std::string micros(int64_t v) {
    char buf[32];
    return std::string(buf, writeMicros(buf, v));
}

std::string integer(int64_t v) {
    char buf[32];
    return std::string(buf, writeInteger(buf, v));
}

}  // namespace

TEST(TextWrite, MicrosAreTheShortestExactDecimal) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {1, "0.000001"},
        {-1, "-0.000001"},
        {10, "0.00001"},
        {500'000, "0.5"},
        {-500'000, "-0.5"},
        {1'000'000, "1"},
        {12'340'000, "12.34"},
        {185'640'000, "185.64"},
        {100'000'000'000, "100000"},
        {1'000'001, "1.000001"},
        {9'999'999, "9.999999"},
        {10'000'000, "10"},
        {99'500'000, "99.5"},
        {100'000'000, "100"},
        {999'000'001, "999.000001"},
        {1'000'000'000, "1000"},
        {9'999'990'000, "9999.99"},
        {10'000'000'000, "10000"},
        {-10'000'050'000, "-10000.05"},
        {INT64_MAX, "9223372036854.775807"},
        {INT64_MIN, "-9223372036854.775808"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(micros(value), text) << value;
        EXPECT_EQ(micros(value), qm::core::fixedPointText(value, 6)) << value;
    }
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200'000; ++i) {
        // Every magnitude, with and without trailing zeros.
        int64_t v = static_cast<int64_t>(rng() >> (rng() % 64));
        if (i % 3 == 0) v -= v % 10'000;
        if (i % 2) v = -v;
        ASSERT_EQ(micros(v), qm::core::fixedPointText(v, 6)) << v;
    }
}

TEST(TextWrite, WholeNumbersDaysAndTimesMatchTheirGeneralForms) {
    for (int64_t v : {int64_t(0), int64_t(7), int64_t(-42), int64_t(1234567890123), INT64_MAX, INT64_MIN})
        EXPECT_EQ(integer(v), std::to_string(v));
    char buf[32];
    // Every day from 1899 to 2101, and the far ends of the calendar.
    for (DayNumber d = dayNumber(qm::core::Day{1899, 1, 1}); d <= dayNumber(qm::core::Day{2101, 12, 31}); ++d)
        ASSERT_EQ(std::string(buf, writeIsoDay(buf, d)), dayOf(d).iso()) << d;
    for (DayNumber d : {dayNumber(qm::core::Day{1, 1, 1}), dayNumber(qm::core::Day{9999, 12, 31}), DayNumber(-800'000),
                        DayNumber(3'000'000)})
        EXPECT_EQ(std::string(buf, writeIsoDay(buf, d)), dayOf(d).iso()) << d;
    for (int m : {0, 5, 59, 60, 570, 959, 1439, 1440, -5})
        EXPECT_EQ(std::string(buf, writeHhmm(buf, m)), hhmm(m)) << m;
}

TEST(TextScan, PricesAreReadExactlyToTheMillionth) {
    struct Case {
        const char* text;
        std::optional<int64_t> micros;
        bool rounded;
    };
    const Case cases[] = {
        {"12", 12'000'000, false},
        {"-0.5", -500'000, false},
        {"+1.25", 1'250'000, false},
        {".5", 500'000, false},
        {"7.", 7'000'000, false},
        {"0.0000005", 0, true},          // half to even: down to 0
        {"0.0000015", 2, true},          // half to even: up to 2
        {"0.00000150", 2, true},
        {"0.0000025", 2, true},
        {"0.00000251", 3, true},
        {"1.1234560000", 1'123'456, false},
        {"9223372036854.775807", INT64_MAX, false},
        {"-9223372036854.775808", INT64_MIN, false},
        {"9223372036854.775808", std::nullopt, false},  // one millionth too many
        {"999999999999999999", std::nullopt, false},    // 18 digits: out of range as micros
        {"1000000000000000000", std::nullopt, false},   // 19 digits
        {"1e3", 1'000'000'000, false},
        {"2.5E-7", 0, true},
        {"", std::nullopt, false},
        {"-", std::nullopt, false},
        {"1.2.3", std::nullopt, false},
        {"12a", std::nullopt, false},
    };
    for (const auto& c : cases) {
        bool rounded = false;
        EXPECT_EQ(parseMicros(c.text, &rounded), c.micros) << c.text;
        EXPECT_EQ(rounded, c.rounded) << c.text;
    }
    // Every number the import folder's writer gives reads back as itself.
    std::mt19937_64 rng(11);
    for (int i = 0; i < 100'000; ++i) {
        const int64_t v = static_cast<int64_t>(rng() >> (rng() % 64)) * (i % 2 ? -1 : 1);
        ASSERT_EQ(parseMicros(micros(v)), v) << v;
    }
}

// The quick readers of the common forms either give what the general readers give or leave the
// text to them; the cell splitter matches splitCells on every line without quotes.
TEST(TextScan, QuickReadersAgreeWithTheGeneralOnes) {
    const char* texts[] = {"12",         "0",          "007",          ".5",          "7.",          "1.123456",
                           "1.1234567",  "-1",         "+1",           " 1",          "1 ",          "",
                           ".",          "1.2.3",      "1e3",          "$5",          "\"5\"",       "123456789012.5",
                           "1234567890123", "999999999999999999", "1000000000000000000", "99999999999999999999",
                           "12a",        "2020-01-02", "2020-1-02",    "2020-02-30",  "0000-00-00",  "2020/01/02",
                           " 2020-01-02", "20200102",  "2020-01-0x"};
    for (const char* t : texts) {
        int64_t v = -1;
        if (plainMicros(t, v)) {
            bool rounded = false;
            EXPECT_EQ(parseMicros(t, &rounded), std::optional<int64_t>(v)) << t;
            EXPECT_FALSE(rounded) << t;
        }
        if (plainInteger(t, v)) {
            EXPECT_EQ(parseInteger(t), std::optional<int64_t>(v)) << t;
        }
        int y = 0, m = 0, d = 0;
        if (plainIsoDigits(t, y, m, d)) {
            EXPECT_EQ(parseIsoDay(t), makeDay(y, m, d)) << t;
        }
    }
    // Which of them the quick readers take: the plain forms, nothing signed, spaced or exotic.
    int64_t v = 0;
    EXPECT_TRUE(plainMicros("7.", v) && v == 7'000'000);
    EXPECT_TRUE(plainMicros(".5", v) && v == 500'000);
    EXPECT_TRUE(plainMicros("123456789012.123456", v) && v == 123456789012123456);
    for (const char* t : {"", ".", "-1", "+1", " 1", "1.1234567", "1e3", "1234567890123"}) EXPECT_FALSE(plainMicros(t, v)) << t;
    EXPECT_TRUE(plainInteger("999999999999999999", v) && v == 999999999999999999);
    for (const char* t : {"", "-1", "1.0", "1000000000000000000"}) EXPECT_FALSE(plainInteger(t, v)) << t;

    std::vector<std::string_view> quick, general;
    std::vector<std::string> scratch;
    for (std::string_view line : {"", ",", "a", "a,b,,c,", ",,", "1,2020-01-02,1.5,2,1,1.75,100", "x;y,z"}) {
        for (char sep : {',', ';'}) {
            ASSERT_TRUE(splitPlainCells(line, sep, quick));
            ASSERT_TRUE(splitCells(line, sep, general, scratch));
            EXPECT_EQ(quick, general) << line;
        }
    }
    EXPECT_FALSE(splitPlainCells("a,\"b,c\"", ',', quick));
}

// Days read and written a month at a time give what makeDay and writeIsoDay give, in any order.
TEST(TextScan, DaysByTheMonthMatchTheGeneralForms) {
    MonthDays reader;
    IsoDayWriter writer;
    char quick[32], general[32];
    std::mt19937_64 rng(5);
    const DayNumber from = dayNumber(qm::core::Day{1899, 12, 1}), to = dayNumber(qm::core::Day{2101, 1, 31});
    DayNumber d = from;
    for (int i = 0; i < 200'000; ++i) {
        // Mostly the next few days, now and then a jump anywhere (or far outside).
        d = i % 97 == 0 ? from + static_cast<DayNumber>(rng() % static_cast<uint64_t>(to - from)) : d + static_cast<DayNumber>(rng() % 4);
        if (d > to) d = from;
        if (i % 1001 == 0) d = static_cast<DayNumber>(3'000'000);
        ASSERT_EQ(std::string(quick, writer.write(quick, d)), std::string(general, writeIsoDay(general, d))) << d;
        const qm::core::Day day = dayOf(d);
        for (int dd : {day.day, 0, 29, 30, 31, 32})
            ASSERT_EQ(reader.day(day.year, day.month, dd), makeDay(day.year, day.month, dd)) << d << " " << dd;
    }
    for (auto [y, m, dd] : {std::tuple{0, 1, 1}, {10000, 1, 1}, {2020, 0, 1}, {2020, 13, 1}, {2020, 2, 29}, {2021, 2, 29}, {1900, 2, 29}, {2000, 2, 29}})
        EXPECT_EQ(reader.day(y, m, dd), makeDay(y, m, dd)) << y << "-" << m << "-" << dd;
}

TEST(SentenceText, CountsPercentsAndChancesReadAsTheWindowsWriteThem) {
    const std::pair<int64_t, const char*> counts[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {6044, "6,044"}, {85589, "85,589"}, {1234567, "1,234,567"}, {-2515, "-2,515"},
    };
    for (const auto& [n, text] : counts) EXPECT_EQ(grouped(n), text) << n;

    struct Percent {
        double fraction;
        int digits;
        bool sign;
        const char* text;
    };
    const Percent percents[] = {
        {0.458, 1, false, "45.8%"},    {0.4575, 0, false, "46%"},       {1.6493, 1, false, "164.9%"},
        {16.5, 1, false, "1,650%"},    {-0.231, 1, false, "-23.1%"},    {0.025, 1, true, "+2.5%"},
        {-0.0004, 1, true, "0.0%"},    {0.0004, 1, true, "0.0%"},       {0, 1, true, "0.0%"},
        {9.9994, 1, false, "999.9%"},  {-12.5, 1, true, "-1,250%"},     {0.05, 2, false, "5.00%"},
        // Rounded on the decimal the figure reads as, ties to even, as the windows round.
        {0.00125, 2, false, "0.12%"},  {0.00135, 2, false, "0.14%"},    {0.9995, 1, false, "100.0%"},
        {0.0006, 1, false, "0.1%"},    {0.00005, 1, false, "0.0%"},     {0.99996, 1, false, "100.0%"},
        {9.99996, 1, false, "1,000.0%"},
    };
    for (const auto& p : percents) EXPECT_EQ(percentText(p.fraction, p.digits, p.sign), p.text) << p.fraction;

    // A chance never reads as a certainty it isn't: whole when that is safe, one digit when the
    // whole percent would read 100% or 0%, and beyond that "more than" or "less than".
    const std::pair<double, const char*> chances[] = {
        {0.97, "97%"},     {0.994, "99%"},          {0.9964, "99.6%"},          {0.9994, "99.9%"},
        {0.9995, "more than 99.9%"}, {0.99996, "more than 99.9%"}, {1.0, "100%"}, {0.0, "0%"},
        {0.004, "0.4%"},   {0.0004, "less than 0.1%"}, {0.5, "50%"},
    };
    for (const auto& [chance, text] : chances) EXPECT_EQ(chanceText(chance), text) << chance;
    EXPECT_EQ(chanceText(0.99953, 1), "more than 99.9%");
    const std::pair<double, const char*> ratios[] = {
        {1.332, "1.33"}, {0.125, "0.12"}, {0.135, "0.14"}, {-0.004, "0.00"}, {-1.5, "-1.50"}, {12500, "12,500.00"},
    };
    for (const auto& [value, text] : ratios) EXPECT_EQ(fixedText(value, 2), text) << value;
    EXPECT_EQ(chanceText(0.9985, 1), "99.8%");
}

// Money as the windows write it in a United States English locale: the symbol before the grouped
// number, the minus before the symbol, the code and a no-break space where the locale has no symbol.
TEST(TextScan, MoneyReadsAsTheWindowsWriteIt) {
    struct Amount {
        double amount;
        const char* currency;
        bool cents, sign;
        const char* text;
    };
    const Amount amounts[] = {
        {387566.2, "USD", false, false, "$387,566"},      {287039.86, "USD", true, false, "$287,039.86"},
        {-12.5, "USD", true, false, "-$12.50"},           {-0.004, "USD", true, false, "$0.00"},
        {-0.4, "USD", false, true, "$0"},                 {19, "USD", true, true, "+$19.00"},
        {-11, "EUR", true, true, "-\u20ac11.00"},        {999.999, "JPY", true, false, "\u00a51,000"},
        {1234.5, "KRW", true, false, "\u20a91,234"},     {2.675, "USD", true, false, "$2.68"},
        {2.665, "GBP", true, false, "\u00a32.66"},       {1234.5, "CHF", true, false, "CHF\u00a01,234.50"},
        {-8, "CAD", false, false, "-CA$8"},               {1e6, "XYZ", false, true, "+XYZ\u00a01,000,000"},
        {NAN, "USD", true, false, "\u2014"},
    };
    for (const auto& a : amounts)
        EXPECT_EQ(moneyText(a.amount, a.currency, a.cents, a.sign), a.text) << a.amount << " " << a.currency;
}

TEST(TextScan, CountOfCountsEveryByteAcrossItsRuns) {
    // Runs of 255 bytes are counted apart: texts all of the byte, and mixed, around those bounds.
    for (size_t size : {size_t(0), size_t(1), size_t(254), size_t(255), size_t(256), size_t(510), size_t(511), size_t(4097)}) {
        const std::string same(size, '\n');
        EXPECT_EQ(countOf(same, '\n'), size) << size;
        std::string mixed;
        size_t want = 0;
        for (size_t i = 0; i < size; ++i) {
            const bool hit = i % 3 == 0 || i % 7 == 0;
            mixed.push_back(hit ? ',' : static_cast<char>('a' + i % 20));
            want += hit;
        }
        EXPECT_EQ(countOf(mixed, ','), want) << size;
        EXPECT_EQ(countOf(mixed, '\n'), 0u) << size;
    }
    EXPECT_EQ(countOf(std::string_view("a\xff,\xff", 4), '\xff'), 2u);
}
