// The day buckets of a run: which securities have a bar on each run day, and their last bar before
// the run, against a plain look-up of every security on every day; and the store that shares them
// and the adjusted bars between runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/sim/SharedBars.h"

namespace sim = qm::engine::sim;
using qm::engine::data::DayNumber;

namespace {

sim::DayBuckets plainBuckets(const std::vector<DayNumber>& days, const std::vector<std::vector<DayNumber>>& dates) {
    sim::DayBuckets b;
    b.start.push_back(0);
    for (DayNumber d : days) {
        for (size_t si = 0; si < dates.size(); ++si)
            for (size_t t = 0; t < dates[si].size(); ++t)
                if (dates[si][t] == d) b.items.push_back({static_cast<int>(si), static_cast<int32_t>(t)});
        b.start.push_back(static_cast<uint32_t>(b.items.size()));
    }
    for (const auto& d : dates) {
        int32_t last = -1;
        for (size_t t = 0; t < d.size(); ++t)
            if (!days.empty() && d[t] < days.front()) last = static_cast<int32_t>(t);
        b.lastBefore.push_back(last);
    }
    return b;
}

// The items the buckets' lines and their items off the lines give for each day, in security order:
// what a run reads in place of `items`.
sim::BucketItems itemsOfLines(const sim::DayBuckets& b, size_t days) {
    sim::BucketItems all;
    if (b.lineFrom.empty()) return b.items;
    for (size_t k = 0; k < days; ++k) {
        sim::BucketItems day(b.offItems.begin() + b.offStart[k], b.offItems.begin() + b.offStart[k + 1]);
        for (size_t si = 0; si < b.lineFrom.size(); ++si) {
            const int64_t j = static_cast<int64_t>(k) - b.lineFrom[si];
            if (b.lineBars[si] > 0 && j >= 0 && j < b.lineBars[si])
                day.push_back({static_cast<int>(si), static_cast<int32_t>(b.lastBefore[si] + 1 + j)});
        }
        std::sort(day.begin(), day.end());
        all.insert(all.end(), day.begin(), day.end());
    }
    return all;
}

// How many securities are on a line of bars.
size_t linesOf(const sim::DayBuckets& b) {
    return static_cast<size_t>(std::count_if(b.lineBars.begin(), b.lineBars.end(), [](int32_t n) { return n > 0; }));
}

}  // namespace

