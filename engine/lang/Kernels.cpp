#include "engine/lang/Kernels.h"

#include "engine/lang/ColumnPool.h"
#include "engine/lang/WideLoops.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <deque>
#include <limits>
#include <numeric>

namespace qm::engine::lang::kernels {

namespace {

const double U = std::numeric_limits<double>::quiet_NaN();

// A column of n unknowns, in a buffer a finished column left on this thread when there is one.
Col blank(size_t n) { return columnPool().take(n, U); }

// Calls f(t) for each t where the window [t-n+1, t] lies inside the column and holds only known values.
template <class F>
void windows(const Col& x, int64_t n, F f) {
    const int64_t N = static_cast<int64_t>(x.size());
    if (n < 1) return;
    int64_t bad = 0;
    for (int64_t t = 0; t < N; ++t) {
        if (!known(x[static_cast<size_t>(t)])) ++bad;
        if (t >= n && !known(x[static_cast<size_t>(t - n)])) --bad;
        if (t >= n - 1 && bad == 0) f(t);
    }
}

template <class F>
void windows2(const Col& x, const Col& y, int64_t n, F f) {
    const int64_t N = static_cast<int64_t>(std::min(x.size(), y.size()));
    int64_t bad = 0;
    auto ok = [&](int64_t i) { return known(x[static_cast<size_t>(i)]) && known(y[static_cast<size_t>(i)]); };
    for (int64_t t = 0; t < N; ++t) {
        if (!ok(t)) ++bad;
        if (t >= n && !ok(t - n)) --bad;
        if (t >= n - 1 && bad == 0) f(t);
    }
}

// A recursive smoother seeded with the mean of the first n consecutive known inputs, then
// s = s + alpha (v - s); an unknown input gives an unknown output and keeps the state.
Col smooth(const Col& x, int64_t n, double alpha) {
    Col out = blank(x.size());
    bool seeded = false;
    double s = 0;
    int64_t run = 0;
    for (size_t t = 0; t < x.size(); ++t) {
        double v = x[t];
        if (!seeded) {
            if (!known(v)) { run = 0; continue; }
            ++run;
            if (run >= n) {
                double sum = 0;
                for (int64_t i = 0; i < n; ++i) sum += x[t - static_cast<size_t>(i)];
                s = sum / static_cast<double>(n);
                seeded = true;
                out[t] = s;
            }
            continue;
        }
        if (!known(v)) continue;
        s = s + alpha * (v - s);
        out[t] = s;
    }
    return out;
}

// Wilder's sum: the first value is the sum of the first n consecutive known inputs, then
// S = S - S / n + v.
Col wilderSum(const Col& x, int64_t n) {
    Col out = blank(x.size());
    bool seeded = false;
    double s = 0;
    int64_t run = 0;
    for (size_t t = 0; t < x.size(); ++t) {
        double v = x[t];
        if (!seeded) {
            if (!known(v)) { run = 0; continue; }
            ++run;
            if (run >= n) {
                double sum = 0;
                for (int64_t i = 0; i < n; ++i) sum += x[t - static_cast<size_t>(i)];
                s = sum;
                seeded = true;
                out[t] = s;
            }
            continue;
        }
        if (!known(v)) continue;
        s = s - s / static_cast<double>(n) + v;
        out[t] = s;
    }
    return out;
}

Col wilderMean(const Col& x, int64_t n) { return smooth(x, n, 1.0 / static_cast<double>(n)); }

Col map2(const Col& a, const Col& b, double (*f)(double, double)) {
    Col out = blank(a.size());
    for (size_t t = 0; t < a.size() && t < b.size(); ++t)
        if (known(a[t]) && known(b[t])) out[t] = f(a[t], b[t]);
    canonical(out);
    return out;
}

int64_t roundHalfAway(double v) { return static_cast<int64_t>(std::llround(v)); }

Col returns(const Col& x) {
    Col r = blank(x.size());
    for (size_t t = 1; t < x.size(); ++t)
        if (known(x[t]) && known(x[t - 1]) && x[t - 1] != 0) r[t] = x[t] / x[t - 1] - 1;
    return r;
}

Col typical(const Col& h, const Col& l, const Col& c) {
    Col p = blank(c.size());
    for (size_t t = 0; t < c.size(); ++t) p[t] = (h[t] + l[t] + c[t]) / 3;
    canonical(p);
    return p;
}

}  // namespace

// ---- averages ---------------------------------------------------------------------------------

namespace {

// Whether `stored` holds a column's n values as whole millionths that reading them back from
// the column (value × 1e6, rounded) gives again: every one well inside the doubles' whole numbers,
// where dividing by 1e6 and multiplying back is off by far less than half a millionth.
constexpr int64_t kStoredLimit = int64_t{1} << 50;
static_assert(2 * kStoredLimit == int64_t{1} << 51);
bool storedWhole(std::span<const int64_t> stored, size_t n) {
    if (stored.size() != n || n == 0) return false;
    // v is inside when v + limit, as an unsigned number, is under 2 × limit (2^51): no bit from
    // the 52nd up is set. Those bits of every value gathered by OR, in a loop made for several
    // values at once.
    uint64_t outside = 0;
    for (int64_t v : stored) outside |= (static_cast<uint64_t>(v) + static_cast<uint64_t>(kStoredLimit)) >> 51;
    return outside == 0;
}
// Windows of fewer values than this, each under kStoredLimit in size, sum inside 64 bits.
constexpr int64_t kStoredWindowMax = int64_t{1} << 12;

// A whole number under 2^51 in size as a double, exactly: added to the bits of 1.5 × 2^52, whose
// last place is 1, it becomes that double's last digits (a conversion made for several at once).
inline double smallWholeToDouble(int64_t v) {
    constexpr double kMagic = 6755399441055744.0;  // 1.5 × 2^52
    return std::bit_cast<double>(std::bit_cast<int64_t>(kMagic) + v) - kMagic;
}

// How a value of a column converts to the point-in-time basis of a bar with factor g, and back:
// prices (degree 1) are divided by the factor in the adjusted basis, volumes (degree -1) multiplied.
struct KernelBasis {
    int degree = 0;
    double pit(double v, double g) const {
        if (g == 1) return v;
        return degree == 1 ? v * g : degree == -1 ? v / g : degree == 0 ? v : U;
    }
    double adjusted(double v, double g) const {
        if (g == 1) return v;
        return degree == 1 ? v / g : degree == -1 ? v * g : v;
    }
    // The value as a whole number of millionths in that basis, when it is one.
    bool micros(double v, double g, int64_t& m) const {
        const double s = pit(v, g) * 1e6;
        const double a = std::fabs(s);
        if (!(a < 4e18)) return false;
        const int64_t r = static_cast<int64_t>(s + (s < 0 ? -0.5 : 0.5));
        // A few units in the last place of slack: a price divided by its factor and multiplied back.
        if (std::fabs(s - static_cast<double>(r)) > (a > 1e9 ? a * 1e-15 : 1e-6)) return false;
        m = r;
        return true;
    }
};

// Sums (or means) of the last n values. While every value of a window is a whole number of
// millionths in the basis of the window's last bar (prices, volumes and money amounts are), the
// sum is kept exactly in integers and divided once, so equal decimals give equal results
// (`sma(close, 1)` is `close`, a window of zeros sums to 0). Other windows use a running floating
// sum, re-summed now and then to bound its drift.
QM_WIDE_LOOPS Col kernelWindowSums(const Col& x, int64_t n, const Col& factor, int degree, bool mean, std::span<const int64_t> stored) {
    if (n < 1) return blank(x.size());
    const KernelBasis basis{degree};
    const bool hasFactor = factor.size() == x.size() && degree != 0;
    const int64_t N = static_cast<int64_t>(x.size());
    const double divisor = mean ? static_cast<double>(n) : 1.0;
    if (!hasFactor) {
        // Every factor is 1. When every known value is a whole number of millionths, every window
        // is summed exactly and the running floating sum is never read: the values are converted
        // once and the windows summed in integers alone.
        thread_local std::vector<int64_t> whole;
        constexpr int64_t kUnknownMicros = INT64_MIN;  // no value is that many millionths
        const int64_t* m = nullptr;
        bool allWhole = true;
        if (storedWhole(stored, x.size())) {
            if (n < kStoredWindowMax) {
                // Every value known and under 2^50 in size: a window's sum fits 64 bits.
                Col out = columnPool().take(x.size());  // every value is written below
                const int64_t* v = stored.data();
                const double scale = divisor * 1e6;
                // Three loops without a test per bar: before the first full window, the first,
                // and every later one, where a bar comes in as another leaves.
                double* o = out.data();
                int64_t sum = 0;
                int64_t t = 0;
                for (const int64_t warm = std::min(N, n - 1); t < warm; ++t) {
                    sum += v[t];
                    o[t] = U;
                }
                for (const int64_t first = std::min(N, n); t < first; ++t) {
                    sum += v[t];
                    o[t] = static_cast<double>(sum) / scale;
                }
                for (; t < N; ++t) {
                    sum += v[t] - v[t - n];
                    o[t] = static_cast<double>(sum) / scale;
                }
                return out;
            }
            m = stored.data();
        } else {
            whole.resize(x.size());
            int64_t* w = whole.data();
            for (int64_t t = 0; t < N && allWhole; ++t) {
                const double v = x[static_cast<size_t>(t)];
                if (!known(v)) w[t] = kUnknownMicros;
                else allWhole = basis.micros(v, 1.0, w[t]);
            }
            m = w;
        }
        if (allWhole) {
            Col out = columnPool().take(x.size());  // every value is written below
            __int128 sum = 0;
            int64_t unknowns = 0;
            for (int64_t t = 0; t < N; ++t) {
                if (t >= n) {
                    const int64_t o = m[t - n];
                    if (o != kUnknownMicros) sum -= o;
                    else --unknowns;
                }
                const int64_t v = m[t];
                if (v != kUnknownMicros) sum += v;
                else ++unknowns;
                if (t < n - 1 || unknowns != 0) {
                    out[static_cast<size_t>(t)] = U;
                    continue;
                }
                const bool small = sum >= INT64_MIN && sum <= INT64_MAX;
                const double total = small ? static_cast<double>(static_cast<int64_t>(sum)) : static_cast<double>(sum);
                out[static_cast<size_t>(t)] = total / (divisor * 1e6);
            }
            return out;
        }
    }
    Col out = blank(x.size());
    double g = hasFactor && N > 0 ? factor[0] : 1.0;
    __int128 exact = 0;
    int64_t loose = 0;  // known values of the window that are not whole millionths
    int64_t bad = 0;    // unknown values of the window
    double run = 0;
    int64_t since = 0;
    // Each known value of the window as counted when it came in (millionths, or loose), so that
    // it leaves the sums as it entered them. Bar t sits at t % ring; when the window is full the
    // bar leaving it sits where the bar coming in goes.
    const size_t ring = static_cast<size_t>(std::min<int64_t>(n, std::max<int64_t>(N, 1)));
    std::vector<int64_t> ringMicros(ring, 0);
    std::vector<uint8_t> ringWhole(ring, 0);
    auto enter = [&](size_t at, double v) {
        int64_t m = 0;
        const bool whole = basis.micros(v, g, m);
        ringWhole[at] = whole ? 1 : 0;
        ringMicros[at] = m;
        if (whole) exact += m;
        else ++loose;
    };
    size_t at = 0;  // t % ring
    for (int64_t t = 0; t < N; ++t, at = at + 1 == ring ? 0 : at + 1) {
        if (hasFactor && factor[static_cast<size_t>(t)] != g) {
            // A new basis: the window's earlier values are counted again in it.
            g = factor[static_cast<size_t>(t)];
            exact = 0;
            loose = 0;
            for (int64_t i = std::max<int64_t>(0, t - n); i < t; ++i)
                if (known(x[static_cast<size_t>(i)])) enter(static_cast<size_t>(i) % ring, x[static_cast<size_t>(i)]);
        }
        if (t >= n) {
            const double o = x[static_cast<size_t>(t - n)];
            if (known(o)) {
                run -= o;
                if (ringWhole[at]) exact -= ringMicros[at];
                else --loose;
            } else {
                --bad;
            }
        }
        const double v = x[static_cast<size_t>(t)];
        if (known(v)) {
            run += v;
            enter(at, v);
        } else {
            ++bad;
        }
        if (++since >= 4096 && t >= n - 1) {
            run = 0;
            for (int64_t i = t - n + 1; i <= t; ++i)
                if (known(x[static_cast<size_t>(i)])) run += x[static_cast<size_t>(i)];
            since = 0;
        }
        if (t < n - 1 || bad != 0) continue;
        if (loose == 0) {
            const bool small = exact >= INT64_MIN && exact <= INT64_MAX;
            const double total = small ? static_cast<double>(static_cast<int64_t>(exact)) : static_cast<double>(exact);
            out[static_cast<size_t>(t)] = basis.adjusted(total / (divisor * 1e6), g);
            continue;
        }
        out[static_cast<size_t>(t)] = run / divisor;
    }
    return out;
}

}  // namespace

Col sma(const Col& x, int64_t n, const Col& factor, int degree, std::span<const int64_t> stored) {
    return kernelWindowSums(x, n, factor, degree, true, stored);
}

Col sum(const Col& x, int64_t n, const Col& factor, int degree, std::span<const int64_t> stored) {
    return kernelWindowSums(x, n, factor, degree, false, stored);
}

Col ema(const Col& x, int64_t n) { return smooth(x, n, 2.0 / (static_cast<double>(n) + 1)); }

Col wma(const Col& x, int64_t n) {
    Col out = blank(x.size());
    const double denom = static_cast<double>(n) * static_cast<double>(n + 1) / 2;
    windows(x, n, [&](int64_t t) {
        double s = 0;
        for (int64_t i = 0; i < n; ++i) s += static_cast<double>(n - i) * x[static_cast<size_t>(t - i)];
        out[static_cast<size_t>(t)] = s / denom;
    });
    return out;
}

Col dema(const Col& x, int64_t n) {
    Col e1 = ema(x, n);
    Col e2 = ema(e1, n);
    return map2(e1, e2, [](double a, double b) { return 2 * a - b; });
}

Col tema(const Col& x, int64_t n) {
    Col e1 = ema(x, n), e2 = ema(e1, n), e3 = ema(e2, n);
    Col out = blank(x.size());
    for (size_t t = 0; t < x.size(); ++t)
        if (known(e1[t]) && known(e2[t]) && known(e3[t])) out[t] = 3 * e1[t] - 3 * e2[t] + e3[t];
    return out;
}

Col hma(const Col& x, int64_t n) {
    int64_t h = std::max<int64_t>(1, roundHalfAway(static_cast<double>(n) / 2));
    int64_t m = std::max<int64_t>(1, roundHalfAway(std::sqrt(static_cast<double>(n))));
    Col a = wma(x, h), b = wma(x, n);
    Col d = map2(a, b, [](double p, double q) { return 2 * p - q; });
    return wma(d, m);
}

Col efficiencyRatio(const Col& x, int64_t n) {
    Col out = blank(x.size());
    windows(x, n + 1, [&](int64_t t) {
        double path = 0;
        for (int64_t i = 0; i < n; ++i) path += std::fabs(x[static_cast<size_t>(t - i)] - x[static_cast<size_t>(t - i - 1)]);
        double net = std::fabs(x[static_cast<size_t>(t)] - x[static_cast<size_t>(t - n)]);
        out[static_cast<size_t>(t)] = path == 0 ? U : net / path;
    });
    return out;
}

Col kama(const Col& x, int64_t n, int64_t fast, int64_t slow) {
    Col e = efficiencyRatio(x, n);
    Col out = blank(x.size());
    const double fs = 2.0 / (static_cast<double>(fast) + 1), ss = 2.0 / (static_cast<double>(slow) + 1);
    bool seeded = false;
    double k = 0;
    for (size_t t = 0; t < x.size(); ++t) {
        if (!known(e[t]) || !known(x[t])) continue;
        if (!seeded) {
            k = x[t];
            seeded = true;
            out[t] = k;
            continue;
        }
        double sc = e[t] * (fs - ss) + ss;
        sc *= sc;
        k = k + sc * (x[t] - k);
        out[t] = k;
    }
    return out;
}

Col vwma(const Col& x, const Col& volume, int64_t n) {
    Col out = blank(x.size());
    windows2(x, volume, n, [&](int64_t t) {
        double num = 0, den = 0;
        for (int64_t i = 0; i < n; ++i) {
            num += x[static_cast<size_t>(t - i)] * volume[static_cast<size_t>(t - i)];
            den += volume[static_cast<size_t>(t - i)];
        }
        out[static_cast<size_t>(t)] = den == 0 ? U : num / den;
    });
    canonical(out);
    return out;
}

namespace {
// Least-squares fit of the window against 0…n−1 (the current bar at n−1).
struct Fit { double slope, intercept, r2; bool r2known; };
Fit fit(const Col& x, int64_t t, int64_t n) {
    double mx = (static_cast<double>(n) - 1) / 2, my = 0;
    for (int64_t i = 0; i < n; ++i) my += x[static_cast<size_t>(t - n + 1 + i)];
    my /= static_cast<double>(n);
    double sxx = 0, sxy = 0, syy = 0;
    for (int64_t i = 0; i < n; ++i) {
        double dx = static_cast<double>(i) - mx, dy = x[static_cast<size_t>(t - n + 1 + i)] - my;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
    }
    Fit f;
    f.slope = sxy / sxx;
    f.intercept = my - f.slope * mx;
    f.r2known = syy != 0;
    f.r2 = f.r2known ? (sxy * sxy) / (sxx * syy) : 0;
    return f;
}
}  // namespace

Col linreg(const Col& x, int64_t n) {
    Col out = blank(x.size());
    if (n < 2) return out;
    windows(x, n, [&](int64_t t) {
        Fit f = fit(x, t, n);
        out[static_cast<size_t>(t)] = f.intercept + f.slope * static_cast<double>(n - 1);
    });
    return out;
}

Col slope(const Col& x, int64_t n) {
    Col out = blank(x.size());
    if (n < 2) return out;
    windows(x, n, [&](int64_t t) { out[static_cast<size_t>(t)] = fit(x, t, n).slope; });
    return out;
}

Col rSquared(const Col& x, int64_t n) {
    Col out = blank(x.size());
    if (n < 2) return out;
    windows(x, n, [&](int64_t t) {
        Fit f = fit(x, t, n);
        out[static_cast<size_t>(t)] = f.r2known ? f.r2 : U;
    });
    return out;
}

Col median(const Col& x, int64_t n) {
    Col out = blank(x.size());
    std::vector<double> w(static_cast<size_t>(std::max<int64_t>(n, 1)));
    windows(x, n, [&](int64_t t) {
        for (int64_t i = 0; i < n; ++i) w[static_cast<size_t>(i)] = x[static_cast<size_t>(t - i)];
        std::sort(w.begin(), w.begin() + n);
        out[static_cast<size_t>(t)] = n % 2 ? w[static_cast<size_t>(n / 2)]
                                            : (w[static_cast<size_t>(n / 2 - 1)] + w[static_cast<size_t>(n / 2)]) / 2;
    });
    return out;
}

// ---- momentum ---------------------------------------------------------------------------------

namespace {

// num ÷ den for whole numbers of millionths, num in the basis of a bar whose factor is `fNum` and
// den in one whose factor is `fDen`: the factors' ratio is multiplied into num when it is whole,
// divided out of den when its inverse is, so that the one rounding is the division's own.
double wholeRatio(double num, double den, double fNum, double fDen) {
    double times = 1;
    if (fNum != fDen) {
        const double up = fDen / fNum, down = fNum / fDen;
        if (up == std::round(up)) num *= up;
        else if (down == std::round(down)) den *= down;
        else times = up;
    }
    return num / den * times;
}

// The rates of change of a price column whose every known value is a whole number of millionths
// in its bar's own basis (prices as stored): each ratio is divided from those whole numbers, so
// two ratios that are equal as fractions of stored prices are the same number, whatever the
// prices' binary rounding (a rank score ties exactly, and the tie goes by security id). A split
// between the two bars enters as the ratio of their factors: exactly when it is whole either way
// up (2-for-1, 1-for-10), else multiplied in. False, with `out` untouched, when some value is not
// such a number.
QM_WIDE_LOOPS bool rocOfWholePrices(const Col& x, size_t k, const Col& factor, Col& out, std::span<const int64_t> stored) {
    const size_t N = x.size();
    const bool hasFactor = factor.size() == N;
    const KernelBasis basis{1};
    thread_local std::vector<int64_t> whole;
    const double* xv = x.data();
    double* ov = out.data();
    if (!hasFactor && storedWhole(stored, N)) {
        // Every value under 2^50 in size: converted exactly without a conversion instruction.
        const int64_t* v = stored.data();
        for (size_t t = k; t < N; ++t) {
            const double a = xv[t], b = xv[t - k];
            const double r = smallWholeToDouble(v[t]) / smallWholeToDouble(v[t - k]) - 1;
            const bool ok = (a - a == 0) & (b - b == 0) & (b != 0) & (r - r == 0);
            ov[t] = ok ? r : U;
        }
        return true;
    }
    whole.resize(N);
    int64_t* m = whole.data();
    for (size_t t = 0; t < N; ++t) {
        const double v = x[t];
        if (!known(v)) m[t] = 0;  // read only where the value is known
        else if (!basis.micros(v, hasFactor ? factor[t] : 1.0, m[t])) return false;
    }
    if (!hasFactor) {
        // Every factor is 1: the ratio is the two whole numbers' quotient.
        for (size_t t = k; t < N; ++t) {
            const double a = xv[t], b = xv[t - k];
            const double r = static_cast<double>(m[t]) / static_cast<double>(m[t - k]) - 1;
            const bool ok = (a - a == 0) & (b - b == 0) & (b != 0) & (r - r == 0);
            ov[t] = ok ? r : U;
        }
        return true;
    }
    for (size_t t = k; t < N; ++t) {
        const double a = xv[t], b = xv[t - k];
        const double r = wholeRatio(static_cast<double>(m[t]), static_cast<double>(m[t - k]), hasFactor ? factor[t] : 1,
                                    hasFactor ? factor[t - k] : 1) - 1;
        const bool ok = (a - a == 0) & (b - b == 0) & (b != 0) & (r - r == 0);
        ov[t] = ok ? r : U;
    }
    return true;
}

}  // namespace

QM_WIDE_LOOPS Col roc(const Col& x, int64_t n, const Col& factor, int degree, std::span<const int64_t> stored) {
    // Worked out on every bar and kept where both values are known and the earlier isn't 0 (and
    // the result is finite): no branch in the loop. Bars before the first n are unknown.
    const size_t k = static_cast<size_t>(n), N = x.size();
    Col out = columnPool().take(N);
    std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(k, N)), U);
    const double* xv = x.data();
    double* ov = out.data();
    if (degree == 1 && rocOfWholePrices(x, k, factor, out, stored)) return out;
    // v - v is 0 exactly when v is finite: a test the compiler can make for several bars at once.
    for (size_t t = k; t < N; ++t) {
        const double a = xv[t], b = xv[t - k];
        const double r = a / b - 1;
        const bool ok = (a - a == 0) & (b - b == 0) & (b != 0) & (r - r == 0);
        ov[t] = ok ? r : U;
    }
    return out;
}

