// Runs side by side: labels that tell them apart, the not-like-for-like issues, best marks,
// parameter differences, the log axis and the colour series.
#include <gtest/gtest.h>

#include <cmath>

#include "kit/Design/PaletteValues.h"
#include "kit/History/RunComparison.h"

using namespace qm::kit;

namespace {

// Digests built with the defaults differ just in what a test passes, so each difference found can
// be traced to one argument.
RunDigest digest(const std::string& fingerprint, std::map<std::string, double> params = {},
                 std::optional<double> sharpe = std::nullopt, const std::string& hash = "h", const std::string& engine = "1") {
    RunDigest d;
    d.manifest.dataFingerprint = fingerprint;
    d.manifest.configHash = hash;
    d.manifest.engineVersion = engine;
    d.params = std::move(params);
    qm::core::Metrics m;
    m.sharpe = sharpe;
    // The same value in every digest gives the best-mark test a row where all runs tie.
    m.ulcerIndex = 3;
    d.metrics = m;
    return d;
}

}  // namespace

TEST(RunComparison, LabelsTellRunsApart) {
    RunComparison onData{{digest("aaaaaaaa11"), digest("bbbbbbbb22")}, {}, {}, {}};
    // Strategies and data both have to tell runs apart here: the names are equal, so the label
    // turns to the fingerprint, cut to its first eight characters. The last argument decides
    // whether the strategy name leads the label.
    EXPECT_EQ(onData.labels({"s", "s"}, {"t1", "t2"}, false),
              (std::vector<std::string>{"not in the library (aaaaaaaa)", "not in the library (bbbbbbbb)"}));
    // Data the library holds goes by its entry's name.
    onData.dataNames = {{"aaaaaaaa11", "Daily US"}, {"bbbbbbbb22", "Sample"}};
    EXPECT_EQ(onData.labels({"s", "s"}, {"t1", "t2"}, true),
              (std::vector<std::string>{"s \u00b7 Daily US", "s \u00b7 Sample"}));
    RunComparison sameData{{digest("a"), digest("a")}, {}, {}, {}};
    // With equal data and no parameters to differ, the labels fall back to the second list. When
    // that ties as well, a number counted from one is added.
    EXPECT_EQ(sameData.labels({"s", "s"}, {"t1", "t2"}, false), (std::vector<std::string>{"t1", "t2"}));
    EXPECT_EQ(sameData.labels({"s", "s"}, {"t", "t"}, false),
              (std::vector<std::string>{"t \u00b7 #1", "t \u00b7 #2"}));
    RunComparison params{{digest("a", {{"lookback", 20}}), digest("a", {{"lookback", 50}}), digest("a")}, {}, {}, {}};
    // The values follow the order of the runs, and a run without the parameter holds an empty
    // place. Its label below gets no suffix and is still unlike the other two.
    const auto diffs = params.paramDiffs();
    ASSERT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs[0].values, (std::vector<std::optional<double>>{20, 50, std::nullopt}));
    EXPECT_EQ(params.labels({"m", "m", "m"}, {"1", "2", "3"}, true),
              (std::vector<std::string>{"m \u00b7 lookback 20", "m \u00b7 lookback 50", "m"}));
}

TEST(RunComparison, IssuesAndBestMarks) {
    using K = RunComparison::Issue::Kind;
    // Both fingerprints are listed, so the difference counts as updated data. With A alone listed,
    // B is not covered and the kind becomes plain data.
    RunComparison two{{digest("A"), digest("B")}, {"A", "B"}, {}, {}};
    ASSERT_EQ(two.issues().size(), 1u);
    EXPECT_EQ(two.issues()[0].kind, K::updatedData);
    two.updates = {"A"};
    EXPECT_EQ(two.issues()[0].kind, K::data);

    // The two runs share their data but differ in configuration hash, engine and starting cash, so
    // no data issue is expected, just settings and then engine.
    RunDigest cash1 = digest("A", {}, 1.2, "h1"), cash2 = digest("A", {}, 1.2, "h2", "2");
    cash1.settings = std::map<std::string, qm::core::JSONValue>{{"initial_cash", qm::core::JSONValue(qm::core::Json(100))}};
    cash2.settings = std::map<std::string, qm::core::JSONValue>{{"initial_cash", qm::core::JSONValue(qm::core::Json(200))}};
    RunComparison settings{{cash1, cash2}, {}, {}, {}};
    const auto issues = settings.issues();
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0], (RunComparison::Issue{K::settings, {"initial_cash"}}));
    EXPECT_EQ(issues[1], (RunComparison::Issue{K::engine, {"1", "2"}}));
    // With one run's settings gone the keys can't be compared. The hashes h1 and h2 still differ,
    // so the issue stays but names no key.
    cash2.settings.reset();
    EXPECT_EQ((RunComparison{{cash1, cash2}, {}, {}, {}}.issues()[0]), (RunComparison::Issue{K::settings, {}}));

    RunComparison sharpe{{digest("A", {}, 1.2), digest("A", {}, 1.2), digest("A", {}, 0.9)}, {}, {}, {}};
    auto rows = sharpe.metricRows();
    auto row = [&](ComparedMetric m) {
        // The result is dereferenced unchecked, so ask just for a metric that has a row; beta, for
        // one, has none.
        return *std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.metric == m; });
    };
    // Runs that tie for the best share the mark, so 0 and 1 both get it over 0.9. When all runs
    // tie, as for the ulcer index, no run is marked.
    EXPECT_EQ(row(ComparedMetric::sharpe).best, (std::set<size_t>{0, 1}));
    EXPECT_TRUE(row(ComparedMetric::ulcerIndex).best.empty());  // all equal
    EXPECT_TRUE(row(ComparedMetric::exposure).best.empty());
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const auto& r) { return r.metric == ComparedMetric::beta; }));
}

