// What the comparison under the runs table writes: growth values, metric cells, the growth
// chart's linear range and the not-like-for-like callout's lines.
#include <gtest/gtest.h>

#include <set>

#include <QLocale>
#include <cmath>
#include <limits>

#include "kit/History/ComparisonText.h"
#include "kit/Results/MetricGroups.h"
#include "support/TestLocales.h"

using namespace qm;
using namespace qm::kit;
namespace text = qm::kit::ComparisonText;

namespace {

using qmtest::english;

ComparedRun runIn(const std::string& currency) {
    ComparedRun r;
    r.digest.settings = std::map<std::string, core::JSONValue>{{"currency", core::JSONValue(core::Json(currency))}};
    return r;
}

std::vector<GrowthPoint> curve(std::initializer_list<double> growth) {
    std::vector<GrowthPoint> out;
    int day = 1;
    for (double g : growth) out.push_back({core::Day{2024, 1, day++}, g});
    return out;
}

}  // namespace

TEST(ComparisonText, GrowthIsMoneyInTheSharedCurrencyElseAPlainNumber) {
    const auto usd = core::Currency::usd();
    EXPECT_EQ(text::growth(1.2345, usd, english), "$1.23");
    EXPECT_EQ(text::growth(1.2345, std::nullopt, english), "1.23");
    for (std::optional<double> missing : {std::optional<double>(), std::optional<double>(std::nan("")),
                                          std::optional<double>(std::numeric_limits<double>::infinity())}) {
        EXPECT_EQ(text::growth(missing, usd, english), "\u2014");
        EXPECT_EQ(text::growth(missing, std::nullopt, english), "\u2014");
    }

    EXPECT_EQ(text::commonCurrency({runIn("USD"), runIn("usd")}), core::Currency::usd());  // "usd" reads as USD
    EXPECT_EQ(text::commonCurrency({runIn("EUR"), runIn("EUR")}), core::Currency::fromRaw("EUR"));
    EXPECT_FALSE(text::commonCurrency({runIn("USD"), runIn("EUR")}));
    EXPECT_FALSE(text::commonCurrency({}));
}

TEST(ComparisonText, LinearRangeHoldsTheStartWithAMargin) {
    struct Case {
        std::vector<std::vector<GrowthPoint>> curves;
        double lower, upper;
    };
    for (const Case& c : {Case{{curve({1, 1, 1})}, 0.99, 1.01},            // flat at the start: the least margin
                          Case{{curve({1.5, 3}), curve({2})}, 0.9, 3.1},   // 1.0 is taken in: 5 % of 2
                          Case{{curve({0.5, 0.8})}, 0.475, 1.025},         // below the start
                          Case{{}, 0.99, 1.01}}) {
        const auto d = text::linearDomain(c.curves);
        EXPECT_NEAR(d.lower, c.lower, 1e-12);
        EXPECT_NEAR(d.upper, c.upper, 1e-12);
    }
}

// Every label of the growth axis reads apart from the others, in dollars and in plain numbers,
// for a flat run's range as for a wide one, and the axis still has ticks to read.
TEST(ComparisonText, GrowthAxisLabelsAllReadApart) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (const auto& curves : std::vector<std::vector<std::vector<GrowthPoint>>>{
             {curve({1, 1, 1})},                  // a run without trades: 0.99 to 1.01
             {curve({1, 1.004})},                 // less than a cent of growth
             {curve({1, 1.03})},                  // three cents
             {curve({0.5, 0.8})},                 // below the start
             {curve({1.5, 3.88}), curve({1.38})}}) {
        const auto domain = text::linearDomain(curves);
        const auto ticks = text::linearTicks(domain);
        ASSERT_GE(ticks.size(), 2u) << domain.lower << "..." << domain.upper;
        for (const auto& currency : {std::optional(core::Currency::usd()), std::optional<core::Currency>()}) {
            std::set<std::string> labels;
            for (double t : ticks) {
                EXPECT_GE(t, domain.lower - 1e-9);
                EXPECT_LE(t, domain.upper + 1e-9);
                EXPECT_TRUE(labels.insert(text::growth(t, currency, english)).second)
                    << text::growth(t, currency, english) << " twice on " << domain.lower << "..." << domain.upper;
            }
        }
    }
}

TEST(ComparisonText, CellsByUnit) {
    using U = ComparedMetrics::Unit;
    const auto usd = core::Currency::usd();
    const auto jpy = *core::Currency::fromRaw("JPY");
    struct Case {
        std::optional<double> value;
        U unit;
        core::Currency currency;
        std::string text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : std::vector<Case>{
             {0.1234, U::percent, usd, "12.3%"},
             {12.346, U::percent, usd, "1,235%"},  // from 1,000 % on, no fraction digits
             {0.1234, U::signedPercent, usd, "+12.3%"},
             {-0.05, U::signedPercent, usd, "-5.0%"},
             {1.234, U::ratio, usd, "1.23"},
             {1234.9, U::count, usd, "1,234"},
             {-3.7, U::count, usd, "-3"},
             {1500.6, U::days, usd, "1,500 days"},
             {1.9, U::days, usd, "1 day"},
             {0, U::days, usd, "0 days"},
             {12345.678, U::dollars, usd, "$12,345.68"},
             {12345.678, U::dollars, jpy, "\u00a512,346"},
             {2.26, U::decimal, usd, "2.3"},
             {std::nullopt, U::count, usd, "\u2014"},
             {std::nullopt, U::percent, usd, "\u2014"},
             {std::nan(""), U::ratio, usd, "\u2014"},
             // Whole counts and days of a value that is no whole number read as a dash too.
             {inf, U::count, usd, "\u2014"},
             {std::nan(""), U::days, usd, "\u2014"},
             {1e300, U::count, usd, "\u2014"},
         })
        EXPECT_EQ(text::cell(c.value, c.unit, c.currency, english), c.text)
            << (c.value ? *c.value : -1) << " " << int(c.unit);
}