Col ratio(const Col& a, size_t lagA, const Col& c, size_t lagC, const Col& factor, int degree) {
    const size_t N = std::min(a.size(), c.size());
    Col out = columnPool().take(N);
    const bool hasFactor = factor.size() == N;
    const KernelBasis basis{degree};
    constexpr double kWhole = 9007199254740992.0;  // 2^53: whole numbers up to it are exact doubles
    for (size_t t = 0; t < N; ++t) {
        const double x = a[t], y = c[t];
        double r = y == 0 ? U : x / y;
        if (known(x) && known(y) && y != 0 && t >= lagA && t >= lagC && (degree == 1 || degree == -1)) {
            const double fa = hasFactor ? factor[t - lagA] : 1, fc = hasFactor ? factor[t - lagC] : 1;
            int64_t ma = 0, mc = 0;
            if (basis.micros(x, fa, ma) && basis.micros(y, fc, mc) && mc != 0) {
                const double num = static_cast<double>(ma), den = static_cast<double>(mc);
                if (std::fabs(num) <= kWhole && std::fabs(den) <= kWhole)
                    r = degree == 1 ? wholeRatio(num, den, fa, fc) : wholeRatio(num, den, fc, fa);
            }
        }
        out[t] = r;
    }
    canonical(out);
    return out;
}

