/*
 * Checks the generated market data for repeatability, valid bars and market-like statistics. Each
 * test generates one preset in memory, or writes it as a store, then reads the columns of its
 * securities directly. The small preset is compared by fingerprint, the sample preset by counts
 * and volatility, and the intraday preset by the minute stamps of its bars. Prices are integers in
 * millionths, so the dollar sums scale them first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "TempDir.h"
#include "engine/data/DataService.h"
#include "engine/data/Fingerprint.h"
#include "engine/data/Synth.h"

using namespace qm::engine::data;
using qm::core::Day;
using qm::test::TempDir;

namespace {

// Scans the securities in order and returns the first that ever held the ticker, so for a reused
// ticker the earliest in the list wins. The pointer goes into d and lasts only as long as d does.
const SecurityData* dataOf(const MarketData& d, const std::string& ticker) {
    for (const auto& s : d.securities)
        for (const auto& t : s.tickers)
            if (t.ticker == ticker) return &s;
    return nullptr;
}

// Every bar is a possible bar: low <= open, close <= high, positive prices, volume >= 0.
void expectSaneBars(const MarketData& d) {
    // A failed ASSERT leaves only this helper, and the calling test runs on.
    for (const auto& s : d.securities) {
        ASSERT_FALSE(s.date.empty()) << s.id;
        for (size_t i = 0; i < s.date.size(); ++i) {
            ASSERT_LE(s.low[i], s.open[i]) << s.id << " bar " << i;
            ASSERT_LE(s.low[i], s.close[i]) << s.id << " bar " << i;
            ASSERT_GE(s.high[i], s.open[i]) << s.id << " bar " << i;
            ASSERT_GE(s.high[i], s.close[i]) << s.id << " bar " << i;
            ASSERT_GT(s.low[i], 0) << s.id;
            ASSERT_GE(s.volume[i], 0) << s.id;
            // Equal neighbouring dates are allowed because intraday bars share their day.
            if (i > 0) {
                ASSERT_LE(s.date[i - 1], s.date[i]);
            }
        }
    }
}

}  // namespace

TEST(Synth, SmallIsDeterministicAndHoldsTheSampleNames) {
    MarketData a = generateSynthetic(SynthPreset::small);
    MarketData b = generateSynthetic(SynthPreset::small);
    EXPECT_EQ(fingerprintOf(a), fingerprintOf(b));
    const SecurityData* spy = dataOf(a, "SYNSPY");
    ASSERT_NE(spy, nullptr);
    EXPECT_EQ(spy->kind, SecurityKind::etf);
    const SecurityData* index = dataOf(a, "SYN500");
    ASSERT_NE(index, nullptr);
    EXPECT_FALSE(index->tradable);
    std::set<std::string> indexes;
    for (const auto& m : a.members) indexes.insert(m.index);
    // Comparing whole sets also fails when there are no members at all.
    EXPECT_EQ(indexes, std::set<std::string>{"SYN500"});
    EXPECT_GE(a.securities.size(), 20u);
    expectSaneBars(a);
}

TEST(Synth, SampleLooksLikeAMarket) {
    MarketData d = generateSynthetic(SynthPreset::sample);
    int stocks = 0, splits = 0, dividends = 0, delisted = 0, mergers = 0, late = 0;
    std::map<std::string, int> tickerUse;
    for (const auto& s : d.securities) {
        if (s.kind == SecurityKind::stock) ++stocks;
        for (const auto& a : s.actions) {
            // Each comparison adds 0 or 1.
            splits += a.kind == ActionKind::split;
            dividends += a.kind == ActionKind::dividend;
            mergers += a.kind == ActionKind::merger;
        }
        delisted += s.delisting.has_value();
        if (!s.date.empty() && s.date.front() > dayNumber(Day{2015, 6, 1})) ++late;
        // A security may hold one ticker over several ranges. The set counts it once, so a use
        // above 1 means two different securities had the ticker.
        std::set<std::string> own;
        for (const auto& t : s.tickers) own.insert(t.ticker);
        for (const auto& t : own) tickerUse[t]++;
    }
    EXPECT_GE(stocks, 450);
    EXPECT_LE(stocks, 550);
    EXPECT_GT(splits, 5);
    EXPECT_GT(dividends, 1000);
    EXPECT_GT(delisted, 10);
    EXPECT_GT(mergers, 5);
    EXPECT_GT(late, 10);
    int reused = 0;
    for (const auto& [t, n] : tickerUse) reused += n > 1;
    EXPECT_GE(reused, 1);
    // Ten years of a US-like calendar.
    const auto& cal = d.calendars.at("US");
    // About 252 trading days a year over ten years gives some 2,520.
    EXPECT_GT(cal.size(), 2500u);
    EXPECT_LT(cal.size(), 2530u);
    EXPECT_EQ(dayOf(cal.front()), (Day{2015, 1, 2}));
    ASSERT_TRUE(d.series.count("borrow_rate"));
    ASSERT_TRUE(d.series.count("htb"));

    // The market fund's yearly returns and volatility are those of a stock market, not noise.
    const SecurityData* spy = dataOf(d, "SYNSPY");
    ASSERT_NE(spy, nullptr);
    double sum = 0, sq = 0;
    // Starts at 1 because a return needs the close before it, which leaves size - 1 returns.
    for (size_t i = 1; i < spy->close.size(); ++i) {
        double r = std::log(double(spy->close[i]) / double(spy->close[i - 1]));
        sum += r;
        sq += r * r;
    }
    const double n = double(spy->close.size() - 1);
    // Standard deviation of the daily log returns, scaled to a year: 0.01 a day gives about 0.159,
    // and the bounds below allow roughly 0.005 to 0.022 a day.
    const double vol = std::sqrt(sq / n - (sum / n) * (sum / n)) * std::sqrt(252.0);
    EXPECT_GT(vol, 0.08);
    EXPECT_LT(vol, 0.35);
    // Dollar volumes let a liquidity filter such as adv(20) > $2M pass for most stocks.
    int liquid = 0;
    for (const auto& s : d.securities) {
        // The length check keeps the 20 reads below in range. Short stocks still count in stocks,
        // so they weigh against the majority.
        if (s.kind != SecurityKind::stock || s.close.size() < 30) continue;
        double dv = 0;
        // A close of 50,000,000 is $50, and with 100,000 shares the bar adds $5,000,000.
        for (size_t i = 0; i < 20; ++i) dv += double(s.close[i]) / 1e6 * double(s.volume[i]);
        liquid += dv / 20 > 2e6;
    }
    EXPECT_GT(liquid, stocks / 2);
}

TEST(Synth, IntradayHasSessionsOfFiveMinuteBars) {
    MarketData d = generateSynthetic(SynthPreset::intraday);
    EXPECT_EQ(d.barMinutes, 5);
    ASSERT_EQ(d.sessions.size(), 1u);
    // Times are minutes after midnight, so 9:30 is 570.
    EXPECT_EQ(d.sessions[0].open, 9 * 60 + 30);
    for (const auto& s : d.securities) {
        ASSERT_EQ(s.minute.size(), s.date.size());
        for (int16_t m : s.minute) {
            ASSERT_GE(m, 9 * 60 + 30);
            // The close itself is excluded: a bar stamped 960 fails.
            ASSERT_LT(m, 16 * 60);
        }
    }
    expectSaneBars(d);
}

TEST(Synth, WritesAStoreAndReportsIt) {
    TempDir dir;
    auto result = synthData((dir / "store").string(), SynthPreset::small);
    EXPECT_EQ(result.fingerprint, fingerprintOf(generateSynthetic(SynthPreset::small)));
    EXPECT_GT(result.report.bars, 1000);
    EXPECT_TRUE(result.report.issues.empty());
    // Another folder with the same preset, so the path must not enter the fingerprint.
    auto again = synthData((dir / "again").string(), SynthPreset::small);
    EXPECT_EQ(again.fingerprint, result.fingerprint);
}
