/*
 * These tests pin down how the account, borrow, delisting and margin settings are read from JSON
 * and written back. Most of them read a text, write the value again and compare the strings, so
 * key order and omitted keys are checked along with the numbers. Others look at the typed value,
 * mainly at the difference between a number that was given and a default that stands in for it.
 * The two failure tables go through errorOf, which wraps the text in a "run" member, so the
 * expected messages carry the full path from there.
 */
#include <gtest/gtest.h>

#include "core/settings/RunSettings.h"
#include "core/values/Values.h"
#include "tests/core/settings/SettingsTesting.h"

using namespace qm::core;
using qm::core::testing::errorOf;

namespace {

// Compares as text rather than as values, so a key written in another place, or a default written
// out although it was never given, shows up as a difference.
template <class T>
std::string roundTrip(std::string_view json) {
    return dumpCompact(readJson<T>(json).toJson());
}

}  // namespace

TEST(Account, CashAndRegTRoundTrip) {
    // A cash account is its type and nothing more, so the same text must come back.
    EXPECT_TRUE(readJson<Account>(R"({"type":"cash"})").isCash());
    EXPECT_EQ(roundTrip<Account>(R"({"type":"cash"})"), R"({"type":"cash"})");
    auto regT = readJson<Account>(R"({"type":"reg_t"})");
    ASSERT_TRUE(regT.isRegT());
    // A bare reg_t account does have a margin config, but with none of its numbers set. That is
    // why writing it gives the type alone and no default figures.
    EXPECT_EQ(*regT.margins(), MarginConfig{});
    EXPECT_EQ(roundTrip<Account>(R"({"type":"reg_t"})"), R"({"type":"reg_t"})");
    // Written with "type" first, then the margins in key order, whatever the order read.
    EXPECT_EQ(roundTrip<Account>(R"({"maint_long":1,"initial_long":2,"type":"reg_t","overrides":{}})"),
              R"({"type":"reg_t","overrides":{},"initial_long":2,"maint_long":1})");
    // margins() is null for a cash account, so callers need to know the type before they follow
    // the pointer.
    EXPECT_EQ(Account::cash().margins(), nullptr);
    Account edited = Account::regT();
    // margins() gives access to the account's own config and not to a copy: the number set through
    // the pointer appears when the account is written.
    edited.margins()->maintLong = Ppm{300'000};
    EXPECT_EQ(dumpCompact(edited.toJson()), R"({"type":"reg_t","maint_long":300000})");
    EXPECT_NE(Account::cash(), Account::regT());
    // Margins take part in equality, so two reg_t accounts differ as soon as one of them sets a
    // number.
    EXPECT_NE(Account::regT(), Account::regT(MarginConfig{.initialLong = Ppm{1}}));
}

TEST(Account, ReadingFailures) {
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"account":{"type":"Cash"}})", "run.account: unknown account type `Cash`"},
        {R"({"account":{"type":"REG_T"}})", "run.account: unknown account type `REG_T`"},
        {R"({"account":{"type":"margin"}})", "run.account: unknown account type `margin`"},
        // The type is settled first: a wrong type beside a foreign key reports the type.
        {R"({"account":{"fee":1,"type":"margin"}})", "run.account: unknown account type `margin`"},
        {R"({"account":{}})", "run.account: missing key `type`"},
        {R"({"account":{"initial_long":1}})", "run.account: missing key `type`"},
        {R"({"account":{"type":3}})", "run.account.type: expected a string, found a number"},
        {R"({"account":"cash"})", "run.account: expected an object, found a string"},
        // A cash account allows only "type".
        {R"({"account":{"type":"cash","initial_long":500000}})", "run.account.initial_long: unknown key `initial_long`"},
        {R"({"account":{"type":"reg_t","initial_lng":500000}})", "run.account.initial_lng: unknown key `initial_lng`"},
        {R"({"account":{"type":"reg_t","maint_short_tiers":[{"pct":1,"min_price":0}]}})",
         "run.account.maint_short_tiers.0: missing key `per_share`"},
        {R"({"account":{"type":"reg_t","maint_short_tiers":[{"pct":1,"min_price":0,"per_share":1,"max":2}]}})",
         "run.account.maint_short_tiers.0.max: unknown key `max`"},
        {R"({"account":{"type":"reg_t","overrides":{"AAPL":{"long":1,"maint":2}}}})",
         "run.account.overrides.AAPL.maint: unknown key `maint`"},
        {R"({"account":{"type":"reg_t","overrides":{"AAPL":5}}})",
         "run.account.overrides.AAPL: expected an object, found a number"},
        {R"({"account":{"type":"reg_t","futures":{"initial":1,"initial_long":2}}})",
         "run.account.futures.initial_long: unknown key `initial_long`"},
        {R"({"account":{"type":"reg_t","forex":{"overrides":{"EURUSD":{"initial":1,"long":2}}}}})",
         "run.account.forex.overrides.EURUSD.long: unknown key `long`"},
        {R"({"account":{"type":"reg_t","initial_long":0.5}})", "run.account.initial_long: expected a whole number, found 0.5"},
    };
    // The comparison is by content, since errorOf returns a std::string. Streaming the JSON names
    // the failing row, and EXPECT lets the remaining rows run.
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.json), c.error) << c.json;
}