Col change(const Col& x, int64_t n) {
    Col out = blank(x.size());
    for (size_t t = static_cast<size_t>(n); t < x.size(); ++t) out[t] = x[t] - x[t - static_cast<size_t>(n)];
    canonical(out);
    return out;
}

Col lag(const Col& x, int64_t n) {
    Col out = blank(x.size());
    for (size_t t = static_cast<size_t>(n); t < x.size(); ++t) out[t] = x[t - static_cast<size_t>(n)];
    return out;
}

Col rsi(const Col& x, int64_t n) {
    Col g = blank(x.size()), l = blank(x.size());
    for (size_t t = 1; t < x.size(); ++t) {
        if (!known(x[t]) || !known(x[t - 1])) continue;
        double d = x[t] - x[t - 1];
        g[t] = std::max(d, 0.0);
        l[t] = std::max(-d, 0.0);
    }
    Col ag = wilderMean(g, n), al = wilderMean(l, n);
    Col out = blank(x.size());
    for (size_t t = 0; t < x.size(); ++t) {
        if (!known(ag[t]) || !known(al[t])) continue;
        if (al[t] == 0) out[t] = ag[t] > 0 ? 100 : 50;
        else out[t] = 100 - 100 / (1 + ag[t] / al[t]);
    }
    return out;
}