TEST(GrowthCurve, LogDomainAndTicks) {
    auto curve = [](std::vector<double> values) {
        std::vector<GrowthPoint> c;
        // Every point gets the same date, since the checks here look at values alone.
        for (double v : values) c.push_back(GrowthPoint{{2024, 1, 1}, v});
        return c;
    };
    const auto d = GrowthCurve::logDomain({curve({1, 2})});
    ASSERT_TRUE(d);
    // The bounds match 1 to 2 widened at each end by 4% of the span on the log scale, a factor of
    // 2^0.04, about 1.0281: 1 / 1.0281 is 0.9727 and 2 * 1.0281 is 2.0562.
    EXPECT_NEAR(d->lower, 0.9727, 1e-4);
    EXPECT_NEAR(d->upper, 2.0562, 1e-4);
    const auto near = [](const std::vector<double>& got, const std::vector<double>& want) {
        std::string shown;
        for (double g : got) shown += std::to_string(g) + " ";
        // A failed size check leaves this lambda at once, so the loop below does not index past
        // the end of the shorter list.
        ASSERT_EQ(got.size(), want.size()) << shown;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << shown;
    };
    // Zero has no logarithm, so a curve that touches it has no domain.
    EXPECT_FALSE(GrowthCurve::logDomain({curve({1, 0})}));
    // Ticks a reader can step along: doublings, decades or round values, never past the domain,
    // and the highest near the top of the lines.
    struct TickCase {
        GrowthCurve::Domain domain;
        std::vector<double> ticks;
    };
    // The spacing goes with the ratio of the two ends: 3 / 1.2 = 2.5 gives even steps of a half, 4
    // / 0.5 = 8 gives doublings, 1000 / 10 = 100 gives steps of 1, 2 and 5, and 2000 / 0.9, over
    // 2000, gives decades.
    const TickCase tickCases[] = {
        {{0.5, 4}, {0.5, 1, 2, 4}},
        {{0.6, 4.4}, {1, 2, 4}},
        {{0.24, 4.5}, {0.25, 0.5, 1, 2, 4}},
        {{10, 1000}, {10, 20, 50, 100, 200, 500, 1000}},
        {{0.9, 2000}, {1, 10, 100, 1000}},
        {{1.2, 3}, {1.5, 2, 2.5, 3}},
        {*d, {1, 1.25, 1.5, 1.75, 2}},
    };
    for (const auto& c : tickCases) near(GrowthCurve::logTicks(c.domain), c.ticks);
    // The lines of the comparison reach 4.14 from 0.63: the top tick is 4, under them.
    const auto reach = GrowthCurve::logDomain({curve({1, 0.63, 2.4, 4.14})});
    ASSERT_TRUE(reach);
    const auto ticks = GrowthCurve::logTicks(*reach);
    ASSERT_FALSE(ticks.empty());
    EXPECT_DOUBLE_EQ(ticks.back(), 4);
    // The padded domain starts near 0.58, so 0.5 lies below it and the first doubling inside is 1.
    EXPECT_DOUBLE_EQ(ticks.front(), 1);
    for (double t : ticks) EXPECT_TRUE(t >= reach->lower && t <= reach->upper) << t;
    // A domain whose ends are reversed gives no ticks.
    EXPECT_TRUE(GrowthCurve::logTicks({2, 1}).empty());

    SeriesSlots series(8);
    std::vector<std::string> order;
    std::set<std::string> selected;
    for (int i = 0; i < 11; ++i) {
        order.push_back("r" + std::to_string(i));
        selected.insert(order.back());
    }
    // Eleven runs ask for eight slots. They are filled in order, so r0 to r7 get slots 0 to 7 and
    // r8 to r10 wait.
    series.update(selected, order);
    EXPECT_EQ(series.taken.size(), 8u);
    EXPECT_EQ(series.taken.at("r3"), 3);
    selected.erase("r3");
    // Dropping r3 frees slot 3, and the next update gives it to r8, the first run in order that
    // was waiting.
    series.update(selected, order);
    EXPECT_EQ(series.taken.at("r8"), 3);
    EXPECT_EQ(series.ordered()[3], "r8");
}

// The eight compared runs tell apart: two lines drawn the same way (both solid or both dashed)
// have colours well apart in both appearances.
TEST(SeriesSlots, LinesDrawnAlikeHaveDistinctColours) {
    // The distance is the straight line between two colours in OKLab, a space built so that equal
    // distances look about equally different.
    const auto distance = [](uint32_t x, uint32_t y) {
        const auto a = Rgb::of(x).oklab(), b = Rgb::of(y).oklab();
        return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    };
    int dashed = 0;
    for (int i = 0; i < 8; ++i) {
        dashed += SeriesSlots::dashed(i) ? 1 : 0;
        // The pattern of solid and dashed repeats every eight slots.
        EXPECT_EQ(SeriesSlots::dashed(i), SeriesSlots::dashed(i + 8));
        for (int j = i + 1; j < 8; ++j) {
            // A solid line and a dashed one are told apart by their stroke, so their colours may
            // be close.
            if (SeriesSlots::dashed(i) != SeriesSlots::dashed(j)) continue;
            for (const auto* table : {&PaletteValues::seriesLight, &PaletteValues::seriesDark})
                EXPECT_GE(distance((*table)[size_t(i)], (*table)[size_t(j)]), 0.11) << i << " and " << j;
        }
    }
    EXPECT_EQ(dashed, 4);  // half of each
}
