/*
 * Checks the data-side message records by reading literal JSON, comparing fields, and comparing
 * the exact compact text written back. Key order, left-out optional keys and the path in front of
 * an error message are therefore all part of what is asserted. The OpenInfo tests share the kOpen
 * literal, and several tests change a record after reading it to reach derived results that depend
 * on a single field. Each test reads or builds its own records, so the tests don't depend on each
 * other's order.
 */
#include <gtest/gtest.h>

#include "core/messages/ConversionOptions.h"
#include "core/messages/ConvertReport.h"
#include "core/messages/ImportResult.h"
#include "core/messages/OpenInfo.h"
#include "core/messages/QualityReport.h"
#include "core/messages/SynthPreset.h"
#include "core/messages/TickerResolution.h"
#include "core/values/Values.h"
#include "tests/core/messages/MessageTesting.h"

using namespace qm::core;
using namespace qm::core::testing;

namespace {

// Builds one issue object by plain concatenation, so the arguments must not need JSON escaping.
// The severity is free text, which lets a test pass a value that reading rejects, such as NOTICE.
std::string issue(const char* severity, const char* code = "C") {
    return std::string(R"({"file": "bars.csv", "line": 3, "severity": ")") + severity + R"(", "code": ")" + code +
           R"(", "message": "m"})";
}

}  // namespace

// The issues alternate warning, error, warning, so the split has to filter by severity and still
// keep the reading order: W1 then W2 on one side, E on the other.
TEST(ImportReport, KeepsAbsentCountsAbsentAndSplitsIssues) {
    auto r = read<ImportReport>(R"({"issues": [)" + issue("WARNING", "W1") + "," + issue("ERROR", "E") + "," +
                                issue("WARNING", "W2") + R"(], "n_securities": 0, "n_bars": 0, "n_actions": 0, "currencies": []})");
    ASSERT_EQ(r.warnings().size(), 2u);
    EXPECT_EQ(r.warnings()[0].code, "W1");
    EXPECT_EQ(r.warnings()[1].code, "W2");
    ASSERT_EQ(r.errors().size(), 1u);
    EXPECT_EQ(r.errors()[0].code, "E");
    // An absent key and an empty list must stay distinguishable: without a rolls count the
    // optional is empty, while "currencies": [] gives an optional that holds an empty list.
    EXPECT_FALSE(r.rolls);
    ASSERT_TRUE(r.currencies);
    EXPECT_TRUE(r.currencies->empty());
    // The four required keys are written even when they are empty or zero. The optional counts
    // vanish instead of appearing as null or 0.
    EXPECT_EQ(write(ImportReport{}), R"({"issues":[],"n_securities":0,"n_bars":0,"n_actions":0})");
}

TEST(ImportReport, WritesEveryKeyInOrder) {
    // All optional keys have a value here, and the literal is already in the writer's compact
    // form, so reading and writing must reproduce it byte for byte. A moved or dropped key breaks
    // the comparison.
    const char* full =
        R"({"issues":[{"file":"","line":0,"severity":"ERROR","code":"X","message":"m"}],"n_securities":1,"n_bars":2,"n_actions":3,)"
        R"("n_rolls":4,"n_futures_left_out":5,"n_forex_left_out":6,"currencies":["USD","EUR"],"n_forex":7,"n_rates":8,)"
        R"("bar_minutes":5,"n_sessions":9,"n_outside_sessions":10})";
    EXPECT_EQ(write(read<ImportReport>(full)), full);
    auto result = read<ImportResult>(std::string(R"({"report":)") + full + R"(,"store":"/d/My Data/store","fingerprint":"ab"})");
    EXPECT_EQ(result.store, "/d/My Data/store");
    EXPECT_EQ(write(result), std::string(R"({"report":)") + full + R"(,"store":"/d/My Data/store","fingerprint":"ab"})");
}

