// Values a trader checks by hand: equal decimals compare equal, weeks, months and sessions complete
// by the exchange's calendar (never earlier for a security that misses the last day), named tickers
// read the security that carried them that day, and defaulted inputs lend no unit.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "engine/lang/Checker.h"
#include "engine/lang/Plan.h"
#include "engine/lang/Reference.h"

using namespace qm::engine::lang;

namespace {

const double NaN = std::nan("");

// Days since 1970-01-01 of a date (proleptic Gregorian).
int32_t dayOf(int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool weekend(int32_t d) { return ((d % 7) + 7 + 3) % 7 >= 5; }

// Daily bars on the given days with the given closes (open = high = low = close).
BarColumns dailyBars(const std::vector<int32_t>& days, const std::vector<double>& closes, double volume = 1000) {
    BarColumns b;
    for (size_t i = 0; i < days.size(); ++i) {
        b.day.push_back(days[i]);
        b.stamp.push_back(int64_t(days[i]) * 1440 + 960);
        for (auto* c : {&b.open, &b.high, &b.low, &b.close}) c->push_back(closes[i]);
        b.volume.push_back(volume);
    }
    return b;
}

// A price as the engine reads one from the store: millionths over a million.
double price(int64_t micros) { return double(micros) / 1e6; }

// The values of binding `x = EXPR` for each security of `in`.
std::vector<std::vector<double>> values(const std::string& expr, const PlanInputs& in) {
    Analysis a = analyse("strategy \"T\" {\n  universe all\n  enter when close > 0\n  exit when close < 0\n  size 5%\n  x = " +
                         expr + "\n}\n");
    EXPECT_TRUE(a.check.ok) << expr << " " << qm::core::dumpCompact(a.check.toJson());
    if (!a.check.ok) return {};
    Plan plan = Plan::compile(a, {});
    Evaluation ev = plan.evaluate(in);
    std::vector<std::vector<double>> out;
    for (size_t s = 0; s < in.securities.size(); ++s) out.push_back(ev.column(plan.output(Role::Binding), s));
    return out;
}

std::vector<double> values1(const std::string& expr, const BarColumns& bars, bool intraday = false) {
    PlanInputs in;
    in.securities.push_back({1, &bars, {}});
    in.intraday = intraday;
    auto v = values(expr, in);
    return v.empty() ? std::vector<double>{} : v[0];
}

void expectSame(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i])) EXPECT_TRUE(std::isnan(got[i])) << what << " at " << i << ": " << got[i];
        else EXPECT_EQ(got[i], want[i]) << what << " at " << i;
    }
}

}  // namespace

// Closes in whole cents, each fifth one the mean of its five-day window: the comparisons at those
// ties come out as by hand, with and without a split in the history.
TEST(LangExactValues, EqualDecimalsCompareEqual) {
    std::mt19937 rng(17);
    std::uniform_int_distribution<int64_t> cents(1000, 50000);
    std::vector<int64_t> micros;
    std::vector<bool> tie;
    while (micros.size() < 4000) {
        int64_t a = cents(rng), b = cents(rng), c = cents(rng), d = cents(rng);
        d += (4 - (a + b + c + d) % 4) % 4;  // the fifth close is their mean: a whole cent
        for (int64_t v : {a, b, c, d, (a + b + c + d) / 4}) micros.push_back(v * 10'000);
        for (int i = 0; i < 5; ++i) tie.push_back(i == 4);
    }
    std::vector<int32_t> days;
    for (int32_t d = dayOf(2001, 1, 1); days.size() < micros.size(); ++d) days.push_back(d);
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "3-for-1 split halfway" : "no split");
        BarColumns b = dailyBars(days, std::vector<double>(micros.size(), 0));
        if (split) b.factor.assign(micros.size(), 1.0);
        for (size_t t = 0; t < micros.size(); ++t) {
            // Before the split the traded prices are three times the adjusted ones.
            const bool before = split && t < micros.size() / 2;
            const int64_t traded = before ? micros[t] * 3 : micros[t];
            const double f = before ? 3.0 : 1.0;
            if (split) b.factor[t] = f;
            b.open[t] = b.high[t] = b.low[t] = b.close[t] = price(traded) / f;
        }
        const auto above = values1("close > sma(close, 5)", b), atLeast = values1("close >= sma(close, 5)", b),
                   same = values1("close == sma(close, 1)", b), sum = values1("sum(close, 5)", b);
        ASSERT_EQ(above.size(), micros.size());
        int wrong = 0;
        for (size_t t = 4; t < micros.size(); ++t) {
            if (tie[t] && (above[t] != 0 || atLeast[t] != 1)) ++wrong;
            if (tie[t] && !split) { EXPECT_EQ(sum[t], price(5 * micros[t])) << t; }  // the decimal sum
            EXPECT_EQ(same[t], 1) << t;
        }
        EXPECT_EQ(wrong, 0);
        const auto avg = values1("sma(close, 5)", b);
        for (size_t t = 4; t < micros.size(); ++t)
            if (tie[t]) {
                // Point in time: the value a trader computes from the prices of that day.
                const double traded = price(split && t < micros.size() / 2 ? micros[t] * 3 : micros[t]);
                ASSERT_DOUBLE_EQ(avg[t], traded) << t;
            }
    }
}