Col percentRank(const Col& x, int64_t n) {
    Col out = blank(x.size());
    windows(x, n + 1, [&](int64_t t) {
        int64_t below = 0;
        for (int64_t i = 1; i <= n; ++i)
            if (x[static_cast<size_t>(t - i)] < x[static_cast<size_t>(t)]) ++below;
        out[static_cast<size_t>(t)] = 100.0 * static_cast<double>(below) / static_cast<double>(n);
    });
    return out;
}

Col rsiComposite(const Col& x, int64_t rsiN, int64_t streakN, int64_t rankN) {
    Col streak = blank(x.size());
    double s = 0;
    for (size_t t = 1; t < x.size(); ++t) {
        if (!known(x[t]) || !known(x[t - 1])) { s = 0; continue; }
        if (x[t] > x[t - 1]) s = s > 0 ? s + 1 : 1;
        else if (x[t] < x[t - 1]) s = s < 0 ? s - 1 : -1;
        else s = 0;
        streak[t] = s;
    }
    Col a = rsi(x, rsiN), b = rsi(streak, streakN), c = percentRank(roc(x, 1), rankN);
    Col out = blank(x.size());
    for (size_t t = 0; t < x.size(); ++t)
        if (known(a[t]) && known(b[t]) && known(c[t])) out[t] = (a[t] + b[t] + c[t]) / 3;
    return out;
}