// One bad member makes the whole read throw instead of giving a partial record. The path in the
// message leads to the failing object or value: a first issue without its line gives "issues.0:",
// while a missing top-level key has no prefix.
TEST(ImportReport, FailsAsAWhole) {
    struct Case {
        std::string json;
        const char* error;
    } cases[] = {
        {R"({"issues": [{"file": "a", "severity": "ERROR", "code": "c", "message": "m"}], "n_securities": 0, "n_bars": 0, "n_actions": 0})",
         "issues.0: missing key `line`"},
        {R"({"issues": [], "n_securities": 0, "n_bars": 0})", "missing key `n_actions`"},
        {R"({"issues": [], "n_securities": 0, "n_bars": 0, "n_actions": 0, "currencies": ["usd"]})",
         "currencies.0: `usd` is not a currency code"},
        {R"({"issues": [)" + issue("NOTICE") + R"(], "n_securities": 0, "n_bars": 0, "n_actions": 0})",
         "issues.0.severity: unknown value `NOTICE`"},
    };
    for (const auto& c : cases) EXPECT_EQ(readError<ImportReport>(c.json), c.error) << c.json;
    // The nested report is complete, so the error comes from the outer record and carries no path.
    EXPECT_EQ(readError<ImportResult>(R"({"report": {"issues": [], "n_securities": 0, "n_bars": 0, "n_actions": 0}, "store": "s"})"),
              "missing key `fingerprint`");
}

TEST(ConversionOptions, WritesOnlyWhatDiffersFromTheReadingDefaults) {
    ConversionOptions plain;
    // Both lists and date_order are written even at their defaults; the other options appear only
    // once they are set.
    EXPECT_EQ(write(plain), R"({"etfs":[],"never_traded":[],"date_order":"auto"})");
    EXPECT_TRUE(read<ConversionOptions>(write(plain)) == plain);

    ConversionOptions coins;
    coins.crypto = {"BTC-USD"};
    coins.dollarVolume = true;
    coins.session = "09:30-16:00";
    coins.currency = Currency::fromRaw("EUR");
    coins.dateOrder = DateOrder::dmy;
    EXPECT_EQ(write(coins),
              R"({"etfs":[],"never_traded":[],"crypto":["BTC-USD"],"dollar_volume":true,"date_order":"dmy","currency":"EUR","session":"09:30-16:00"})");
    EXPECT_TRUE(read<ConversionOptions>(write(coins)) == coins);
    // Setting the flag back to false must remove the key, not write false, because an absent
    // dollar_volume already reads as false.
    coins.dollarVolume = false;
    EXPECT_EQ(write(coins).find("dollar_volume"), std::string::npos);

    // An absent date_order is an error and does not fall back to auto, which is why the writer
    // can't leave it out.
    EXPECT_EQ(readError<ConversionOptions>(R"({"etfs": [], "never_traded": []})"), "missing key `date_order`");
    EXPECT_EQ(readError<ConversionOptions>(R"({"etfs": [], "never_traded": [], "date_order": "ymd"})"),
              "date_order: unknown value `ymd`");
}

TEST(ConvertReport, ReadsWritesAndTellsWhenADateOrderIsNeeded) {
    const char* text =
        R"({"issues":[{"file":"a.csv","line":2,"severity":"WARNING","code":"AMBIGUOUS_DATES","message":"m"}],"notes":["n"],)"
        R"("chains":[{"root":"ES","id":7,"first":"2020-01-02","last":"2021-01-04","contracts":5,"rolls":4,"waited":0,"sessions_waited":0}],)"
        R"("n_rolls":4,"n_files":3,"n_securities":2,"n_bars":100,"n_skipped":1,"intraday":false,"n_outside_session":0,"date_format":"mdy"})";
    auto r = read<ConvertReport>(text);
    EXPECT_EQ(write(r), text);
    EXPECT_FALSE(r.needsDateOrder());  // a warning does not count
    // needsDateOrder wants an issue that is an error and has exactly the code AMBIGUOUS_DATES.
    // Raising the severity of the only issue turns the answer to true, and lower-casing its code
    // turns it back to false.
    r.issues[0].severity = Severity::error;
    EXPECT_TRUE(r.needsDateOrder());
    r.issues[0].code = "ambiguous_dates";
    EXPECT_FALSE(r.needsDateOrder());

    // chains, n_rolls, intraday, n_outside_session and date_format may all be missing, but notes
    // may not, even when there are none. The date order travels as date_format here, whereas
    // ConversionOptions uses the key date_order.
    auto bare = read<ConvertReport>(R"({"issues":[],"n_files":0,"n_securities":0,"n_bars":0,"n_skipped":0,"notes":[]})");
    EXPECT_FALSE(bare.chains);
    EXPECT_FALSE(bare.dateOrder);
    EXPECT_EQ(readError<ConvertReport>(R"({"issues":[],"n_files":0,"n_securities":0,"n_bars":0,"n_skipped":0})"),
              "missing key `notes`");
    EXPECT_EQ(ConvertReport::caveats().size(), 2u);
    // Only the first 22 characters are compared, so later wording can change without failing this
    // test.
    EXPECT_EQ(ConvertReport::ratesNote().substr(0, 22), "Forex pairs earn or pa");
}

