// The run panel's texts: the settings field table against the engine's constants, the notes of
// the actions, failure sentences, hints, walk-forward lengths, the account note and the library
// folders of the navigator.
#include <gtest/gtest.h>

#include <QLocale>
#include <limits>

#include "core/settings/Borrow.h"
#include "core/settings/DelistingPolicy.h"
#include "core/settings/MarginConfig.h"
#include "core/settings/SettledMargin.h"
#include "kit/History/LibraryFolder.h"
#include "kit/History/RunListing.h"
#include "kit/Run/PanelNotes.h"
#include "tests/kit/Run/RunTestSupport.h"
#include "support/TestLocales.h"

using namespace qm;
using namespace qm::kit;

using runtest::dec;
using runtest::regT;

namespace {
using qmtest::english;

// The engine's value of a field, in its unit, straight from the core constants.
std::optional<core::Decimal> coreDefault(RunSettingsField f) {
    using F = RunSettingsField;
    // Core constants are in parts per million and the fields in percent, so 250,000 becomes 25
    // before the two are compared.
    const auto pct = [](core::Ppm p) { return TraderUnits::percent(p); };
    switch (f) {
    case F::initialCash: return TraderUnits::dollars(core::RunSettings::defaultInitialCash);
    case F::initialLong: return pct(core::MarginConfig::defaultInitialLong);
    case F::initialShort: return pct(core::MarginConfig::defaultInitialShort);
    case F::maintLong: return pct(core::MarginConfig::defaultMaintLong);
    // The futures and forex defaults hold their margins as optionals; these four dereferences rely
    // on both being set.
    case F::futuresInitial: return pct(*core::SettledMargin::futuresDefaults.initial);
    case F::futuresMaint: return pct(*core::SettledMargin::futuresDefaults.maint);
    case F::forexInitial: return pct(*core::SettledMargin::forexDefaults.initial);
    case F::forexMaint: return pct(*core::SettledMargin::forexDefaults.maint);
    case F::borrowRate: return pct(core::Borrow::defaultFlatRate);
    case F::haircutNyseAmex: return pct(core::DelistingPolicy::defaultNyseAmex);
    case F::haircutNasdaq: return pct(core::DelistingPolicy::defaultNasdaq);
    case F::haircutOther: return pct(core::DelistingPolicy::defaultOther);
    // Exposure limits and the volume cap have no engine constant. An empty result here matches the
    // "None" prompt in the table below, which is different from a default of zero.
    case F::exposureLong:
    case F::exposureShort:
    case F::exposureGross:
    case F::exposureNet:
    case F::volumeCap: return std::nullopt;
    // Commissions, slippage, interest and the rebate are expected to start at zero. A field added
    // to the enum without its own case also lands here and is compared with zero.
    default: return core::Decimal::fromInt(0);
    }
}

}  // namespace

