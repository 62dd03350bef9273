// The run settings field table: units, defaults, reading, writing, refusals and the form's rules.
#include <gtest/gtest.h>

#include "kit/Run/RunSettingsField.h"
#include "tests/kit/Run/RunTestSupport.h"

using namespace qm;
using namespace qm::kit;
using F = RunSettingsField;

using runtest::dec;
using runtest::regT;

namespace {

// The message a setting is refused with, or "" when it is accepted.
std::string refusal(F field, const char* value, const core::RunSettings& s = {}) {
    // Only RunSettingsError is turned into a message; any other exception goes through and fails
    // the test. The changed settings are dropped, since only the refusal matters here.
    try {
        RunSettingsFields::setting(field, dec(value), s);
        return "";
    } catch (const RunSettingsError& e) {
        return e.what();
    }
}

}  // namespace

TEST(RunSettingsField, TableShape) {
    ASSERT_EQ(RunSettingsFields::allCases().size(), 25u);
    // The first and last entries pin the ends of the table, so a field added there or moved shows
    // up.
    EXPECT_EQ(RunSettingsFields::allCases()[0], F::initialCash);
    EXPECT_EQ(RunSettingsFields::allCases()[24], F::haircutOther);
    int advanced = 0, margin = 0;
    for (F f : RunSettingsFields::allCases()) {
        // A bool adds as 0 or 1, so the sums count the fields in each group.
        advanced += RunSettingsFields::isAdvanced(f);
        margin += RunSettingsFields::isMargin(f);
    }
    EXPECT_EQ(advanced, 17);
    EXPECT_EQ(margin, 7);
    EXPECT_EQ(RunSettingsFields::unit(F::slippage), RunSettingsFields::Unit::bps);
    EXPECT_EQ(RunSettingsFields::unit(F::commissionMinimum), RunSettingsFields::Unit::dollars);
    EXPECT_EQ(RunSettingsFields::unit(F::cashRate), RunSettingsFields::Unit::percent);
    // Percent fields give their default in percent, not in millionths: 55 here means 55%.
    EXPECT_EQ(compareDecimals(*RunSettingsFields::engineDefault(F::haircutNasdaq), dec("55")), 0);
    EXPECT_EQ(compareDecimals(*RunSettingsFields::engineDefault(F::initialCash), dec("100000")), 0);
    // These fields have no engine default, so a caller must be ready for an empty result.
    EXPECT_FALSE(RunSettingsFields::engineDefault(F::volumeCap));
    EXPECT_FALSE(RunSettingsFields::engineDefault(F::exposureNet));
}