// A result needs only its ticker. An entry without an id is still a valid answer, and it is
// written back without id or name keys.
TEST(TickerResolution, MatchesWithoutAnIdAreAnswers) {
    auto r = read<TickerResolution>(
        R"({"date": "2024-03-01", "results": [{"ticker": "XYZ"}, {"ticker": "SPY", "id": 12, "name": "SPDR"}, {"ticker": "SPY2", "id": 12}]})");
    EXPECT_FALSE(r.results[0].id);
    EXPECT_EQ(write(r.results[0]), R"({"ticker":"XYZ"})");
    // SPY and SPY2 both have id 12, and match gives the earlier one. An id that no result has
    // gives nullptr, so callers must check before using the result.
    ASSERT_TRUE(r.match(SecurityID{12}));
    EXPECT_EQ(r.match(SecurityID{12})->ticker, "SPY");
    EXPECT_EQ(r.match(SecurityID{99}), nullptr);
    EXPECT_EQ(write(r),
              R"({"date":"2024-03-01","results":[{"ticker":"XYZ"},{"ticker":"SPY","id":12,"name":"SPDR"},{"ticker":"SPY2","id":12}]})");
    EXPECT_EQ(readError<TickerResolution>(R"({"date": "2024-03-01", "results": [{"id": 1}]})"),
              "results.0: missing key `ticker`");
    EXPECT_EQ(readError<TickerResolution>(R"({"results": []})"), "missing key `date`");
}

// Input order doesn't decide output order: by_code is read second but written last, and a
// finding's id moves behind its message. The counts are not tied to the list either, since total
// is 3 while two findings are given.
TEST(QualityReport, ReadsFindingsAndWritesInItsKeyOrder) {
    auto r = read<QualityReport>(
        R"({"total": 3, "by_code": {"GAP": 2, "ZERO_VOLUME": 1}, "truncated": true,
            "findings": [{"code": "GAP", "id": 5, "date": "2020-01-02", "message": "gap"}, {"code": "NEW_CODE", "message": "m"}]})");
    EXPECT_EQ(r.byCode.at("ZERO_VOLUME"), 1);
    // NEW_CODE has no entry in by_code and is still read, so finding codes are not limited to the
    // counted ones.
    EXPECT_FALSE(r.findings[1].security || r.findings[1].date);
    EXPECT_EQ(write(r),
              R"({"total":3,"truncated":true,"findings":[{"code":"GAP","date":"2020-01-02","message":"gap","id":5},)"
              R"({"code":"NEW_CODE","message":"m"}],"by_code":{"GAP":2,"ZERO_VOLUME":1}})");
    EXPECT_EQ(readError<QualityReport>(R"({"total": 0, "by_code": {}, "findings": []})"), "missing key `truncated`");
    // An optional key may be absent, but when present it must be well formed: 2020-1-2 lacks the
    // padded month and day, and the id "5" is not converted from a string.
    EXPECT_EQ(readError<QualityReport>(R"({"total": 0, "by_code": {}, "truncated": false, "findings": [{"code": "A", "message": "m", "date": "2020-1-2"}]})"),
              "findings.0.date: `2020-1-2` is not a YYYY-MM-DD date");
    EXPECT_EQ(readError<QualityReport>(R"({"total": 0, "by_code": {}, "truncated": false, "findings": [{"code": "A", "message": "m", "id": "5"}]})"),
              "findings.0.id: expected a whole number, found a string");
}

