/*
 * Defines the script language's vocabulary: the function table, the bar series, the keywords, the
 * units, and the lookups over them. Each table is built on first use and never changes afterwards,
 * so the pointers and references handed out stay valid for the life of the program. Functions are
 * found by name through a hash index, or by their Fn value used directly as a position in the
 * table. The table describes history needs as text for readers while functionSpan computes them,
 * so a changed formula has to be edited in both. The last functions judge whether a misspelt word
 * is close enough to a known one.
 */
#include "engine/lang/Words.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

namespace qm::engine::lang {

// The switch has no default branch, so a compiler with that warning enabled can point out a newly
// added unit that has no name here. The names are string literals, so the returned view never
// dangles.
std::string_view unitName(Unit u) {
    switch (u) {
    case Unit::Bool: return "Bool";
    case Unit::Number: return "Number";
    case Unit::Percent: return "Percent";
    case Unit::Count: return "Count";
    case Unit::Price: return "Price";
    case Unit::Volume: return "Volume";
    case Unit::Dollars: return "Dollars";
    case Unit::Time: return "Time";
    }
    // Reached only by a value outside the listed enumerators, which a cast can produce; without it
    // the function would run off its end.
    return "Number";
}

// Percent belongs with the plain numbers because it is held as a fraction: roc gives 0.05 for +5%.
// Bool and Time are left out although neither is an amount of money or shares.
bool isDimensionless(Unit u) { return u == Unit::Number || u == Unit::Percent || u == Unit::Count; }

namespace {

using A = ArgSpec;
// The one-letter names keep the table rows readable. In {"n", W, "14"} the argument is called n,
// is a window length and defaults to 14; an empty third string makes an argument required, which
// requiredArgs relies on.
constexpr ArgKind S = ArgKind::Series;
constexpr ArgKind C = ArgKind::Cond;
constexpr ArgKind W = ArgKind::Window;
constexpr ArgKind K = ArgKind::Const;
constexpr ArgKind N = ArgKind::Name;
using G = FunctionGroup;

// Builds one table row from the values that differ between functions and fills in the rest: the
// flags start as false here and buildFunctions turns them on for the few rows that need them.
FunctionSpec F(Fn fn, std::string_view name, std::vector<ArgSpec> args, UnitRule rule, Unit unit,
               std::string_view span, int minWindow, bool own, G group, std::string_view unitText,
               std::string_view help, std::string_view def) {
    // The braces fill the members by position, so this list has to follow the declaration order of
    // FunctionSpec; swapping two members of the same type would compile and mix up their values.
    FunctionSpec f{fn, name, std::move(args), rule, unit, span, minWindow, own, false, false, 0, group,
                   unitText, help, def};
    // Counts f.args because args was moved from just above. By default a function takes at most
    // the arguments it lists; min and max are raised later.
    f.maxArgs = static_cast<int>(f.args.size());
    return f;
}

// The order of the rows must be the order of the Fn enumerators, because function() uses the
// enumerator as an index. A row added in the wrong place would make that lookup return another
// function's spec, while findFunction, which goes by name, would still look right.
std::vector<FunctionSpec> buildFunctions() {
    // With AsFirst the result takes the unit of the first argument, so the sma of a Price is a
    // Price, and the Unit::Number in those rows is not the result's unit. With Fixed the row's own
    // unit holds: roc is a Percent whatever it is given.
    const auto AS = UnitRule::AsFirst;
    const auto FX = UnitRule::Fixed;
    std::vector<FunctionSpec> v;
    v.push_back(F(Fn::sma, "sma", {A{"x", S, ""}, A{"n", W, ""}}, AS, Unit::Number, "n", 1, false, G::Averages, "as x",
                  "The simple moving average of the last n values.", "mean of the last n values"));
    // Worked through for n = 3, where α = 0.5: the values 2, 4, 6 seed the average with 4, and a
    // next value of 8 gives 4 + 0.5 · (8 − 4) = 6. Seeding with a mean is what makes the span n
    // rather than 1.
    v.push_back(F(Fn::ema, "ema", {A{"x", S, ""}, A{"n", W, ""}}, AS, Unit::Number, "n", 1, false, G::Averages, "as x",
                  "The exponential moving average, seeded with the mean of the first n values.",
                  "α = 2 ÷ (n + 1); the first value, at the n-th bar, is the mean of the first n values; then e = e[1] + α (x − e[1])"));
    // For n = 3 and the values 1, 2, 3 with 3 the newest, the result is (3 · 3 + 2 · 2 + 1 · 1) ÷
    // 6, about 2.33, against a plain mean of 2.
    v.push_back(F(Fn::wma, "wma", {A{"x", S, ""}, A{"n", W, ""}}, AS, Unit::Number, "n", 1, false, G::Averages, "as x",
                  "The linearly weighted moving average, the newest value weighing most.",
                  "Σ (n − i) · x[i] for i = 0…n−1, divided by n (n + 1) ÷ 2"));
    // The span is n + 1 because n changes need n + 1 values. With n = 2 and closes 10, 11, 10.5,
    // AG is 0.5 and AL is 0.25, so the RSI is 100 − 100 ÷ 3, about 66.7. The case AL = 0 is
    // spelled out because the ratio would divide by zero there.
    v.push_back(F(Fn::rsi, "rsi", {A{"x", S, "close"}, A{"n", W, "14"}}, FX, Unit::Number, "n + 1", 1, false, G::Momentum,
                  "Number 0–100", "Wilder's relative strength index.",
                  "Wilder: d = x − x[1], G = max(d, 0), L = max(−d, 0); AG and AL start as the means of the first n values of G and L and then follow AG = (AG[1] · (n − 1) + G) ÷ n; RSI = 100 − 100 ÷ (1 + AG ÷ AL); when AL = 0, RSI = 100 if AG > 0, else 50"));
    v.push_back(F(Fn::roc, "roc", {A{"x", S, ""}, A{"n", W, ""}}, FX, Unit::Percent, "n + 1", 1, false, G::Momentum, "Percent",
                  "The rate of change over n bars, as a fraction (0.05 is +5%).", "x ÷ x[n] − 1; x[n] = 0 gives unknown"));
    // The flag after the smallest window is true in the rows whose formula reads the bar's high,
    // low, close or volume by itself instead of getting everything through its arguments.
    v.push_back(F(Fn::true_range, "true_range", {}, FX, Unit::Price, "2", 1, true, G::Volatility, "Price",
                  "The bar's true range, counting a gap from the previous close.",
                  "max(high − low, |high − close[1]|, |low − close[1]|); high − low on the security's first bar"));
    // A security's first bar has no previous close, so its true range is just high − low; leaving
    // it out of the first mean is why n + 1 bars are needed.
    v.push_back(F(Fn::atr, "atr", {A{"n", W, "14"}}, FX, Unit::Price, "n + 1", 1, true, G::Volatility, "Price",
                  "Wilder's average true range.",
                  "the mean of the first n true ranges that have a previous close, then A = (A[1] · (n − 1) + TR) ÷ n"));
    // Divides by n, while volatility below divides by n − 1, so the two are not interchangeable:
    // for the values 2 and 4 this gives 1, and the sample form gives about 1.41.
    v.push_back(F(Fn::stdev, "stdev", {A{"x", S, ""}, A{"n", W, ""}}, AS, Unit::Number, "n", 2, false, G::Volatility, "as x",
                  "The population standard deviation of the last n values.", "population standard deviation of the last n values (divide by n); n ≥ 2"));
    v.push_back(F(Fn::highest, "highest", {A{"x", S, ""}, A{"n", W, ""}}, AS, Unit::Number, "n", 1, false, G::Volatility, "as x",
                  "The largest of the last n values, the current one included.", "the largest of the last n values, the current one included"));
    v.push_back(F(Fn::lowest, "lowest", {A{"x", S, ""}, A{"n", W, ""}}, AS, Unit::Number, "n", 1, false, G::Volatility, "as x",
                  "The smallest of the last n values, the current one included.", "the smallest of the last n values"));
    v.push_back(F(Fn::macd_line, "macd_line", {A{"x", S, "close"}, A{"fast", W, "12"}, A{"slow", W, "26"}}, AS, Unit::Number,
                  "slow", 1, false, G::Momentum, "as x", "The MACD line: the fast EMA less the slow EMA.", "ema(x, fast) − ema(x, slow)"));
    v.push_back(F(Fn::macd_signal, "macd_signal", {A{"x", S, "close"}, A{"fast", W, "12"}, A{"slow", W, "26"}, A{"signal", W, "9"}},
                  AS, Unit::Number, "slow + signal − 1", 1, false, G::Momentum, "as x", "The MACD signal line: an EMA of the MACD line.",
                  "ema(macd_line(x, fast, slow), signal)"));
    v.push_back(F(Fn::macd_hist, "macd_hist", {A{"x", S, "close"}, A{"fast", W, "12"}, A{"slow", W, "26"}, A{"signal", W, "9"}},
                  AS, Unit::Number, "slow + signal − 1", 1, false, G::Momentum, "as x", "The MACD histogram: the line less its signal.",
                  "macd_line − macd_signal"));
    v.push_back(F(Fn::zscore, "zscore", {A{"x", S, ""}, A{"n", W, ""}}, FX, Unit::Number, "n", 2, false, G::Statistics, "Number",
                  "How many standard deviations x stands from its n-bar mean.", "(x − sma(x, n)) ÷ stdev(x, n); n ≥ 2"));
    v.push_back(F(Fn::bollinger_upper, "bollinger_upper", {A{"x", S, "close"}, A{"n", W, "20"}, A{"k", K, "2"}}, AS, Unit::Number,
                  "n", 1, false, G::Volatility, "as x", "The upper Bollinger band.", "sma(x, n) + k · stdev(x, n)"));
    v.push_back(F(Fn::bollinger_lower, "bollinger_lower", {A{"x", S, "close"}, A{"n", W, "20"}, A{"k", K, "2"}}, AS, Unit::Number,
                  "n", 1, false, G::Volatility, "as x", "The lower Bollinger band.", "sma(x, n) − k · stdev(x, n)"));
    v.push_back(F(Fn::donchian_high, "donchian_high", {A{"n", W, "20"}}, FX, Unit::Price, "n", 1, true, G::Volatility, "Price",
                  "The highest high of the last n bars; compare with `[1]` for a breakout.", "highest(high, n)"));
    v.push_back(F(Fn::donchian_low, "donchian_low", {A{"n", W, "20"}}, FX, Unit::Price, "n", 1, true, G::Volatility, "Price",
                  "The lowest low of the last n bars.", "lowest(low, n)"));
    v.push_back(F(Fn::adv, "adv", {A{"n", W, "20"}}, FX, Unit::Dollars, "n days", 1, true, G::Data, "Dollars",
                  "The average daily dollar volume over the last n completed sessions.",
                  "the mean of close × volume over the last n completed sessions (daily data: the last n days, today included)"));
    v.push_back(F(Fn::volatility, "volatility", {A{"x", S, "close"}, A{"n", W, "20"}}, FX, Unit::Percent, "n + 1", 2, false,
                  G::Volatility, "Percent", "The annualised volatility of the last n one-bar returns.",
                  "sample standard deviation (divide by n − 1) of the last n returns x ÷ x[1] − 1, times √P, P = 252 bars a year (365 for coins), times the session's bars on intraday data"));
    v.push_back(F(Fn::ibs, "ibs", {}, FX, Unit::Number, "1", 1, true, G::Momentum, "Number 0–1",
                  "The internal bar strength: where the close lies in the bar's range.", "(close − low) ÷ (high − low); high = low gives unknown"));
    v.push_back(F(Fn::percent_rank, "percent_rank", {A{"x", S, ""}, A{"n", W, ""}}, FX, Unit::Number, "n + 1", 1, false,
                  G::Momentum, "Number 0–100", "The share of the previous n values that lie below the current one.",
                  "100 · (how many of x[1] … x[n] are strictly below x) ÷ n"));
    // Each part needs a different history and the longest decides. The streak and the one-bar
    // return both use up a bar before their own n + 1 begins, hence the + 2. With the defaults 3,
    // 2 and 100 the span is max(4, 4, 102) = 102.
    v.push_back(F(Fn::rsi_composite, "rsi_composite",
                  {A{"x", S, "close"}, A{"rsi_n", W, "3"}, A{"streak_n", W, "2"}, A{"rank_n", W, "100"}}, FX, Unit::Number,
                  "max(rsi_n + 1, streak_n + 2, rank_n + 2)", 1, false, G::Momentum, "Number 0–100",
                  "The mean of a short RSI, an RSI of the up/down streak and the rank of the last return.",
                  "the mean of rsi(x, rsi_n), rsi(s, streak_n) and percent_rank(roc(x, 1), rank_n), where the streak s is +k after k consecutive rises of x, −k after k consecutive falls and 0 when x is unchanged"));
    v.push_back(F(Fn::stoch_k, "stoch_k", {A{"n", W, "14"}, A{"smooth", W, "3"}}, FX, Unit::Number, "n + smooth − 1", 1, true,
                  G::Momentum, "Number 0–100", "The smoothed stochastic %K.",
                  "sma(100 · (close − lowest(low, n)) ÷ (highest(high, n) − lowest(low, n)), smooth); a zero range gives unknown"));
    v.push_back(F(Fn::stoch_d, "stoch_d", {A{"n", W, "14"}, A{"smooth", W, "3"}, A{"d", W, "3"}}, FX, Unit::Number,
                  "n + smooth + d − 2", 1, true, G::Momentum, "Number 0–100", "The stochastic %D: an average of %K.",
                  "sma(stoch_k(n, smooth), d)"));
    v.push_back(F(Fn::cci, "cci", {A{"n", W, "20"}}, FX, Unit::Number, "n", 1, true, G::Momentum, "Number",
                  "The commodity channel index.",
                  "p = (high + low + close) ÷ 3; (p − sma(p, n)) ÷ (0.015 · mean of |p[i] − sma(p, n)| for i = 0…n−1)"));
    v.push_back(F(Fn::mfi, "mfi", {A{"n", W, "14"}}, FX, Unit::Number, "n + 1", 1, true, G::Momentum, "Number 0–100",
                  "The money flow index.",
                  "p = (high + low + close) ÷ 3, flow = p · volume; P sums the flows of bars where p > p[1], N those where p < p[1]; MFI = 100 − 100 ÷ (1 + P ÷ N); 100 when N = 0 and P > 0, 50 when both are 0"));
    // The first DX needs n + 1 bars, and the mean of n of them is complete n − 1 bars later, at
    // bar 2n: 28 for the default of 14.
    v.push_back(F(Fn::adx, "adx", {A{"n", W, "14"}}, FX, Unit::Number, "2n", 1, true, G::Momentum, "Number 0–100",
                  "Wilder's average directional index: the strength of a trend.",
                  "the mean of the first n DX values, then ADX = (ADX[1] · (n − 1) + DX) ÷ n"));
    v.push_back(F(Fn::plus_di, "plus_di", {A{"n", W, "14"}}, FX, Unit::Number, "n + 1", 1, true, G::Momentum, "Number 0–100",
                  "Wilder's positive directional indicator.", "100 · S(+DM) ÷ S(TR) with Wilder's sums"));
    v.push_back(F(Fn::minus_di, "minus_di", {A{"n", W, "14"}}, FX, Unit::Number, "n + 1", 1, true, G::Momentum, "Number 0–100",
                  "Wilder's negative directional indicator.", "100 · S(−DM) ÷ S(TR) with Wilder's sums"));
    // Looking at n + 1 bars lets j run from 0 to n, so the result covers the full 0 to 100. With n
    // = 25 and the high 5 bars ago it is 100 · 20 ÷ 25 = 80.
    v.push_back(F(Fn::aroon_up, "aroon_up", {A{"n", W, "25"}}, FX, Unit::Number, "n + 1", 1, true, G::Momentum, "Number 0–100",
                  "How recently the highest high of the last n + 1 bars came.",
                  "100 · (n − j) ÷ n, j = bars since the highest high of the last n + 1 bars (the latest when tied)"));
    v.push_back(F(Fn::aroon_down, "aroon_down", {A{"n", W, "25"}}, FX, Unit::Number, "n + 1", 1, true, G::Momentum,
                  "Number 0–100", "How recently the lowest low of the last n + 1 bars came.", "the same with the lowest low"));
    v.push_back(F(Fn::keltner_upper, "keltner_upper", {A{"n", W, "20"}, A{"mult", K, "2"}, A{"atr_n", W, "10"}}, FX, Unit::Price,
                  "max(n, atr_n + 1)", 1, true, G::Volatility, "Price", "The upper Keltner channel.", "ema(close, n) + mult · atr(atr_n)"));
    v.push_back(F(Fn::keltner_lower, "keltner_lower", {A{"n", W, "20"}, A{"mult", K, "2"}, A{"atr_n", W, "10"}}, FX, Unit::Price,
                  "max(n, atr_n + 1)", 1, true, G::Volatility, "Price", "The lower Keltner channel.", "ema(close, n) − mult · atr(atr_n)"));
    // Marked as reading the bar itself although it takes x as an argument, since the weights are
    // the bar's own volume.
    v.push_back(F(Fn::vwma, "vwma", {A{"x", S, "close"}, A{"n", W, "20"}}, AS, Unit::Number, "n", 1, true, G::Averages, "as x",
                  "The volume-weighted moving average.", "Σ x · volume ÷ Σ volume over the last n bars; Σ volume = 0 gives unknown"));
    // The inner average first has a value at bar n, and the outer one needs n of those, so it
    // starts at bar 2n − 1: 19 for n = 10. By the same steps tema starts at 3n − 2, and trix one
    // bar later because it also needs the previous value.
    v.push_back(F(Fn::dema, "dema", {A{"x", S, ""}, A{"n", W, ""}}, AS, Unit::Number, "2n − 1", 1, false, G::Averages, "as x",
                  "The double exponential moving average.", "2 · e1 − ema(e1, n), e1 = ema(x, n)"));
    v.push_back(F(Fn::slope, "slope", {A{"x", S, ""}, A{"n", W, ""}}, AS, Unit::Number, "n", 2, false, G::Statistics,
                  "as x (per bar)", "The slope of the least-squares line through the last n values.",
                  "the slope of the least-squares line through the last n values against the bar number; n ≥ 2"));
    v.push_back(F(Fn::r_squared, "r_squared", {A{"x", S, ""}, A{"n", W, ""}}, FX, Unit::Number, "n", 2, false, G::Statistics,
                  "Number 0–1", "How well a straight line fits the last n values.", "the coefficient of determination of that line; n ≥ 2"));
    v.push_back(F(Fn::efficiency_ratio, "efficiency_ratio", {A{"x", S, "close"}, A{"n", W, "10"}}, FX, Unit::Number, "n + 1", 1,
                  false, G::Momentum, "Number 0–1", "Kaufman's efficiency ratio: net move over the path travelled.",
                  "|x − x[n]| ÷ Σ |x[i] − x[i + 1]| for i = 0…n−1"));
    v.push_back(F(Fn::tema, "tema", {A{"x", S, ""}, A{"n", W, ""}}, AS, Unit::Number, "3n − 2", 1, false, G::Averages, "as x",
                  "The triple exponential moving average.", "3 e1 − 3 e2 + e3, e2 = ema(e1, n), e3 = ema(e2, n)"));
    v.push_back(F(Fn::hma, "hma", {A{"x", S, ""}, A{"n", W, ""}}, AS, Unit::Number, "n + m − 1", 2, false, G::Averages, "as x",
                  "The Hull moving average.",
                  "wma(2 · wma(x, h) − wma(x, n), m), h = round(n ÷ 2), m = round(√n), rounding half away from zero, each at least 1; n ≥ 2"));
    v.push_back(F(Fn::kama, "kama", {A{"x", S, "close"}, A{"n", W, "10"}, A{"fast", W, "2"}, A{"slow", W, "30"}}, AS, Unit::Number,
                  "n + 1", 1, false, G::Averages, "as x", "Kaufman's adaptive moving average.",
                  "e = efficiency_ratio(x, n); sc = (e · (2 ÷ (fast + 1) − 2 ÷ (slow + 1)) + 2 ÷ (slow + 1))²; the first value is x at the first bar where e is known; then k = k[1] + sc · (x − k[1])"));
    v.push_back(F(Fn::williams_r, "williams_r", {A{"n", W, "14"}}, FX, Unit::Number, "n", 1, true, G::Momentum, "Number −100–0",
                  "Williams %R.", "−100 · (highest(high, n) − close) ÷ (highest(high, n) − lowest(low, n))"));
    v.push_back(F(Fn::ppo, "ppo", {A{"x", S, "close"}, A{"fast", W, "12"}, A{"slow", W, "26"}}, FX, Unit::Percent, "slow", 1, false,
                  G::Momentum, "Percent", "The percentage price oscillator.", "ema(x, fast) ÷ ema(x, slow) − 1"));
    v.push_back(F(Fn::trix, "trix", {A{"x", S, "close"}, A{"n", W, "15"}}, FX, Unit::Percent, "3n − 1", 1, false, G::Momentum,
                  "Percent", "The one-bar change of a triple-smoothed EMA.", "e3 ÷ e3[1] − 1, e3 = ema(ema(ema(x, n), n), n)"));
    v.push_back(F(Fn::cmo, "cmo", {A{"x", S, "close"}, A{"n", W, "14"}}, FX, Unit::Number, "n + 1", 1, false, G::Momentum,
                  "Number −100–100", "The Chande momentum oscillator.",
                  "100 · (U − D) ÷ (U + D), U the sum of the rises and D the sum of the falls of x over the last n changes; 0 when both are 0"));
    // The RSI is first known at bar n + 1, and k readings of it end at bar n + k, which is 28 with
    // the defaults.
    v.push_back(F(Fn::stoch_rsi, "stoch_rsi", {A{"x", S, "close"}, A{"n", W, "14"}, A{"k", W, "14"}}, FX, Unit::Number, "n + k", 1,
                  false, G::Momentum, "Number 0–100", "The stochastic of the RSI.",
                  "100 · (r − lowest(r, k)) ÷ (highest(r, k) − lowest(r, k)), r = rsi(x, n)"));
    v.push_back(F(Fn::cmf, "cmf", {A{"n", W, "20"}}, FX, Unit::Number, "n", 1, true, G::Momentum, "Number −1–1",
                  "The Chaikin money flow.",
                  "Σ m · volume ÷ Σ volume over n bars, m = ((close − low) − (high − close)) ÷ (high − low), 0 when high = low"));
    v.push_back(F(Fn::force_index, "force_index", {A{"n", W, "13"}}, FX, Unit::Dollars, "n + 1", 1, true, G::Momentum, "Dollars",
                  "Elder's force index.", "ema((close − close[1]) · volume, n)"));
    v.push_back(F(Fn::supertrend, "supertrend", {A{"n", W, "10"}, A{"mult", K, "3"}}, FX, Unit::Price, "n + 1", 1, true,
                  G::Volatility, "Price", "The supertrend line: below the price in an up trend, above it in a down trend.",
                  "bands m ± mult · atr(n) around m = (high + low) ÷ 2, ratcheted; the value is the lower band in an up trend and the upper band in a down trend"));
    v.push_back(F(Fn::linreg, "linreg", {A{"x", S, ""}, A{"n", W, ""}}, AS, Unit::Number, "n", 2, false, G::Statistics, "as x",
                  "The least-squares line through the last n values, at the current bar.",
                  "the least-squares line through the last n values against the bar number, evaluated at the current bar; n ≥ 2"));
    v.push_back(F(Fn::median, "median", {A{"x", S, ""}, A{"n", W, ""}}, AS, Unit::Number, "n", 1, false, G::Statistics, "as x",
                  "The median of the last n values.", "the median of the last n values (the mean of the two middle ones when n is even)"));
    v.push_back(F(Fn::skew, "skew", {A{"x", S, ""}, A{"n", W, ""}}, FX, Unit::Number, "n", 3, false, G::Statistics, "Number",
                  "The skewness of the last n values.", "m₃ ÷ m₂^1.5 of the last n values (population moments); n ≥ 3"));
    v.push_back(F(Fn::ulcer, "ulcer", {A{"x", S, "close"}, A{"n", W, "14"}}, FX, Unit::Percent, "n", 1, false, G::Volatility,
                  "Percent", "The ulcer index: the depth and length of falls within the window.",
                  "√(mean of dᵢ²) over the window, dᵢ = x[i] ÷ (the highest of x from the window's start to i) − 1"));
    v.push_back(F(Fn::max_drawdown, "max_drawdown", {A{"x", S, "close"}, A{"n", W, "252"}}, FX, Unit::Percent, "n", 1, false,
                  G::Volatility, "Percent, ≥ 0", "The deepest fall below a running peak within the last n values.",
                  "the deepest fall of x below its running peak within the last n values, as a positive fraction"));
    v.push_back(F(Fn::correl, "correl", {A{"x", S, ""}, A{"y", S, ""}, A{"n", W, ""}}, FX, Unit::Number, "n + 1", 2, false,
                  G::Statistics, "Number −1–1", "The correlation of the last n one-bar returns of x and y.",
                  "Pearson correlation of the last n one-bar returns of x and of y (x ÷ x[1] − 1); n ≥ 2"));
    v.push_back(F(Fn::beta, "beta", {A{"x", S, ""}, A{"y", S, ""}, A{"n", W, ""}}, FX, Unit::Number, "n + 1", 2, false,
                  G::Statistics, "Number", "The beta of x's returns against y's.", "covariance ÷ variance of y's returns, on the same returns; n ≥ 2"));
    v.push_back(F(Fn::sum, "sum", {A{"x", S, ""}, A{"n", W, ""}}, AS, Unit::Number, "n", 1, false, G::Statistics, "as x",
                  "The sum of the last n values.", "the sum of the last n values"));
    // Treating unknown as not true keeps one missing bar from making the whole count unknown; it
    // simply adds nothing.
    v.push_back(F(Fn::count, "count", {A{"c", C, ""}, A{"n", W, ""}}, FX, Unit::Count, "n", 1, false, G::Signals, "Count",
                  "How many of the last n bars a condition held on.",
                  "how many of the last n bars c was true on; unknown counts as not true"));
    v.push_back(F(Fn::lag, "lag", {A{"x", S, ""}, A{"n", W, "1"}}, AS, Unit::Number, "n + 1", 1, false, G::Signals, "as x",
                  "The value n bars ago.", "x[n]"));
    v.push_back(F(Fn::change, "change", {A{"x", S, ""}, A{"n", W, "1"}}, AS, Unit::Number, "n + 1", 1, false, G::Signals, "as x",
                  "The change over n bars.", "x − x[n]"));
    v.push_back(F(Fn::crosses_above, "crosses_above", {A{"a", S, ""}, A{"b", S, ""}}, FX, Unit::Bool, "2", 1, false, G::Signals,
                  "Bool", "True on the bar where a rises above b.", "a > b and a[1] ≤ b[1]"));
    v.push_back(F(Fn::crosses_below, "crosses_below", {A{"a", S, ""}, A{"b", S, ""}}, FX, Unit::Bool, "2", 1, false, G::Signals,
                  "Bool", "True on the bar where a falls below b.", "a < b and a[1] ≥ b[1]"));
    v.push_back(F(Fn::daily, "daily", {A{"x", S, ""}}, AS, Unit::Number, "timeframe", 1, false, G::Timeframes, "as x",
                  "x on daily bars, as of the last completed session.", "x on daily bars, as of the last completed session"));
    v.push_back(F(Fn::weekly, "weekly", {A{"x", S, ""}}, AS, Unit::Number, "timeframe", 1, false, G::Timeframes, "as x",
                  "x on weekly bars, as of the last completed week.", "x on weekly bars, as of the last completed week"));
    v.push_back(F(Fn::monthly, "monthly", {A{"x", S, ""}}, AS, Unit::Number, "timeframe", 1, false, G::Timeframes, "as x",
                  "x on monthly bars, as of the last completed month.", "x on monthly bars, as of the last completed month"));
    // Compares securities on one bar instead of bars of one security, so the result depends on who
    // is in the universe. Among 5 members the lowest scores 0, the third 50 and the highest 100; a
    // lone member gets 50, where the formula would divide by zero.
    v.push_back(F(Fn::rank_pct, "rank_pct", {A{"x", S, ""}}, FX, Unit::Number, "1", 1, false, G::CrossSection, "Number 0–100",
                  "Where x ranks among the universe's members on this bar, 0 to 100.",
                  "100 · (r − 1) ÷ (N − 1), r the ascending rank of x among the members with a known x (ties share the mean rank); 50 when N = 1"));
    v.push_back(F(Fn::cs_zscore, "cs_zscore", {A{"x", S, ""}}, FX, Unit::Number, "1", 1, false, G::CrossSection, "Number",
                  "How far x stands from the members' mean on this bar, in standard deviations.",
                  "(x − mean) ÷ standard deviation (population) over the members with a known x; unknown when N < 2 or the deviation is 0"));
    // Breaking ties by security id makes the grouping repeatable. The groups are equal only as far
    // as the count allows: 10 members in 4 buckets split as 3, 2, 3, 2, and the last, at place 9,
    // lands in ⌊3.6⌋ + 1 = 4.
    v.push_back(F(Fn::bucket, "bucket", {A{"x", S, ""}, A{"n", W, ""}}, FX, Unit::Count, "1", 1, false, G::CrossSection,
                  "Count 1–n", "Which of n equal groups of the members x falls in, 1 the lowest.",
                  "the members with a known x sorted ascending by (x, security id); the one at 0-based place i of N is in bucket ⌊i · n ÷ N⌋ + 1"));
    v.push_back(F(Fn::abs, "abs", {A{"x", S, ""}}, AS, Unit::Number, "1", 1, false, G::Arithmetic, "as x", "The absolute value.", "|x|"));
    v.push_back(F(Fn::min, "min", {A{"a", S, ""}, A{"b", S, ""}}, UnitRule::Common, Unit::Number, "1", 1, false, G::Arithmetic,
                  "common unit", "The smallest of 2 to 8 values.", "the smallest of 2 to 8 arguments; unknown when any is unknown"));
    v.push_back(F(Fn::max, "max", {A{"a", S, ""}, A{"b", S, ""}}, UnitRule::Common, Unit::Number, "1", 1, false, G::Arithmetic,
                  "common unit", "The largest of 2 to 8 values.", "the largest of 2 to 8 arguments"));
    // The default of the ticker argument is a description for readers, not a value a script could
    // write. It still has to be there, because a non-empty default is what makes the argument
    // optional; usage() keeps it out of the signature.
    v.push_back(F(Fn::series, "series", {A{"name", N, ""}, A{"ticker", N, "the evaluated security"}}, FX, Unit::Number, "1", 1, false,
                  G::Data, "Number", "An extra series of the data, such as “borrow_rate”.",
                  "the data's extra series NAME of the evaluated security, or of the named ticker, as of the bar; unknown where the series has no value"));
    // Sets what the rows have no column for. The loop variable is a reference, so the changes land
    // in the table itself, and a new cross-section or timeframe function must be added to these
    // conditions as well as to the rows.
    for (auto& f : v) {
        // The rows of min and max list two arguments, which are the required ones, and this allows
        // up to six more. The limit is also quoted in their help text.
        if (f.fn == Fn::min || f.fn == Fn::max) f.maxArgs = 8;
        if (f.fn == Fn::rank_pct || f.fn == Fn::cs_zscore || f.fn == Fn::bucket) f.crossSection = true;
        if (f.fn == Fn::daily || f.fn == Fn::weekly || f.fn == Fn::monthly) f.timeframe = true;
    }
    return v;
}

}  // namespace

// An argument is required when its default text is empty: sma needs 2, lag 1 and rsi 0. A bare
// count is enough only while required arguments come before optional ones, as they do in every
// row.
int FunctionSpec::requiredArgs() const {
    int n = 0;
    for (const auto& a : args)
        if (a.def.empty()) ++n;
    return n;
}

// Builds the signature as a reader would see it: for rsi, "rsi(x = close, n = 14)" with defaults
// and "rsi(x, n)" without.
std::string FunctionSpec::usage(bool withDefaults) const {
    std::string s(name);
    s += '(';
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) s += ", ";
        s += args[i].name;
        // Name arguments are skipped because their default is prose; series would otherwise show
        // its ticker as equal to "the evaluated security".
        if (withDefaults && !args[i].def.empty() && args[i].kind != ArgKind::Name) {
            s += " = ";
            s += args[i].def;
        }
    }
    // An ellipsis marks functions that take more arguments than they list, so min reads "min(a, b,
    // …)".
    if (maxArgs > static_cast<int>(args.size())) s += ", …";
    s += ')';
    return s;
}

