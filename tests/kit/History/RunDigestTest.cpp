// Run digests read from a run folder's small JSON files, the digest cache, and sparklines.
#include <gtest/gtest.h>

#include <cmath>


#include <fstream>

#include "core/csv/RunFileError.h"
#include "kit/Design/Format.h"
#include "kit/History/RunDigestCache.h"
#include "kit/History/RunSparkline.h"
#include "support/ScratchDir.h"

using namespace qm;
using kit::RunDigest;
namespace fs = std::filesystem;

namespace {

// Checks how a run folder becomes a digest, how digests are cached and how equity is thinned for a
// sparkline. The fixture writes small files into a scratch folder, and each test reads them back
// through RunDigest::read, the cache or RunSparkline. Only the manifest is required for a digest;
// the other files fill optional parts, and one that is present but malformed can fail the whole
// read. The cache is keyed by folder, so its test changes files in place to tell a stored digest
// from a fresh read.
const char* kManifest = R"({"engine_version":"1","protocol_version":1,"language_version":1,"config_hash":"c","data_fingerprint":"f"})";
const char* kSymbols =
    R"([{"id":7,"name":"X","kind":"STOCK","tickers":[{"ticker":"A","from":"2001-01-02","to":"2010-05-03"},{"ticker":"B","from":"2010-05-03"}]},)"
    R"({"id":8,"tickers":[]}])";

// Makes a summary whose last day picks the benchmark's ticker and whose 4 closed and 1 open trades
// add up to the 5 checked later.
std::string summaryEnding(const std::string& lastDay) {
    core::Metrics m;
    m.firstDate = core::Day{2001, 1, 2};
    m.lastDate = *core::Day::fromIso(lastDay);
    m.closedTrades = 4;
    m.openTrades = 1;
    return core::dumpCompact(m.toJson());
}

class Digests : public ::testing::Test {
protected:
    // Clears the folder before writing, so files of an earlier call can't leak into the next case.
    // Calls with the same name return the same path; a test that needs two folders at once has to
    // pass a second name.
    fs::path folder(const std::map<std::string, std::string>& files, const std::string& name = "run") {
        const fs::path f = dir_.path() / name;
        fs::remove_all(f);
        fs::create_directories(f);
        for (const auto& [n, text] : files) std::ofstream(f / n, std::ios::binary) << text;
        return f;
    }
    // Hands back a copy of the error so that a caller can check its file in one line. If the read
    // succeeds, the test is marked as failed and an empty error is returned, which lets the
    // remaining checks run.
    core::RunFileError failure(const std::map<std::string, std::string>& files) {
        try {
            RunDigest::read(folder(files));
        } catch (const core::RunFileError& e) {
            return e;
        }
        ADD_FAILURE() << "no failure";
        return core::RunFileError("", 0, "");
    }
    test::ScratchDir dir_{"digests"};
};

}  // namespace

TEST_F(Digests, AManifestAloneGivesABareDigest) {
    const RunDigest d = RunDigest::read(folder({{"manifest.json", kManifest}}));
    EXPECT_FALSE(d.metrics || d.params || d.settings || d.benchmark || d.benchmarkTicker || d.portfolio);
    EXPECT_EQ(d.paramsText(), "");
    EXPECT_EQ(d.currency(), core::Currency::usd());
    EXPECT_FALSE(d.trades());
    EXPECT_FALSE(d.benchmarkLabel());
}

TEST_F(Digests, FailuresNameTheFirstFileThatFailed) {
    // Three other files are present, yet the missing manifest is the one reported.
    const auto noManifest = failure({{"summary.json", "{}"}, {"params.json", "{}"}, {"config.json", "{}"}});
    EXPECT_EQ(noManifest.file(), "manifest.json");
    EXPECT_EQ(std::string(noManifest.what()).rfind("manifest.json: ", 0), 0u);
    EXPECT_EQ(failure({{"manifest.json", kManifest}, {"params.json", R"({"a":"x"})"}}).file(), "params.json");
    EXPECT_EQ(failure({{"manifest.json", kManifest}, {"config.json", "{"}}).file(), "config.json");
    // A numeric benchmark makes the read open symbols.json, where an object in place of the list
    // is a failure.
    EXPECT_EQ(failure({{"manifest.json", kManifest}, {"config.json", R"({"run":{"benchmark":7}})"}, {"symbols.json", "{}"}}).file(),
              "symbols.json");
    // Without a benchmark number "symbols.json" is never read.
    EXPECT_NO_THROW(RunDigest::read(folder({{"manifest.json", kManifest}, {"config.json", R"({"run":{"benchmark":"SPY"}})"}, {"symbols.json", "{"}})));
}