// A preset is a bare JSON string, so the quotes are added by hand and the error has no key in
// front. Matching is case-sensitive.
TEST(SynthPreset, ThreeNames) {
    for (const char* name : {"sample", "small", "intraday"}) {
        std::string json = std::string("\"") + name + "\"";
        EXPECT_EQ(write(read<SynthPreset>(json)), json);
    }
    EXPECT_EQ(readError<SynthPreset>(R"("Sample")"), "unknown value `Sample`");
}

namespace {

// Every first day and day count differs, so a span taken from the wrong market shows up at once.
// The fingerprint "old" occurs twice in extends, and the lockbox has a key, note, that reading
// ignores.
const char* kOpen = R"({"store": "/data/s", "fingerprint": "f1", "n_securities": 10, "n_dates": 500,
  "first_date": "2010-01-04", "last_date": "2012-12-31", "first_tradable_date": "2010-02-01", "n_tradable_dates": 480,
  "first_coin_date": "2011-01-01", "n_coin_dates": 700, "n_mixed_dates": 720,
  "first_futures_date": "2009-06-01", "n_futures_dates": 600, "currencies": ["EUR", "JPY"], "n_forex": 2,
  "extends": [{"fingerprint": "old", "through": "2011-12-30"}, {"fingerprint": "old", "through": "2011-06-30"}],
  "lockbox": {"state": "sealed", "start": "2012-06-01", "embargo_days": 5, "data_through": "2012-05-24", "note": 1}})";

}  // namespace

// The sets are bit sums: 1 exchange, 2 crypto, 4 futures, 8 forex. Set 3 starts on the first
// tradable day but counts the 720 mixed dates. Forex alone starts on first_date, yet counts the
// 480 tradable dates. Sets 4 and 5 both take the futures day and count.
TEST(OpenInfo, RunSpansPerMarketSet) {
    auto info = read<OpenInfo>(kOpen);
    struct Case {
        int64_t markets;
        const char* first;
        int64_t days;
    } cases[] = {
        {0, nullptr, 0},
        {1, "2010-02-01", 480},
        {2, "2011-01-01", 700},
        {3, "2010-02-01", 720},
        {8, "2010-01-04", 480},
        {5, "2009-06-01", 600},
        {4, "2009-06-01", 600},
    };
    for (const auto& c : cases) {
        auto span = info.run(Markets{c.markets});
        // Both sides turn a missing day into an empty string, so the empty set can be compared
        // without dereferencing anything.
        EXPECT_EQ(span.first ? span.first->iso() : "", c.first ? c.first : "") << c.markets;
        EXPECT_EQ(span.days, c.days) << c.markets;
    }
    // The resets build on each other: without the mixed count both markets give the coin count,
    // 700, and without that too they give the 480 tradable dates.
    info.mixedDates.reset();
    EXPECT_EQ(info.run(Markets::both()).days, 700);
    info.coinDates.reset();
    EXPECT_EQ(info.run(Markets::both()).days, 480);
    // Crypto alone does not borrow the exchange's count and gives 0. Its first day is a separate
    // field, so it disappears only with its own reset.
    EXPECT_EQ(info.run(Markets::crypto()).days, 0);
    info.firstCoinDate.reset();
    EXPECT_FALSE(info.run(Markets::crypto()).first);
}

