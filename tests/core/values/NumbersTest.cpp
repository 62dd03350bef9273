/*
 * Checks exact decimal arithmetic and the number types built on it. Text is parsed to a decimal,
 * which is scaled by a million and rounded half to even into the 64-bit integer behind money and
 * rates. Results that do not fit come back empty, except that whole dollars out of range throw.
 * Quantities carry their own number of decimals, so their comparison, pricing and formatting have
 * to bring different scales together.
 */
#include <gtest/gtest.h>

#include "core/values/Values.h"

using namespace qm::core;

namespace {
// An empty result should mean only that the scaled number does not fit, so a text that fails to
// parse is recorded as a test failure first.
std::optional<int64_t> scaled(const char* text) {
    auto d = Decimal::parse(text);
    EXPECT_TRUE(d) << text;
    return d ? scaledInteger(*d) : std::nullopt;
}
}  // namespace

TEST(Decimal, ParsesPlainDecimalText) {
    // The expected text is in plain form: exponents are written out, needless zeros and a plus
    // sign go, and -0 becomes 0. The limit of 38 digits counts significant digits only, which is
    // why a one with 42 zeros passes and 39 mixed digits do not.
    struct Case {
        const char* text;
        const char* plain;  // nullptr: refused
    } cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"1.50", "1.5"},
        {"0.05", "0.05"},
        {"+12", "12"},
        {".5", "0.5"},
        {"1.", "1"},
        {"-2.5e3", "-2500"},
        {"25E-4", "0.0025"},
        {"100", "100"},
        {"007.10", "7.1"},
        // 38 significant digits, and trailing zeros that are not significant digits.
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
        {"1000000000000000000000000000000000000000000", "1000000000000000000000000000000000000000000"},
        {"123456789012345678901234567890123456789", nullptr},  // 39 digits
        {"", nullptr},
        {".", nullptr},
        {"-", nullptr},
        {"1e", nullptr},
        {"1e+", nullptr},
        {"1.2.3", nullptr},
        {" 1", nullptr},
        {"1 ", nullptr},
        {"1,000", nullptr},
        {"nan", nullptr},
        {"inf", nullptr},
        {"0x10", nullptr},
        {"1e999999", nullptr},
    };
    for (const auto& c : cases) {
        auto d = Decimal::parse(c.text);
        if (!c.plain) {
            EXPECT_FALSE(d) << c.text;
        } else {
            // Must be fatal, as the next line dereferences the result.
            ASSERT_TRUE(d) << c.text;
            EXPECT_EQ(d->text(), c.plain) << c.text;
        }
    }
}

