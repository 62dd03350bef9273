// The holding period of a trade in dates.
#include <gtest/gtest.h>

#include "kit/Trades/TradeFormat.h"
#include "kit/Trades/TradeRuns.h"

using namespace qm;

// Formats holding periods and compares the text with what an American reader expects: an open
// trade reads since its entry, and a trade closed on its entry day reads as one date.
TEST(TradeFormat, HeldReadsSinceOneDateOrAnInterval) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(kit::TradeFormat::held(test::trade({.entry = "2024-01-05"}), us), "Since Jan 5, 2024");
    EXPECT_EQ(kit::TradeFormat::held(test::trade({.entry = "2024-01-05", .exit = "2024-01-05"}), us), "Jan 5, 2024");
    // Only fragments are compared, which leaves the sign between the two dates open.
    const std::string days = kit::TradeFormat::held(test::trade({.entry = "2024-01-05", .exit = "2024-01-09"}), us);
    EXPECT_NE(days.find("Jan 5"), std::string::npos) << days;
    EXPECT_NE(days.find("9, 2024"), std::string::npos) << days;
    EXPECT_EQ(days.find("Since"), std::string::npos) << days;
    // Searching from both ends finds the same place only if the year occurs once.
    EXPECT_EQ(days.find("2024"), days.rfind("2024")) << "the shared year is written once: " << days;
    const std::string years = kit::TradeFormat::held(test::trade({.entry = "2023-12-28", .exit = "2024-01-03"}), us);
    EXPECT_NE(years.find("2023"), std::string::npos) << years;
    EXPECT_NE(years.find("2024"), std::string::npos) << years;
}