TEST(ComparisonText, DaysReadAsInTheSummary) {
    // The runs pane and a run's Summary write a span of days alike, in any locale.
    using U = ComparedMetrics::Unit;
    const auto usd = core::Currency::usd();
    for (const QLocale& locale : {english, QLocale(QLocale::German, QLocale::Germany)}) {
        const QLocale before;
        QLocale::setDefault(locale);
        for (int64_t days : {0, 1, 2, 630, 12345})
            EXPECT_EQ(text::cell(double(days), U::days, usd, locale), MetricGroups::daysText(days)) << days;
        QLocale::setDefault(before);
    }
}

TEST(ComparisonText, GroupsOpenAtTheirFirstMetric) {
    std::vector<std::string> opening;
    for (auto m : ComparedMetrics::all())
        if (text::opensGroup(m)) opening.push_back(ComparedMetrics::rawValue(m));
    EXPECT_EQ(opening.size(), 4u);
    EXPECT_TRUE(text::opensGroup(ComparedMetric::maxDrawdown));
    EXPECT_TRUE(text::opensGroup(ComparedMetric::exposure));
    EXPECT_TRUE(text::opensGroup(ComparedMetric::winRate));
    EXPECT_TRUE(text::opensGroup(ComparedMetric::benchmarkCagr));
    EXPECT_FALSE(text::opensGroup(ComparedMetric::totalReturn));
}

TEST(ComparisonText, CalloutLinesAndSettingNames) {
    using K = RunComparison::Issue::Kind;
    struct Case {
        RunComparison::Issue issue;
        std::string text;
        std::string mono;
        std::map<std::string, std::string> dataNames = {};
    };
    const std::map<std::string, std::string> library{{"1f3a9c0d55", "Daily US"}, {"77be20aa99", "Sample"}};
    for (const Case& c : std::vector<Case>{
             // Data goes by its library entry's name; a fingerprint shows only to tell apart data
             // that would read alike.
             {{K::data, {"1f3a9c0d55", "77be20aa99"}}, "Different data: Daily US, Sample", "", library},
             {{K::data, {"1f3a9c0d55", "77be20aa99"}}, "Different data: Daily US, not in the library", "",
              {{"1f3a9c0d55", "Daily US"}}},
             {{K::data, {"1f3a9c0d55", "77be20aa99"}},
              "Different data: not in the library (1f3a9c0d), not in the library (77be20aa)", ""},
             {{K::updatedData, {"1f3a9c0d55", "77be20aa99"}},
              "Updated data: the project\u2019s data before and after an update (Sample (1f3a9c0d), Sample (77be20aa)), "
              "so the runs end on different days",
              "", {{"1f3a9c0d55", "Sample"}, {"77be20aa99", "Sample"}}},
             {{K::settings, {"start", "borrow"}}, "Different settings: start date, borrow cost", ""},
             {{K::settings, {"tick", "short_rebate"}}, "Different settings: tick size, short rebate", ""},
             {{K::settings, {}}, "Different settings: their config hashes differ", ""},
             {{K::engine, {"0.9.1", "0.9.2"}}, "Different engine versions: 0.9.1, 0.9.2", "0.9.1, 0.9.2"},
         }) {
        const auto line = text::line(c.issue, c.dataNames);
        EXPECT_EQ(line.text(), c.text);
        EXPECT_EQ(line.mono, c.mono);
        EXPECT_FALSE(line.lead.empty());
        EXPECT_EQ(line.text().rfind(line.lead, 0), 0u);  // the bold lead-in comes first
    }
    // Two versions of one entry go by the last day each holds, their fingerprints in the line's
    // tooltip; where the last days don't tell them apart, by their fingerprints' starts.
    const std::map<std::string, std::string> versions{{"1f3a9c0d55", "My Stocks"}, {"77be20aa99", "My Stocks"}};
    const RunComparison::Issue updated{K::updatedData, {"1f3a9c0d55", "77be20aa99"}};
    const auto byDays = text::line(updated, versions, {{"1f3a9c0d55", core::Day{2022, 5, 16}}, {"77be20aa99", core::Day{2023, 1, 6}}},
                                   english);
    EXPECT_EQ(byDays.text(), "Updated data: the project\u2019s data before and after an update (My Stocks (to May 16, 2022), "
                             "My Stocks (to Jan 6, 2023)), so the runs end on different days");
    EXPECT_EQ(byDays.help, "Data fingerprints: 1f3a9c0d55, 77be20aa99");
    EXPECT_EQ(text::line({K::data, {"1f3a9c0d55", "77be20aa99"}}, versions,
                         {{"1f3a9c0d55", core::Day{2022, 5, 16}}, {"77be20aa99", core::Day{2022, 5, 16}}}, english)
                  .text(),
              "Different data: My Stocks (1f3a9c0d), My Stocks (77be20aa)");
    EXPECT_EQ(text::dataLabels({"1f3a9c0d55", "77be20aa99", "5fe5636900"}, {{"1f3a9c0d55", "My Stocks"}, {"77be20aa99", "My Stocks"}, {"5fe5636900", "Daily US"}},
                               {{"1f3a9c0d55", core::Day{2022, 5, 16}}}, english),
              (std::vector<std::string>{"My Stocks (to May 16, 2022)", "My Stocks (77be20aa)", "Daily US"}));
    EXPECT_TRUE(text::line({K::engine, {"0.9.1", "0.9.2"}}).help.empty());

    const std::vector<std::pair<std::string, std::string>> names{
        {"start", "start date"},          {"end", "end date"},         {"initial_cash", "initial cash"},
        {"exposure", "exposure limits"},  {"volume_cap", "volume cap"}, {"tick", "tick size"},
        {"cash_rate", "cash rate"},       {"margin_rate", "margin rate"}, {"short_rebate", "short rebate"},
        {"borrow", "borrow cost"},        {"delisting", "delisting haircuts"}, {"a_b_c", "a b c"},
        {"currency", "currency"}};
    for (const auto& [key, name] : names) EXPECT_EQ(text::settingName(key), name) << key;
}