// Checks each field's title, unit, digits, prompt, default and refusal from one row. Rows are
// matched to `allCases()` by position, so a new field needs a row at the same place in the order.
TEST(SettingText, FieldTable) {
    struct Row {
        RunSettingsField field;
        const char* title;
        const char* suffix;
        int digits;
        const char* prompt;
        const char* refused;  // a value the field refuses, with its sentence below
        const char* sentence;
    };
    using F = RunSettingsField;
    // Refused values sit on or past a bound: slippage refuses 10000 itself, which would be 100%,
    // and margins that must be above 0% refuse 0. A negative value mostly gets the general
    // sentence, but a haircut of -1 gets the haircut's own range sentence.
    const Row rows[] = {
        {F::initialCash, "Initial cash", "USD", 6, "100,000", "0", "Initial cash must be more than $0."},
        {F::commissionPerShare, "Per share", "USD", 6, "0", "-5", "This can\u2019t be negative."},
        {F::commissionPerTrade, "Per trade", "USD", 6, "0", "-1", "This can\u2019t be negative."},
        {F::commissionPercent, "Of trade value", "%", 4, "0", "-1", "This can\u2019t be negative."},
        {F::commissionMinimum, "Minimum", "USD", 6, "0", "-1", "This can\u2019t be negative."},
        {F::slippage, "Slippage", "bps", 2, "0", "10000", "Slippage must be at least 0 and below 10,000 bps."},
        {F::cashRate, "Cash interest", "%/yr", 4, "0", "-1", "This can\u2019t be negative."},
        {F::marginRate, "Margin interest", "%/yr", 4, "0", "-1", "This can\u2019t be negative."},
        {F::initialLong, "Initial, long", "%", 4, "50", "0", "Margin must be above 0% and at most 100%."},
        {F::initialShort, "Initial, short", "%", 4, "50", "-1", "This can\u2019t be negative."},
        {F::maintLong, "Maintenance", "%", 4, "25", "-1", "This can\u2019t be negative."},
        {F::futuresInitial, "Initial", "%", 4, "10", "101", "Margin must be above 0% and at most 100%."},
        {F::futuresMaint, "Maintenance", "%", 4, "9", "0", "Margin must be above 0% and at most 100%."},
        {F::forexInitial, "Initial", "%", 4, "5", "0", "Margin must be above 0% and at most 100%."},
        {F::forexMaint, "Maintenance", "%", 4, "4", "101", "Margin must be above 0% and at most 100%."},
        {F::borrowRate, "Borrow rate", "%/yr", 4, "0", "-1", "This can\u2019t be negative."},
        {F::shortRebate, "Short rebate", "%/yr", 4, "0", "-1", "This can\u2019t be negative."},
        {F::exposureLong, "Long", "%", 4, "None", "-5", "This can\u2019t be negative."},
        {F::exposureShort, "Short", "%", 4, "None", "-5", "This can\u2019t be negative."},
        {F::exposureGross, "Gross", "%", 4, "None", "-5", "This can\u2019t be negative."},
        {F::exposureNet, "Net", "%", 4, "None", "-5", "This can\u2019t be negative."},
        {F::volumeCap, "Volume cap", "%", 4, "None", "0", "The volume cap must be above 0% and at most 100%."},
        {F::haircutNyseAmex, "NYSE/American", "%", 4, "30", "101", "A haircut is from 0% to 100%."},
        {F::haircutNasdaq, "Nasdaq", "%", 4, "55", "-1", "A haircut is from 0% to 100%."},
        {F::haircutOther, "Other", "%", 4, "30", "101", "A haircut is from 0% to 100%."},
    };
    // Has to stop the test on a mismatch, since the loop indexes `allCases()` with the row number
    // and would run past its end if there were fewer fields than rows.
    ASSERT_EQ(std::size(rows), RunSettingsFields::allCases().size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.title);
        EXPECT_EQ(RunSettingsFields::allCases()[i], r.field);
        EXPECT_EQ(SettingText::title(r.field), r.title);
        EXPECT_EQ(SettingText::suffix(r.field, core::Currency::usd()), r.suffix);
        EXPECT_EQ(SettingText::fractionDigits(r.field), r.digits);
        EXPECT_EQ(SettingText::prompt(r.field, english), r.prompt);
        // The prompt is the engine's own constant, never a number typed here.
        const auto engine = RunSettingsFields::engineDefault(r.field);
        // Two independent routes to the default meet here: the one the panel uses, and the switch
        // above that reads the core constants directly.
        const auto constant = coreDefault(r.field);
        // Presence is compared first, so that when `engine` has a value `constant` has one too and
        // can be dereferenced.
        ASSERT_EQ(engine.has_value(), constant.has_value());
        if (engine) { EXPECT_EQ(compareDecimals(*engine, *constant), 0); }
        try {
            // The value is tried on a Reg T account because margin fields refuse a cash account
            // whatever the number. That way the sentence caught below is about the value. Reaching
            // the next line means nothing was thrown.
            RunSettingsFields::setting(r.field, dec(r.refused), regT());
            ADD_FAILURE() << "accepted " << r.refused;
        } catch (const RunSettingsError& e) {
            EXPECT_EQ(e.message(), r.sentence);
        }
    }
    // Margins need a Reg T account.
    EXPECT_THROW(RunSettingsFields::setting(F::initialLong, dec("40"), core::RunSettings{}), RunSettingsError);
}