// A function-local static is built on the first call, and the language makes that safe when
// several threads call at once. The vector is never resized afterwards, which the index in
// findFunction depends on.
const std::vector<FunctionSpec>& functions() {
    static const std::vector<FunctionSpec> table = buildFunctions();
    return table;
}

// The match is exact and case-sensitive, so "SMA" finds nothing; a name that is no function gives
// null, which callers have to test for.
const FunctionSpec* findFunction(std::string_view name) {
    // The values point into the static table and are not owned here. Should two rows share a name,
    // emplace would keep the first.
    static const std::unordered_map<std::string_view, const FunctionSpec*> index = [] {
        std::unordered_map<std::string_view, const FunctionSpec*> m;
        for (const auto& f : functions()) m.emplace(f.name, &f);
        return m;
    }();
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

// There is no range check: the enumerator must lie within the table, and the rows must stand in
// enum order for the result to be the right spec.
const FunctionSpec& function(Fn fn) { return functions()[static_cast<size_t>(fn)]; }

namespace {
// Halves go away from zero, so 2.5 becomes 3 and −2.5 becomes −3. The value must fit the integer
// type, which is why lookbackCount clamps before it calls this.
int64_t roundHalfAway(double v) { return static_cast<int64_t>(std::llround(v)); }
}  // namespace

// Turns a script's number into a whole count of bars: 14.5 gives 15 and an unknown value gives 0.
// Negative values are kept as negative counts, so rejecting them is left to the caller.
int64_t lookbackCount(double value) {
    // This has to come before the clamp, which lets NaN through, and rounding NaN gives no defined
    // integer.
    if (std::isnan(value)) return 0;
    // Limiting the size first also handles infinity, which becomes the cap, and leaves room for
    // functionSpan to add and multiply counts.
    const double capped = std::clamp(value, -static_cast<double>(kLookbackCap), static_cast<double>(kLookbackCap));
    return roundHalfAway(capped);
}

// Gives how many bars a function needs, the current one included, before it can have a value. The
// positions in k count only the numeric arguments and skip the series: for macd_line(x, fast,
// slow), slow is at(1), and for correl(x, y, n), n is at(0).
int64_t functionSpan(Fn fn, std::span<const double> k) {
    // A position past the end counts as 1 and not as the function's default: rsi with an empty k
    // gives 2 where its default window would give 15, so defaults have to be filled in before the
    // call.
    auto at = [&](size_t i) -> int64_t { return i < k.size() ? lookbackCount(k[i]) : 1; };
    switch (fn) {
    case Fn::sma: case Fn::ema: case Fn::wma: case Fn::stdev: case Fn::highest: case Fn::lowest: case Fn::zscore:
    case Fn::bollinger_upper: case Fn::bollinger_lower: case Fn::donchian_high: case Fn::donchian_low: case Fn::cci:
    case Fn::vwma: case Fn::slope: case Fn::r_squared: case Fn::williams_r: case Fn::cmf: case Fn::linreg:
    case Fn::median: case Fn::skew: case Fn::ulcer: case Fn::max_drawdown: case Fn::sum: case Fn::count:
        // These work on n values that include the current one, so sma over 200 has its first value
        // on bar 200.
        return at(0);
    case Fn::rsi: case Fn::roc: case Fn::atr: case Fn::volatility: case Fn::percent_rank: case Fn::mfi:
    case Fn::plus_di: case Fn::minus_di: case Fn::aroon_up: case Fn::aroon_down: case Fn::efficiency_ratio:
    case Fn::kama: case Fn::cmo: case Fn::force_index: case Fn::supertrend: case Fn::correl: case Fn::beta:
    case Fn::lag: case Fn::change:
        // One bar more than the window, because these look n bars back or work on n changes
        // between neighbouring bars: roc over 20 reads x[20], the 21st value counting back.
        return at(0) + 1;
    // Kept as a case of its own because its window counts completed sessions and not bars, as the
    // "n days" in its table row says.
    case Fn::adv: return at(0);
    case Fn::true_range: case Fn::crosses_above: case Fn::crosses_below: return 2;
    case Fn::macd_line: case Fn::ppo: return at(1);
    // The signal's average starts once the slow average is known and shares that bar, hence the −
    // 1: 26 + 9 − 1 = 34 with the defaults.
    case Fn::macd_signal: case Fn::macd_hist: return at(1) + at(2) - 1;
    case Fn::rsi_composite: return std::max({at(0) + 1, at(1) + 2, at(2) + 2});
    case Fn::stoch_k: return at(0) + at(1) - 1;
    case Fn::stoch_d: return at(0) + at(1) + at(2) - 2;
    case Fn::adx: return 2 * at(0);
    // Index 1 is the multiplier, a constant that needs no history, so the ATR's window is at index
    // 2. The defaults give max(20, 11) = 20.
    case Fn::keltner_upper: case Fn::keltner_lower: return std::max(at(0), at(2) + 1);  // (n, mult, atr_n)
    case Fn::dema: return 2 * at(0) - 1;
    case Fn::tema: return 3 * at(0) - 2;
    case Fn::trix: return 3 * at(0) - 1;
    case Fn::hma: {
        int64_t n = at(0);
        // The smoothing length is the rounded root of n, and at least 1: for n = 13 the root is
        // about 3.61, so m is 4 and the span 13 + 4 − 1 = 16. The rounding must stay the one named
        // in the help text of hma, or the span and the formula drift apart.
        int64_t m = std::max<int64_t>(1, roundHalfAway(std::sqrt(static_cast<double>(n))));
        return n + m - 1;
    }
    case Fn::stoch_rsi: return at(0) + at(1);
    // These add no history of their own. For the timeframe functions the 1 does not include the
    // bars that make up the day, week or month.
    case Fn::ibs: case Fn::daily: case Fn::weekly: case Fn::monthly: case Fn::rank_pct: case Fn::cs_zscore:
    case Fn::bucket: case Fn::abs: case Fn::min: case Fn::max: case Fn::series:
        return 1;
    }
    return 1;
}

// Lists the words that stand for a value of the bar, or of the held position, without parentheses.
// As with functions(), the table is built once, so pointers to its rows stay valid.
const std::vector<SeriesSpec>& seriesWords() {
    // The flag is true for the five prices and volumes a bar carries itself and false for the
    // words worked out from them or from the clock, session or position. Prices and volume are
    // adjusted in opposite directions, so close × volume survives a split: 100 × 1000 and 50 ×
    // 2000 are both 100000.
    static const std::vector<SeriesSpec> table = {
        {SeriesWord::open, "open", Unit::Price, true, "The bar's open, adjusted for splits as of the bar being evaluated."},
        {SeriesWord::high, "high", Unit::Price, true, "The bar's high."},
        {SeriesWord::low, "low", Unit::Price, true, "The bar's low."},
        {SeriesWord::close, "close", Unit::Price, true, "The bar's close."},
        {SeriesWord::volume, "volume", Unit::Volume, true, "Units traded in the bar (adjusted inversely to prices at splits)."},
        {SeriesWord::dollar_volume, "dollar_volume", Unit::Dollars, false, "close × volume, in the security's price currency."},
        {SeriesWord::vwap, "vwap", Unit::Price, false,
         "Intraday: the session's volume-weighted average of the typical price so far; daily: the bar's typical price (H+L+C)/3."},
        {SeriesWord::time, "time", Unit::Time, false,
         "Intraday: the bar's time label in minutes after midnight, exchange local time; unknown on daily data."},
        {SeriesWord::bar_of_day, "bar_of_day", Unit::Count, false, "Intraday: 1 for a session's first bar, 2 for the next, …; daily: 1."},
        {SeriesWord::bars_held, "bars_held", Unit::Count, false,
         "Closes since the entry fill of the held position; only in exit, add, scale out, stop, target and trail."},
    };
    return table;
}

// A plain scan is enough for so short a table. The loop must bind by reference, since the address
// of a copy would be dead on return. An unknown word gives null.
const SeriesSpec* findSeries(std::string_view name) {
    for (const auto& s : seriesWords())
        if (s.name == name) return &s;
    return nullptr;
}

// These words can never name a param or a binding, since isReservedName includes the whole list.
// That is why the example script calls its threshold entry_level: "entry" itself is taken.
const std::vector<std::string_view>& keywords() {
    static const std::vector<std::string_view> table = {
        "language", "strategy", "universe", "filter", "enter", "exit", "stop", "target", "trail", "max", "rank",
        "size", "fill", "entry", "param", "and", "or", "not", "except", "when", "by", "of", "in", "step", "long",
        "short", "per", "with", "all", "stocks", "etfs", "crypto", "futures", "forex", "members", "symbols",
        "sector", "industry", "same_bar", "flat", "rebalance", "add", "scale"};
    return table;
}

// These carry meaning only in certain places, such as "band" and "keep" after rebalance, and are
// not reserved as names, with the one exception of "scan". Moving a word from here to keywords()
// would reserve it and so break scripts that use it as a name.
const std::vector<std::string_view>& contextualWords() {
    static const std::vector<std::string_view> table = {
        "scan", "equal", "weight", "positions", "position", "bars", "adds", "outs", "out", "at", "every", "week",
        "month", "quarter", "days", "band", "keep", "top", "risk", "shares", "equity", "market", "limit", "after",
        "next_open", "next_close", "same_close_approx", "stop_first", "target_first", "exchange"};
    return table;
}

// The words a statement inside a script can begin with, each of them also in keywords().
// "language" and "strategy" are missing because they introduce the script and are not statements
// of its body.
const std::vector<std::string_view>& statementKeywords() {
    static const std::vector<std::string_view> table = {
        "universe", "filter", "param", "rank", "size", "fill", "entry", "enter", "exit", "add", "stop", "target",
        "trail", "max", "flat", "same_bar", "scale", "rebalance"};
    return table;
}

namespace {
// A linear, case-sensitive search, which is fine for lists of a few dozen words.
template <class V>
bool contains(const V& v, std::string_view w) {
    return std::find(v.begin(), v.end(), w) != v.end();
}
}  // namespace

bool isKeyword(std::string_view w) { return contains(keywords(), w); }
bool isFunctionWord(std::string_view w) { return findFunction(w) != nullptr; }
bool isSeriesWord(std::string_view w) { return findSeries(w) != nullptr; }
bool isContextualWord(std::string_view w) { return contains(contextualWords(), w); }
// "scan" is tested by itself because it sits among the contextual words, which are otherwise free
// to be used as names.
bool isReservedName(std::string_view w) { return isKeyword(w) || isFunctionWord(w) || isSeriesWord(w) || w == "scan"; }

// Counts the single-letter insertions, deletions, replacements and swaps of neighbours that turn
// one word into the other, ignoring the case of ASCII letters. It works on lower-cased copies, so
// the caller's text is untouched.
int editDistance(std::string_view a0, std::string_view b0) {
    std::string a(a0), b(b0);
    // The cast matters for bytes above 127, as in accented letters: where char is signed they are
    // negative, and passing such a value to tolower is undefined.
    for (auto& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t n = a.size(), m = b.size();
    // Bounds the size of the table built below. The 1000 is larger than any distance between words
    // of up to 64 letters, so an overlong word never passes as a near miss.
    if (n > 64 || m > 64) return 1000;
    // d[i][j] holds the distance between the first i letters of a and the first j of b. The extra
    // row and column stand for the empty prefix, where the distance is just the length of the
    // other prefix.
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j) {
            int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // Takes the cheapest of dropping a letter of a, inserting a letter of b, or pairing
            // the two, which is free when they match. All three neighbours are already filled
            // because rows and columns run upwards.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two swapped neighbours cost 1 and not 2, so "colse" is one step from "close". The
            // tests on i and j keep the lookups two places back inside the table and must come
            // first.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

// Tells whether candidate is close enough to word to be a likely misspelling of it. An identical
// word is turned down, since there would be nothing to correct.
bool qualifies(std::string_view word, std::string_view candidate) {
    if (word == candidate) return false;
    size_t a = word.size(), b = candidate.size();
    // Sizes are unsigned, so the smaller is taken from the larger to avoid wrapping around. Each
    // letter of difference in length costs at least one edit, so a gap above 2 can never meet the
    // limit below, and the costlier comparison is skipped.
    if ((a > b ? a - b : b - a) > 2) return false;
    int d = editDistance(word, candidate);
    // Longer words are allowed more slips: one edit up to 7 letters and two from 8 on. So "higest"
    // reaches "highest" with one edit, while a three-letter word two edits away does not qualify.
    int limit = std::min(2, std::max(1, static_cast<int>(word.size()) / 4));
    // A distance of 0 here means the words differ only in case, as "SMA" and "sma" do, because
    // exact equality was turned down at the top.
    return d == 0 || d <= limit;
}

}  // namespace qm::engine::lang