Col highest(const Col& x, int64_t n) {
    Col out = blank(x.size());
    std::deque<int64_t> q;
    int64_t bad = 0;
    const int64_t N = static_cast<int64_t>(x.size());
    for (int64_t t = 0; t < N; ++t) {
        double v = x[static_cast<size_t>(t)];
        if (!known(v)) ++bad;
        if (t >= n && !known(x[static_cast<size_t>(t - n)])) --bad;
        while (!q.empty() && q.front() <= t - n) q.pop_front();
        if (known(v)) {
            while (!q.empty() && x[static_cast<size_t>(q.back())] <= v) q.pop_back();
            q.push_back(t);
        }
        if (t >= n - 1 && bad == 0 && !q.empty()) out[static_cast<size_t>(t)] = x[static_cast<size_t>(q.front())];
    }
    return out;
}

Col lowest(const Col& x, int64_t n) {
    Col neg(x.size());
    for (size_t t = 0; t < x.size(); ++t) neg[t] = -x[t];
    Col out = highest(neg, n);
    for (auto& v : out) v = -v;
    canonical(out);
    return out;
}

Col stochK(const Col& high, const Col& low, const Col& close, int64_t n, int64_t smoothN) {
    Col hh = highest(high, n), ll = lowest(low, n);
    Col raw = blank(close.size());
    for (size_t t = 0; t < close.size(); ++t) {
        double r = hh[t] - ll[t];
        if (known(r) && r != 0 && known(close[t])) raw[t] = 100 * (close[t] - ll[t]) / r;
    }
    return sma(raw, smoothN);
}

Col stochD(const Col& high, const Col& low, const Col& close, int64_t n, int64_t smoothN, int64_t d) {
    return sma(stochK(high, low, close, n, smoothN), d);
}

Col stochRsi(const Col& x, int64_t n, int64_t k) {
    Col r = rsi(x, n);
    Col hh = highest(r, k), ll = lowest(r, k);
    Col out = blank(x.size());
    for (size_t t = 0; t < x.size(); ++t) {
        double range = hh[t] - ll[t];
        if (known(range) && range != 0) out[t] = 100 * (r[t] - ll[t]) / range;
    }
    return out;
}

Col williamsR(const Col& high, const Col& low, const Col& close, int64_t n) {
    Col hh = highest(high, n), ll = lowest(low, n);
    Col out = blank(close.size());
    for (size_t t = 0; t < close.size(); ++t) {
        double r = hh[t] - ll[t];
        if (known(r) && r != 0 && known(close[t])) out[t] = -100 * (hh[t] - close[t]) / r;
    }
    return out;
}

Col cci(const Col& high, const Col& low, const Col& close, int64_t n) {
    Col p = typical(high, low, close);
    Col m = sma(p, n);
    Col out = blank(close.size());
    for (size_t t = 0; t < close.size(); ++t) {
        if (!known(m[t])) continue;
        double dev = 0;
        bool flat = true;  // identical typical prices deviate by nothing (a zero denominator)
        for (int64_t i = 0; i < n; ++i) {
            dev += std::fabs(p[t - static_cast<size_t>(i)] - m[t]);
            flat = flat && p[t - static_cast<size_t>(i)] == p[t];
        }
        dev /= static_cast<double>(n);
        if (dev != 0 && !flat) out[t] = (p[t] - m[t]) / (0.015 * dev);
    }
    return out;
}