TEST(DayBuckets, MatchAPlainLookUpOfEverySecurityOnEveryDay) {
    struct Case {
        const char* name;
        std::vector<DayNumber> days;
        std::vector<std::vector<DayNumber>> dates;
        size_t lines;  // securities on a line of bars
    };
    const Case cases[] = {
        {"every security every day", {10, 11, 12, 13}, {{10, 11, 12, 13}, {10, 11, 12, 13}}, 2},
        {"gaps, late starts and early ends", {10, 11, 12, 13, 14}, {{11, 13}, {10, 11, 12}, {}, {14}, {12, 13, 14}}, 3},
        {"bars before and after the run", {20, 21, 22}, {{15, 18, 20, 22, 25}, {19, 21, 30}, {5, 6}, {40, 41}}, 1},
        {"bars on days that are not run days", {10, 12, 14}, {{10, 11, 12, 13, 14}, {11, 13}, {9, 11, 14, 15}}, 0},
        {"no securities", {1, 2, 3}, {}, 0},
        {"one day", {7}, {{6, 7, 8}, {8}, {6}}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::span<const DayNumber>> spans;
        for (const auto& d : c.dates) spans.emplace_back(d);
        const sim::DayBuckets got = sim::makeDayBuckets(c.days, spans);
        const sim::DayBuckets want = plainBuckets(c.days, c.dates);
        EXPECT_EQ(got.start, want.start) << c.name;
        EXPECT_EQ(got.items, want.items) << c.name;
        EXPECT_EQ(got.lastBefore, want.lastBefore) << c.name;
        EXPECT_EQ(itemsOfLines(got, c.days.size()), want.items) << c.name;
        EXPECT_EQ(linesOf(got), c.lines) << c.name;
    }
}

// Buckets found on several threads: the same as a plain look-up whatever the number of threads,
// with a day's first bar where a security has several bars that day (intraday data).
TEST(DayBuckets, AreTheSameOnAnyNumberOfThreads) {
    auto firstBars = [](const std::vector<DayNumber>& days, const std::vector<std::vector<DayNumber>>& dates) {
        std::vector<std::vector<DayNumber>> firsts(dates.size());
        std::vector<std::vector<int32_t>> at(dates.size());
        for (size_t si = 0; si < dates.size(); ++si)
            for (size_t t = 0; t < dates[si].size(); ++t)
                if (t == 0 || dates[si][t] != dates[si][t - 1]) {
                    firsts[si].push_back(dates[si][t]);
                    at[si].push_back(static_cast<int32_t>(t));
                }
        sim::DayBuckets b = plainBuckets(days, firsts);
        for (auto& [si, bar] : b.items) bar = at[static_cast<size_t>(si)][static_cast<size_t>(bar)];
        for (size_t si = 0; si < dates.size(); ++si) {
            int32_t last = -1;
            for (size_t t = 0; t < dates[si].size(); ++t)
                if (!days.empty() && dates[si][t] < days.front()) last = static_cast<int32_t>(t);
            b.lastBefore[si] = last;
        }
        return b;
    };
    // Many securities over many days, with gaps, late listings, early ends and a few days with
    // several bars.
    std::vector<DayNumber> days;
    for (DayNumber d = 100; d < 1100; ++d)
        if (d % 7 != 3) days.push_back(d);
    std::vector<std::vector<DayNumber>> dates(97);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    auto draw = [&] {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        return x;
    };
    for (auto& d : dates) {
        const DayNumber from = static_cast<DayNumber>(50 + draw() % 900), to = static_cast<DayNumber>(from + draw() % 400);
        for (DayNumber day = from; day <= to; ++day) {
            if (draw() % 5 == 0) continue;
            d.push_back(day);
            if (draw() % 50 == 0) d.push_back(day);
        }
    }
    // Most securities with a bar on every run day of their span (over many blocks of days), among
    // them some with one day missing, one extra bar off the run days, or bars past either end.
    std::vector<std::vector<DayNumber>> lined(60);
    for (size_t si = 0; si < lined.size(); ++si) {
        const size_t from = draw() % days.size(), to = std::min(days.size(), from + 1 + draw() % 700);
        lined[si].assign(days.begin() + static_cast<ptrdiff_t>(from), days.begin() + static_cast<ptrdiff_t>(to));
        auto& d = lined[si];
        switch (si % 6) {
            case 1:
                if (d.size() > 2) d.erase(d.begin() + static_cast<ptrdiff_t>(d.size() / 2));
                break;
            case 2:
                d.insert(d.begin(), {10, 20});  // before the run
                d.insert(d.end(), {5000, 5001});  // after it
                break;
            case 3: {
                // A bar on the last day before its first that isn't a run day.
                DayNumber off = d.front() - 1;
                while (off % 7 != 3) --off;
                d.insert(d.begin(), off);
                break;
            }
            default:
                break;
        }
        std::sort(d.begin(), d.end());
    }
    struct Case {
        const char* name;
        std::vector<DayNumber> days;
        std::vector<std::vector<DayNumber>> dates;
    };
    const Case cases[] = {
        {"several bars a day", {10, 11, 13}, {{9, 9, 10, 10, 10, 11, 12, 12, 13, 13}, {10, 13, 13, 14}, {11, 11}}},
        {"bars on consecutive run days", days, lined},
        {"one security", {3, 4}, {{3, 4}}},
        {"no securities", {1, 2}, {}},
        {"many securities", days, dates},
    };
    for (const Case& c : cases) {
        std::vector<std::span<const DayNumber>> spans;
        for (const auto& d : c.dates) spans.emplace_back(d);
        const sim::DayBuckets want = firstBars(c.days, c.dates);
        for (size_t threads : {1, 2, 3, 8, 200}) {
            const sim::DayBuckets got = sim::makeDayBuckets(c.days, spans, threads);
            EXPECT_EQ(got.start, want.start) << c.name << ", threads " << threads;
            EXPECT_EQ(got.items, want.items) << c.name << ", threads " << threads;
            EXPECT_EQ(got.lastBefore, want.lastBefore) << c.name << ", threads " << threads;
            EXPECT_EQ(itemsOfLines(got, c.days.size()), want.items) << c.name << ", threads " << threads;
        }
    }
}

TEST(SharedBars, EachEntryIsMadeOnceAndAFullStoreMakesItEachTime) {
    for (size_t maxBytes : {sim::SharedBars::defaultMaxBytes, size_t{0}}) {
        sim::SharedBars shared(maxBytes);
        std::atomic<int> made{0};
        auto make = [&] {
            ++made;
            qm::engine::lang::BarColumns b;
            b.close = {1.5, 2.5, 3.5};
            return b;
        };
        std::vector<std::thread> pool;
        std::vector<std::shared_ptr<const qm::engine::lang::BarColumns>> got(6);
        for (size_t i = 0; i < got.size(); ++i) pool.emplace_back([&, i] { got[i] = shared.adjusted(3, 0, make); });
        for (auto& t : pool) t.join();
        for (const auto& g : got) {
            ASSERT_TRUE(g);
            EXPECT_EQ(g->close, (std::vector<double>{1.5, 2.5, 3.5}));
        }
        EXPECT_EQ(made.load(), maxBytes == 0 ? 6 : 1) << maxBytes;
        // Other columns of the same security are another entry.
        shared.adjusted(3, 1, make);
        EXPECT_EQ(made.load(), maxBytes == 0 ? 7 : 2) << maxBytes;

        int bucketsMade = 0;
        auto makeBuckets = [&] {
            ++bucketsMade;
            std::vector<DayNumber> d{1, 2};
            return sim::makeDayBuckets({1, 2}, {std::span<const DayNumber>(d)});
        };
        const auto a = shared.buckets({1, 2}, {0}, makeBuckets);
        const auto b = shared.buckets({1, 2}, {0}, makeBuckets);
        shared.buckets({1, 2, 3}, {0}, makeBuckets);  // other days
        EXPECT_EQ(a->items, b->items);
        EXPECT_EQ(bucketsMade, maxBytes == 0 ? 3 : 2) << maxBytes;
    }
}
