// Finishing market data: securities in id order, each one's bars, tickers and actions in time
// order, and each exchange's trading days; for many bars the work is spread over threads, which
// must give what one pass over the securities gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "engine/data/MarketData.h"

using namespace qm::engine::data;
using qm::core::Day;

namespace {

// Securities on three exchanges (one of them coins, which trade every day), listed out of id
// order, with bars, tickers and actions out of time order in some, gaps in others, and one with
// no bars: more bars in all than one thread takes on its own.
MarketData mixedData() {
    MarketData d;
    std::mt19937 rng(11);
    const DayNumber start = dayNumber(Day{2010, 1, 4});
    const char* exchanges[] = {"NYSE", "LSE", "CRYPTO"};
    for (int k = 0; k < 45; ++k) {
        SecurityData s;
        s.id = 1000 - 17 * k;
        s.name = "S" + std::to_string(k);
        s.exchange = exchanges[k % 3];
        s.kind = k % 3 == 2 ? SecurityKind::crypto : SecurityKind::stock;
        s.tickers = {{"B" + std::to_string(k), start + 400, {}}, {"A" + std::to_string(k), start, start + 399}};
        Action dividend, split;
        dividend.date = start + 900;
        dividend.kind = ActionKind::dividend;
        dividend.amount = 5000;
        split.date = start + 300;
        split.num = 2;
        split.den = 1;
        s.actions = {dividend, split};
        if (k != 7) {
            const DayNumber first = start + (k * 37) % 200;
            for (DayNumber day = first; day < first + 2600; ++day) {
                const int weekday = dayOf(day).weekday();
                if (s.kind != SecurityKind::crypto && weekday >= 6) continue;
                if (k % 5 == 1 && day % 11 == 0) continue;  // gaps of its own
                const int64_t price = 1'000'000 + (day % 97) * 1000;
                s.addBar(day, price, price + 5000, price - 5000, price, day % 1000);
            }
            if (k % 4 == 3) {  // bars out of order
                std::vector<size_t> order(s.date.size());
                for (size_t i = 0; i < order.size(); ++i) order[i] = i;
                std::shuffle(order.begin(), order.end(), rng);
                SecurityData shuffled;
                for (size_t i : order) shuffled.addBar(s.date[i], s.open[i], s.high[i], s.low[i], s.close[i], s.volume[i]);
                s.date = shuffled.date;
                s.open = shuffled.open;
                s.high = shuffled.high;
                s.low = shuffled.low;
                s.close = shuffled.close;
                s.volume = shuffled.volume;
            }
        }
        d.securities.push_back(std::move(s));
    }
    return d;
}

}  // namespace

TEST(MarketDataFinish, ManyBarsAreOrderedAndGiveTheCalendarsOfOneCount) {
    MarketData d = mixedData();
    ASSERT_GT(d.barCount(), size_t(80'000));
    // What each exchange's days must be: its securities' bars counted one by one.
    std::map<std::string, std::map<DayNumber, int64_t>> counted;
    std::map<std::string, std::pair<DayNumber, DayNumber>> spans;
    std::map<std::string, std::vector<std::pair<DayNumber, DayNumber>>> coinSpans;
    std::map<std::string, size_t> members;
    for (const auto& s : d.securities) {
        ++members[s.exchange];
        if (s.date.empty()) continue;
        const auto [lo, hi] = std::minmax_element(s.date.begin(), s.date.end());
        auto [it, fresh] = spans.try_emplace(s.exchange, *lo, *hi);
        it->second = {std::min(it->second.first, *lo), std::max(it->second.second, *hi)};
        if (s.kind == SecurityKind::crypto) coinSpans[s.exchange].push_back({*lo, *hi});
        else
            for (DayNumber day : s.date) ++counted[s.exchange][day];
    }
    std::map<std::string, std::vector<DayNumber>> expected;
    for (const auto& [exchange, span] : spans) {
        std::vector<int64_t> counts(static_cast<size_t>(span.second - span.first + 1), 0);
        std::vector<char> everyDay(counts.size(), 0);
        for (const auto& [day, n] : counted[exchange]) counts[static_cast<size_t>(day - span.first)] = n;
        for (const auto& [lo, hi] : coinSpans[exchange])
            for (DayNumber day = lo; day <= hi; ++day) everyDay[static_cast<size_t>(day - span.first)] = 1;
        expected[exchange] = sessionDays(span.first, counts, everyDay, members[exchange]);
    }

    d.finish();
    EXPECT_EQ(d.calendars, expected);
    ASSERT_EQ(d.calendars.size(), 3u);
    for (const auto& [exchange, days] : d.calendars) EXPECT_GT(days.size(), 1000u) << exchange;
    for (size_t k = 0; k < d.securities.size(); ++k) {
        const SecurityData& s = d.securities[k];
        if (k > 0) EXPECT_LT(d.securities[k - 1].id, s.id);
        EXPECT_TRUE(std::is_sorted(s.date.begin(), s.date.end())) << s.name;
        for (size_t i = 0; i < s.date.size(); ++i) {
            // Each bar's values went with its day.
            const int64_t price = 1'000'000 + (s.date[i] % 97) * 1000;
            ASSERT_EQ(s.open[i], price) << s.name;
            ASSERT_EQ(s.high[i], price + 5000) << s.name;
            ASSERT_EQ(s.volume[i], s.date[i] % 1000) << s.name;
        }
        ASSERT_EQ(s.tickers.size(), 2u);
        EXPECT_EQ(s.tickers[0].ticker[0], 'A');
        ASSERT_EQ(s.actions.size(), 2u);
        EXPECT_EQ(s.actions[0].kind, ActionKind::split);
    }
}