TEST_F(Digests, SettingsPortfolioAndCurrency) {
    // Valid JSON that isn't an object gives no settings rather than an error.
    EXPECT_FALSE(RunDigest::read(folder({{"manifest.json", kManifest}, {"config.json", "[1]"}})).settings);

    const RunDigest sleeves = RunDigest::read(folder({{"manifest.json", kManifest},
                                                      {"params.json", R"({"fast":10.5})"},
                                                      {"config.json", R"({"run":{"currency":"EUR"},"portfolio":{"mode":"sleeves","strategies":[{},{}]}})"}}));
    ASSERT_TRUE(sleeves.portfolio);
    EXPECT_EQ(sleeves.portfolio->strategies, 2);
    // The portfolio's description takes the place of the parameters, so "fast 10.5" doesn't appear
    // although params.json was given.
    EXPECT_EQ(sleeves.paramsText(), "fixed sleeves, 2 strategies");
    EXPECT_EQ(sleeves.currency().rawValue(), "EUR");

    const RunDigest other = RunDigest::read(folder({{"manifest.json", kManifest},
                                                    {"params.json", R"({"slow":50,"fast":10.5})"},
                                                    {"config.json", R"({"run":{"currency":"usd"},"portfolio":{"mode":"pooled","strategies":[{}]}})"}}));
    // A mode other than the two used here, sleeves and shared, gives no portfolio, and the text
    // falls back to the parameters, sorted by name rather than in file order.
    EXPECT_FALSE(other.portfolio);
    EXPECT_EQ(other.paramsText(), "fast 10.5, slow 50");
    EXPECT_EQ(other.currency(), core::Currency::usd());
    const RunDigest shared = RunDigest::read(folder({{"manifest.json", kManifest}, {"config.json", R"({"run":{"currency":"EURO"},"portfolio":{"mode":"shared","strategies":[1,2,3]}})"}}));
    EXPECT_EQ(shared.paramsText(), "shared cash, 3 strategies");
    // "EURO" is not a three-letter code, and the currency falls back to US dollars without an
    // error.
    EXPECT_EQ(shared.currency(), core::Currency::usd());
    const RunDigest single = RunDigest::read(folder({{"manifest.json", kManifest}, {"config.json", R"({"portfolio":{"mode":"shared","strategies":[{}]}})"}}));
    ASSERT_TRUE(single.portfolio);
    EXPECT_EQ(single.paramsText(), "shared cash, 1 strategy");
}

TEST_F(Digests, BenchmarkTickerOnTheRunsLastDay) {
    struct Case {
        std::optional<std::string> lastDay;
        std::string config;
        std::optional<std::string> label;
    };
    // The first ticker's end day is exclusive: on 2010-05-03 the label is already B, on 2009-12-31
    // still A. A last day before every range, or no summary at all, gives the latest ticker, B.
    // The number 7.9 is cut to 7. Security 8 has no tickers and 12 is not listed, so both show
    // their number, and a benchmark that isn't a number gives no label.
    const std::vector<Case> cases = {
        {"2010-05-03", R"({"run":{"benchmark":7}})", "B"},
        {"2009-12-31", R"({"run":{"benchmark":7}})", "A"},
        {"1999-01-04", R"({"run":{"benchmark":7}})", "B"},
        {std::nullopt, R"({"run":{"benchmark":7}})", "B"},
        {"2009-12-31", R"({"run":{"benchmark":7.9}})", "A"},
        {"2009-12-31", R"({"run":{"benchmark":8}})", "#8"},
        {"2009-12-31", R"({"run":{"benchmark":12}})", "#12"},
        {"2009-12-31", R"({"run":{"benchmark":"SPY"}})", std::nullopt},
        {"2009-12-31", R"({"run":{"benchmark":null}})", std::nullopt},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> files = {{"manifest.json", kManifest}, {"config.json", c.config}, {"symbols.json", kSymbols}};
        if (c.lastDay) files["summary.json"] = summaryEnding(*c.lastDay);
        const RunDigest d = RunDigest::read(folder(files));
        if (c.lastDay) { EXPECT_EQ(d.trades(), 5); }
        EXPECT_EQ(d.benchmarkLabel(), c.label) << c.config << " " << c.lastDay.value_or("-");
    }
    // There is no symbols.json here, and the read still succeeds: a missing one is allowed even
    // with a numeric benchmark. Cutting 12.9 gives 12, where rounding would give 13.
    const RunDigest truncated = RunDigest::read(folder({{"manifest.json", kManifest}, {"config.json", R"({"run":{"benchmark":12.9}})"}}));
    EXPECT_EQ(truncated.benchmark, core::SecurityID{12});
}