Col cmo(const Col& x, int64_t n) {
    Col out = blank(x.size());
    windows(x, n + 1, [&](int64_t t) {
        double u = 0, d = 0;
        for (int64_t i = 0; i < n; ++i) {
            double c = x[static_cast<size_t>(t - i)] - x[static_cast<size_t>(t - i - 1)];
            if (c > 0) u += c; else d -= c;
        }
        out[static_cast<size_t>(t)] = (u + d) == 0 ? 0 : 100 * (u - d) / (u + d);
    });
    return out;
}

Col macdLine(const Col& x, int64_t fast, int64_t slow) {
    return map2(ema(x, fast), ema(x, slow), [](double a, double b) { return a - b; });
}
Col macdSignal(const Col& x, int64_t fast, int64_t slow, int64_t signal) { return ema(macdLine(x, fast, slow), signal); }
Col macdHist(const Col& x, int64_t fast, int64_t slow, int64_t signal) {
    Col l = macdLine(x, fast, slow);
    return map2(l, ema(l, signal), [](double a, double b) { return a - b; });
}
Col ppo(const Col& x, int64_t fast, int64_t slow) {
    return map2(ema(x, fast), ema(x, slow), [](double a, double b) { return b == 0 ? std::nan("") : a / b - 1; });
}
Col trix(const Col& x, int64_t n) {
    Col e3 = ema(ema(ema(x, n), n), n);
    return roc(e3, 1);
}

Col mfi(const Col& high, const Col& low, const Col& close, const Col& volume, int64_t n) {
    Col p = typical(high, low, close);
    Col flow = blank(p.size());
    for (size_t t = 0; t < p.size(); ++t) flow[t] = p[t] * volume[t];
    canonical(flow);
    Col out = blank(p.size());
    windows2(p, flow, n + 1, [&](int64_t t) {
        double pos = 0, neg = 0;
        for (int64_t i = 0; i < n; ++i) {
            size_t k = static_cast<size_t>(t - i);
            if (p[k] > p[k - 1]) pos += flow[k];
            else if (p[k] < p[k - 1]) neg += flow[k];
        }
        double v;
        if (neg == 0) v = pos > 0 ? 100 : 50;
        else v = 100 - 100 / (1 + pos / neg);
        out[static_cast<size_t>(t)] = v;
    });
    return out;
}

namespace {
struct Directional { Col pdi, mdi, dx; };
Directional directional(const Col& high, const Col& low, const Col& close, int64_t n) {
    const size_t N = close.size();
    Col tr = blank(N), pdm = blank(N), mdm = blank(N);
    for (size_t t = 1; t < N; ++t) {
        if (!known(high[t]) || !known(low[t]) || !known(close[t - 1]) || !known(high[t - 1]) || !known(low[t - 1])) continue;
        tr[t] = std::max({high[t] - low[t], std::fabs(high[t] - close[t - 1]), std::fabs(low[t] - close[t - 1])});
        double up = high[t] - high[t - 1], down = low[t - 1] - low[t];
        pdm[t] = (up > down && up > 0) ? up : 0;
        mdm[t] = (down > up && down > 0) ? down : 0;
    }
    Col str = wilderSum(tr, n), sp = wilderSum(pdm, n), sm = wilderSum(mdm, n);
    Directional d{blank(N), blank(N), blank(N)};
    for (size_t t = 0; t < N; ++t) {
        if (!known(str[t]) || str[t] == 0 || !known(sp[t]) || !known(sm[t])) continue;
        d.pdi[t] = 100 * sp[t] / str[t];
        d.mdi[t] = 100 * sm[t] / str[t];
        double s = d.pdi[t] + d.mdi[t];
        d.dx[t] = s == 0 ? 0 : 100 * std::fabs(d.pdi[t] - d.mdi[t]) / s;
    }
    return d;
}
}  // namespace

Col plusDi(const Col& high, const Col& low, const Col& close, int64_t n) { return directional(high, low, close, n).pdi; }
Col minusDi(const Col& high, const Col& low, const Col& close, int64_t n) { return directional(high, low, close, n).mdi; }
Col adx(const Col& high, const Col& low, const Col& close, int64_t n) {
    return wilderMean(directional(high, low, close, n).dx, n);
}

Col aroonUp(const Col& high, int64_t n) {
    Col out = blank(high.size());
    windows(high, n + 1, [&](int64_t t) {
        int64_t best = t;
        for (int64_t i = t; i >= t - n; --i)
            if (high[static_cast<size_t>(i)] > high[static_cast<size_t>(best)]) best = i;
        out[static_cast<size_t>(t)] = 100.0 * static_cast<double>(n - (t - best)) / static_cast<double>(n);
    });
    return out;
}

Col aroonDown(const Col& low, int64_t n) {
    Col out = blank(low.size());
    windows(low, n + 1, [&](int64_t t) {
        int64_t best = t;
        for (int64_t i = t; i >= t - n; --i)
            if (low[static_cast<size_t>(i)] < low[static_cast<size_t>(best)]) best = i;
        out[static_cast<size_t>(t)] = 100.0 * static_cast<double>(n - (t - best)) / static_cast<double>(n);
    });
    return out;
}

Col ibs(const Col& high, const Col& low, const Col& close, const Col& factor) {
    Col out = blank(close.size());
    const bool hasFactor = factor.size() == close.size();
    const KernelBasis basis{1};
    for (size_t t = 0; t < close.size(); ++t) {
        double r = high[t] - low[t];
        if (!known(r) || r == 0 || !known(close[t])) continue;
        // The bar's three prices share one basis: as whole millionths, (close − low) ÷ (high − low)
        // is one rounding of the exact fraction, equal wherever the fractions are.
        const double f = hasFactor ? factor[t] : 1;
        int64_t h = 0, l = 0, c = 0;
        if (basis.micros(high[t], f, h) && basis.micros(low[t], f, l) && basis.micros(close[t], f, c) && h != l &&
            std::llabs(h) < (int64_t(1) << 52) && std::llabs(l) < (int64_t(1) << 52) && std::llabs(c) < (int64_t(1) << 52))
            out[t] = static_cast<double>(c - l) / static_cast<double>(h - l);
        else
            out[t] = (close[t] - low[t]) / r;
    }
    return out;
}

