// How the convert sheet's choices are checked and become the engine's conversion options.
#include <gtest/gtest.h>

#include "kit/Model/ConversionSetup.h"

using namespace qm;
using namespace qm::kit;

namespace {

using Tickers = std::vector<std::string>;

// A run of commas, spaces, tabs or newlines acts as one separator, so a field holding nothing else
// gives an empty list, not a list of empty tickers. Tickers come back in upper case and in the
// order typed, and duplicates stay: "spy spy" gives SPY twice.
TEST(ConversionSetup, TickerFieldsSplitAtCommasAndWhiteSpace) {
    EXPECT_EQ(ConversionSetup::tickers(""), Tickers{});
    EXPECT_EQ(ConversionSetup::tickers(" ,, \n\t ,"), Tickers{});
    EXPECT_EQ(ConversionSetup::tickers("spy,  qqq ,iwm"), (Tickers{"SPY", "QQQ", "IWM"}));
    EXPECT_EQ(ConversionSetup::tickers("SPY,QQQ,IWM"), (Tickers{"SPY", "QQQ", "IWM"}));
    EXPECT_EQ(ConversionSetup::tickers("btc-usd\neth-usd spy spy"), (Tickers{"BTC-USD", "ETH-USD", "SPY", "SPY"}));
}

TEST(ConversionSetup, ExchangeAndCurrencyCodesAreChecked) {
    const std::string exchange = ConversionSetup::exchangeProblem;
    const std::string currency = ConversionSetup::currencyProblem;
    struct Case {
        std::string exchange, currency;
        std::optional<std::string> problem;
    };
    // Empty codes pass, and case and outer blanks don't count. For an exchange, one letter is too
    // short, 16 characters pass and 17 don't; a leading digit or a hyphen fails, while LSE_2 shows
    // that an underscore and a later digit are fine.
    const std::vector<Case> cases = {
        {"", "", std::nullopt},
        {"asx", "aud", std::nullopt},
        {" LSE_2 ", " usd ", std::nullopt},
        {"A", "", exchange},
        {std::string(17, 'A'), "", exchange},
        {std::string(16, 'A'), "", std::nullopt},
        {"1ASX", "", exchange},
        {"AS-X", "", exchange},
        {"AS-X", "EURO", exchange},  // the exchange is reported first
        {"ASX", "EURO", currency},
        {"", "E1R", currency},
    };
    for (const auto& c : cases) {
        ConversionSetup setup;
        setup.exchange = c.exchange;
        setup.currency = c.currency;
        EXPECT_EQ(setup.codeProblem(), c.problem) << c.exchange << " / " << c.currency;
    }
}

TEST(ConversionSetup, ConvertingNeedsANameAnOrderForAmbiguousDatesAndValidCodes) {
    ConversionSetup setup;
    // Tabs and spaces alone count as no name. The same setup is then built up step by step, so
    // each check below rests on the fields set before it.
    setup.name = " \t ";
    EXPECT_FALSE(setup.canConvert());
    setup.name = "Prices";
    EXPECT_TRUE(setup.canConvert());
    setup.needsDateOrder = true;
    EXPECT_FALSE(setup.canConvert());
    setup.dateOrder = core::DateOrder::dmy;
    EXPECT_TRUE(setup.canConvert());
    // Name and date order are still good here, so the bad code alone blocks converting.
    setup.exchange = "A-X";
    EXPECT_FALSE(setup.canConvert());
}

TEST(ConversionSetup, PerSymbolChoicesBecomeTheEngineOptions) {
    ConversionSetup setup;
    setup.source = "/data/files";
    setup.with = std::filesystem::path("/data/base folder");
    setup.etfs = "spy, qqq";
    setup.neverTraded = "^gspc";
    setup.coins = "btc-usd";
    setup.forex = "eurusd";
    setup.dollarVolume = true;
    setup.exchange = " asx ";
    setup.currency = "aud";
    setup.session = " 09:30-16:00 ";
    setup.dateOrder = core::DateOrder::dmy;
    auto o = setup.options();
    EXPECT_EQ(o.with, std::optional<std::string>("/data/base folder"));
    EXPECT_EQ(o.etfs, (Tickers{"SPY", "QQQ"}));
    EXPECT_EQ(o.neverTraded, Tickers{"^GSPC"});
    EXPECT_EQ(o.crypto, Tickers{"BTC-USD"});
    EXPECT_EQ(o.forex, Tickers{"EURUSD"});
    // The flag gets through only because the coins field holds a ticker; the same flag is dropped
    // below once that field has just a comma.
    EXPECT_TRUE(o.dollarVolume);
    EXPECT_EQ(o.exchange, std::optional<std::string>("ASX"));
    EXPECT_EQ(o.currency, core::Currency::fromRaw("AUD"));
    EXPECT_EQ(o.session, std::optional<std::string>("09:30-16:00"));
    EXPECT_EQ(o.dateOrder, core::DateOrder::dmy);
    EXPECT_FALSE(o.futures);

    // Dollar volume needs coins; US dollars and invalid codes are sent as no currency.
    setup.coins = " , ";
    setup.currency = "usd";
    setup.exchange = "";
    // A session of blanks trims to nothing and is sent as unset, not as an empty string.
    setup.session = "  ";
    o = setup.options();
    EXPECT_FALSE(o.dollarVolume);
    EXPECT_EQ(o.currency, std::nullopt);
    EXPECT_EQ(o.exchange, std::nullopt);
    EXPECT_EQ(o.session, std::nullopt);
    // The options look the same for "usd" and for a bad code, so only codeProblem() tells the user
    // about the bad one.
    setup.currency = "EURO";
    EXPECT_EQ(setup.options().currency, std::nullopt);
}

TEST(ConversionSetup, FuturesSendNoneOfThePerSymbolChoices) {
    ConversionSetup setup;
    setup.futures = true;
    setup.etfs = "SPY";
    setup.coins = "BTC";
    setup.dollarVolume = true;
    setup.exchange = "CME";
    setup.currency = "EUR";
    setup.session = "09:30-16:00";
    setup.dateOrder = core::DateOrder::mdy;
    // Comparing whole option sets means a per-symbol choice that leaks through for futures makes
    // them differ. Only the futures flag and the date order are expected to carry over.
    core::ConversionOptions expected;
    expected.futures = true;
    expected.dateOrder = core::DateOrder::mdy;
    EXPECT_EQ(setup.options(), expected);
}

}  // namespace
