/*
 * Checks how the holdings answer and the answers of the two exports are read from JSON and written
 * back. Two builders make the text of a well-formed position and a well-formed holdings answer,
 * and the holdings tests paste fragments into them before calling decode or decodeError. Good
 * input is compared field by field and again after a round trip, while bad input is compared by
 * its whole error message.
 */
#include <gtest/gtest.h>

#include <string>

#include "Decode.h"
#include "core/results/Holdings.h"
#include "core/results/ReportWritten.h"
#include "core/results/TablesWritten.h"

using namespace qm::core;
using qm::test::decode;
using qm::test::decodeError;
using qm::test::roundTrip;

namespace {

// extra is pasted in before the closing brace, so it must be empty or begin with a comma. entry
// goes in as given, which lets a test send a malformed moment.
std::string position(const std::string& extra = "", const std::string& entry = "2024-03-05 09:30") {
    return R"({"id":3,"ticker":"ESM4","name":"E-mini","kind":"future","side":"SHORT","quantity":1500,"entry":")" + entry +
           R"(","cost":5000000000,"close":5100000000,"value":2000000000,"open_pnl":-50000000,"bars_held":4)" + extra + "}";
}

// positions is the JSON text of the whole array, brackets included. extra follows the last key and
// needs its own leading comma.
std::string holdings(const std::string& positions, const std::string& extra = "", const std::string& currency = "USD") {
    return R"({"date":"2024-03-05","first":"2020-01-02","last":"2024-12-31","currency":")" + currency +
           R"(","positions":)" + positions +
           R"(,"cash":1000,"short_proceeds":0,"equity":100000000000,"gross":150000000000,"net":50000000000)" + extra + "}";
}

}  // namespace

TEST(Holdings, DecodesPositionsAndTheirOptionalKeys) {
    auto h = decode<Holdings>(holdings(
        "[" + position(R"(,"decimals":1,"settled":true,"contract":"ESM4","point_value":50000000,"currency":"EUR","weight":0.02,"strategy":1)") +
            "," + position() + "]",
        R"(,"strategies":["a","b"])"));
    const auto& p = h.positions[0];
    EXPECT_EQ(p.security, SecurityID{3});
    EXPECT_EQ(p.side, Direction::short_);
    EXPECT_EQ(p.steps, 1500);
    EXPECT_EQ(p.decimals, 1);
    EXPECT_EQ(p.entry.day, (Day{2024, 3, 5}));
    // The time of day is held in minutes after midnight: 09:30 gives 9 * 60 + 30 = 570.
    EXPECT_EQ(p.entry.minute, 570);
    EXPECT_EQ(p.settled, true);
    EXPECT_EQ(p.strategy, 1);
    const auto& q = h.positions[1];
    // This position was built without the optional keys, so they must read as absent and not as 0
    // or false.
    EXPECT_FALSE(q.decimals);
    EXPECT_FALSE(q.currency);
    EXPECT_FALSE(q.strategy);
    EXPECT_FALSE(q.settled);
    EXPECT_EQ(h.strategies->size(), 2u);
    EXPECT_EQ(roundTrip(h), h);
    EXPECT_FALSE(decode<Holdings>(holdings("[]")).strategies);
}

TEST(Holdings, RefusalsFailTheWholeAnswer) {
    struct Case {
        std::string json;
        std::string error;
    };
    // One message comes back per answer, so the order of the reader's checks shows here: the row
    // with side `long` also lacks `id`, yet the side is what gets reported.
    const Case cases[] = {
        {holdings("[" + position("", "2024-3-5") + "]"), "positions.0.entry: `2024-3-5` is not a moment"},
        {holdings("[]", "", "usd"), "currency: `usd` is not a currency code"},
        {holdings("[" + position(R"(,"currency":"EURO")") + "]"), "positions.0.currency: `EURO` is not a currency code"},
        {holdings(R"([{"ticker":"X","name":"X","kind":"stock","side":"long"}])"), "positions.0.side: unknown value `long`"},
        {holdings(R"([{"ticker":"X","name":"X","kind":"stock","side":"LONG","entry":"2024-01-02","cost":1,"close":1,"value":1}])"),
         "positions.0: missing key `id`"},
        {holdings("[" + position(R"(,"decimals":-1)") + "]"), "positions.0.decimals: number -1 is out of range"},
        {R"({"date":"2024-03-05","first":"2020-01-02","last":"2024-12-31","currency":"USD","positions":[],"cash":1.5})",
         "cash: expected a whole number, found 1.5"},
    };
    // JSON that reads gives nullopt, which differs from the expected text, so a refusal that no
    // longer happens fails here too.
    for (const auto& c : cases) EXPECT_EQ(decodeError<Holdings>(c.json), c.error) << c.json;
}

TEST(ReportAndTables, AnswersOfTheExports) {
    EXPECT_EQ(decode<ReportWritten>(R"({"path":"/o.html","bytes":1234})").bytes, 1234);
    // A number in quotes is refused, not converted.
    EXPECT_EQ(decodeError<ReportWritten>(R"({"path":"/o.html","bytes":"1234"})"), "bytes: expected a whole number, found a string");

    auto t = decode<TablesWritten>(R"({"dir":"/o","files":["returns.csv","fills.csv"],"trades":3,"days":250,"positions_skipped":null})");
    // An explicit null reads as absent.
    EXPECT_FALSE(t.positionsSkipped);
    EXPECT_EQ(t.files.size(), 2u);
    EXPECT_EQ(roundTrip(t), t);
    auto skipped = decode<TablesWritten>(R"({"dir":"/o","files":[],"trades":0,"days":0,"positions_skipped":"too many securities"})");
    EXPECT_EQ(skipped.positionsSkipped, "too many securities");
    EXPECT_FALSE(skipped == t);
    EXPECT_EQ(decodeError<TablesWritten>(R"({"dir":"/o","trades":3,"days":250})"), "missing key `files`");
    EXPECT_EQ(TablesWritten::keys.back(), "positions_skipped");
}