TEST(Decimal, ScalesToMillionthsHalfToEven) {
    // Ties go to the even neighbour: 1.5 millionths become 2, and 2.5 become 2 as well. The range
    // is checked after rounding, so a fraction just past the limit can still fit: ...807.4 rounds
    // down to the largest integer, while ...807.5 rounds up to 2^63 and is refused. Digits far
    // beyond the tie count too, as 0.50000000000001 rounds to 1.
    struct Case {
        const char* text;
        std::optional<int64_t> micros;
    } cases[] = {
        {"0.0000005", 0},
        {"0.0000015", 2},
        {"0.0000025", 2},
        {"-0.0000015", -2},
        {"-0.0000025", -2},
        {"0.00000050000000000001", 1},  // just above the tie
        {"1.5", 1'500'000},
        {"100000", 100'000'000'000},
        {"1e-40", 0},
        {"9223372036854.775807", INT64_MAX},
        {"9223372036854.7758074", INT64_MAX},
        {"9223372036854.7758075", std::nullopt},  // rounds to 2^63
        {"-9223372036854.775808", INT64_MIN},
        {"-9223372036854.7758085", INT64_MIN},  // tie to the even neighbour, inside the range
        {"-9223372036854.775809", std::nullopt},
        {"1e13", std::nullopt},                 // 10^19 after scaling
        {"99999999999999999999999999999999999999", std::nullopt},
        {"1e100000", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(scaled(c.text), c.micros) << c.text;
}

TEST(Decimal, RoundsDivisionHalfToEven) {
    // The sign does not change which way a tie goes: 7 / 2 = 3.5 gives 4 and 7 / -2 gives -4.
    // Quotients that are no tie, such as 20 / 3, go to the nearest integer.
    struct Case {
        int64_t a, b, q;
    } cases[] = {
        {5, 10, 0},   {15, 10, 2},   {25, 10, 2},   {-15, 10, -2}, {-25, 10, -2},
        {7, 2, 4},    {-7, 2, -4},   {7, -2, -4},   {-7, -2, 4},   {10, 3, 3},
        {20, 3, 7},   {-20, 3, -7},  {0, 7, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int64_t>(divideRoundHalfEven(c.a, c.b)), c.q) << c.a << "/" << c.b;
}

TEST(Money, ScalesDecimalsAndDescribesItself) {
    EXPECT_EQ(Money::fromDecimal(*Decimal::parse("9223372036854.775807")), Money{INT64_MAX});
    EXPECT_EQ(Money::fromDecimal(*Decimal::parse("9223372036854.7758075")), std::nullopt);
    // -12,345,678.5 millionths is a tie and goes to the even -12,345,678, not away from zero.
    EXPECT_EQ(Money::fromDecimal(*Decimal::parse("-12.3456785")), Money{-12'345'678});
    EXPECT_EQ(Money{1'500'000}.description(), "1.5");
    EXPECT_EQ(Money{-250'000}.description(), "-0.25");
    EXPECT_EQ(Money::zero().description(), "0");
    // The smallest integer has no positive counterpart in 64 bits, so the text cannot be made by
    // simply negating it.
    EXPECT_EQ(Money{INT64_MIN}.description(), "-9223372036854.775808");
    EXPECT_EQ(Money{1'500'000}.decimal().text(), "1.5");
    EXPECT_DOUBLE_EQ(Money{1'500'000}.asDollars(), 1.5);
    EXPECT_EQ(Ppm{10'000}.description(), "0.01");
    EXPECT_EQ(Ppm{10'000}.fraction().text(), "0.01");
    EXPECT_LT(Money{-1}, Money{0});
    EXPECT_LT(Ppm{5}, Ppm{6});
}

TEST(Money, WholeUnitsAreRefusedOutsideTheRange) {
    // The static_assert also requires that the conversion can run at compile time.
    static_assert(Money::dollars(100'000).micros == 100'000'000'000);
    EXPECT_EQ(Money::dollars(9'223'372'036'854).micros, 9'223'372'036'854'000'000);
    EXPECT_EQ(Money::dollars(-9'223'372'036'854).micros, -9'223'372'036'854'000'000);
    // 9,223,372,036,855 × 1,000,000 passes the 64-bit limit of 9,223,372,036,854,775,807, while
    // one dollar less stays under it.
    EXPECT_THROW(Money::dollars(9'223'372'036'855), std::out_of_range);
    EXPECT_THROW(Money::dollars(-9'223'372'036'855), std::out_of_range);
}

TEST(Quantity, PricesOneUnit) {
    // A quantity is steps × 10^-decimals, so the unit price is total × 10^decimals / steps,
    // rounded half to even. For {150, 2} worth 3,000,000 that is 300,000,000 / 150 = 2,000,000.
    // Zero steps have no price, even for a total of zero. A huge scale matters only through its
    // result: {1, 30} fails for a total of 1 but gives 0 for a total of 0, and {1, -40} rounds
    // down to 0.
    struct Case {
        Quantity q;
        int64_t total;
        std::optional<int64_t> price;
    } cases[] = {
        {{3, 0}, 100'000'000, 33'333'333},
        {{0, 0}, 100'000'000, std::nullopt},
        {{0, 8}, 0, std::nullopt},
        {{-2, 0}, 10'000'000, -5'000'000},
        {{150, 2}, 3'000'000, 2'000'000},      // 1.5 units worth 3
        {{1, 8}, 1, 100'000'000},              // 0.00000001 coins worth a millionth: 100 a coin
        {{2, 0}, 5, 2},                        // 2.5 micros rounds to even
        {{2, 0}, 7, 4},                        // 3.5 micros rounds to even
        {{1, -3}, 5'000'000'000, 5'000'000},   // a thousand units worth 5,000
        {{1, 8}, INT64_MAX, std::nullopt},     // beyond 64 bits
        {{1, 30}, 1, std::nullopt},
        {{1, 30}, 0, 0},
        {{INT64_MAX, 0}, INT64_MAX, 1},
        {{1, -40}, INT64_MAX, 0},
    };
    for (const auto& c : cases) {
        auto p = c.q.priceOf(Money{c.total});
        EXPECT_EQ(p ? std::optional<int64_t>(p->micros) : std::nullopt, c.price)
            << c.q.steps << "e-" << c.q.decimals << " worth " << c.total;
    }
}

TEST(Quantity, OrdersByValueButComparesFieldByField) {
    // Both are 1.5, so neither is less, yet they are unequal because steps and decimals differ. An
    // ordered container would treat them as one key and a hashed one as two.
    Quantity a{150, 2}, b{15, 1};
    EXPECT_NE(a, b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(a >= b);
    EXPECT_EQ(Quantity::compare(a, b), 0);
    EXPECT_NE(std::hash<Quantity>()(a), std::hash<Quantity>()(b));
    // Comparing needs a common scale without overflow: 10^20 does not fit in 64 bits, and the
    // distance between INT32_MIN and INT32_MAX does not fit in 32.
    struct Case {
        Quantity x, y;
        int order;
    } cases[] = {
        {{1, 0}, {2, 0}, -1},
        {{1, 0}, {99, 2}, 1},
        {{-1, 0}, {-99, 2}, -1},
        {{-1, 0}, {1, 8}, -1},
        {{0, 0}, {0, 8}, 0},
        {{1, 8}, {0, 0}, 1},
        {{1, -20}, {INT64_MAX, 0}, 1},     // 10^20 against 9.2 × 10^18
        {{-1, -20}, {INT64_MIN, 0}, -1},
        {{INT64_MAX, 0}, {INT64_MAX, 1}, 1},
        {{1, INT32_MIN}, {1, INT32_MAX}, 1}, // exponents far apart do not overflow
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Quantity::compare(c.x, c.y), c.order) << c.x.steps << "e-" << c.x.decimals;
        // Swapping the operands must flip the sign, so each case tests both directions.
        EXPECT_EQ(Quantity::compare(c.y, c.x), -c.order) << c.x.steps << "e-" << c.x.decimals;
    }
}

TEST(Quantity, FormatsWithGroupingAndNoTrailingZeros) {
    struct Case {
        Quantity q;
        const char* text;
    } cases[] = {
        {{1, 8}, "0.00000001"},   {{100, 2}, "1"},          {{150, 2}, "1.5"},
        {{1234567, 0}, "1,234,567"}, {{-1234567, 3}, "-1,234.567"}, {{0, 4}, "0"},
        {{123, 0}, "123"},        {{1000, 0}, "1,000"},     {{5, -3}, "5,000"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.q.formatted(), c.text) << c.q.steps;
    // The first argument groups the thousands and the second marks the decimals.
    EXPECT_EQ((Quantity{1234567, 2}).formatted(".", ","), "12.345,67");
    EXPECT_DOUBLE_EQ((Quantity{150, 2}).units(), 1.5);
}

TEST(Currency, AcceptsThreeCapitalLetters) {
    for (const char* ok : {"USD", "EUR", "JPY", "AAA", "ZZZ"}) EXPECT_TRUE(Currency::fromRaw(ok)) << ok;
    // The last text is three bytes long, a two-byte letter and a U, so a check of the length alone
    // would let it through.
    for (const char* bad : {"Usd", "usd", "US", "USDX", "", "U1D", "US ", "ÄUS", "\xC3\x84U"})
        EXPECT_FALSE(Currency::fromRaw(bad)) << bad;
    // The explicit length keeps the zero byte in the view; a plain literal would end at `US` and
    // only repeat the test for short text.
    EXPECT_FALSE(Currency::fromRaw(std::string_view("US\0", 3)));
    EXPECT_FALSE(Currency::fromRaw("JPY")->hasCents());
    EXPECT_FALSE(Currency::fromRaw("KRW")->hasCents());
    EXPECT_TRUE(Currency::fromRaw("EUR")->hasCents());
    EXPECT_EQ(Currency::usd().rawValue(), "USD");
    EXPECT_LT(*Currency::fromRaw("EUR"), *Currency::fromRaw("USD"));
}

TEST(SecurityID, DescribesItsInteger) {
    EXPECT_EQ(SecurityID{-42}.description(), "-42");
    EXPECT_EQ(SecurityID{INT64_MAX}.description(), "9223372036854775807");
    EXPECT_LT(SecurityID{1}, SecurityID{2});
}

TEST(Money, ParsesDecimalTextInUnits) {
    // The text is in whole units and the result in millionths. Malformed text and amounts out of
    // range both come back empty, so a caller cannot tell them apart from the result.
    struct Case {
        const char* text;
        std::optional<int64_t> micros;
    } cases[] = {
        {"1234.5", 1'234'500'000},
        {"-0.25", -250'000},
        {"0.0000025", 2},
        {"1e3", 1'000'000'000},
        {"9223372036854.775807", INT64_MAX},
        {"9223372036854.7758075", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"$5", std::nullopt},
        {"5 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto m = Money::parse(c.text);
        EXPECT_EQ(m ? std::optional<int64_t>(m->micros) : std::nullopt, c.micros) << c.text;
    }
}

TEST(Ppm, ScalesFractionsAndPercents) {
    EXPECT_EQ(Ppm::fromFraction(*Decimal::parse("0.005")), Ppm{5000});
    // A negative shift moves the decimal point left: 0.5 percent becomes 0.005, which is 5,000
    // parts per million.
    EXPECT_EQ(Ppm::fromFraction(Decimal::parse("0.5")->scaledBy(-2)), Ppm{5000});  // 0.5 %
    EXPECT_EQ(Ppm::fromFraction(Decimal::parse("2.5")->scaledBy(-4)), Ppm{250});   // 2.5 bps
    // 0.25 parts per million rounds to 0 and is not an error.
    EXPECT_EQ(Ppm::fromFraction(Decimal::parse("0.00000025")->scaledBy(0)), Ppm{0});
    EXPECT_EQ(Ppm::fromFraction(*Decimal::parse("1e13")), std::nullopt);
    // The way back: 0.005 shifted by two places is 0.5 percent.
    EXPECT_EQ(Ppm{5000}.fraction().scaledBy(2).text(), "0.5");
}

TEST(Decimal, ScalesExtremeExponentsWithoutOverflow) {
    // The value is the first argument × 10^second, and scaling adds 6 to the exponent. INT32_MAX +
    // 6 would overflow 32 bits, so the sum needs care at both ends: too large gives no result,
    // vanishingly small gives 0.
    EXPECT_EQ(Decimal(1, INT32_MAX).scaledInteger(6), std::nullopt);
    EXPECT_EQ(Decimal(1, INT32_MIN).scaledInteger(6), 0);
    EXPECT_EQ(Decimal(-7, -7).scaledInteger(6), -1);  // -0.7 rounds to -1
    EXPECT_EQ(Decimal(5, -7).scaledInteger(6), 0);    // 0.5 rounds to even 0
}