TEST(OpenInfo, DerivedValues) {
    auto info = read<OpenInfo>(kOpen);
    auto currencies = info.accountCurrencies();
    // The store lists only EUR and JPY; USD is put in front of them, which makes three.
    ASSERT_EQ(currencies.size(), 3u);
    EXPECT_EQ(currencies[0].rawValue(), "USD");
    EXPECT_EQ(currencies[2].rawValue(), "JPY");
    // Of the two "old" entries, the one returned is both first in the list and latest. The store's
    // own fingerprint, f1, is not in extends and finds nothing.
    EXPECT_EQ(info.extendsFingerprint("old")->through.iso(), "2011-12-30");
    EXPECT_FALSE(info.extendsFingerprint("f1"));
    EXPECT_TRUE(info.hasCoins() && info.hasFutures() && info.hasForex());
    EXPECT_EQ(info.lockbox->cutoff()->iso(), "2012-05-24");

    auto bare = read<OpenInfo>(R"({"store": "s", "fingerprint": "f", "n_securities": 0, "n_dates": 0, "n_tradable_dates": 0, "n_forex": 0})");
    EXPECT_EQ(bare.accountCurrencies().size(), 1u);
    // Each currency once, USD first, the store's order kept: a USD store lists USD once.
    auto currencyCodes = [](const OpenInfo& i) {
        std::vector<std::string> codes;
        for (const auto& c : i.accountCurrencies()) codes.push_back(c.rawValue());
        return codes;
    };
    bare.currencies = {Currency::usd()};
    EXPECT_EQ(currencyCodes(bare), std::vector<std::string>{"USD"});
    // JPY, USD, EUR, JPY becomes USD, JPY, EUR: USD moves to the front and the second JPY is
    // dropped.
    bare.currencies = {*Currency::fromRaw("JPY"), Currency::usd(), *Currency::fromRaw("EUR"), *Currency::fromRaw("JPY")};
    EXPECT_EQ(currencyCodes(bare), (std::vector<std::string>{"USD", "JPY", "EUR"}));
    // Foreign account currencies don't make a store hold forex; n_forex is 0 here, so the answer
    // is false.
    EXPECT_FALSE(bare.hasForex());
    EXPECT_FALSE(bare.extendsFingerprint("f"));
}

TEST(OpenInfo, WritesInItsKeyOrderAndFailsOnBadMembers) {
    auto info = read<OpenInfo>(kOpen);
    // lockbox and extends come last in kOpen but are written right after the fingerprint, and the
    // unknown note is gone.
    EXPECT_EQ(write(info),
              R"({"store":"/data/s","fingerprint":"f1","lockbox":{"state":"sealed","start":"2012-06-01","embargo_days":5,"data_through":"2012-05-24"},)"
              R"("extends":[{"fingerprint":"old","through":"2011-12-30"},{"fingerprint":"old","through":"2011-06-30"}],)"
              R"("n_securities":10,"n_dates":500,"first_date":"2010-01-04","last_date":"2012-12-31","first_tradable_date":"2010-02-01",)"
              R"("n_tradable_dates":480,"first_coin_date":"2011-01-01","n_coin_dates":700,"n_mixed_dates":720,"first_futures_date":"2009-06-01",)"
              R"("n_futures_dates":600,"currencies":["EUR","JPY"],"n_forex":2})");
    expectRoundTrip<OpenInfo>(kOpen);
    // lockbox and extends may be absent, but once present they must be complete. 2010-13-01 has
    // the right shape and still fails, so the month's range is checked as well.
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"store": "s", "fingerprint": "f", "n_securities": 0, "n_dates": 0})", "missing key `n_tradable_dates`"},
        {R"({"store": "s", "fingerprint": "f", "n_securities": 0, "n_dates": 0, "n_tradable_dates": 0,
             "lockbox": {"state": "sealed", "start": "2012-06-01", "embargo_days": 5}})",
         "lockbox: missing key `data_through`"},
        {R"({"store": "s", "fingerprint": "f", "n_securities": 0, "n_dates": 0, "n_tradable_dates": 0,
             "lockbox": {"state": "open", "start": "2012-06-01", "embargo_days": 5, "data_through": "2012-05-01"}})",
         "lockbox.state: unknown value `open`"},
        {R"({"store": "s", "fingerprint": "f", "n_securities": 0, "n_dates": 0, "n_tradable_dates": 0, "first_date": "2010-13-01"})",
         "first_date: `2010-13-01` is not a YYYY-MM-DD date"},
        {R"({"store": "s", "fingerprint": "f", "n_securities": 0, "n_dates": 0, "n_tradable_dates": 0, "extends": [{"fingerprint": "x"}]})",
         "extends.0: missing key `through`"},
    };
    for (const auto& c : cases) EXPECT_EQ(readError<OpenInfo>(c.json), c.error) << c.json;
}