// Covers both directions: `text` writes a stored value for display with its unit, and `parse`
// reads what the user typed. Both depend on the locale passed in.
TEST(SettingText, TextsAndTyping) {
    const auto eur = *core::Currency::fromRaw("EUR");
    EXPECT_EQ(SettingText::text(RunSettingsField::cashRate, std::nullopt, eur, english), "None");
    EXPECT_EQ(SettingText::text(RunSettingsField::cashRate, dec("0.25"), eur, english), "0.25 %/yr");
    EXPECT_EQ(SettingText::text(RunSettingsField::initialCash, dec("100000"), eur, english), "€100,000");
    EXPECT_EQ(SettingText::text(RunSettingsField::initialCash, dec("100000"), core::Currency::usd(), english), "$100,000");
    // A whole amount shows no decimals, a fractional one shows at least two, and more are kept
    // when the value needs them, as 0.005 does on the next line.
    EXPECT_EQ(SettingText::text(RunSettingsField::initialCash, dec("2500.5"), core::Currency::usd(), english), "$2,500.50");
    EXPECT_EQ(SettingText::text(RunSettingsField::commissionPerShare, dec("0.005"), core::Currency::usd(), english), "$0.005");
    // The locale decides the grouping sign and the side of the currency symbol, while the currency
    // decides the symbol itself.
    EXPECT_EQ(SettingText::text(RunSettingsField::initialCash, dec("100000"), core::Currency::usd(), QLocale(QLocale::German, QLocale::Germany)),
              "100.000 $");
    EXPECT_EQ(SettingText::text(RunSettingsField::slippage, dec("5"), eur, english), "5 bps");
    // Slippage has two fraction digits in the table above, so the third decimal of 1.234 is
    // rounded away.
    EXPECT_EQ(SettingText::text(RunSettingsField::slippage, dec("1.234"), eur, english), "1.23 bps");
    EXPECT_EQ(SettingText::text(RunSettingsField::initialLong, dec("50"), eur, english), "50 %");

    // The result keeps two facts apart: `parses` says whether the text was readable, and `value`
    // may still be empty when it was. A caller has to check both before it changes a setting.
    const auto typed = [](const char* t) { return SettingText::parse(t, english); };
    EXPECT_TRUE(typed("").parses);
    EXPECT_FALSE(typed("").value.has_value());  // an empty field clears the setting
    EXPECT_EQ(compareDecimals(*typed("100,000").value, dec("100000")), 0);
    EXPECT_EQ(compareDecimals(*typed("0.005").value, dec("0.005")), 0);
    // A negative number parses here even for fields that refuse it; the refusal comes later from
    // `RunSettingsFields::setting`.
    EXPECT_EQ(compareDecimals(*typed("-5").value, dec("-5")), 0);
    EXPECT_FALSE(typed("five").parses);  // changes nothing
    const QLocale german(QLocale::German, QLocale::Germany);
    // In German the point groups thousands and the comma starts the decimals, so the same
    // characters read under English rules would mean something else.
    EXPECT_EQ(compareDecimals(*SettingText::parse("1.234,5", german).value, dec("1234.5")), 0);
}

TEST(PanelNotes, ParametersOfTheRunNote) {
    EXPECT_EQ(PanelNotes::paramsText({}, english), "default parameters");
    // Parameters are listed by name, not in the order given: "length" comes before "stop".
    EXPECT_EQ(PanelNotes::paramsText({{"stop", 1.5}, {"length", 20}}, english), "length 20 and stop 1.5");
    EXPECT_EQ(PanelNotes::paramsText({{"a", 0.1234567}, {"b", 10000}, {"c", 1}}, english), "a 0.123457, b 10,000, and c 1");
    // Three changed parameters are still spelled out, as above; the fourth turns the list into a
    // count.
    EXPECT_EQ(PanelNotes::paramsText({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}, english), "4 parameters changed");
    EXPECT_EQ(PanelNotes::runKeys(), "Ctrl+R");
    EXPECT_EQ(PanelNotes::optimizeKeys(), "Ctrl+Alt+R");
}

TEST(PanelNotes, FailureSentences) {
    // The sentence names the script by its file name without folder or extension, here "rsi2".
    const ScriptFile script{"strategies/rsi2.qlm", "/p/strategies/rsi2.qlm"};
    // Passing a null pointer builds the same failure without details. The check comes before the
    // parse, so null never reaches the JSON parser.
    const auto scriptError = [](const char* details) {
        return EngineError::failure(core::EngineFailure{core::EngineErrorCode::scriptError, "The script has errors.",
                                                        details ? std::optional(core::JSONValue(core::Json::parse(details)))
                                                                : std::nullopt});
    };
    const char* one = R"({"diagnostics":[{"severity":"ERROR","code":"E1","message":"x","span":{"start":0,"end":1,"line":1,"col":1}}]})";
    // Mixes three errors with two warnings, so a count over all five diagnostics would give the
    // wrong sentence.
    const char* three = R"({"diagnostics":[
        {"severity":"ERROR","code":"E1","message":"x","span":{"start":0,"end":1,"line":1,"col":1}},
        {"severity":"WARNING","code":"W1","message":"y","span":{"start":0,"end":1,"line":2,"col":1}},
        {"severity":"ERROR","code":"E2","message":"z","span":{"start":0,"end":1,"line":3,"col":1}},
        {"severity":"WARNING","code":"W2","message":"w","span":{"start":0,"end":1,"line":4,"col":1}},
        {"severity":"ERROR","code":"E3","message":"v","span":{"start":0,"end":1,"line":5,"col":1}}]})";
    EXPECT_EQ(PanelNotes::failureSentence(scriptError(one), script), "rsi2 didn\u2019t run: the script has an error.");
    EXPECT_EQ(PanelNotes::failureSentence(scriptError(three), script), "rsi2 didn\u2019t run: the script has 3 errors.");
    // With no diagnostics to count, the engine's message is shown as it is, followed by its error
    // code.
    EXPECT_EQ(PanelNotes::failureSentence(scriptError(nullptr), script),
              "rsi2 didn\u2019t run: The script has errors. (SCRIPT_ERROR)");
    EXPECT_EQ(PanelNotes::failureSentence(scriptError(one), std::nullopt), "The run failed: the script has an error.");
    // A failure that did not come from the script keeps its own `what()` text after the generic
    // opening.
    const auto launch = EngineError::launchFailed("No engine.");
    EXPECT_EQ(PanelNotes::failureSentence(launch, std::nullopt), std::string("The run failed: ") + launch.what());
}