Col forceIndex(const Col& close, const Col& volume, int64_t n) {
    Col f = blank(close.size());
    for (size_t t = 1; t < close.size(); ++t) f[t] = (close[t] - close[t - 1]) * volume[t];
    canonical(f);
    return ema(f, n);
}

Col cmf(const Col& high, const Col& low, const Col& close, const Col& volume, int64_t n) {
    Col mv = blank(close.size());
    for (size_t t = 0; t < close.size(); ++t) {
        double r = high[t] - low[t];
        double m = r == 0 ? 0 : ((close[t] - low[t]) - (high[t] - close[t])) / r;
        mv[t] = m * volume[t];
    }
    canonical(mv);
    Col out = blank(close.size());
    windows2(mv, volume, n, [&](int64_t t) {
        double a = 0, b = 0;
        for (int64_t i = 0; i < n; ++i) {
            a += mv[static_cast<size_t>(t - i)];
            b += volume[static_cast<size_t>(t - i)];
        }
        out[static_cast<size_t>(t)] = b == 0 ? U : a / b;
    });
    return out;
}

// ---- volatility -------------------------------------------------------------------------------

Col trueRange(const Col& high, const Col& low, const Col& close) {
    Col out = blank(close.size());
    for (size_t t = 0; t < close.size(); ++t) {
        if (t == 0) out[t] = high[t] - low[t];
        else out[t] = std::max({high[t] - low[t], std::fabs(high[t] - close[t - 1]), std::fabs(low[t] - close[t - 1])});
    }
    canonical(out);
    return out;
}

Col atr(const Col& high, const Col& low, const Col& close, int64_t n) {
    Col tr = trueRange(high, low, close);
    if (!tr.empty()) tr[0] = U;  // the first bar has no previous close
    return wilderMean(tr, n);
}

Col stdev(const Col& x, int64_t n) {
    Col out = blank(x.size());
    if (n < 2) return out;
    windows(x, n, [&](int64_t t) {
        double m = 0;
        bool flat = true;  // identical values deviate by nothing, whatever the rounding of their mean
        for (int64_t i = 0; i < n; ++i) {
            m += x[static_cast<size_t>(t - i)];
            flat = flat && x[static_cast<size_t>(t - i)] == x[static_cast<size_t>(t)];
        }
        m /= static_cast<double>(n);
        double v = 0;
        for (int64_t i = 0; i < n; ++i) {
            double d = x[static_cast<size_t>(t - i)] - m;
            v += d * d;
        }
        out[static_cast<size_t>(t)] = flat ? 0.0 : std::sqrt(v / static_cast<double>(n));
    });
    return out;
}

Col volatility(const Col& x, int64_t n, double periodsPerYear) {
    Col r = returns(x);
    Col out = blank(x.size());
    if (n < 2) return out;
    windows(r, n, [&](int64_t t) {
        double m = 0;
        for (int64_t i = 0; i < n; ++i) m += r[static_cast<size_t>(t - i)];
        m /= static_cast<double>(n);
        double v = 0;
        for (int64_t i = 0; i < n; ++i) {
            double d = r[static_cast<size_t>(t - i)] - m;
            v += d * d;
        }
        out[static_cast<size_t>(t)] = std::sqrt(v / static_cast<double>(n - 1)) * std::sqrt(periodsPerYear);
    });
    return out;
}

Col bollinger(const Col& x, int64_t n, double k, bool upper, const Col& factor, int degree) {
    Col m = sma(x, n, factor, degree), s = stdev(x, n);
    Col out = blank(x.size());
    for (size_t t = 0; t < x.size(); ++t)
        if (known(m[t]) && (n < 2 || known(s[t]))) out[t] = m[t] + (upper ? 1 : -1) * k * (n < 2 ? 0 : s[t]);
    return out;
}

Col keltner(const Col& high, const Col& low, const Col& close, int64_t n, double mult, int64_t atrN, bool upper) {
    Col e = ema(close, n), a = atr(high, low, close, atrN);
    Col out = blank(close.size());
    for (size_t t = 0; t < close.size(); ++t)
        if (known(e[t]) && known(a[t])) out[t] = e[t] + (upper ? 1 : -1) * mult * a[t];
    return out;
}

Col supertrend(const Col& high, const Col& low, const Col& close, int64_t n, double mult) {
    Col a = atr(high, low, close, n);
    Col out = blank(close.size());
    bool started = false, up = true;
    double U1 = 0, L1 = 0;
    for (size_t t = 0; t < close.size(); ++t) {
        if (!known(a[t]) || !known(high[t]) || !known(low[t]) || !known(close[t])) continue;
        double m = (high[t] + low[t]) / 2;
        double bu = m + mult * a[t], bl = m - mult * a[t];
        if (!started) {
            started = true;
            up = true;
            U1 = bu;
            L1 = bl;
            out[t] = L1;
            continue;
        }
        double prevClose = close[t - 1];
        double Unew = (known(prevClose) && prevClose <= U1) ? std::min(bu, U1) : bu;
        double Lnew = (known(prevClose) && prevClose >= L1) ? std::max(bl, L1) : bl;
        if (up && close[t] < L1) up = false;
        else if (!up && close[t] > U1) up = true;
        U1 = Unew;
        L1 = Lnew;
        out[t] = up ? L1 : U1;
    }
    return out;
}

Col ulcer(const Col& x, int64_t n) {
    Col out = blank(x.size());
    windows(x, n, [&](int64_t t) {
        double peak = -std::numeric_limits<double>::infinity(), s = 0;
        for (int64_t i = t - n + 1; i <= t; ++i) {
            double v = x[static_cast<size_t>(i)];
            peak = std::max(peak, v);
            double d = peak == 0 ? 0 : v / peak - 1;
            s += d * d;
        }
        out[static_cast<size_t>(t)] = std::sqrt(s / static_cast<double>(n));
    });
    canonical(out);
    return out;
}

Col maxDrawdown(const Col& x, int64_t n) {
    Col out = blank(x.size());
    windows(x, n, [&](int64_t t) {
        double peak = -std::numeric_limits<double>::infinity(), worst = 0;
        for (int64_t i = t - n + 1; i <= t; ++i) {
            double v = x[static_cast<size_t>(i)];
            peak = std::max(peak, v);
            if (peak > 0) worst = std::max(worst, 1 - v / peak);
        }
        out[static_cast<size_t>(t)] = worst;
    });
    return out;
}

