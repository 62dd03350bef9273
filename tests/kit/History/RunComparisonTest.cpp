// Runs side by side: labels that tell them apart, the not-like-for-like issues, best marks,
// parameter differences, the log axis and the colour series.
#include <gtest/gtest.h>

#include "kit/History/RunComparison.h"

using namespace qm::kit;

namespace {

RunDigest digest(const std::string& fingerprint, std::map<std::string, double> params = {},
                 std::optional<double> sharpe = std::nullopt, const std::string& hash = "h", const std::string& engine = "1") {
    RunDigest d;
    d.manifest.dataFingerprint = fingerprint;
    d.manifest.configHash = hash;
    d.manifest.engineVersion = engine;
    d.params = std::move(params);
    qm::core::Metrics m;
    m.sharpe = sharpe;
    m.ulcerIndex = 3;
    d.metrics = m;
    return d;
}

}  // namespace

TEST(RunComparison, LabelsTellRunsApart) {
    RunComparison onData{{digest("aaaaaaaa11"), digest("bbbbbbbb22")}, {}};
    EXPECT_EQ(onData.labels({"s", "s"}, {"t1", "t2"}, false), (std::vector<std::string>{"data aaaaaaaa", "data bbbbbbbb"}));
    RunComparison sameData{{digest("a"), digest("a")}, {}};
    EXPECT_EQ(sameData.labels({"s", "s"}, {"t1", "t2"}, false), (std::vector<std::string>{"t1", "t2"}));
    EXPECT_EQ(sameData.labels({"s", "s"}, {"t", "t"}, false),
              (std::vector<std::string>{"t \u00b7 #1", "t \u00b7 #2"}));
    RunComparison params{{digest("a", {{"lookback", 20}}), digest("a", {{"lookback", 50}}), digest("a")}, {}};
    const auto diffs = params.paramDiffs();
    ASSERT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs[0].values, (std::vector<std::optional<double>>{20, 50, std::nullopt}));
    EXPECT_EQ(params.labels({"m", "m", "m"}, {"1", "2", "3"}, true),
              (std::vector<std::string>{"m \u00b7 lookback 20", "m \u00b7 lookback 50", "m"}));
}

TEST(RunComparison, IssuesAndBestMarks) {
    using K = RunComparison::Issue::Kind;
    RunComparison two{{digest("A"), digest("B")}, {"A", "B"}};
    ASSERT_EQ(two.issues().size(), 1u);
    EXPECT_EQ(two.issues()[0].kind, K::updatedData);
    two.updates = {"A"};
    EXPECT_EQ(two.issues()[0].kind, K::data);

    RunDigest cash1 = digest("A", {}, 1.2, "h1"), cash2 = digest("A", {}, 1.2, "h2", "2");
    cash1.settings = std::map<std::string, qm::core::JSONValue>{{"initial_cash", qm::core::JSONValue(qm::core::Json(100))}};
    cash2.settings = std::map<std::string, qm::core::JSONValue>{{"initial_cash", qm::core::JSONValue(qm::core::Json(200))}};
    RunComparison settings{{cash1, cash2}, {}};
    const auto issues = settings.issues();
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0], (RunComparison::Issue{K::settings, {"initial_cash"}}));
    EXPECT_EQ(issues[1], (RunComparison::Issue{K::engine, {"1", "2"}}));
    cash2.settings.reset();
    EXPECT_EQ((RunComparison{{cash1, cash2}, {}}.issues()[0]), (RunComparison::Issue{K::settings, {}}));

    RunComparison sharpe{{digest("A", {}, 1.2), digest("A", {}, 1.2), digest("A", {}, 0.9)}, {}};
    auto rows = sharpe.metricRows();
    auto row = [&](ComparedMetric m) {
        return *std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.metric == m; });
    };
    EXPECT_EQ(row(ComparedMetric::sharpe).best, (std::set<size_t>{0, 1}));
    EXPECT_TRUE(row(ComparedMetric::ulcerIndex).best.empty());  // all equal
    EXPECT_TRUE(row(ComparedMetric::exposure).best.empty());
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const auto& r) { return r.metric == ComparedMetric::beta; }));
}

TEST(GrowthCurve, LogDomainAndTicks) {
    auto curve = [](std::vector<double> values) {
        std::vector<GrowthPoint> c;
        for (double v : values) c.push_back(GrowthPoint{{2024, 1, 1}, v});
        return c;
    };
    const auto d = GrowthCurve::logDomain({curve({1, 2})});
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->lower, 0.9727, 1e-4);
    EXPECT_NEAR(d->upper, 2.0562, 1e-4);
    const auto near = [](const std::vector<double>& got, const std::vector<double>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9);
    };
    near(GrowthCurve::logTicks(*d), {1, 1.2, 1.4, 1.7});
    near(GrowthCurve::logTicks({0.5, 4}), {0.5, 1, 1.4, 2.4, 4});
    near(GrowthCurve::logTicks({1.2, 3}), {1.2, 1.5, 1.9, 2.4, 3});
    EXPECT_FALSE(GrowthCurve::logDomain({curve({1, 0})}));
    const auto ticks = GrowthCurve::logTicks({10, 1000});
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_DOUBLE_EQ(ticks[1], 32);
    const auto half = GrowthCurve::logTicks({0.5, 4});
    EXPECT_EQ(half.size(), 5u);
    EXPECT_DOUBLE_EQ(half[1], 1);

    SeriesSlots series(8);
    std::vector<std::string> order;
    std::set<std::string> selected;
    for (int i = 0; i < 11; ++i) {
        order.push_back("r" + std::to_string(i));
        selected.insert(order.back());
    }
    series.update(selected, order);
    EXPECT_EQ(series.taken.size(), 8u);
    EXPECT_EQ(series.taken.at("r3"), 3);
    selected.erase("r3");
    series.update(selected, order);
    EXPECT_EQ(series.taken.at("r8"), 3);
    EXPECT_EQ(series.ordered()[3], "r8");
}