TEST(PanelNotes, HintsAndWords) {
    // One name takes the singular throughout ("value", "isn't", "it"), and several take the
    // plural, joined as an English list.
    EXPECT_EQ(PanelNotes::undeclaredHint({"fast"}, english),
              "A saved value for \u2018fast\u2019 isn\u2019t used: the script no longer declares it.");
    EXPECT_EQ(PanelNotes::undeclaredHint({"a", "b", "c"}, english),
              "Saved values for \u2018a\u2019, \u2018b\u2019, and \u2018c\u2019 aren\u2019t used: the script no longer declares them.");
}

// The second argument is the number of days in a year: 252 makes them trading days, 365 plain
// days. Lengths are turned into years or months from that, so 756 / 252 gives 3 years.
TEST(PanelNotes, WalkForwardLengthsAndSteps) {
    EXPECT_EQ(PanelNotes::daysCaption(756, 252, english), "trading days \u00b7 about 3 years");
    EXPECT_EQ(PanelNotes::lengthInYears(252, 252, english), "1 year");
    // 1000 / 252 is about 3.97 and rounds to 4, while 378 / 252 is exactly 1.5 and keeps its half.
    EXPECT_EQ(PanelNotes::lengthInYears(1000, 252, english), "4 years");
    EXPECT_EQ(PanelNotes::lengthInYears(378, 252, english), "1.5 years");
    EXPECT_EQ(PanelNotes::lengthInYears(21, 252, english), "1 month");
    // A month is 252 / 12 = 21 days, so 10 days is less than half of one and rounds down to zero.
    EXPECT_EQ(PanelNotes::lengthInYears(10, 252, english), "0 months");
    EXPECT_EQ(PanelNotes::daysCaption(60, 365, english), "days \u00b7 about 2 months");
    EXPECT_EQ(PanelNotes::monthStep(252), 21);
    // 365 / 12 is about 30.4, and the step is a whole number of days.
    EXPECT_EQ(PanelNotes::monthStep(365), 30);
    // 15 - 21 would be -6; a length stops at one day.
    EXPECT_EQ(PanelNotes::steppedDays(15, -21), 1);
    EXPECT_EQ(PanelNotes::steppedDays(756, 21), 777);
    // Five days of room remain below the largest value, fewer than the step of 21. Adding first
    // and checking afterwards would be signed overflow, which is undefined in C++.
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(PanelNotes::steppedDays(most - 5, 21), most);  // clamps instead of overflowing
    EXPECT_EQ(PanelNotes::foldsHeadline(1, english), "1 fold");
    EXPECT_EQ(PanelNotes::foldsHeadline(1200, english), "1,200 folds");
    EXPECT_EQ(PanelNotes::foldsLine(3, 744, 1500, true, english), "744 trading days out of sample, of 1,500.");
    // The flag says whether the day count is exact; without it the line begins with "about".
    EXPECT_EQ(PanelNotes::foldsLine(3, 744, 1500, false, english), "about 744 trading days out of sample, of 1,500.");
    // With no folds the line explains why instead of reporting zero days.
    EXPECT_EQ(PanelNotes::foldsLine(0, 0, 1500, true, english), "Not enough data for these windows.");
}