TEST_F(Digests, ParamValues) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    struct Case {
        double value;
        const QLocale* locale;
        std::string text;
    };
    // At most six decimals are kept, so 0.1234567 becomes 0.123457, and a value that rounds to
    // zero loses its minus sign. Grouping and decimal marks come from the locale.
    const Case cases[] = {
        {50, &us, "50"},          {0.25, &us, "0.25"},     {1234567.5, &us, "1,234,567.5"},
        {0.1234567, &us, "0.123457"}, {-2, &us, "-2"},     {1e-9, &us, "0"},
        {-1e-9, &us, "0"},        {10, &de, "10"},         {9.5, &de, "9,5"},
        {1234567.5, &de, "1.234.567,5"}, {-1e-9, &de, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunDigest::paramValue(c.value, *c.locale), c.text) << c.value;
        // The same text as every other view writes a parameter's value in.
        if (std::fabs(c.value) > 1e-6) {
            // The two functions are compared only beyond 1e-6, so the tiny values are held to the
            // table's "0" alone.
            EXPECT_EQ(RunDigest::paramValue(c.value, *c.locale), kit::Format::paramValue(c.value, *c.locale));
        }
    }
    // Names sort with capitals before small letters, which puts B ahead of a.
    EXPECT_EQ(RunDigest::paramsText({{"b", 1}, {"B", 2}, {"a", 0.5}}, us), "B 2, a 0.5, b 1");
    EXPECT_EQ(RunDigest::paramsText({{"entry_level", 10}, {"stop_pct", 9.5}}, de), "entry_level 10, stop_pct 9,5");
}

TEST_F(Digests, TheCacheKeepsWhatAReadStoredUntilEvicted) {
    kit::RunDigestCache cache;
    const fs::path f = folder({{"manifest.json", kManifest}, {"params.json", R"({"n":1})"}});
    EXPECT_FALSE(cache.cached(f));
    const RunDigest first = cache.digest(f).result();
    ASSERT_TRUE(cache.cached(f));
    // A changed folder is not read again until it is evicted.
    std::ofstream(f / "params.json", std::ios::trunc) << R"({"n":2})";
    // The file now says 2, so getting the first digest back shows that the folder wasn't read
    // again.
    EXPECT_EQ(cache.digest(f).result(), first);
    // Evicting a folder that was never cached is harmless and leaves the other entries alone.
    cache.evict({dir_.path() / "never"});
    EXPECT_TRUE(cache.cached(f));
    cache.evict({f});
    EXPECT_FALSE(cache.cached(f));
    EXPECT_EQ(cache.digest(f).result().params->at("n"), 2);

    // A failed read stores nothing and is tried again.
    const fs::path broken = folder({{"params.json", "{}"}}, "broken");
    auto failed = cache.digest(broken);
    // The read's exception travels through the future and is thrown again where the caller waits.
    EXPECT_THROW(failed.waitForFinished(), core::RunFileError);
    EXPECT_FALSE(cache.cached(broken));
    // Adding the manifest repairs the same folder, and the next request succeeds because the
    // earlier failure wasn't remembered.
    std::ofstream(broken / "manifest.json") << kManifest;
    EXPECT_NO_THROW(cache.digest(broken).result());
}

TEST_F(Digests, SparklinesAreThinnedEquity) {
    std::vector<double> hundred(100);
    for (int i = 0; i < 100; ++i) hundred[size_t(i)] = i;
    const auto thinned = kit::RunSparkline::thin(hundred, 48);
    ASSERT_EQ(thinned.size(), 48u);
    // Points are picked at evenly spaced places, rounded to the nearest index. The step is 99/47,
    // about 2.106, so the fifth step lands on 10.53 and takes 11. The first and last points are
    // kept.
    EXPECT_EQ(std::vector<double>(thinned.begin(), thinned.begin() + 6), (std::vector<double>{0, 2, 4, 6, 8, 11}));
    EXPECT_EQ(thinned.back(), 99);
    const std::vector<double> ten(10, 1.0);
    // A limit at or above the number of points leaves them as they are, and so does a limit of 1,
    // for which no step between first and last exists.
    for (int n : {10, 11, 1}) EXPECT_EQ(kit::RunSparkline::thin(ten, n), ten) << n;
    EXPECT_EQ(kit::RunSparkline::thin({0, 1, 2, 3, 4}, 3), (std::vector<double>{0, 2, 4}));

    const std::string header = "date,cash,short_proceeds,long_mv,short_mv,equity,maint_req,buying_power,n_long,n_short\n";
    const fs::path f = folder({{"daily.csv", header + "2024-01-02,0,0,0,0,1500000,0,0,0,0\n2024-01-03,0,0,0,0,2250000,0,0,0,0\n"}});
    // Equity is the sixth column and comes back in millions: 1500000 becomes 1.5.
    EXPECT_EQ(kit::RunSparkline::load(f, 48).result(), (std::vector<double>{1.5, 2.25}));
    // An empty equity cell fails the read instead of counting as zero.
    EXPECT_THROW(kit::RunSparkline::read(folder({{"daily.csv", header + "2024-01-02,0,0,0,0,,0,0,0,0\n"}}), 48), core::RunFileError);
    // The header has to match exactly; one extra column is refused even with no rows below it.
    EXPECT_THROW(kit::RunSparkline::read(folder({{"daily.csv", "date,cash,short_proceeds,long_mv,short_mv,equity,maint_req,buying_power,n_long,n_short,extra\n"}}), 48),
                 core::RunFileError);
}