TEST(LangExactValues, WindowsOfZeroVolumeSumToZero) {
    std::vector<int32_t> days;
    for (int32_t d = dayOf(2020, 3, 2); days.size() < 40; ++d) days.push_back(d);
    std::vector<double> closes;
    for (size_t i = 0; i < days.size(); ++i) closes.push_back(price(int64_t(17'130'000 + 10'000 * ((i * 7) % 13))));
    BarColumns b = dailyBars(days, closes);
    for (size_t i = 0; i < days.size(); ++i) b.volume[i] = i < 30 ? 1000 + 37.0 * double(i % 5) : 0;
    const auto traded = values1("adv(3) > 0", b), dollars = values1("adv(3)", b), shares = values1("sum(volume, 3)", b);
    for (size_t t = 32; t < days.size(); ++t) {
        EXPECT_EQ(traded[t], 0) << t;
        EXPECT_EQ(dollars[t], 0) << t;
        EXPECT_EQ(shares[t], 0) << t;
    }
    EXPECT_EQ(traded[29], 1);
}

// Identical bars deviate by nothing: what divides by the deviation is unknown, and a band around
// the average is the average.
TEST(LangExactValues, IdenticalBarsDeviateByNothing) {
    std::vector<int32_t> days;
    for (int32_t d = dayOf(2020, 3, 2); days.size() < 30; ++d) days.push_back(d);
    std::vector<double> closes(days.size(), 18.22);
    for (size_t i = 25; i < days.size(); ++i) closes[i] = 18.22 + 0.01 * double(i - 24);
    const BarColumns b = dailyBars(days, closes);
    struct Case {
        const char* expr;
        double flat;  // NaN: unknown
    };
    const std::vector<Case> cases = {
        {"cci(20)", NaN}, {"zscore(close, 20)", NaN}, {"stdev(close, 20)", 0}, {"bollinger_upper(close, 20, 2)", 18.22},
        {"bollinger_lower(close, 20, 2)", 18.22}};
    for (const auto& c : cases) {
        const auto v = values1(c.expr, b);
        ASSERT_EQ(v.size(), days.size()) << c.expr;
        for (size_t t = 19; t < 25; ++t) {
            if (std::isnan(c.flat)) EXPECT_TRUE(std::isnan(v[t])) << c.expr << " at " << t << ": " << v[t];
            else EXPECT_EQ(v[t], c.flat) << c.expr << " at " << t;
        }
        EXPECT_FALSE(std::isnan(v[25])) << c.expr;  // once the bars move, it is known again
    }
    EXPECT_GT(values1("cci(20)", b)[25], 0);
}

// The exchange trades every weekday of December 2023 and January 2024. The security misses Friday
// 2024-01-05 (the last day of a week) and Wednesday 2024-01-31 (the last day of a month).
TEST(LangTimeframes, PeriodsCompleteByTheExchangesCalendar) {
    auto cal = std::make_shared<ExchangeCalendar>();
    std::vector<int32_t> days;
    std::vector<double> closes;
    for (int32_t d = dayOf(2023, 12, 1); d <= dayOf(2024, 2, 9); ++d) {
        if (weekend(d)) continue;
        cal->days.push_back(d);
        if (d == dayOf(2024, 1, 5) || d == dayOf(2024, 1, 31)) continue;
        days.push_back(d);
        closes.push_back(100 + double(days.size()));
    }
    BarColumns b = dailyBars(days, closes);
    b.calendar = cal;
    auto closeOn = [&](int32_t d) {
        for (size_t i = 0; i < days.size(); ++i)
            if (days[i] == d) return closes[i];
        return NaN;
    };
    auto at = [&](const std::vector<double>& col, int32_t d) {
        for (size_t i = 0; i < days.size(); ++i)
            if (days[i] == d) return col[i];
        return -1.0;
    };
    const auto weekly = values1("weekly(close)", b), monthly = values1("monthly(close)", b);
    struct Case {
        const char* what;
        const std::vector<double>* col;
        int32_t day;
        double want;
    };
    const std::vector<Case> cases = {
        {"Friday that ends a week", &weekly, dayOf(2023, 12, 29), closeOn(dayOf(2023, 12, 29))},
        {"Thursday before the missed Friday", &weekly, dayOf(2024, 1, 4), closeOn(dayOf(2023, 12, 29))},
        {"Monday after the missed Friday", &weekly, dayOf(2024, 1, 8), closeOn(dayOf(2024, 1, 4))},
        {"Friday after", &weekly, dayOf(2024, 1, 12), closeOn(dayOf(2024, 1, 12))},
        {"last day of December", &monthly, dayOf(2023, 12, 29), closeOn(dayOf(2023, 12, 29))},
        {"day before the missed month end", &monthly, dayOf(2024, 1, 30), closeOn(dayOf(2023, 12, 29))},
        {"first day of February", &monthly, dayOf(2024, 2, 1), closeOn(dayOf(2024, 1, 30))},
    };
    for (const auto& c : cases) EXPECT_EQ(at(*c.col, c.day), c.want) << c.what;
    // Beyond the calendar's last day (a Friday) weekdays count: the last week is complete there.
    EXPECT_EQ(weekly.back(), closes.back());
}

// A stray bar on a Saturday that the exchange's calendar doesn't hold counts with the next week:
// the week still completes at Friday's close with Friday's close.
TEST(LangTimeframes, ABarOnADayTheExchangeDoesntTradeJoinsTheNextPeriod) {
    auto cal = std::make_shared<ExchangeCalendar>();
    std::vector<int32_t> days;
    for (int32_t d = dayOf(2020, 7, 13); d <= dayOf(2020, 7, 31); ++d) {
        if (!weekend(d)) cal->days.push_back(d);
        if (!weekend(d) || d == dayOf(2020, 7, 25)) days.push_back(d);
    }
    std::vector<double> closes;
    for (size_t i = 0; i < days.size(); ++i) closes.push_back(50 + double(i));
    BarColumns b = dailyBars(days, closes);
    b.calendar = cal;
    const auto weekly = values1("weekly(close)", b);
    size_t friday = 0, saturday = 0, monday = 0;
    for (size_t i = 0; i < days.size(); ++i) {
        if (days[i] == dayOf(2020, 7, 24)) friday = i;
        if (days[i] == dayOf(2020, 7, 25)) saturday = i;
        if (days[i] == dayOf(2020, 7, 27)) monday = i;
    }
    EXPECT_EQ(weekly[friday], closes[friday]);
    EXPECT_EQ(weekly[saturday], closes[friday]);
    EXPECT_EQ(weekly[monday], closes[friday]);
    // The next week's bar holds the Saturday: its high is the highest of Saturday through Friday.
    EXPECT_EQ(values1("weekly(high)", b).back(), closes.back());
    EXPECT_EQ(values1("weekly(open)", b).back(), closes[saturday]);
}

// Five-minute bars of two sessions; the session's scheduled last bar starts at 15:55. One security
// lacks the first session's 15:55 bar; the data ends with the second session's 15:55 bar.
TEST(LangTimeframes, SessionsCompleteAtTheirScheduledLastBar) {
    const int32_t d1 = dayOf(2024, 3, 4), d2 = d1 + 1;
    auto cal = std::make_shared<ExchangeCalendar>();
    cal->days = {d1, d2};
    cal->lastClose = {int64_t(d1) * 1440 + 960, int64_t(d2) * 1440 + 960};
    auto bars = [&](bool lastBarOfFirstSession) {
        BarColumns b;
        double c = 10;
        for (int32_t d : {d1, d2})
            for (int minute : {945, 950, 955}) {
                if (d == d1 && minute == 955 && !lastBarOfFirstSession) continue;
                c += 1;
                b.day.push_back(d);
                b.time.push_back(minute);
                b.stamp.push_back(int64_t(d) * 1440 + minute + 5);
                for (auto* col : {&b.open, &b.high, &b.low, &b.close}) col->push_back(c);
                b.volume.push_back(100);
            }
        b.calendar = cal;
        return b;
    };
    BarColumns full = bars(true), missing = bars(false);
    PlanInputs in;
    in.intraday = true;
    in.securities = {{1, &full, {}}, {2, &missing, {}}};
    const auto v = values("daily(close)", in);
    ASSERT_EQ(v.size(), 2u);
    // Full: 11 12 13 | 14 15 16. The first session is complete at its 15:55 bar, the second at the
    // data's last bar, which is its scheduled last one.
    expectSame(v[0], {NaN, NaN, 13, 13, 13, 16}, "full sessions");
    // Missing: 11 12 | 13 14 15. Its first session completes at its next bar, never at 15:50.
    expectSame(v[1], {NaN, NaN, 12, 12, 15}, "a session without its last bar");
    // adv reads completed sessions the same way: the session's close times its summed volume.
    const auto adv = values("adv(1)", in);
    expectSame(adv[0], {NaN, NaN, 13 * 300, 13 * 300, 13 * 300, 16 * 300}, "adv, full sessions");
    expectSame(adv[1], {NaN, NaN, 12 * 200, 12 * 200, 15 * 300}, "adv, a session without its last bar");
}

// Ticker T passes from security A (first week) to security B (from the third week); the evaluated
// security trades all three weeks.
TEST(LangNamedTickers, ReadTheSecurityThatCarriedTheTickerThatDay) {
    std::vector<int32_t> days;
    for (int32_t d = dayOf(2024, 1, 1); days.size() < 15; ++d)
        if (!weekend(d)) days.push_back(d);
    std::vector<double> a, bcl, own(days.size(), 1);
    for (size_t i = 0; i < days.size(); ++i) {
        a.push_back(10 + double(i));
        bcl.push_back(200 + 2 * double(i));
    }
    BarColumns A = dailyBars(days, a), B = dailyBars(days, bcl), self = dailyBars(days, own);
    PlanInputs in;
    in.securities.push_back({1, &self, {}});
    in.holders = [&](std::string_view t) {
        std::vector<TickerHolder> out;
        if (t == "T") out = {{&A, days[0], days[4]}, {&B, days[10], INT32_MAX}};
        return out;
    };
    const auto close = values("close(\"T\")", in)[0];
    const auto avg = values("sma(close(\"T\"), 3)", in)[0];
    for (size_t t = 0; t < days.size(); ++t) {
        if (t < 5) {
            EXPECT_EQ(close[t], a[t]) << t;
        } else if (t < 10) {
            EXPECT_TRUE(std::isnan(close[t])) << t << ": " << close[t];
            EXPECT_TRUE(std::isnan(avg[t])) << t;
        } else {
            EXPECT_EQ(close[t], bcl[t]) << t;
            // B's own three-bar average, from its bars before it took the ticker up.
            EXPECT_DOUBLE_EQ(avg[t], (bcl[t] + bcl[t - 1] + bcl[t - 2]) / 3) << t;
        }
    }
}

// A function whose input is left to its default has the unit it has with that input written out.
TEST(LangUnits, DefaultedInputsLendNoUnit) {
    int compared = 0;
    for (const auto& f : functions()) {
        if (f.args.empty() || f.args[0].kind != ArgKind::Series || f.args[0].def != "close") continue;
        if (f.requiredArgs() > 0) continue;
        auto unitOf = [&](const std::string& call) {
            Analysis a = analyse("strategy \"T\" {\n  universe all\n  enter when close > 0\n  exit when close < 0\n  size 5%\n"
                                 "  x = " + call + "\n}\n");
            EXPECT_TRUE(a.check.ok) << call;
            Plan plan = Plan::compile(a, {});
            return plan.outputs()[static_cast<size_t>(plan.output(Role::Binding))].unit;
        };
        const std::string name(f.name);
        EXPECT_EQ(unitOf(name + "()"), unitOf(name + "(close)")) << name;
        ++compared;
    }
    EXPECT_GE(compared, 10);
    // So an oscillator with its input left out doesn't compare with a price.
    Analysis a = analyse("strategy \"T\" {\n  universe all\n  enter when close > rsi()\n  exit when close < 0\n  size 5%\n}\n");
    EXPECT_FALSE(a.check.ok);
    bool mismatch = false;
    for (const auto& d : a.check.diagnostics) mismatch |= d.code == "UNIT_MISMATCH";
    EXPECT_TRUE(mismatch);
}

// The "language" reference states how these values behave.
TEST(LangReference, StatesTheClarifications) {
    const std::string md = languageMarkdown();
    for (const char* said : {"`sma(close, 1)` equals `close`", "`crosses_above(a, b)` and `crosses_below(a, b)` are unknown",
                             "an unknown value among them starts the seed again", "`rsi()` is a Number like `rsi(close, 14)`",
                             "reads the security that carried T on that bar's day", "is not a trading day of it"})
        EXPECT_NE(md.find(said), std::string::npos) << said;
}