TEST(ComparisonText, BestMarksGoToValuesThatReadApart) {
    // Each case: one metric's value per run, then the cells as the table shows them, "*" after a
    // marked one. The marks come from the runs' own comparison.
    struct Case {
        ComparedMetric metric;
        std::vector<std::optional<double>> values;
        std::vector<std::string> shown;
    };
    auto metricsWith = [](ComparedMetric metric, double v) {
        core::Metrics m;
        switch (metric) {
            case ComparedMetric::sharpe: m.sharpe = v; break;
            case ComparedMetric::winRate: m.winRate = v; break;
            case ComparedMetric::expectancy: m.expectancy = v; break;
            case ComparedMetric::exposure: m.exposure = v; break;
            default: ADD_FAILURE() << "no such case";
        }
        return m;
    };
    using M = ComparedMetric;
    for (const Case& c : std::vector<Case>{
             // Apart at the usual two digits: as they stand.
             {M::sharpe, {1.2, 1.2, 0.9}, {"1.20*", "1.20*", "0.90"}},
             {M::sharpe, {1.5, 0.9}, {"1.50*", "0.90"}},
             // "1.20" beside "1.20": one more digit tells them apart.
             {M::sharpe, {1.2041, 1.1979}, {"1.204*", "1.198"}},
             {M::sharpe, {1.2041, 1.1979, 0.5}, {"1.204*", "1.198", "0.500"}},
             // Two more where one is not enough.
             {M::sharpe, {1.20041, 1.19979}, {"1.2004*", "1.1998"}},
             {M::winRate, {0.45831, 0.45789}, {"45.83%*", "45.79%"}},
             // Alike at any digits shown: alike to a person, so both or neither carry the mark.
             {M::sharpe, {1.2000001, 1.2}, {"1.20", "1.20"}},
             {M::sharpe, {1.2000001, 1.2, 0.9}, {"1.20*", "1.20*", "0.90"}},
             // Money keeps its cents.
             {M::expectancy, {12.341, 12.338}, {"$12.34", "$12.34"}},
             {M::expectancy, {12.341, 12.338, 3}, {"$12.34*", "$12.34*", "$3.00"}},
             // A missing value never reads like the best.
             {M::sharpe, {1.2, std::nullopt, 0.4}, {"1.20*", "\u2014", "0.40"}},
             // Exposure is neither better high nor low.
             {M::exposure, {0.5, 0.25}, {"50.0%", "25.0%"}},
         }) {
        RunComparison comparison;
        for (const auto& v : c.values) {
            RunDigest d;
            if (v) d.metrics = metricsWith(c.metric, *v);
            else d.metrics = metricsWith(ComparedMetric::exposure, 0.5);
            comparison.runs.push_back(d);
        }
        std::optional<RunComparison::MetricRow> row;
        for (const auto& r : comparison.metricRows())
            if (r.metric == c.metric) row = r;
        ASSERT_TRUE(row) << ComparedMetrics::rawValue(c.metric);
        std::vector<std::string> shown;
        for (const auto& cell : text::cells(*row, {core::Currency::usd()}, english))
            shown.push_back(cell.text + (cell.best ? "*" : ""));
        EXPECT_EQ(shown, c.shown) << ComparedMetrics::rawValue(c.metric) << " " << c.values.size();
    }
}
