#pragma once
// Column kernels of the built-in functions: each takes whole columns of one security (one double
// per bar, NaN for unknown) and returns a whole column. Window functions over a window that holds
// an unknown value are unknown; recursive smoothers keep their state over an unknown input (the
// output is unknown on that bar and resumes on the next). Any NaN or infinity a kernel produces is
// the canonical unknown.
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace qm::engine::lang::kernels {

using Col = std::vector<double>;

// Defined here: the evaluator reads them for every value of every column.
inline double unknown() { return std::numeric_limits<double>::quiet_NaN(); }
inline bool known(double v) { return std::isfinite(v); }
// Makes every non-finite value the canonical unknown.
inline void canonical(Col& c) {
    // v - v is 0 exactly when v is finite: one select per value, made for several at once.
    const double u = unknown();
    for (auto& v : c) v = v - v == 0 ? v : u;
}

// Window sums and means are exact over values that are whole millionths (prices, volumes, money)
// in the point-in-time basis of the window's last bar: `factor` holds F per bar (empty: every
// factor is 1) and `degree` the input's price degree (1 prices, -1 volumes, 0 neither).
// `stored`, when not empty, holds the whole millionths `x` was divided from (x[t] is
// stored[t] / 1e6, every factor 1), read in place of working them out again from `x`.
Col sma(const Col& x, int64_t n, const Col& factor = {}, int degree = 0, std::span<const int64_t> stored = {});
Col ema(const Col& x, int64_t n);
Col wma(const Col& x, int64_t n);
Col dema(const Col& x, int64_t n);
Col tema(const Col& x, int64_t n);
Col hma(const Col& x, int64_t n);
Col kama(const Col& x, int64_t n, int64_t fast, int64_t slow);
Col vwma(const Col& x, const Col& volume, int64_t n);
Col linreg(const Col& x, int64_t n);
Col median(const Col& x, int64_t n);

// With `degree` 1 (a price column, `factor` its split factors), ratios of prices that are whole
// millionths as stored are divided exactly from them (`stored` as for sma).
Col roc(const Col& x, int64_t n, const Col& factor = {}, int degree = 0, std::span<const int64_t> stored = {});
// a ÷ c where both are of one degree (1 prices, -1 volumes): a value of `a` is from `lagA` bars
// back (an offset), one of `c` from `lagC`. Where both are whole millionths in their bars' own
// bases (`factor` per bar, empty: all 1), the quotient is divided from those whole numbers, so
// ratios equal as fractions of stored values are equal numbers; elsewhere a ÷ c. Unknown where
// c is 0.
Col ratio(const Col& a, size_t lagA, const Col& c, size_t lagC, const Col& factor, int degree);
Col change(const Col& x, int64_t n);
Col lag(const Col& x, int64_t n);
Col rsi(const Col& x, int64_t n);
Col rsiComposite(const Col& x, int64_t rsiN, int64_t streakN, int64_t rankN);
Col stochK(const Col& high, const Col& low, const Col& close, int64_t n, int64_t smooth);
Col stochD(const Col& high, const Col& low, const Col& close, int64_t n, int64_t smooth, int64_t d);
Col stochRsi(const Col& x, int64_t n, int64_t k);
Col williamsR(const Col& high, const Col& low, const Col& close, int64_t n);
Col cci(const Col& high, const Col& low, const Col& close, int64_t n);
Col cmo(const Col& x, int64_t n);
Col macdLine(const Col& x, int64_t fast, int64_t slow);
Col macdSignal(const Col& x, int64_t fast, int64_t slow, int64_t signal);
Col macdHist(const Col& x, int64_t fast, int64_t slow, int64_t signal);
Col ppo(const Col& x, int64_t fast, int64_t slow);
Col trix(const Col& x, int64_t n);
Col mfi(const Col& high, const Col& low, const Col& close, const Col& volume, int64_t n);
Col plusDi(const Col& high, const Col& low, const Col& close, int64_t n);
Col minusDi(const Col& high, const Col& low, const Col& close, int64_t n);
Col adx(const Col& high, const Col& low, const Col& close, int64_t n);
Col aroonUp(const Col& high, int64_t n);
Col aroonDown(const Col& low, int64_t n);
Col efficiencyRatio(const Col& x, int64_t n);
Col percentRank(const Col& x, int64_t n);
// Prices that are whole millionths in their bar's basis (`factor` per bar) are divided exactly.
Col ibs(const Col& high, const Col& low, const Col& close, const Col& factor = {});
Col forceIndex(const Col& close, const Col& volume, int64_t n);
Col cmf(const Col& high, const Col& low, const Col& close, const Col& volume, int64_t n);

Col trueRange(const Col& high, const Col& low, const Col& close);
Col atr(const Col& high, const Col& low, const Col& close, int64_t n);
Col stdev(const Col& x, int64_t n);
// periodsPerYear: 252 (365 for coins), times the session's bars on intraday data.
Col volatility(const Col& x, int64_t n, double periodsPerYear);
Col highest(const Col& x, int64_t n);
Col lowest(const Col& x, int64_t n);
Col bollinger(const Col& x, int64_t n, double k, bool upper, const Col& factor = {}, int degree = 0);
Col keltner(const Col& high, const Col& low, const Col& close, int64_t n, double mult, int64_t atrN, bool upper);
Col supertrend(const Col& high, const Col& low, const Col& close, int64_t n, double mult);
Col ulcer(const Col& x, int64_t n);
Col maxDrawdown(const Col& x, int64_t n);

Col zscore(const Col& x, int64_t n, const Col& factor = {}, int degree = 0);
Col slope(const Col& x, int64_t n);
Col rSquared(const Col& x, int64_t n);
Col skew(const Col& x, int64_t n);
Col correl(const Col& x, const Col& y, int64_t n);
Col beta(const Col& x, const Col& y, int64_t n);
Col sum(const Col& x, int64_t n, const Col& factor = {}, int degree = 0, std::span<const int64_t> stored = {});
Col count(const Col& c, int64_t n);
Col crossesAbove(const Col& a, const Col& b);
Col crossesBelow(const Col& a, const Col& b);

// Cross-sections over one bar's members: `values` holds one known or unknown value per member,
// `ids` their security ids (for ties). The result has one value per member.
Col rankPct(const Col& values);
Col csZscore(const Col& values);
Col bucket(const Col& values, const std::vector<int64_t>& ids, int64_t n);

}  // namespace qm::engine::lang::kernels