TEST(Account, MarginKeysBesideRegTAreRead) {
    auto a = readJson<Account>(R"({"type":"reg_t","initial_long":500000,"maint_short_tiers":[]})");
    EXPECT_EQ(a.margins()->initialLong, Ppm{500'000});
    // An empty tier list counts as given, so the optional must be set even though the list has no
    // entries. The assertion stops the test before the next line would follow an empty optional.
    ASSERT_TRUE(a.margins()->maintShortTiers);
    EXPECT_TRUE(a.margins()->maintShortTiers->empty());
}

TEST(MarginConfig, SettledMarginsFallBackNumberByNumber) {
    MarginConfig none;
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(none.futuresInForce(), (SettledRates{Ppm{100'000}, Ppm{90'000}}));
    EXPECT_EQ(none.forexInForce(), (SettledRates{Ppm{50'000}, Ppm{40'000}}));
    auto account = readJson<Account>(R"({"type":"reg_t","futures":{"initial":150000}})");
    const MarginConfig* m = account.margins();
    // Each number falls back by itself: initial is 150000 from the text, while maint, which the
    // text leaves out, stays at the default 90000.
    EXPECT_EQ(m->futuresInForce(), (SettledRates{Ppm{150'000}, Ppm{90'000}}));
    // With no "forex" object at all, both of its numbers come from the defaults, whatever
    // "futures" says.
    EXPECT_EQ(m->forexInForce(), SettledMargin::forexDefaults);
    EXPECT_EQ(none.initialLongInForce(), Ppm{500'000});
    EXPECT_EQ(none.initialShortInForce(), Ppm{500'000});
    EXPECT_EQ(none.maintLongInForce(), Ppm{250'000});
}

TEST(ShortTier, AllThreeKeysAreRequiredAndWrittenInKeyOrder) {
    EXPECT_EQ(roundTrip<ShortTier>(R"({"per_share":3,"min_price":2,"pct":1})"), R"({"pct":1,"min_price":2,"per_share":3})");
    // A tier has no defaults to fall back on, so leaving out "min_price" is an error and not a
    // zero.
    EXPECT_THROW(readJson<ShortTier>(R"({"pct":1,"per_share":3})"), JsonError);
}

TEST(Borrow, FlatAndSeries) {
    // The "htb" key is tolerated on a flat borrow but has no effect, and it is gone once the value
    // is written.
    auto flat = readJson<Borrow>(R"({"type":"flat","rate":20000,"htb":"htb"})");
    EXPECT_TRUE(flat.isFlat());
    EXPECT_EQ(flat.flatRate(), Ppm{20'000});
    EXPECT_EQ(dumpCompact(flat.toJson()), R"({"type":"flat","rate":20000})");  // "htb" is not read
    EXPECT_EQ(roundTrip<Borrow>(R"({"htb":"htb","rate":"borrow_rate","type":"series"})"),
              R"({"type":"series","rate":"borrow_rate","htb":"htb"})");
    // An explicit null for "htb" reads the same as leaving the key out, so it is not written back
    // either.
    auto series = readJson<Borrow>(R"({"type":"series","rate":"borrow_rate","htb":null})");
    EXPECT_TRUE(series.isSeries());
    EXPECT_FALSE(series.htb());
    EXPECT_EQ(dumpCompact(series.toJson()), R"({"type":"series","rate":"borrow_rate"})");
    // Fixes the text of rateSeriesName as "borrow_rate", and shows that series() with one argument
    // leaves htb unset.
    EXPECT_EQ(series, Borrow::series(std::string(Borrow::rateSeriesName)));
    EXPECT_NE(series, Borrow::series("borrow_rate", "htb"));
    EXPECT_NE(Borrow::flat(Ppm{1}), Borrow::flat(Ppm{2}));
}

// The type decides what "rate" must be: a whole number for flat, a string for series. An unknown
// type is reported at run.borrow.type, whereas an account reports it at run.account, one level
// higher.
TEST(Borrow, ReadingFailures) {
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"borrow":{"type":"flat"}})", "run.borrow: missing key `rate`"},
        {R"({"borrow":{"type":"series"}})", "run.borrow: missing key `rate`"},
        {R"({"borrow":{"rate":1}})", "run.borrow: missing key `type`"},
        {R"({"borrow":{"type":"series","rate":20000}})", "run.borrow.rate: expected a string, found a number"},
        {R"({"borrow":{"type":"flat","rate":"borrow_rate"}})", "run.borrow.rate: expected a whole number, found a string"},
        {R"({"borrow":{"type":"Flat","rate":1}})", "run.borrow.type: unknown borrow type `Flat`"},
        // Here the key check comes first: a foreign key beside a wrong type reports the key.
        {R"({"borrow":{"type":"daily","fee":1}})", "run.borrow.fee: unknown key `fee`"},
        {R"({"borrow":{"type":"series","rate":"borrow_rate","htb":1}})", "run.borrow.htb: expected a string, found a number"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.json), c.error) << c.json;
}

TEST(DelistingPolicy, ReadsEveryFieldOptionallyAndWritesInKeyOrder) {
    auto none = readJson<DelistingPolicy>("{}");
    EXPECT_EQ(none, DelistingPolicy{});
    EXPECT_FALSE(none.isStressTest());
    auto off = readJson<DelistingPolicy>(R"({"stress_total_loss":false})");
    EXPECT_FALSE(off.isStressTest());
    // A given false and an absent key both mean no stress test, yet the two values are unequal,
    // because the policy remembers that the key was given.
    EXPECT_NE(off, none);
    EXPECT_TRUE(readJson<DelistingPolicy>(R"({"stress_total_loss":true})").isStressTest());
    EXPECT_EQ(roundTrip<DelistingPolicy>(R"({"stress_total_loss":true,"nyse_amex":1,"other":2,"nasdaq":3})"),
              R"({"nasdaq":3,"other":2,"nyse_amex":1,"stress_total_loss":true})");
    EXPECT_EQ(DelistingPolicy::defaultNyseAmex, Ppm{300'000});
    EXPECT_EQ(DelistingPolicy::defaultNasdaq, Ppm{550'000});
    EXPECT_EQ(DelistingPolicy::defaultOther, Ppm{300'000});

    RunSettings s;
    EXPECT_FALSE(s.stressDelistings());
    // stressDelistings() is false while the settings hold no policy, and follows the policy's own
    // flag once there is one.
    s.delisting = DelistingPolicy{.stressTotalLoss = true};
    EXPECT_TRUE(s.stressDelistings());
}

TEST(SettledMargin, RoundTripsWithOverridesSortedByName) {
    // ZN stands first in the text and CL comes out first. Each override may also set just one of
    // its two numbers, and the other is not filled in on writing.
    EXPECT_EQ(roundTrip<SettledMargin>(R"({"overrides":{"ZN":{"maint":2},"CL":{"initial":1}},"maint":4,"initial":5})"),
              R"({"initial":5,"maint":4,"overrides":{"CL":{"initial":1},"ZN":{"maint":2}}})");
}
