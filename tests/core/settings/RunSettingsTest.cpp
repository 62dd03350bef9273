/*
 * These tests cover the run settings as a whole: reading them from JSON, the values in force when
 * a field is absent, writing them back, comparing and hashing. The thread through them is that an
 * absent field, a null, an empty object and an explicit default are told apart where it matters,
 * even if they lead to the same behaviour. Successful readings use the two small helpers below,
 * while failures go through errorOf, which supplies the leading "run" of each path. The last tests
 * turn to QuantitySteps, which edits settings so that only departures from the defaults are
 * stored.
 */
#include <gtest/gtest.h>

#include "core/settings/RunSettings.h"
#include "core/values/Values.h"
#include "tests/core/settings/SettingsTesting.h"

using namespace qm::core;
using qm::core::testing::errorOf;

namespace {

RunSettings read(std::string_view json) { return readJson<RunSettings>(json); }
// Compact output has no spaces, so the expected strings in the tests must have none either.
std::string written(const RunSettings& s) { return dumpCompact(s.toJson()); }

}  // namespace

TEST(RunSettings, EmptyObjectHasEveryFieldAbsent) {
    auto s = read("{}");
    EXPECT_EQ(s, RunSettings{});
    // The accessors supply a default at the time of asking, and the field itself stays absent. The
    // last check shows this: after all these defaults the settings still write as an empty object.
    EXPECT_EQ(s.accountCurrency().rawValue(), "USD");
    EXPECT_EQ(s.initialCashInForce(), Money{100'000'000'000});
    // Ties the raw amount to dollars: one dollar is 1,000,000 units, so 100,000 dollars are
    // 100,000,000,000.
    EXPECT_EQ(RunSettings::defaultInitialCash, Money::dollars(100'000));
    EXPECT_TRUE(s.accountInForce().isCash());
    EXPECT_EQ(s.quantityInForce().shares(), 0);
    EXPECT_EQ(s.quantityInForce().coins(), 8);
    EXPECT_FALSE(s.stressDelistings());
    EXPECT_EQ(written(s), "{}");
}

TEST(RunSettings, EveryFieldRoundTripsInKeyOrder) {
    // The text is already in the order and form the writer uses, so it can be compared with the
    // output character by character. A new field belongs here too, at its place in the writing
    // order, or its round trip goes untested.
    const char* text =
        R"({"start":"2020-01-02","end":"2024-12-31",)"
        R"("account":{"type":"reg_t","overrides":{"AAPL":{"long":300000,"short":400000}},)"
        R"("futures":{"initial":150000,"overrides":{"ES":{"initial":120000,"maint":110000}}},)"
        R"("forex":{"maint":30000},"initial_long":500000,"initial_short":600000,"maint_long":250000,)"
        R"("maint_short_tiers":[{"pct":1000000,"min_price":0,"per_share":2500000},{"pct":300000,"min_price":5000000,"per_share":0}]},)"
        R"("exposure":{"long":1000000,"short":500000,"gross":1500000,"net":-200000},)"
        R"("tick":{"standard":10000,"sub_dollar":100},)"
        R"("commission":{"pct":1000,"min":1000000,"per_share":5000,"per_trade":0},)"
        R"("slippage":5000,"borrow":{"type":"series","rate":"borrow_rate","htb":"htb"},)"
        R"("delisting":{"nasdaq":550000,"other":300000,"nyse_amex":300000,"stress_total_loss":false},)"
        R"("benchmark":9223372036854775807,)"
        R"("transfers":[{"date":"2021-01-04","amount":5000000000},{"date":"2022-01-03","amount":-2500000000}],)"
        R"("quantity":{"share_decimals":2,"coin_decimals":4},"currency":"EUR",)"
        R"("initial_cash":100000000000,"volume_cap":100000,"cash_rate":20000,"margin_rate":60000,"short_rebate":10000})";
    auto s = read(text);
    EXPECT_EQ(written(s), text);
    // Reading the output again must give an equal value, which also catches a field that is
    // written but compared wrongly.
    EXPECT_EQ(read(written(s)), s);

    EXPECT_EQ(s.start, (Day{2020, 1, 2}));
    // The largest 64-bit integer must survive exactly. Passing it through a double would round it
    // up to 9223372036854775808, which no longer fits.
    EXPECT_EQ(s.benchmark, SecurityID{INT64_MAX});
    EXPECT_EQ(s.accountCurrency().rawValue(), "EUR");
    ASSERT_TRUE(s.account && s.account->isRegT());
    const MarginConfig& m = *s.account->margins();
    EXPECT_EQ(m.initialShort, Ppm{600'000});
    ASSERT_EQ(m.maintShortTiers->size(), 2u);
    // The initializer follows the order of the struct's fields, with the minimum price before the
    // percentage, while the JSON writes "pct" first.
    EXPECT_EQ((*m.maintShortTiers)[1], (ShortTier{Money{5'000'000}, Ppm{300'000}, Money{0}}));
    EXPECT_EQ(m.overrides->at("AAPL").shortMargin, Ppm{400'000});
    EXPECT_EQ(m.futures->overrides->at("ES").maint, Ppm{110'000});
    EXPECT_EQ(s.commission->perShare, Money{5000});
    EXPECT_EQ(s.exposure->net, Ppm{-200'000});
    EXPECT_EQ(s.borrow->rateSeries(), "borrow_rate");
    EXPECT_EQ(s.borrow->htb(), "htb");
    // An empty optional does not equal false, so this also proves that the false was kept as a
    // given value.
    EXPECT_EQ(s.delisting->stressTotalLoss, false);
    EXPECT_EQ(s.transfers->at(1).amount, Money{-2'500'000'000});
}

TEST(RunSettings, ReadsFieldsInAnyKeyOrderAndWritesInKeyOrder) {
    // The text has "short_rebate" first and "start" third, but the output depends on the field
    // order alone.
    auto s = read(R"({"short_rebate":1,"currency":"JPY","start":"2024-01-02","slippage":2})");
    EXPECT_EQ(written(s), R"({"start":"2024-01-02","slippage":2,"currency":"JPY","short_rebate":1})");
}

TEST(RunSettings, NullReadsAsAbsentAndDisappearsOnWriting) {
    // Null stands for absence only where a field may be absent. The "amount" of a transfer is
    // required, and the failure table below expects null there to be an error.
    auto s = read(R"({"start":null,"account":null,"slippage":7,"transfers":null,"quantity":null})");
    EXPECT_EQ(s, RunSettings{.slippage = Ppm{7}});
    EXPECT_EQ(written(s), R"({"slippage":7})");
}

TEST(RunSettings, EmptyMembersAreNotAbsentMembers) {
    auto steps = read(R"({"quantity":{}})");
    ASSERT_TRUE(steps.quantity);
    EXPECT_EQ(steps.quantity->shares(), 0);
    EXPECT_EQ(steps.quantity->coins(), 8);
    // Both settings give the same steps, 0 and 8, and still differ, because one holds a quantity
    // object and the other holds none.
    EXPECT_NE(steps, RunSettings{});
    EXPECT_EQ(written(steps), R"({"quantity":{}})");

    auto transfers = read(R"({"transfers":[]})");
    ASSERT_TRUE(transfers.transfers);
    EXPECT_TRUE(transfers.transfers->empty());
    EXPECT_NE(transfers, RunSettings{});
    EXPECT_EQ(written(transfers), R"({"transfers":[]})");
    EXPECT_FALSE(read("{}").transfers);

    EXPECT_EQ(written(read(R"({"exposure":{},"tick":{},"commission":{},"delisting":{}})")),
              R"({"exposure":{},"tick":{},"commission":{},"delisting":{}})");
}

TEST(RunSettings, ValuesAreNotCheckedForRangeWhenRead) {
    // Reading checks form, not sense: an end before the start, negative cash and nine share
    // decimals all get through. Code that uses the settings can't take a successful reading as
    // proof that they are sensible.
    auto s = read(R"({"start":"2024-12-31","end":"2024-01-01","initial_cash":-5,"quantity":{"share_decimals":9}})");
    EXPECT_EQ(s.initialCash, Money{-5});
    EXPECT_EQ(s.quantity->shares(), 9);
    EXPECT_LT(*s.end, *s.start);
}

TEST(RunSettings, TransfersAreReadLeniently) {
    // Unlike the other objects, a transfer ignores keys it doesn't know. The "note" is dropped, so
    // it is lost when the settings are written again.
    auto s = read(R"({"transfers":[{"date":"2021-01-04","amount":5,"note":"bonus"}]})");
    EXPECT_EQ(s.transfers->front(), (Transfer{Day{2021, 1, 4}, Money{5}}));
    EXPECT_EQ(written(s), R"({"transfers":[{"date":"2021-01-04","amount":5}]})");
}

TEST(RunSettings, ReadingFailuresNameThePathAndReason) {
    // The two out-of-range rows sit just past a limit: 9223372036854775808 is one more than the
    // largest signed 64-bit value, and 4294967296 is 2 to the 32nd, which would become 0 if it
    // were cut to 32 bits. List entries appear in the path by their index, counted from 0.
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        // Strict reading, at every level.
        {R"({"slipage":5})", "run.slipage: unknown key `slipage`"},
        {R"({"initialCash":5})", "run.initialCash: unknown key `initialCash`"},
        {R"({"INITIAL_CASH":5})", "run.INITIAL_CASH: unknown key `INITIAL_CASH`"},
        {R"({"commission":{"fee":1}})", "run.commission.fee: unknown key `fee`"},
        {R"({"comission":{"pct":1}})", "run.comission: unknown key `comission`"},
        {R"({"exposure":{"long":1,"longs":2}})", "run.exposure.longs: unknown key `longs`"},
        {R"({"tick":{"subDollar":1}})", "run.tick.subDollar: unknown key `subDollar`"},
        {R"({"quantity":{"shares":2}})", "run.quantity.shares: unknown key `shares`"},
        {R"({"delisting":{"nyse":1}})", "run.delisting.nyse: unknown key `nyse`"},
        // A foreign key is reported ahead of a bad value in the same object.
        {R"({"slippage":"x","extra":1})", "run.extra: unknown key `extra`"},
        // Values.
        {R"({"initial_cash":1000.5})", "run.initial_cash: expected a whole number, found 1000.5"},
        {R"({"slippage":0.5})", "run.slippage: expected a whole number, found 0.5"},
        {R"({"initial_cash":"100"})", "run.initial_cash: expected a whole number, found a string"},
        {R"({"initial_cash":9223372036854775808})", "run.initial_cash: number 9223372036854775808 is out of range"},
        {R"({"start":"2024-1-2"})", "run.start: `2024-1-2` is not a YYYY-MM-DD date"},
        {R"({"currency":"usd"})", "run.currency: `usd` is not a currency code"},
        {R"({"benchmark":"AAPL"})", "run.benchmark: expected a whole number, found a string"},
        {R"({"quantity":{"share_decimals":2.5}})", "run.quantity.share_decimals: expected a whole number, found 2.5"},
        {R"({"quantity":{"coin_decimals":4294967296}})", "run.quantity.coin_decimals: number 4294967296 is out of range"},
        {R"({"delisting":{"stress_total_loss":1}})", "run.delisting.stress_total_loss: expected a boolean, found a number"},
        {R"({"exposure":5})", "run.exposure: expected an object, found a number"},
        {R"([])", "run: expected an object, found a list"},
        // Transfers.
        {R"({"transfers":[{"date":"2021-01-04"}]})", "run.transfers.0: missing key `amount`"},
        {R"({"transfers":[{"date":"2021-01-04","amount":1},{"amount":1}]})", "run.transfers.1: missing key `date`"},
        {R"({"transfers":[{"date":"2021-01-04","amount":null}]})", "run.transfers.0.amount: expected a value, found null"},
        {R"({"transfers":{}})", "run.transfers: expected a list, found an object"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.json), c.error) << c.json;
}

TEST(RunSettings, FieldsAreReadInFieldOrder) {
    // Both values are bad; "initial_cash" comes before "slippage" in field order, whatever the
    // document's order.
    EXPECT_EQ(errorOf(R"({"slippage":"x","initial_cash":"y"})"),
              "run.initial_cash: expected a whole number, found a string");
    // Here too both values are bad, and the date is reported because "start" is read before
    // "currency".
    EXPECT_EQ(errorOf(R"({"currency":"x","start":"y"})"), "run.start: `y` is not a YYYY-MM-DD date");
}

TEST(RunSettings, ComparesAndHashesOverEveryField) {
    RunSettings a{.start = Day{2024, 1, 2}, .slippage = Ppm{5}};
    RunSettings b = a;
    EXPECT_EQ(a, b);
    // Equal settings must hash alike, or a lookup in a hashed container would miss them.
    EXPECT_EQ(std::hash<RunSettings>()(a), std::hash<RunSettings>()(b));
    b.currency = Currency::usd();
    EXPECT_NE(a, b);  // an explicit USD is not an absent currency
    // Going back to a before each change keeps the checks apart, so each inequality comes from one
    // field only.
    b = a;
    // A cash account is what applies anyway when the field is absent, but giving it explicitly
    // still makes the settings differ.
    b.account = Account::cash();
    EXPECT_NE(a, b);
    b = a;
    b.borrow = Borrow::flat(Ppm{0});
    EXPECT_NE(a, b);
    // Unequal values may share a hash in general. This asks only that setting the borrow, even to
    // a rate of 0, changes the hash for this pair.
    EXPECT_NE(std::hash<RunSettings>()(a), std::hash<RunSettings>()(b));
}

// The defaults are 0 for shares and 8 for coins. Applying 2 and 8 stores just the share step, and
// applying 0 and 8 stores no quantity at all. The slippage in the base shows that other fields
// pass through unchanged.
TEST(QuantitySteps, AppliedStoresOnlyWhatDiffersFromTheDefaults) {
    RunSettings base{.slippage = Ppm{3}};
    struct Case {
        int shares, coins;
        const char* json;
    } cases[] = {
        {2, 8, R"({"slippage":3,"quantity":{"share_decimals":2}})"},
        {0, 4, R"({"slippage":3,"quantity":{"coin_decimals":4}})"},
        {3, 6, R"({"slippage":3,"quantity":{"share_decimals":3,"coin_decimals":6}})"},
        {0, 8, R"({"slippage":3})"},
    };
    for (const auto& c : cases) EXPECT_EQ(written(QuantitySteps::applied(c.shares, c.coins, base)), c.json);
    auto held = read(R"({"slippage":3,"quantity":{"share_decimals":2}})");
    // Going back to the defaults removes the quantity object that was there, so the result equals
    // settings that never had one.
    EXPECT_EQ(QuantitySteps::applied(0, 8, held), base);
    // Even an empty quantity object, which a plain round trip would keep, is removed when the
    // defaults are applied.
    EXPECT_EQ(written(QuantitySteps::applied(0, 8, read(R"({"quantity":{}})"))), "{}");
}

TEST(QuantitySteps, ChoicesAndStepText) {
    EXPECT_EQ(QuantitySteps::shareChoices.size(), 6u);
    // Six choices without a 5 means the list is not simply a run of digits from 0 to 5.
    EXPECT_EQ(std::count(QuantitySteps::shareChoices.begin(), QuantitySteps::shareChoices.end(), 5), 0);
    for (int c : QuantitySteps::coinChoices) EXPECT_EQ(c % 2, 0);
    // The step is ten to the minus n written out in full: 0 gives "1" with no decimal point, 2
    // gives "0.01", and 8 puts seven zeros between the point and the 1, never an exponent.
    EXPECT_EQ(QuantitySteps::step(0), "1");
    EXPECT_EQ(QuantitySteps::step(2), "0.01");
    EXPECT_EQ(QuantitySteps::step(8), "0.00000001");
}
