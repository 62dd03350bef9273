#pragma once
// The language's words: keywords, functions (with their signatures, units, spans and help), series
// and contextual words. One table drives the checker, the compiler, completions, quick help and the
// reference, so that none of them can disagree.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::engine::lang {

// The user-facing units of values.
enum class Unit { Bool, Number, Percent, Count, Price, Volume, Dollars, Time };

std::string_view unitName(Unit u);  // "Bool", "Number", …
bool isDimensionless(Unit u);       // Number, Percent, Count

// What an argument of a built-in function accepts.
enum class ArgKind {
    Series,  // a numeric series (a constant is broadcast)
    Cond,    // a condition
    Window,  // a whole constant ≥ the function's minimum
    Const,   // a constant number
    Name,    // a quoted name
};

struct ArgSpec {
    std::string_view name;
    ArgKind kind;
    std::string_view def;  // empty: required; else the default as written ("close", "14")
};

// How a function's unit follows from its arguments.
enum class UnitRule { AsFirst, Fixed, Common };

enum class FunctionGroup { Averages, Momentum, Volatility, Statistics, Signals, Timeframes, CrossSection, Arithmetic, Data };

enum class Fn : uint8_t {
    sma, ema, wma, rsi, roc, true_range, atr, stdev, highest, lowest, macd_line, macd_signal, macd_hist,
    zscore, bollinger_upper, bollinger_lower, donchian_high, donchian_low, adv, volatility, ibs,
    percent_rank, rsi_composite, stoch_k, stoch_d, cci, mfi, adx, plus_di, minus_di, aroon_up,
    aroon_down, keltner_upper, keltner_lower, vwma, dema, slope, r_squared, efficiency_ratio, tema, hma,
    kama, williams_r, ppo, trix, cmo, stoch_rsi, cmf, force_index, supertrend, linreg, median, skew,
    ulcer, max_drawdown, correl, beta, sum, count, lag, change, crosses_above, crosses_below, daily,
    weekly, monthly, rank_pct, cs_zscore, bucket, abs, min, max, series,
};
constexpr int kFunctionCount = 73;

struct FunctionSpec {
    Fn fn;
    std::string_view name;
    std::vector<ArgSpec> args;  // for min and max: two, repeated up to `maxArgs`
    UnitRule unitRule;
    Unit unit;             // for Fixed
    std::string_view spanText;  // "n + 1", "timeframe", "n days"
    int minWindow;         // the least window length accepted (1, 2 or 3)
    bool ownBars;          // reads the evaluated security's own bars (no ticker, not in market context)
    bool crossSection;
    bool timeframe;
    int maxArgs;           // more than args.size() only for min and max
    FunctionGroup group;
    std::string_view unitText;  // "as x", "Number 0–100"
    std::string_view help;      // one sentence
    std::string_view definition;  // the definition as the reference gives it

    int requiredArgs() const;
    // `sma(x, n)` or `rsi(x = close, n = 14)`
    std::string usage(bool withDefaults) const;
};

const std::vector<FunctionSpec>& functions();
const FunctionSpec* findFunction(std::string_view name);
const FunctionSpec& function(Fn fn);

// The largest window or offset a look-back counts: far beyond any data, and small enough that sums
// and multiples of look-backs stay well inside int64_t (a script may name sma(close, 1e300)).
inline constexpr int64_t kLookbackCap = int64_t(1) << 40;
// A window or offset as a look-back counts it: rounded half away from zero and held within
// ±kLookbackCap; not a number counts as 0.
int64_t lookbackCount(double value);

// The bars a function reads of its input (its span w), given its window and constant arguments in
// order (series arguments are skipped), each taken as lookbackCount gives it. Timeframes answer 1.
int64_t functionSpan(Fn fn, std::span<const double> constants);

enum class SeriesWord : uint8_t { open, high, low, close, volume, dollar_volume, vwap, time, bar_of_day, bars_held };

struct SeriesSpec {
    SeriesWord word;
    std::string_view name;
    Unit unit;
    bool tickerArg;
    std::string_view help;
};
const std::vector<SeriesSpec>& seriesWords();
const SeriesSpec* findSeries(std::string_view name);

const std::vector<std::string_view>& keywords();
const std::vector<std::string_view>& contextualWords();
bool isKeyword(std::string_view w);
bool isFunctionWord(std::string_view w);
bool isSeriesWord(std::string_view w);
bool isContextualWord(std::string_view w);
// Keywords, functions and series words, plus `scan`: not usable as a param or binding name.
bool isReservedName(std::string_view w);
// The keywords that can start a statement.
const std::vector<std::string_view>& statementKeywords();

// Optimal-string-alignment distance between the lower-cased words.
int editDistance(std::string_view a, std::string_view b);
// Whether `candidate` qualifies as a suggestion for `word`.
bool qualifies(std::string_view word, std::string_view candidate);

}  // namespace qm::engine::lang
