// The "run.compare" answer as the application decodes it.
#include <gtest/gtest.h>

#include "core/results/RunChanges.h"

using namespace qm::core;

namespace {

// The valid answer both tests start from. The refusal test reaches into it by JSON pointer, so
// renaming a key or reordering an array here changes what those cases break. Absence comes in
// several forms: "a" has no "strategies" while "b" has it as null, the setting holds an explicit
// null, and the parameter has no "b" at all.
Json minimalChanges() {
    return parseJson(R"({
      "a":{"name":"r1","title":"momentum","fingerprint":"f1","currency":"USD","closed_pnl":1500000},
      "b":{"name":"r2","title":"momentum","fingerprint":"f1","currency":"USD","strategies":null,"closed_pnl":2000000},
      "same_data":true,"headline":"h",
      "scripts":[{"same":false,"lines":[{"kind":"same","text":"x","a":1,"b":1},{"kind":"added","text":"y","b":2}]}],
      "settings":[{"path":"run.slippage","a":null,"b":500}],
      "params":[{"name":"lookback","a":20}],
      "trades":{
        "both":{"trades":1,"unchanged":0,"a":{"closed":1,"open":0,"closed_pnl":1500000,"open_pnl":0},
                "b":{"closed":1,"open":0,"closed_pnl":2000000,"open_pnl":0},
                "rows":[{"id":1234,"ticker":"AA","side":"LONG","entry":"2024-01-02",
                         "a":{"trade":7,"exit":"2024-01-05","quantity":10,"pnl":1500000},
                         "b":{"trade":9,"exit":"2024-01-06 15:30","quantity":10,"pnl":2000000},
                         "changed":["exit","pnl"]}],
                "truncated":false},
        "only_a":{"trades":3,"closed":2,"open":1,"closed_pnl":-500000,"open_pnl":250000,
                  "rows":[{"strategy":1,"id":5,"ticker":"BB","side":"SHORT","entry":"2024-01-03","decimals":2,
                           "trade":4,"quantity":150,"pnl":250000}],
                  "truncated":true},
        "only_b":{"trades":0,"closed":0,"open":0,"closed_pnl":0,"open_pnl":0,"rows":[],"truncated":false}}})");
}

}  // namespace

TEST(RunChanges, DecodesTheWireFormIntoMatchedTrades) {
    const auto c = RunChanges::fromJson(JsonIn(minimalChanges()));
    // A missing key and a null both decode to an empty optional here, one on each side.
    EXPECT_FALSE(c.a.strategies.has_value());
    EXPECT_FALSE(c.b.strategies.has_value());
    // A setting keeps its null as a JSON value, unlike the parameter below, whose missing "b"
    // becomes an empty optional.
    EXPECT_TRUE(c.settings[0].a.is_null());
    EXPECT_EQ(c.settings[0].b, 500);
    EXPECT_FALSE(c.params[0].b.has_value());
    ASSERT_EQ(c.trades.both.rows.size(), 1u);
    const auto& pair = c.trades.both.rows[0];
    EXPECT_EQ(pair.security.rawValue, 1234);
    // The row states no "decimals", so it falls back to 0; the only_a row states 2.
    EXPECT_EQ(pair.decimals, 0);
    // The change is b minus a: 2000000 - 1500000 = 500000.
    EXPECT_EQ(pair.pnlChange()->micros, 500000);
    EXPECT_EQ(pair.b->exit->minute, 15 * 60 + 30);
    const auto& only = c.trades.onlyA;
    EXPECT_EQ(only.trades, 3);
    // The only_a group has no "unchanged" key, and the count reads as 0.
    EXPECT_EQ(only.unchanged, 0);
    // One-sided groups carry their totals flat, without an "a" object; decoding moves them into
    // the side they belong to and leaves the other side empty.
    ASSERT_TRUE(only.a);
    EXPECT_FALSE(only.b.has_value());
    EXPECT_EQ(only.a->openPnL.micros, 250000);
    ASSERT_EQ(only.rows.size(), 1u);
    EXPECT_EQ(only.rows[0].a->trade, 4);
    EXPECT_EQ(only.rows[0].decimals, 2);
    EXPECT_FALSE(only.rows[0].b.has_value());
    // A change needs both sides, so a row with one side has none.
    EXPECT_FALSE(only.rows[0].pnlChange().has_value());
    EXPECT_TRUE(only.truncated);
    // The side is filled even when the group counts no trades and has no rows.
    EXPECT_TRUE(c.trades.onlyB.b.has_value());
    // Written back and read again, nothing changes.
    EXPECT_EQ(RunChanges::fromJson(JsonIn(c.toJson())), c);
}

TEST(RunChanges, RefusesAnswersThatBreakTheRecord) {
    const struct {
        const char* pointer;
        Json value;
        bool remove;
    } cases[] = {
        {"/settings/0/a", nullptr, true},                              // the key is required, null or not
        {"/trades/both/rows/0/changed/0", "ticker", false},            // not a change
        {"/scripts/0/lines/1/kind", "Added", false},                   // case matters
        {"/trades/both/rows/0/side", "BUY", false},                    // a direction, not a fill side
        {"/a/currency", "usd", false},
        {"/trades/only_a/closed_pnl", nullptr, true},                  // the tally sits in the group
        {"/same_data", nullptr, true},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so every refusal comes from a single fault.
        Json j = minimalChanges();
        const Json::json_pointer p(c.pointer);
        // Erasing goes through the parent, because assigning null would leave the key in place,
        // and a present null is valid for a setting's "a".
        if (c.remove) j[p.parent_pointer()].erase(p.back());
        else j[p] = c.value;
        EXPECT_ANY_THROW(RunChanges::fromJson(JsonIn(j))) << c.pointer;
    }
}
