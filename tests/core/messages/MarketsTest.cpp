/*
 * Checks Markets, a set held as bits in rawValue: 1 exchange, 2 crypto, 4 futures, 8 forex. The
 * tests cover its JSON forms, its reading errors and the values derived from the bits.
 */
#include <gtest/gtest.h>

#include "core/messages/Markets.h"
#include "tests/core/messages/MessageTesting.h"

using namespace qm::core;
using namespace qm::core::testing;

// Each name only sets a bit, so repeats and list order are lost: forex, forex, futures, crypto
// gives 8 + 4 + 2 = 14 and is written in bit order.
TEST(Markets, ReadsBothFormsAndWritesTheShortestForm) {
    struct Case {
        const char* json;
        int64_t raw;
        const char* written;
    } cases[] = {
        {R"("both")", 3, R"("both")"},
        {R"(["exchange","crypto"])", 3, R"("both")"},
        {R"("exchange")", 1, R"("exchange")"},
        {R"("crypto")", 2, R"("crypto")"},
        {R"(["crypto"])", 2, R"("crypto")"},
        {R"(["futures"])", 4, R"(["futures"])"},
        {R"(["exchange","forex"])", 9, R"(["exchange","forex"])"},
        {R"(["forex","exchange"])", 9, R"(["exchange","forex"])"},
        {R"(["forex","forex","futures","crypto"])", 14, R"(["crypto","futures","forex"])"},
    };
    for (const auto& c : cases) {
        auto m = read<Markets>(c.json);
        EXPECT_EQ(m.rawValue, c.raw) << c.json;
        EXPECT_EQ(write(m), c.written) << c.json;
    }
    EXPECT_EQ(write(Markets{}), "[]");
    // Bit 16 has no name and is skipped in writing.
    EXPECT_EQ(write(Markets{16 | 4}), R"(["futures"])");
}

// Only exchange, crypto and both may stand as a bare string. Futures and forex need a list, where
// both is not accepted.
TEST(Markets, ThreeErrorMessages) {
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {R"("futures")", "unknown markets `futures`"},
        {R"("forex")", "unknown markets `forex`"},
        {R"("Exchange")", "unknown markets `Exchange`"},
        {R"(["exchange","stocks","bonds"])", "unknown market `stocks`"},
        {R"(["both"])", "unknown market `both`"},
        {R"([])", "no markets"},
        {R"(3)", "expected a list, found a number"},
        {R"(["exchange",3])", "1: expected a string, found a number"},
    };
    for (const auto& c : cases) EXPECT_EQ(readError<Markets>(c.json), c.error) << c.json;
}

TEST(Markets, DerivedValues) {
    EXPECT_EQ(Markets::crypto().daysPerYear(), 365);
    EXPECT_EQ(Markets::both().daysPerYear(), 365);
    EXPECT_EQ(Markets{2 | 8}.daysPerYear(), 365);
    // None of these sets has the crypto bit; 13 is 1 + 4 + 8.
    for (int64_t raw : {1, 4, 8, 13}) EXPECT_EQ(Markets{raw}.daysPerYear(), 252) << raw;
    EXPECT_TRUE(Markets{12}.holdsFutures() && Markets{12}.holdsForex() && !Markets{12}.holdsCoins());
    // No sets at all gives exchange, not an empty set.
    EXPECT_EQ(Markets::of({}), Markets::exchange());
    EXPECT_EQ(Markets::of({Markets::crypto(), Markets{4 | 8}}).rawValue, 14);
}