// ---- statistics -------------------------------------------------------------------------------

Col zscore(const Col& x, int64_t n, const Col& factor, int degree) {
    Col m = sma(x, n, factor, degree), s = stdev(x, n);
    Col out = blank(x.size());
    for (size_t t = 0; t < x.size(); ++t)
        if (known(m[t]) && known(s[t]) && s[t] != 0 && known(x[t])) out[t] = (x[t] - m[t]) / s[t];
    return out;
}

Col skew(const Col& x, int64_t n) {
    Col out = blank(x.size());
    if (n < 3) return out;
    windows(x, n, [&](int64_t t) {
        double m = 0;
        for (int64_t i = 0; i < n; ++i) m += x[static_cast<size_t>(t - i)];
        m /= static_cast<double>(n);
        double m2 = 0, m3 = 0;
        for (int64_t i = 0; i < n; ++i) {
            double d = x[static_cast<size_t>(t - i)] - m;
            m2 += d * d;
            m3 += d * d * d;
        }
        m2 /= static_cast<double>(n);
        m3 /= static_cast<double>(n);
        out[static_cast<size_t>(t)] = m2 == 0 ? U : m3 / std::pow(m2, 1.5);
    });
    return out;
}

namespace {
Col covariance(const Col& x, const Col& y, int64_t n, bool correlation) {
    Col rx = returns(x), ry = returns(y);
    Col out = blank(x.size());
    if (n < 2) return out;
    windows2(rx, ry, n, [&](int64_t t) {
        double mx = 0, my = 0;
        for (int64_t i = 0; i < n; ++i) {
            mx += rx[static_cast<size_t>(t - i)];
            my += ry[static_cast<size_t>(t - i)];
        }
        mx /= static_cast<double>(n);
        my /= static_cast<double>(n);
        double sxy = 0, sxx = 0, syy = 0;
        for (int64_t i = 0; i < n; ++i) {
            double a = rx[static_cast<size_t>(t - i)] - mx, b = ry[static_cast<size_t>(t - i)] - my;
            sxy += a * b;
            sxx += a * a;
            syy += b * b;
        }
        if (correlation) out[static_cast<size_t>(t)] = (sxx == 0 || syy == 0) ? U : sxy / std::sqrt(sxx * syy);
        else out[static_cast<size_t>(t)] = syy == 0 ? U : sxy / syy;
    });
    return out;
}
}  // namespace

Col correl(const Col& x, const Col& y, int64_t n) { return covariance(x, y, n, true); }
Col beta(const Col& x, const Col& y, int64_t n) { return covariance(x, y, n, false); }

Col count(const Col& c, int64_t n) {
    Col out = blank(c.size());
    int64_t run = 0;
    const int64_t N = static_cast<int64_t>(c.size());
    for (int64_t t = 0; t < N; ++t) {
        if (c[static_cast<size_t>(t)] == 1) ++run;
        if (t >= n && c[static_cast<size_t>(t - n)] == 1) --run;
        if (t >= n - 1) out[static_cast<size_t>(t)] = static_cast<double>(run);
    }
    return out;
}

Col crossesAbove(const Col& a, const Col& b) {
    Col out = blank(a.size());
    for (size_t t = 1; t < a.size(); ++t)
        if (known(a[t]) && known(b[t]) && known(a[t - 1]) && known(b[t - 1]))
            out[t] = (a[t] > b[t] && a[t - 1] <= b[t - 1]) ? 1 : 0;
    return out;
}

Col crossesBelow(const Col& a, const Col& b) {
    Col out = blank(a.size());
    for (size_t t = 1; t < a.size(); ++t)
        if (known(a[t]) && known(b[t]) && known(a[t - 1]) && known(b[t - 1]))
            out[t] = (a[t] < b[t] && a[t - 1] >= b[t - 1]) ? 1 : 0;
    return out;
}

// ---- cross-sections ---------------------------------------------------------------------------

Col rankPct(const Col& values) {
    Col out = blank(values.size());
    std::vector<size_t> idx;
    for (size_t i = 0; i < values.size(); ++i)
        if (known(values[i])) idx.push_back(i);
    const size_t N = idx.size();
    if (N == 0) return out;
    if (N == 1) { out[idx[0]] = 50; return out; }
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
    size_t i = 0;
    while (i < N) {
        size_t j = i;
        while (j + 1 < N && values[idx[j + 1]] == values[idx[i]]) ++j;
        double rank = (static_cast<double>(i + 1) + static_cast<double>(j + 1)) / 2;  // mean of ranks i+1..j+1
        for (size_t k = i; k <= j; ++k) out[idx[k]] = 100 * (rank - 1) / static_cast<double>(N - 1);
        i = j + 1;
    }
    return out;
}

Col csZscore(const Col& values) {
    Col out = blank(values.size());
    double m = 0;
    size_t N = 0;
    for (double v : values)
        if (known(v)) { m += v; ++N; }
    if (N < 2) return out;
    m /= static_cast<double>(N);
    double var = 0;
    for (double v : values)
        if (known(v)) var += (v - m) * (v - m);
    double sd = std::sqrt(var / static_cast<double>(N));
    if (sd == 0) return out;
    for (size_t i = 0; i < values.size(); ++i)
        if (known(values[i])) out[i] = (values[i] - m) / sd;
    return out;
}

Col bucket(const Col& values, const std::vector<int64_t>& ids, int64_t n) {
    Col out = blank(values.size());
    std::vector<size_t> idx;
    for (size_t i = 0; i < values.size(); ++i)
        if (known(values[i])) idx.push_back(i);
    std::sort(idx.begin(), idx.end(), [&](size_t a, size_t b) {
        if (values[a] != values[b]) return values[a] < values[b];
        return ids[a] < ids[b];
    });
    const int64_t N = static_cast<int64_t>(idx.size());
    for (int64_t i = 0; i < N; ++i) out[idx[static_cast<size_t>(i)]] = static_cast<double>(i * n / N + 1);
    return out;
}

}  // namespace qm::engine::lang::kernels