TEST(RunSettingsField, StoresExactValues) {
    core::RunSettings s;
    s.commission = core::Commission{core::Money{5'000}, std::nullopt, std::nullopt, std::nullopt};
    // 5,000 millionths of a dollar are $0.005, and the text shows the value without rounding it to
    // cents.
    EXPECT_EQ(RunSettingsFields::value(F::commissionPerShare, s)->text(), "0.005");
    // Values are entered in the field's unit and stored in millionths. One basis point is 100 of
    // them, so 5 becomes 500; one percent is 10,000, so 2.5 becomes 25,000.
    EXPECT_EQ(RunSettingsFields::setting(F::slippage, dec("5"), {}).slippage, core::Ppm{500});
    EXPECT_EQ(RunSettingsFields::setting(F::cashRate, dec("2.5"), {}).cashRate, core::Ppm{25'000});
    EXPECT_EQ(RunSettingsFields::setting(F::initialCash, dec("2500.5"), {}).initialCash, core::Money{2'500'500'000});
    // Writing and reading back gives the same text, so a value does not shift when it is edited
    // again.
    EXPECT_EQ(RunSettingsFields::value(F::cashRate, RunSettingsFields::setting(F::cashRate, dec("2.5"), {}))->text(), "2.5");
    // A field that was never set reads as nothing.
    EXPECT_FALSE(RunSettingsFields::value(F::marginRate, s));
}

TEST(RunSettingsField, RefusalsInTheirOrder) {
    // The messages use the typographic apostrophe, written as an escape; a plain one would not
    // compare equal.
    const std::string negative = "This can\u2019t be negative.", margin = "Margin must be above 0% and at most 100%.";
    // Each row gives a field, a typed value, the settings it goes into and the expected message,
    // empty when accepted. The values sit on the limits: slippage takes 9999.99 but not 10000, a
    // long margin takes 100 but not 100.5. Empty settings mean a cash account, which refuses a
    // margin before its range is looked at. The futures pair is checked from both sides, by
    // raising the maintenance margin and by lowering the initial one.
    struct Case {
        F field;
        const char* value;
        core::RunSettings settings;
        std::string message;
    } cases[] = {
        {F::initialCash, "0", {}, "Initial cash must be more than $0."},
        {F::initialCash, "100000000000000", {}, "That\u2019s too large."},
        {F::slippage, "9999.99", {}, ""},
        {F::slippage, "10000", {}, "Slippage must be at least 0 and below 10,000 bps."},
        {F::slippage, "-1", {}, "Slippage must be at least 0 and below 10,000 bps."},
        {F::commissionPerTrade, "-0.01", {}, negative},
        {F::initialLong, "50", {}, "Margin applies to a Reg T account."},
        {F::initialLong, "0", regT(), margin},
        {F::initialLong, "100.5", regT(), margin},
        {F::initialLong, "100", regT(), ""},
        {F::initialShort, "150", regT(), ""},
        {F::futuresMaint, "12", regT(), "Futures maintenance margin can\u2019t be above their initial margin."},
        {F::futuresMaint, "9", regT(), ""},
        {F::futuresInitial, "8", regT(), "Futures maintenance margin can\u2019t be above their initial margin."},
        {F::forexMaint, "6", regT(), "Forex maintenance margin can\u2019t be above its initial margin."},
        {F::volumeCap, "0", {}, "The volume cap must be above 0% and at most 100%."},
        {F::haircutOther, "100", {}, ""},
        {F::haircutOther, "100.01", {}, "A haircut is from 0% to 100%."},
        {F::exposureGross, "250", {}, ""},
    };
    // The loop uses EXPECT, so one wrong row does not hide the others; the field's number and the
    // value tell which row it was.
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.field, c.value, c.settings), c.message) << int(c.field) << " " << c.value;
    core::RunSettings series;
    // A flat rate would have no effect while the costs come from a series, so it is refused
    // instead of stored.
    series.borrow = core::Borrow::series("borrow_rate");
    EXPECT_EQ(refusal(F::borrowRate, "1", series), "Borrow costs come from the data; choose a flat rate to set one.");
}

TEST(RunSettingsField, ClearingDropsEmptyRecordsOnly) {
    core::RunSettings s = RunSettingsFields::setting(F::commissionMinimum, dec("1"), {});
    // The minimum was the only commission member, so clearing it removes the whole record and the
    // settings equal untouched ones again.
    EXPECT_FALSE(RunSettingsFields::setting(F::commissionMinimum, std::nullopt, s).commission);
    // Adds a second member next to the minimum, so that clearing the minimum now has to keep the
    // record.
    s = RunSettingsFields::setting(F::commissionPerShare, dec("0.01"), s);
    auto kept = RunSettingsFields::setting(F::commissionMinimum, std::nullopt, s);
    ASSERT_TRUE(kept.commission);
    EXPECT_EQ(kept.commission->perShare, core::Money{10'000});
    // The stress flag counts as a member of the delisting record.
    core::RunSettings d = SettingsRules::withStressDelistings(RunSettingsFields::setting(F::haircutNasdaq, dec("40"), {}), true);
    // The haircut goes, but the stress flag is still set, so the record has to stay.
    auto cleared = RunSettingsFields::setting(F::haircutNasdaq, std::nullopt, d);
    ASSERT_TRUE(cleared.delisting);
    EXPECT_EQ(cleared.delisting->stressTotalLoss, true);
    // Turning the flag off where there is no record must not create an empty one.
    EXPECT_FALSE(SettingsRules::withStressDelistings(core::RunSettings{}, false).delisting);
    // Clearing a margin on a cash account changes nothing and does not fail.
    EXPECT_EQ(RunSettingsFields::setting(F::initialLong, std::nullopt, {}), core::RunSettings{});
    // Futures margins live in their own block, removed when emptied.
    auto futures = RunSettingsFields::setting(F::futuresInitial, dec("20"), regT());
    EXPECT_TRUE(futures.account->margins()->futures);
    EXPECT_FALSE(RunSettingsFields::setting(F::futuresInitial, std::nullopt, futures).account->margins()->futures);
}

TEST(RunSettingsField, AccountBorrowCurrencyAndPeriodRules) {
    EXPECT_EQ(AccountKinds::of({}), AccountKind::cash);
    auto margined = RunSettingsFields::setting(F::initialLong, dec("60"), regT());
    // Choosing the kind the account already has keeps its margins; the 60% set above would be lost
    // if a fresh Reg T account were put in.
    EXPECT_EQ(AccountKinds::applied(AccountKind::regT, margined), margined);
    auto cash = AccountKinds::applied(AccountKind::cash, margined);
    // Switching to cash stores an explicit cash account; the field is not cleared.
    ASSERT_TRUE(cash.account);
    EXPECT_TRUE(cash.account->isCash());
    // Setting the initial margin to 60% stores 600,000 millionths and leaves the maintenance
    // margin at 25%.
    EXPECT_EQ(AccountKinds::longMargin(margined)->initial, core::Ppm{600'000});
    EXPECT_EQ(AccountKinds::longMargin(margined)->maintenance, core::Ppm{250'000});
    EXPECT_FALSE(AccountKinds::futuresMargin(cash));
    // The initial forex margin is 5%, which is why the refusal table turns down a maintenance
    // margin of 6.
    EXPECT_EQ(AccountKinds::forexMargin(regT())->initial, core::Ppm{50'000});

    auto noHtb = SettingsRules::withBorrowSource({}, BorrowSource::data, {});
    // Without "htb" in the third argument the source is still the data, only with no htb series
    // named.
    EXPECT_EQ(SettingsRules::borrowSource(noHtb), BorrowSource::data);
    EXPECT_FALSE(noHtb.borrow->htb());
    EXPECT_EQ(SettingsRules::withBorrowSource({}, BorrowSource::data, {"htb"}).borrow->htb(), "htb");
    // The flat rate is the default, so going back to it drops the record.
    EXPECT_FALSE(SettingsRules::withBorrowSource(noHtb, BorrowSource::flat, {}).borrow);
    // US dollars are stored as no currency at all, which keeps default settings equal to untouched
    // ones.
    EXPECT_FALSE(SettingsRules::withCurrency({}, core::Currency::usd()).currency);
    EXPECT_EQ(SettingsRules::withCurrency({}, *core::Currency::fromRaw("EUR")).currency, core::Currency::fromRaw("EUR"));

    const ClosedSpan<core::Day> data{{2015, 1, 2}, {2024, 12, 31}};
    // A start on the data's first day is stored as nothing, as is an end on its last day. Other
    // days are kept within the span: 2030 becomes December 31, 2024, and 2010 becomes January 2,
    // 2015.
    EXPECT_FALSE(RunPeriod::storedStart({2015, 1, 2}, data));
    EXPECT_EQ(RunPeriod::storedStart({2030, 1, 1}, data), (core::Day{2024, 12, 31}));
    EXPECT_EQ(RunPeriod::storedEnd({2010, 1, 1}, data), (core::Day{2015, 1, 2}));
    EXPECT_FALSE(RunPeriod::storedEnd({2024, 12, 31}, data));
    EXPECT_TRUE(RunPeriod::isOutside(core::Day{2014, 12, 31}, data));
    // A date that is not set can't lie outside the data.
    EXPECT_FALSE(RunPeriod::isOutside(std::nullopt, data));
}
