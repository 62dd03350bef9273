/*
 * Checks how run records are read from JSON, written back and queried. Most tests hand a literal
 * to `readJson` and look at the decoded fields, then feed a damaged literal to `readError` and
 * compare the exact message, including the path to the faulty value. `expectRoundTrip` covers the
 * way back through `toJson`. Values that records derive, such as the start day, the ticker on a
 * day, the markets or the period spans, are checked against hand-computed results. The tests share
 * only constant text, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "core/json/JsonError.h"
#include "core/run/Assumptions.h"
#include "core/run/EngineConfig.h"
#include "core/run/LineResults.h"
#include "core/run/Metrics.h"
#include "core/run/RunManifest.h"
#include "core/run/RunWarning.h"
#include "core/run/SecurityInfo.h"

using namespace qm::core;

namespace {

// The one-line description of the error reading `text` as T gives, or "no error".
template <class T>
std::string readError(std::string_view text) {
    try {
        // The value read is thrown away, since only the failure matters. An input that is accepted
        // by mistake yields "no error", which then shows up in the failed comparison.
        readJson<T>(text);
    } catch (const std::exception& e) {
        return describe(e);
    }
    return "no error";
}

// Reads the text, writes it and compares in two ways. The text is parsed and dumped again before
// the comparison, so its spacing does not count. The first check fails when a key of the text is
// not written back, so a literal used here must hold only keys that T keeps. The second check
// reads the written form and needs operator== on T.
template <class T>
void expectRoundTrip(std::string_view text) {
    T value = readJson<T>(text);
    EXPECT_EQ(dumpCompact(toJson(value)), dumpCompact(parseJson(text))) << text;
    EXPECT_EQ(readJson<T>(dumpCompact(toJson(value))), value);
}

TEST(RunManifest, OptionalFieldsAndKeyOrder) {
    // A null `lockbox` and an absent `script_hash` must both end as an empty optional, and the
    // unknown key `extra` must not make the read fail.
    auto m = readJson<RunManifest>(
        R"({"engine_version":"1.0","protocol_version":1,"language_version":1,"config_hash":"c",)"
        R"("data_fingerprint":"f","lockbox":null,"extra":5})");
    EXPECT_EQ(m.scriptHash, std::nullopt);
    EXPECT_EQ(m.lockbox, std::nullopt);
    EXPECT_EQ(m.barMinutes, std::nullopt);
    EXPECT_EQ(readError<RunManifest>(R"({"engine_version":"1.0","protocol_version":1,"language_version":1,)"
                                     R"("data_fingerprint":"f"})"),
              "missing key `config_hash`");
    // Every optional field that the first literal left out or set to null is present here, so the
    // trip covers them too.
    expectRoundTrip<RunManifest>(
        R"({"lockbox":{"state":"sealed","start":"2023-01-01","embargo_days":5,"data_through":"2022-12-20"},)"
        R"("bar_minutes":5,"engine_version":"1.0","protocol_version":1,"language_version":1,"config_hash":"c",)"
        R"("data_fingerprint":"f","script_hash":"s"})");
}

TEST(RunWarning, DateKeepsTheDayAndEffectiveStart) {
    // The date cell may carry a time of day. Only the day is held, so 09:30 is gone when the
    // warning is written again.
    auto w = readJson<RunWarning>(R"({"code":"X","date":"2024-03-05 09:30","message":"m"})");
    EXPECT_EQ(w.date, (Day{2024, 3, 5}));
    EXPECT_EQ(dumpCompact(w.toJson()), R"({"code":"X","date":"2024-03-05","message":"m"})");
    EXPECT_EQ(readError<RunWarning>(R"({"code":"X"})"), "missing key `message`");
    // An error inside a list starts with the zero-based index of the element: the first warning is
    // complete, the second lacks its message, hence `1:`.
    EXPECT_EQ(readError<std::vector<RunWarning>>(R"([{"code":"X","message":"m"},{"code":"Y"}])"),
              "1: missing key `message`");
    // `date` may be left out, but a date that is present and unreadable is an error and does not
    // turn into an empty optional.
    EXPECT_EQ(readError<RunWarning>(R"({"code":"X","date":"soon","message":"m"})"),
              "date: `soon` is not a moment");
    expectRoundTrip<RunWarning>(R"({"code":"X","date":"2024-03-05","message":"m","id":7})");
    expectRoundTrip<RunWarning>(R"({"code":"PARAM_ROUNDED","message":"m","param":"entry_level","value":12.5})");

    // Five warnings, of which two count. `OTHER` and the lower-case code carry later dates and
    // would win if codes were not matched exactly, and the last one has the right code but no
    // date. Of 2019-05-01 and 2019-07-15 the later one is the answer.
    auto list = readJson<std::vector<RunWarning>>(
        R"([{"code":"SYMBOL_STARTS_LATE","date":"2019-05-01","message":"a"},)"
        R"({"code":"BENCHMARK_UNAVAILABLE","date":"2019-07-15","message":"b"},)"
        R"({"code":"OTHER","date":"2020-01-01","message":"c"},)"
        R"({"code":"symbol_starts_late","date":"2021-01-01","message":"d"},)"
        R"({"code":"SYMBOL_STARTS_LATE","message":"e"}])");
    EXPECT_EQ(RunWarning::startOn(list), (Day{2019, 7, 15}));
    EXPECT_EQ(RunWarning::startOn({}), std::nullopt);
}

// A param warning of an older folder kept its param and value only in its sentence: they are read
// from it there, and only from the sentences of those two codes in their exact words.
TEST(RunWarning, AnOlderParamWarningGetsItsParamAndValueFromItsSentence) {
    // Empty optionals mark the cases in which the sentence must yield nothing.
    struct Case {
        const char* json;
        std::optional<std::string> param;
        std::optional<double> value;
    };
    // The first name contains the very backquote and colon that end a name, so a reader that stops
    // at the first such pair would return `a` and lose the value. The next four refusals are a
    // result that is no number, a number with a letter after it, a missing value and a code that
    // is not one of the two. In the last case the explicit keys win: `y` and 7.5, not the `x` and
    // 1.5 of the sentence.
    const Case cases[] = {
        {R"({"code":"PARAM_UNDECLARED","message":"the script declares no param `a`: b`: its value -1.5e+300 is ignored"})",
         "a`: b", -1.5e300},
        {R"({"code":"PARAM_ROUNDED","message":"the param `entry_level` takes whole values: 12.5 runs as 13"})", "entry_level",
         12.5},
        {R"({"code":"PARAM_ROUNDED","message":"the param `x` takes whole values: 12.5 runs as thirteen"})", {}, {}},
        {R"({"code":"PARAM_UNDECLARED","message":"the script declares no param `x`: its value 3x is ignored"})", {}, {}},
        {R"({"code":"PARAM_UNDECLARED","message":"the script declares no param `x`: its value is ignored"})", {}, {}},
        {R"({"code":"OTHER","message":"the param `x` takes whole values: 12.5 runs as 13"})", {}, {}},
        {R"({"code":"PARAM_ROUNDED","message":"the param `x` takes whole values: 1.5 runs as 2","param":"y","value":7.5})",
         "y", 7.5},
    };
    for (const auto& c : cases) {
        const auto w = readJson<RunWarning>(c.json);
        EXPECT_EQ(w.param, c.param) << c.json;
        EXPECT_EQ(w.value, c.value) << c.json;
    }
}

TEST(Assumptions, ReadsAndRefuses) {
    auto a = readJson<Assumptions>(
        R"({"fill":"next_open","same_bar":"target_first","delisting":{},"borrow_assumed":false,"notes":[]})");
    EXPECT_EQ(a.volumeCap, std::nullopt);
    EXPECT_EQ(a.sameBar, SameBar::targetFirst);
    // A word outside the known set is refused with the key in front, so a misspelt fill rule
    // cannot fall back to a default.
    EXPECT_EQ(readError<Assumptions>(
                  R"({"fill":"next_bar","same_bar":"stop_first","delisting":{},"borrow_assumed":false,"notes":[]})"),
              "fill: unknown value `next_bar`");
    // An empty `notes` list was fine above. Leaving the key out is not, so a writer has to emit
    // the list even when there is nothing in it.
    EXPECT_EQ(readError<Assumptions>(
                  R"({"fill":"next_open","same_bar":"stop_first","delisting":{},"borrow_assumed":false})"),
              "missing key `notes`");
    expectRoundTrip<Assumptions>(
        R"({"fill":"same_close_approx","delisting":{"nasdaq":550000,"stress_total_loss":true},"notes":["n"],)"
        R"("same_bar":"stop_first","volume_cap":10000,"borrow_assumed":true})");
}

// The members of a Metrics object without the enclosing braces, so that a test can append further
// keys after a comma or cut one out. It must neither start nor end with a comma.
const std::string kRequiredMetrics =
    R"("years":1.5,"exposure":0.5,"long":{"wins":1,"losses":0,"pnl":12,"closed_trades":1,"open_trades":0},)"
    R"("short":{"wins":0,"losses":0,"pnl":0.5,"closed_trades":0,"open_trades":0},)"
    R"("first_date":"2020-01-02","last_date":"2021-06-30","calendar_days":545,"n_days":378,"n_returns":377,)"
    R"("start_equity":100000000000,"end_equity":110000000000,"max_drawdown":-0.1,"ulcer_index":3.2,)"
    R"("closed_trades":1,"open_trades":0,"longest_drawdown_days":40,"yearly_returns":[],"monthly_returns":[])";

TEST(Metrics, RequiredKeysOptionalFiguresAndErrors) {
    // A null `cagr` counts as not given, and the `by_strategy` entry with an unfamiliar key does
    // not stop the read.
    auto m = readJson<Metrics>("{" + kRequiredMetrics + R"(,"cagr":null,"by_strategy":[{"x":1}]})");
    EXPECT_EQ(m.cagr, std::nullopt);
    // Without `periods_per_year` the year has 252 periods. The 365 below shows that a stated
    // number takes precedence.
    EXPECT_EQ(m.daysPerYear(), 252);
    EXPECT_EQ(m.longSide.pnl, 12.0);
    EXPECT_EQ(m.days, 378);
    EXPECT_EQ(readJson<Metrics>("{" + kRequiredMetrics + R"(,"periods_per_year":365})").daysPerYear(), 365);
    std::string noUlcer = kRequiredMetrics;
    // 18 is the length of the searched text with its trailing comma, which has to go too or the
    // JSON would be malformed. If the constant is edited and the text is no longer found,
    // `replace` throws `std::out_of_range` and the test fails. The 19 below is counted in the same
    // way.
    noUlcer.replace(noUlcer.find(R"("ulcer_index":3.2,)"), 18, "");
    EXPECT_EQ(readError<Metrics>("{" + noUlcer + "}"), "missing key `ulcer_index`");
    std::string badYear = kRequiredMetrics;
    badYear.replace(badYear.find(R"("yearly_returns":[])"), 19, R"("yearly_returns":[{"year":2020}])");
    EXPECT_EQ(readError<Metrics>("{" + badYear + "}"), "yearly_returns.0: missing key `ret`");

    // Starts from the decoded record and fills optional figures that were empty, so that they pass
    // through writing and reading as well.
    Metrics full = m;
    full.cagr = 0.07;
    full.bestYear = Metrics::YearReturn{2020, 0.1};
    full.monthlyReturns = {{2020, 1, 0.01}, {2020, 2, -0.02}};
    full.longestRecoveryDays = 12;
    full.periodsPerYear = 252;
    EXPECT_EQ(readJson<Metrics>(dumpCompact(full.toJson())), full);
    // JSON has no notation for NaN, so writing must throw and not emit a broken number. This comes
    // last because `full` cannot be written from here on.
    full.sharpe = std::nan("");
    EXPECT_THROW(full.toJson(), JsonEncodeError);
}

TEST(SecurityInfo, TickersCurrenciesAndExchanges) {
    auto s = readJson<SecurityInfo>(
        R"({"id":3,"name":"A","kind":"STOCK","exchange":"NYSE_ARCA","tickers":[)"
        R"({"ticker":"ABC","from":"2015-01-02","to":"2018-03-01"},{"ticker":"XYZ","from":"2018-03-01"}]})");
    // A ticker span includes its `from` day and excludes its `to` day. On 2018-03-01, the end of
    // ABC and the start of XYZ, the answer is therefore XYZ. The second span has no end and still
    // holds in 2030, while the day before the first span has no ticker.
    EXPECT_EQ(s.ticker(Day{2018, 2, 28}), "ABC");
    EXPECT_EQ(s.ticker(Day{2018, 3, 1}), "XYZ");
    EXPECT_EQ(s.ticker(Day{2030, 1, 1}), "XYZ");
    EXPECT_EQ(s.ticker(Day{2015, 1, 1}), std::nullopt);
    // No currency and no point value were given, so the defaults are US dollars and a multiplier
    // of 1.
    EXPECT_EQ(s.priceCurrency(), Currency::usd());
    EXPECT_EQ(s.multiplier(), 1.0);
    EXPECT_EQ(s.exchange.name(), "NYSE Arca");
    EXPECT_EQ(s.exchange.calendar(), "US");
    // A code without an entry of its own serves as both its name and its calendar. Matching is
    // case-sensitive, so `nyse` is such a code and does not get the `US` calendar.
    EXPECT_EQ(Exchange{"XETRA"}.name(), "XETRA");
    EXPECT_EQ(Exchange{"XETRA"}.calendar(), "XETRA");
    EXPECT_EQ(Exchange{"nyse"}.calendar(), "nyse");

    // Both spans start on the same day and never end. The one later in the list wins, so the order
    // of `tickers` carries meaning.
    SecurityInfo::TickerSpan overlapA{"OLD", Day{2020, 1, 1}, std::nullopt}, overlapB{"NEW", Day{2020, 1, 1}, std::nullopt};
    s.tickers = {overlapA, overlapB};
    EXPECT_EQ(s.ticker(Day{2020, 6, 1}), "NEW");
    SecurityInfo::TickerSpan span{"T", Day{2020, 1, 1}, Day{2021, 6, 1}};
    EXPECT_TRUE(span.contains(Day{2020, 1, 1}));
    EXPECT_TRUE(span.contains(Day{2021, 5, 31}));
    EXPECT_FALSE(span.contains(Day{2021, 6, 1}));
    EXPECT_FALSE(span.contains(Day{2019, 12, 31}));

    expectRoundTrip<SecurityInfo>(
        R"({"id":9,"name":"ES","kind":"FUTURE","exchange":"CME","sector":"x","industry":"y",)"
        R"("delisting":{"date":"2024-01-02","reason":"STOCK_MERGER"},"tickers":[],"decimals":2,"tick":250000,)"
        R"("contract":"ESZ4","currency":"JPY","base":"EUR","quote":"USD","point_value":12500000})");
    auto f = readJson<SecurityInfo>(
        R"({"id":9,"name":"ES","kind":"FUTURE","exchange":"CME","tickers":[],"currency":"JPY","point_value":12500000})");
    // The point value is stored in millionths: 12500000 / 1000000 = 12.5.
    EXPECT_EQ(f.multiplier(), 12.5);
    EXPECT_EQ(f.priceCurrency().rawValue(), "JPY");
    EXPECT_EQ(readError<SecurityInfo>(R"({"id":1,"name":"B","kind":"BOND","exchange":"X","tickers":[]})"),
              "kind: unknown value `BOND`");
    // Kinds are matched by exact case, so the lower-case spelling is refused like an unknown word.
    EXPECT_EQ(readError<SecurityInfo>(R"({"id":1,"name":"B","kind":"crypto","exchange":"X","tickers":[]})"),
              "kind: unknown value `crypto`");
    EXPECT_EQ(readError<SecurityInfo>(
                  R"({"id":1,"name":"B","kind":"STOCK","exchange":"X","tickers":[],"delisting":{"date":"2024-01-02"}})"),
              "delisting: missing key `reason`");
}

TEST(EngineConfig, DerivedValues) {
    // `run` is the one key that must be there, and it may be empty. The checks below fix what each
    // derived value is when no strategy is given.
    auto only = readJson<EngineConfig>(R"({"run":{}})");
    EXPECT_TRUE(only.strategies().empty());
    EXPECT_FALSE(only.flatAtClose());
    EXPECT_EQ(only.markets(), Markets::exchange());
    EXPECT_EQ(only.exchanges(), std::vector<std::string>{"US"});
    EXPECT_EQ(readError<EngineConfig>(R"({"strategy":{}})"), "missing key `run`");
    // Unlike the manifest, `run` refuses keys it does not know, so a mistyped setting is reported
    // and not silently dropped.
    EXPECT_EQ(readError<EngineConfig>(R"({"run":{"colour":1}})"), "run.colour: unknown key `colour`");

    auto cfg = [](std::string strategy) { return readJson<EngineConfig>(R"({"run":{},"strategy":)" + strategy + "}"); };
    EXPECT_TRUE(cfg(R"({"exits":{"flat_at_close":true}})").flatAtClose());
    // Only the JSON value true switches this on. The number 1 does not count as true.
    EXPECT_FALSE(cfg(R"({"exits":{"flat_at_close":1}})").flatAtClose());
    // A list gives the set of its names, and an empty list gives the empty set. A plain string or
    // a number that is not understood falls back to the exchange default, with `both` as an
    // accepted word.
    EXPECT_EQ(cfg(R"({"markets":["crypto","futures"]})").markets(), Markets{6});
    EXPECT_EQ(cfg(R"({"markets":[]})").markets(), Markets{0});
    EXPECT_EQ(cfg(R"({"markets":"futures"})").markets(), Markets::exchange());
    EXPECT_EQ(cfg(R"({"markets":"both"})").markets(), Markets::both());
    EXPECT_EQ(cfg(R"({"markets":3})").markets(), Markets::exchange());
    // An empty list of exchanges falls back to `US`, whereas an empty list of markets stays empty.
    EXPECT_EQ(cfg(R"({"exchanges":[]})").exchanges(), std::vector<std::string>{"US"});

    auto portfolio = readJson<EngineConfig>(
        R"({"run":{},"strategy":{"exits":{"flat_at_close":true}},"portfolio":{"strategies":[)"
        R"({"strategy":{"exchanges":["US","LSE",4]}},{"strategy":{"exchanges":["US"]}},7,{"other":1}]}})");
    // Of the four entries, the 7 and the object without a `strategy` key are skipped. The number 4
    // among the exchanges is skipped too, and the union comes out sorted with `US` listed once.
    EXPECT_EQ(portfolio.strategies().size(), 2u);
    EXPECT_FALSE(portfolio.flatAtClose());  // the single strategy is not consulted
    EXPECT_EQ(portfolio.exchanges(), (std::vector<std::string>{"LSE", "US"}));
    auto mixed = readJson<EngineConfig>(
        R"({"run":{},"portfolio":{"strategies":[{"strategy":{}},{"strategy":{"exchanges":["LSE"]}}]}})");
    // The strategy that names no exchange contributes the default `US`, which joins the `LSE` of
    // the other.
    EXPECT_EQ(mixed.exchanges(), (std::vector<std::string>{"LSE", "US"}));
    // The presence of `portfolio` decides, not its content: with an empty list the single strategy
    // is still not used.
    auto empty = readJson<EngineConfig>(R"({"run":{},"strategy":{"x":1},"portfolio":{"strategies":[]}})");
    EXPECT_TRUE(empty.strategies().empty());
    expectRoundTrip<EngineConfig>(R"({"strategy":{"a":[1,2]},"run":{"start":"2020-01-01","currency":"EUR"}})");
}

TEST(LineResults, DecodesAndSpans) {
    auto r = readJson<LineResults>(
        R"({"first":"2020-01-01","last":"2020-12-31","days":40,"member_days":400,)"
        R"("periods":[{"from":"2020-01-01","days":10},{"from":"2020-06-01","days":30}],)"
        R"("lines":[{"line":1,"last_line":1,"statement":"max_scale_outs"},)"
        R"({"line":2,"last_line":3,"statement":"binding","values":{"known":0,"bins":[]},"by_period":[null,0.5]}]})");
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].statement, LineResults::Statement::maxScaleOuts);
    EXPECT_EQ(r.lines[0].values, std::nullopt);
    // A null in `by_period` keeps its place as an empty optional, so that the later figures stay
    // aligned with their periods.
    EXPECT_EQ(r.lines[1].byPeriod, (std::vector<std::optional<double>>{std::nullopt, 0.5}));
    // Spans are shares of the whole run, each starting where the one before ends: 10 of 40 days is
    // 0 to 0.25, and the other 30 reach 1.
    EXPECT_EQ(r.spans(), (std::vector<std::pair<double, double>>{{0, 0.25}, {0.25, 1}}));
    EXPECT_EQ(readJson<LineResults>(dumpCompact(r.toJson())), r);
    // The file spells the statement `max_scale_outs`. The name of the C++ enumerator is not
    // accepted in its place.
    EXPECT_EQ(readError<LineResults>(R"({"first":"2020-01-01","last":"2020-12-31","days":1,"member_days":1,)"
                                     R"("lines":[{"line":1,"last_line":1,"statement":"maxScaleOuts"}]})"),
              "lines.0.statement: unknown value `maxScaleOuts`");
    auto noPeriods = readJson<LineResults>(
        R"({"first":"2020-01-01","last":"2020-12-31","days":1,"member_days":1,"lines":[]})");
    EXPECT_TRUE(noPeriods.spans().empty());
    // Periods that add up to zero days have no shares to compute, so the result is empty even
    // though `days` is 1.
    noPeriods.periods = std::vector<LineResults::Period>{{Day{2020, 1, 1}, 0}, {Day{2020, 2, 1}, 0}};
    EXPECT_TRUE(noPeriods.spans().empty());
    // Months and days need two digits here.
    EXPECT_EQ(readError<LineResults>(R"({"first":"2020-1-1","last":"2020-12-31","days":1,"member_days":1,"lines":[]})"),
              "first: `2020-1-1` is not a YYYY-MM-DD date");
}

}  // namespace