// `data` is filled in step by step, first with a futures date and then with forex pairs, and the
// note grows with it. The order of these checks therefore matters.
TEST(PanelNotes, AccountNoteCurrenciesAndSteps) {
    core::OpenInfo data;
    EXPECT_EQ(PanelNotes::accountNote(core::RunSettings{}, std::nullopt, english), "No borrowing and no shorts.");
    data.firstFuturesDate = core::Day{2015, 1, 2};
    EXPECT_EQ(PanelNotes::accountNote(core::RunSettings{}, data, english),
              "No borrowing and no shorts. Cash backs each future for its full value.");
    data.forex = 3;
    EXPECT_EQ(PanelNotes::accountNote(core::RunSettings{}, data, english),
              "No borrowing and no shorts. Cash backs each future and forex pair for its full value.");
    // On a margin account the note gives the two percentages, and the futures and forex still
    // present in `data` add nothing.
    EXPECT_EQ(PanelNotes::accountNote(regT(), data, english), "50% initial, 25% maintenance margin.");
    auto custom = regT();
    // Writes through to the account inside `custom`, which needs an account that has margins, as
    // `regT()` provides. 625,000 parts per million is 62.5%.
    custom.account->margins()->initialLong = core::Ppm{625'000};
    EXPECT_EQ(PanelNotes::accountNote(custom, data, english), "62.5% initial, 25% maintenance margin.");

    core::RunSettings chf;
    chf.currency = *core::Currency::fromRaw("CHF");
    const auto none = PanelNotes::currencies(chf, std::nullopt);
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[0].rawValue(), "USD");
    EXPECT_EQ(none[1].rawValue(), "CHF");  // the currency in force is always offered, last
    // The currency in force is already USD here, so it is not listed a second time.
    EXPECT_EQ(PanelNotes::currencies(core::RunSettings{}, std::nullopt).size(), 1u);

    // A current value missing from the offered choices is inserted in its sorted place; one
    // already offered, like 8 below, is not doubled.
    EXPECT_EQ(PanelNotes::choices({0, 1, 2, 3, 4, 6}, 5), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(PanelNotes::choices({0, 2, 4, 6, 8}, 8), (std::vector<int>{0, 2, 4, 6, 8}));
}

TEST(LibraryFolders, CountsAndNames) {
    // The run's id becomes the last part of its path, which is how the flag and tag set on "a" and
    // "c" below find their runs.
    const auto run = [](const std::string& id, const std::string& script, std::optional<TimePoint> at) {
        return RunEntry{std::filesystem::path("/p/runs") / id, at, script};
    };
    const TimePoint now = std::chrono::system_clock::now();
    // "a" and "b" share a script, "c" has no time, and "d" is 40 days old, so each folder should
    // count a different subset.
    const std::vector<RunEntry> runs = {run("a", "momentum", now), run("b", "momentum", now),
                                        run("c", "run10", std::nullopt), run("d", "run2", now - std::chrono::hours(24 * 40))};
    RunLibrary library;
    library.setFlag(true, {"a"});
    library.addTag("keep", {"a", "c"});
    const auto count = [&](const LibraryFolder& f) { return RunListing::runsIn(runs, f, library).size(); };
    EXPECT_EQ(count(LibraryFolder::all()), 4u);
    EXPECT_EQ(count(LibraryFolder::today()), 2u);  // a run without a time never counts as today's
    EXPECT_EQ(count(LibraryFolder::flagged()), 1u);
    EXPECT_EQ(count(LibraryFolder::script("momentum")), 2u);
    EXPECT_EQ(count(LibraryFolder::tag("keep")), 2u);
    // Each script appears once, and numbers inside names sort by value: plain text order would put
    // "run10" before "run2".
    EXPECT_EQ(LibraryFolders::scriptNames(runs), (std::vector<std::string>{"momentum", "run2", "run10"}));
}

TEST(LibraryFolders, TagColours) {
    // h = (h × 31 + scalar) mod 65536 over the scalars, then modulo 7 in the fixed colour order.
    const auto expected = [](const std::u32string& s) {
        uint32_t h = 0;
        // Reducing at each step keeps `h` below 65536, so the multiplication by 31 plus any scalar
        // fits in 32 bits. For "keep", `h` runs 107, 3418, 40523, 11141.
        for (char32_t c : s) h = (h * 31 + uint32_t(c)) % 65536;
        // The remainder is cast straight to the enum, so the order of the colours is part of the
        // result: 11141 % 7 = 4 picks the one with value 4. Reordering them would recolour
        // existing tags.
        return static_cast<RunListing::TagColor>(h % 7);
    };
    EXPECT_EQ(RunListing::tagColor("keep"), expected(U"keep"));
    EXPECT_EQ(RunListing::tagColor("\u00e9t\u00e9"), expected(U"\u00e9t\u00e9"));  // scalars, not bytes
    // No characters leave the hash at 0, which is the first colour.
    EXPECT_EQ(RunListing::tagColor(""), RunListing::TagColor::red);
}
