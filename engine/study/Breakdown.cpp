/*
 * Turns a finished run folder into a breakdown of plain figures: costs, rolling statistics, trade
 * shape, results by security and group, falls, benchmark relation, concentration, trade order and
 * doubtful trades. analyzeRun drives it, computing the daily returns once and handing them to the
 * rolling, falls and benchmark parts, while the other parts read the run's trades, fills and
 * events directly. The results by sector and industry are built from the rows by security, so
 * those must come first. Money is mostly summed as whole micros and turned into dollars at the
 * end. A part that can't be worked out leaves its value empty, some with a phrase saying why, and
 * the callback for cancelling is polled between the heavier steps.
 */
#include "engine/study/Breakdown.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "engine/data/TextScan.h"

namespace qm::engine::study {

using core::RunBreakdown;

namespace {

// Call this on a finished sum, not on each item: whole micros add up exactly, while dollars held
// as doubles would gather rounding errors.
double bdDollars(int64_t micros) { return static_cast<double>(micros) / 1'000'000.0; }

// An empty function means the work can't be cancelled. Nothing is returned to act on, so the
// callback has to throw to stop the work.
void bdCheck(const std::function<void()>& checkCancel) {
    if (checkCancel) checkCancel();
}

// A seeded generator with a fixed stream for every seed.
struct BdSplitMix64 {
    // The state is the only memory and moves by a fixed step on each call, so the same seed over
    // the same trades gives the same shuffles.
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n), n >= 1, without bias (multiply and shift, rejecting the few low products
    // that would favour some results).
    uint64_t below(uint64_t n) {
        // The high 64 bits of the product are the result and the low 64 bits decide on rejection.
        // The threshold is 2^64 mod n, which is below n, so the slow remainder is only worked out
        // when the low part is under n. For n = 3 the threshold is 1, and only a low part of 0 is
        // drawn again.
        __uint128_t m = static_cast<__uint128_t>(next()) * n;
        auto low = static_cast<uint64_t>(m);
        if (low < n) {
            const uint64_t threshold = (0 - n) % n;
            while (low < threshold) {
                m = static_cast<__uint128_t>(next()) * n;
                low = static_cast<uint64_t>(m);
            }
        }
        return static_cast<uint64_t>(m >> 64);
    }
};

// The pointers lead into the run's own trades, so the run must outlive the list and its trades
// must not be moved meanwhile.
std::vector<const core::TradeRow*> bdAllTrades(const core::RunFolder& run) {
    std::vector<const core::TradeRow*> out;
    for (const auto& t : run.trades) out.push_back(&t);
    return out;
}

// Closed trades in the order they closed.
std::vector<const core::TradeRow*> bdClosedInOrder(const core::RunFolder& run) {
    std::vector<const core::TradeRow*> out;
    for (const auto& t : run.trades)
        if (!t.isOpen()) out.push_back(&t);
    // Ties on the exit go to the earlier entry, then the lower id, so the order doesn't hang on
    // how the trades were listed. The exit is dereferenced unchecked, which is why open trades are
    // dropped first.
    std::stable_sort(out.begin(), out.end(), [](const core::TradeRow* a, const core::TradeRow* b) {
        if (*a->exit != *b->exit) return *a->exit < *b->exit;
        if (a->entry != b->entry) return a->entry < b->entry;
        return a->id() < b->id();
    });
    return out;
}

// The equity of the first daily row. Without rows, or when it is not above zero, there is nothing
// to divide by, and callers leave their share of equity empty.
std::optional<double> bdStartEquity(const core::RunFolder& run) {
    if (run.daily.empty()) return std::nullopt;
    const double start = bdDollars(run.daily.front().equity.micros);
    if (!(start > 0)) return std::nullopt;
    return start;
}

std::string bdPercent(double fraction) { return data::percentText(fraction); }

// A "nice" bin width (1, 2 or 5 times a power of ten) near `raw`: `mantissa` × 10^`exponent`,
// and that as a double.
struct BdWidth {
    int64_t mantissa = 1;
    int exponent = -2;
    double value = 0.01;
};
// A raw width of 0.0034 gives e = -3 and m = 3.4, which rounds up to 5, so the width is 0.005. An
// m above 5 gives a mantissa of 10 with the exponent unchanged. A raw width of zero, as when the
// returns are all equal, falls back to the default of 0.01.
BdWidth bdNiceWidth(double raw) {
    if (!(raw > 0)) return {};
    const double e = std::floor(std::log10(raw));
    const double p = std::pow(10.0, e);
    const double m = raw / p;
    const int64_t nice = m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10;
    return {nice, static_cast<int>(e), static_cast<double>(nice) * p};
}

// floor(x / 10^k) for k >= 0 with x exact.
__int128 bdFloorDiv(__int128 num, __int128 den) {
    // Integer division cuts toward zero, so a negative quotient with a remainder must go down by
    // one: -7 / 2 gives -3 and becomes -4. Without this, small losses would land in the bin just
    // above zero.
    __int128 q = num / den;
    if ((num % den != 0) && ((num < 0) != (den < 0))) --q;
    return q;
}

// The bin index of a trade's return, floor(return / width), worked out from the trade's exact
// P&L and entry value so that a return equal to an edge always lands on it (`onEdge`); from the
// double return when the figures don't fit the exact sum.
struct BdIndex {
    int64_t k = 0;
    bool onEdge = false;
};
// A P&L of 50 dollars on 10 units bought at 100, with point value 1 and a width of 0.01, gives num
// = 50,000,000 and den = 1,000,000,000 in micros. Scaling num by 100 for the width makes the
// quotient exactly 5 with no remainder, so the return of 0.05 is reported as on edge 5.
BdIndex bdReturnIndex(const core::TradeRow& t, double ret, const BdWidth& w) {
    // The limit of 2^100 leaves headroom below what a signed 128-bit number holds, enough for the
    // factor of at most 10 that the width's mantissa adds after the check.
    constexpr __int128 kLimit = static_cast<__int128>(1) << 100;
    const double pv = t.pointValue;
    // The exact path multiplies by the point value as an integer, so a fractional one such as 0.5
    // has to take the double path instead.
    const bool exactPoint = pv > 0 && pv < 1e12 && std::floor(pv) == pv;
    const int exponentUp = w.exponent < 0 ? -w.exponent : 0;
    const int exponentDown = w.exponent > 0 ? w.exponent : 0;
    if (exactPoint && t.qty.decimals >= 0 && t.qty.decimals <= 18 && exponentUp <= 18 && exponentDown <= 18) {
        auto pow10 = [](int n) {
            __int128 p = 1;
            for (int i = 0; i < n; ++i) p *= 10;
            return p;
        };
        // return = pnl × 10^decimals / (price × steps × point value), all in micros and steps.
        __int128 num = static_cast<__int128>(t.pnl.micros) * pow10(t.qty.decimals);
        __int128 den = static_cast<__int128>(t.entryPrice.micros < 0 ? -t.entryPrice.micros : t.entryPrice.micros) *
                       (t.qty.steps < 0 ? -t.qty.steps : t.qty.steps);
        // The limit is divided by the coming factor before each comparison, so the check itself
        // can't overflow. The 10^12 stands for the largest point value let through above. A den of
        // zero, from a zero price or quantity, is turned away here too.
        if (den > 0 && den < kLimit / 1'000'000'000'000 && (num < 0 ? -num : num) < kLimit / pow10(exponentUp)) {
            den *= static_cast<int64_t>(pv);
            den *= w.mantissa;
            num *= pow10(exponentUp);
            if (den < kLimit / pow10(exponentDown)) {
                den *= pow10(exponentDown);
                const __int128 k = bdFloorDiv(num, den);
                return {static_cast<int64_t>(k), k * den == num};
            }
        }
    }
    // The fallback can put a return that is meant to equal an edge a hair to either side of it,
    // since both the return and the width are rounded doubles.
    const double k = std::floor(ret / w.value);
    return {static_cast<int64_t>(k), k * w.value == ret};
}

}  // namespace

// The digits come from the absolute value and the sign is added afterwards, so the grouping never
// meets a minus. With cents, -1234567.891 becomes "-1,234,567.89" and then the currency. The minus
// is dropped when the rounded digits are all zero, so -0.004 reads "0.00". Cents are left out when
// the currency has none, whatever the caller asks.
std::string amountText(double amount, const core::Currency& currency, bool cents) {
    cents = cents && currency.hasCents();
    char buf[64];
    std::snprintf(buf, sizeof buf, cents ? "%.2f" : "%.0f", std::fabs(amount));
    std::string digits = buf;
    const auto point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: in 1234567
        // that is before the 2 and before the 5.
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
        grouped += whole[i];
    }
    std::string text = (amount < 0 && digits.find_first_not_of("0.,") != std::string::npos ? "-" : "") + grouped;
    if (point != std::string::npos) text += digits.substr(point);
    return text + " " + currency.rawValue();
}

// ---- Costs ------------------------------------------------------------------------------------

RunBreakdown::Costs costsOf(const core::RunFolder& run) {
    // Summed in micros so that a cost the run never paid is an exact zero.
    int64_t commissions = 0, borrow = 0, shortDiv = 0, margin = 0, divIn = 0, cashInt = 0, rebate = 0, carry = 0;
    // Tells a run with carry entries that cancel out to zero, where carry is set to 0, from a run
    // with none, where it stays empty.
    bool anyCarry = false;
    for (const auto& f : run.fills) commissions += f.commission.micros;
    for (const auto& e : run.events) {
        // Costs are booked as negative amounts and subtracted, so they come out positive; income
        // is added as it stands. A dividend can be either: -30 adds 30 to the short dividends, +30
        // adds 30 to those received.
        const int64_t a = e.amount.micros;
        switch (e.kind) {
            case core::EventKind::dividend:
                if (a < 0) shortDiv -= a;
                else divIn += a;
                break;
            case core::EventKind::borrowFee: borrow -= a; break;
            case core::EventKind::marginInterest: margin -= a; break;
            case core::EventKind::cashInterest: cashInt += a; break;
            case core::EventKind::shortRebate: rebate += a; break;
            case core::EventKind::carry:
                carry += a;
                anyCarry = true;
                break;
            default: break;
        }
    }
    RunBreakdown::Costs c;
    c.commissions = bdDollars(commissions);
    c.borrowFees = bdDollars(borrow);
    c.shortDividends = bdDollars(shortDiv);
    c.marginInterest = bdDollars(margin);
    c.dividendsReceived = bdDollars(divIn);
    c.cashInterest = bdDollars(cashInt);
    c.shortRebate = bdDollars(rebate);
    // The setting is held in hundredths of a basis point, so a value of 250 gives 2.5. No slippage
    // setting counts as zero.
    c.slippageBps = run.config.run.slippage ? static_cast<double>(run.config.run.slippage->value) / 100.0 : 0.0;
    if (anyCarry) c.carry = bdDollars(carry);
    return c;
}

// ---- Rolling ----------------------------------------------------------------------------------

RunBreakdown::Rolling rollingOf(const core::RunFolder& run, const DailyReturns& r, int64_t step) {
    // Each window covers one year of rows, and every list gets one entry per date, empty where a
    // figure can't be worked out, so the lists stay aligned by position.
    RunBreakdown::Rolling out;
    out.window = r.perYear;
    out.step = step;
    const auto n = static_cast<int64_t>(r.days.size());
    const int64_t w = out.window;

    // The benchmark's level on each daily row, where it has one.
    std::vector<std::optional<double>> bench;
    // This list has one entry per daily row, so a row number indexes it directly. A day the
    // benchmark lacks, or a level not above zero, stays empty rather than borrowing a neighbour's
    // level.
    if (run.benchmark) {
        std::map<core::Day, int64_t> byDay;
        for (const auto& p : *run.benchmark) byDay[p.day] = p.equity.micros;
        for (const auto& d : r.days) {
            auto it = byDay.find(d);
            if (it != byDay.end() && it->second > 0) bench.push_back(static_cast<double>(it->second));
            else bench.push_back(std::nullopt);
        }
    }

    // The ends are counted back from the last row so that the newest day is always included, then
    // put in time order. With 600 rows, a window of 252 and a step of 21, they run from row 263 to
    // row 599. The step must be above zero for the loop to end, and a run of no more rows than the
    // window gives no entries.
    std::vector<int64_t> ends;
    for (int64_t i = n - 1; i >= w; i -= step) ends.push_back(i);
    std::reverse(ends.begin(), ends.end());
    if (run.benchmark) out.benchmarkRet.emplace();
    for (int64_t i : ends) {
        out.dates.push_back(r.days[static_cast<size_t>(i)]);
        std::vector<double> rets;
        // The window holds the w returns after row i - w, the same span the index ratio below
        // covers from level to level. Days without a return are left out of the deviation and the
        // Sharpe ratio.
        for (int64_t k = i - w + 1; k <= i; ++k)
            if (auto v = r.returns[static_cast<size_t>(k)]) rets.push_back(*v);
        const double from = r.index[static_cast<size_t>(i - w)];
        out.ret.push_back(from > 0 ? std::optional<double>(r.index[static_cast<size_t>(i)] / from - 1.0)
                                   : std::nullopt);
        MeanDev md = meanDev(rets);
        out.vol.push_back(md.dev ? std::optional<double>(*md.dev * std::sqrt(static_cast<double>(r.perYear)))
                                 : std::nullopt);
        out.sharpe.push_back(sharpeOf(rets, r.perYear));
        if (out.benchmarkRet) {
            const auto& a = bench[static_cast<size_t>(i - w)];
            const auto& b = bench[static_cast<size_t>(i)];
            out.benchmarkRet->push_back(a && b ? std::optional<double>(*b / *a - 1.0) : std::nullopt);
        }
    }
    return out;
}

// ---- Trade shape ------------------------------------------------------------------------------

std::optional<double> tradeReturn(const core::TradeRow& t) {
    // The absolute value makes a short trade's negative quantity count like a long one, so the
    // sign of the return is that of the P&L. A P&L of 50 on 10 units at 100 with point value 1
    // returns 0.05. A zero entry value gives no return.
    const double value = std::fabs(t.entryPrice.asDollars() * t.qty.units() * t.pointValue);
    if (!(value > 0)) return std::nullopt;
    return t.pnl.asDollars() / value;
}

// Open trades are left out throughout. A closed trade without a return still counts in the total,
// the holding times and its exit group, but not in the histogram of returns or in any average
// return.
RunBreakdown::TradeShape tradeShapeOf(const core::RunFolder& run) {
    RunBreakdown::TradeShape shape;
    std::vector<double> rets;
    std::vector<const core::TradeRow*> retTrades;  // the trade of each return
    std::vector<int64_t> bars;
    struct ExitAcc {
        int64_t count = 0, wins = 0, withReturn = 0;
        double sum = 0;
    };
    std::map<std::string, ExitAcc> byExit;
    for (const auto& t : run.trades) {
        if (t.isOpen()) continue;
        ++shape.closedTrades;
        auto ret = tradeReturn(t);
        if (ret) {
            // Both lists grow together, so position i in one belongs to position i in the other;
            // the binning below relies on this to find the trade behind each return.
            rets.push_back(*ret);
            retTrades.push_back(&t);
        }
        bars.push_back(t.barsHeld);
        auto& g = byExit[t.exitReason ? std::string(core::enumText(*t.exitReason)) : std::string("UNKNOWN")];
        ++g.count;
        if (t.pnl.micros > 0) ++g.wins;
        if (ret) {
            ++g.withReturn;
            g.sum += *ret;
        }
    }

    // Returns: about twenty bins of a round width over the middle 98% of the trades; the rest
    // fall below or above. A value on an edge belongs to the bin above it; the last edge closes
    // the last bin. Each trade's bin comes from its exact P&L and entry value, so trades that
    // return exactly an edge (stops at a round percent) all fall in the same bin.
    if (!rets.empty()) {
        std::vector<double> sorted = rets;
        std::sort(sorted.begin(), sorted.end());
        const double lo = quantileOf(sorted, 0.01), hi = quantileOf(sorted, 0.99);
        const BdWidth w = bdNiceWidth((hi - lo) / 20.0);
        const double width = w.value;
        auto first = static_cast<int64_t>(std::floor(lo / width));
        auto last = static_cast<int64_t>(std::ceil(hi / width));
        // Rounding may put a product of the width a hair past the value it was made from.
        while (static_cast<double>(first) * width > lo) --first;
        while (static_cast<double>(last) * width < hi) ++last;
        // When every return is the same and sits on an edge, first and last meet: returns all 0
        // give 0 for both. Moving last up by one leaves a single bin from 0 to 0.01 instead of
        // none.
        if (last <= first) last = first + 1;
        for (int64_t k = first; k <= last; ++k) shape.returns.edges.push_back(static_cast<double>(k) * width);
        // There is one bin fewer than there are edges.
        shape.returns.counts.assign(static_cast<size_t>(last - first), 0);
        for (size_t i = 0; i < rets.size(); ++i) {
            // With first = -2 and last = 3 there are five bins. A return exactly on edge 3 is
            // pulled back to index 2 - (-2) = 4, the last bin, while one just past that edge has
            // the same k but counts as above.
            const BdIndex at = bdReturnIndex(*retTrades[i], rets[i], w);
            if (at.k < first) ++shape.returns.below;
            else if (at.k > last || (at.k == last && !at.onEdge)) ++shape.returns.above;
            else ++shape.returns.counts[static_cast<size_t>(std::min(at.k, last - 1) - first)];
        }
    }

    // Holding time: 1, 2, 3, 4, 5, 6-10, 11-20, 21-50, 51-100, 101-250, 251 and more bars; the
    // eleven bins are there even when no trade has closed.
    {
        // The longest holding time sets the closing edge of the open-ended last bin: a longest
        // trade of 400 bars makes it 401, and anything shorter than 252 leaves it at 252.
        const int64_t longest = bars.empty() ? 0 : *std::max_element(bars.begin(), bars.end());
        const std::vector<int64_t> lows{1, 2, 3, 4, 5, 6, 11, 21, 51, 101, 251};
        for (int64_t e : lows) shape.holding.edges.push_back(static_cast<double>(e));
        shape.holding.edges.push_back(static_cast<double>(std::max<int64_t>(252, longest + 1)));
        shape.holding.counts.assign(lows.size(), 0);
        for (int64_t b : bars) {
            if (b < 1) {
                ++shape.holding.below;
                continue;
            }
            // The scan stops at the last lower bound not above b, so 7 bars pass the bound of 6,
            // stop before 11 and land in the bin for 6-10.
            size_t bin = 0;
            while (bin + 1 < lows.size() && b >= lows[bin + 1]) ++bin;
            ++shape.holding.counts[bin];
        }
    }

    for (const auto& [reason, g] : byExit) {
        RunBreakdown::ExitGroup e;
        e.reason = reason;
        e.count = g.count;
        e.wins = g.wins;
        // The average is over the trades that had a return, not the group's count, so trades
        // without an entry value don't pull it toward zero.
        if (g.withReturn > 0) e.avgReturn = g.sum / static_cast<double>(g.withReturn);
        shape.byExit.push_back(std::move(e));
    }
    // The groups arrive in order of their reason text from the map, and the stable sort keeps that
    // order among equal counts.
    std::stable_sort(shape.byExit.begin(), shape.byExit.end(),
                     [](const RunBreakdown::ExitGroup& a, const RunBreakdown::ExitGroup& b) { return a.count > b.count; });
    return shape;
}

// ---- By security and group ------------------------------------------------------------------

std::vector<RunBreakdown::SecurityResult> securityResults(const core::RunFolder& run,
                                                          const std::vector<const core::TradeRow*>& trades) {
    // One running total per security, in micros. The first entry means nothing until `any` is set,
    // which is why the loop tests that flag before comparing days.
    struct Acc {
        int64_t closed = 0, open = 0, wins = 0, pnl = 0, pnlOpen = 0, commissions = 0, borrow = 0, dividends = 0,
                bars = 0;
        core::Day firstEntry;
        std::optional<core::Day> lastExit;
        bool any = false;
    };
    std::map<core::SecurityID, Acc> by;
    for (const auto* t : trades) {
        auto& a = by[t->security];
        if (!a.any || t->entryDay() < a.firstEntry) a.firstEntry = t->entryDay();
        a.any = true;
        // The P&L of an open trade goes into both pnlOpen and the total pnl, so the closed part is
        // pnl minus pnlOpen. Wins and the win rate look at closed trades only, and a closed trade
        // that made exactly zero is no win.
        if (t->isOpen()) {
            ++a.open;
            a.pnlOpen += t->pnl.micros;
        } else {
            ++a.closed;
            if (t->pnl.micros > 0) ++a.wins;
            if (!a.lastExit || *a.lastExit < t->exit->day) a.lastExit = t->exit->day;
        }
        a.pnl += t->pnl.micros;
        a.commissions += t->commissions.micros;
        a.borrow += t->borrowFees.micros;
        a.dividends += t->dividends.micros;
        a.bars += t->barsHeld;
    }
    const auto start = bdStartEquity(run);
    std::vector<RunBreakdown::SecurityResult> rows;
    for (const auto& [id, a] : by) {
        RunBreakdown::SecurityResult r;
        r.id = id;
        const core::SecurityInfo* info = run.security(id);
        // The ticker is the one in use on the day of the first entry, since a security may change
        // its ticker over time. Failing that the last ticker listed is taken, and then the id's
        // own text, so a row is never without a label.
        std::optional<std::string> ticker = run.ticker(id, a.firstEntry);
        if (!ticker && info && !info->tickers.empty()) ticker = info->tickers.back().ticker;
        r.ticker = ticker.value_or(id.description());
        if (info) {
            if (!info->name.empty()) r.name = info->name;
            r.sector = info->sector;
            r.industry = info->industry;
        }
        r.closed = a.closed;
        r.open = a.open;
        r.wins = a.wins;
        if (a.closed > 0) r.winRate = static_cast<double>(a.wins) / static_cast<double>(a.closed);
        r.pnl = bdDollars(a.pnl);
        r.pnlOpen = bdDollars(a.pnlOpen);
        if (start) r.pnlPct = r.pnl / *start;
        r.commissions = bdDollars(a.commissions);
        r.borrowFees = bdDollars(a.borrow);
        r.dividends = bdDollars(a.dividends);
        r.barsHeld = a.bars;
        r.firstEntry = a.firstEntry;
        r.lastExit = a.lastExit;
        rows.push_back(std::move(r));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.pnl > y.pnl; });
    return rows;
}

// Merges the rows by security into one row per sector or industry. Names are trimmed first, so
// "Energy " and "Energy" are one group, and a missing or blank name goes to "Unclassified".
std::vector<RunBreakdown::GroupResult> groupResults(const std::vector<RunBreakdown::SecurityResult>& rows,
                                                    bool bySector, std::optional<double> startEquity) {
    auto trim = [](const std::string& s) {
        const auto b = s.find_first_not_of(" \t");
        if (b == std::string::npos) return std::string();
        const auto e = s.find_last_not_of(" \t");
        return s.substr(b, e - b + 1);
    };
    std::map<std::string, RunBreakdown::GroupResult> by;
    // The rows carry dollars as doubles, so each is rounded back to whole micros before adding.
    // That undoes the earlier division and lets opposite amounts cancel to an exact zero.
    std::map<std::string, int64_t> pnlMicros, openMicros;
    for (const auto& r : rows) {
        const auto& raw = bySector ? r.sector : r.industry;
        std::string name = raw ? trim(*raw) : std::string();
        if (name.empty()) name = "Unclassified";
        auto& g = by[name];
        g.name = name;
        ++g.securities;
        g.closed += r.closed;
        g.open += r.open;
        g.wins += r.wins;
        pnlMicros[name] += std::llround(r.pnl * 1'000'000.0);
        openMicros[name] += std::llround(r.pnlOpen * 1'000'000.0);
    }
    std::vector<RunBreakdown::GroupResult> out;
    for (auto& [name, g] : by) {
        if (g.closed > 0) g.winRate = static_cast<double>(g.wins) / static_cast<double>(g.closed);
        g.pnl = bdDollars(pnlMicros[name]);
        g.pnlOpen = bdDollars(openMicros[name]);
        if (startEquity) g.pnlPct = g.pnl / *startEquity;
        out.push_back(g);
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.pnl > y.pnl; });
    return out;
}

// Splits the change in equity into transfers, trades and whatever remains. Going from 100,000 to
// 112,000 with 5,000 transferred in and 6,000 made by trades leaves a rest of 1,000. The trades'
// part includes open ones, since the last equity is compared as it stands. Without daily rows the
// defaults are returned.
RunBreakdown::NotInTrades notInTradesOf(const core::RunFolder& run) {
    RunBreakdown::NotInTrades n;
    if (run.daily.empty()) return n;
    const int64_t start = run.daily.front().equity.micros, end = run.daily.back().equity.micros;
    int64_t transfers = 0, trades = 0;
    for (const auto& e : run.events)
        if (e.kind == core::EventKind::transfer) transfers += e.amount.micros;
    for (const auto& t : run.trades) trades += t.pnl.micros;
    n.start = bdDollars(start);
    n.end = bdDollars(end);
    n.transfers = bdDollars(transfers);
    n.trades = bdDollars(trades);
    n.rest = bdDollars(end - start - transfers - trades);
    return n;
}

// ---- Falls -------------------------------------------------------------------------------------

std::vector<RunBreakdown::Fall> fallsOf(const DailyReturns& r, size_t limit) {
    // Takes the falls one after another without overlap. For an index of 100, 110, 99, 104.5, 110,
    // 108 the first peak is the first 110, the bottom 99 and the depth -0.1, with recovery at the
    // second 110. The search goes on from there and finds a second fall, to 108, which never
    // recovers.
    std::vector<RunBreakdown::Fall> falls;
    const size_t n = r.index.size();
    size_t i = 0;
    while (i < n) {
        // A peak: the last day before the index drops below its level.
        size_t peak = i;
        while (peak + 1 < n && r.index[peak + 1] >= r.index[peak]) ++peak;
        // The index never drops again after this peak, so there is no further fall.
        if (peak + 1 >= n) break;
        const double top = r.index[peak];
        size_t bottom = peak + 1, j = peak + 1;
        while (j < n && r.index[j] < top) {
            // The strict comparison keeps the first of several equally low days as the bottom.
            if (r.index[j] < r.index[bottom]) bottom = j;
            ++j;
        }
        RunBreakdown::Fall f;
        f.peak = r.days[peak];
        f.bottom = r.days[bottom];
        f.depth = top > 0 ? r.index[bottom] / top - 1.0 : 0.0;
        f.toBottomDays = f.bottom.daysSinceEpoch() - f.peak.daysSinceEpoch();
        // A fall still open at the end is measured up to the last day, and its recovery fields
        // stay empty. All the lengths are calendar days, not rows.
        const core::Day last = j < n ? r.days[j] : r.days[n - 1];
        if (j < n) {
            f.recovered = r.days[j];
            f.toRecoverDays = r.days[j].daysSinceEpoch() - f.bottom.daysSinceEpoch();
        }
        f.lengthDays = last.daysSinceEpoch() - f.peak.daysSinceEpoch();
        falls.push_back(f);
        i = j;  // the recovery day may be the next peak
    }
    // Depths are negative, so ascending order puts the deepest first, and equal depths stay in
    // time order. The cut to the limit must come after the sort, or it would keep the earliest
    // falls rather than the deepest.
    std::stable_sort(falls.begin(), falls.end(), [](const auto& a, const auto& b) { return a.depth < b.depth; });
    if (falls.size() > limit) falls.resize(limit);
    return falls;
}

// ---- Benchmark relation -----------------------------------------------------------------------

std::optional<RunBreakdown::Relation> relationOf(const core::RunFolder& run, const DailyReturns& r) {
    if (!run.benchmark) return std::nullopt;
    std::map<core::Day, int64_t> byDay;
    for (const auto& p : *run.benchmark) byDay[p.day] = p.equity.micros;
    std::vector<double> s, b;
    // Pairs the run's return with the benchmark's over the same two rows, so it starts at the
    // second. A day missing on either side is dropped from both lists, which keeps s and b the
    // same length and matched by position.
    for (size_t i = 1; i < r.days.size(); ++i) {
        if (!r.returns[i]) continue;
        auto prev = byDay.find(r.days[i - 1]), cur = byDay.find(r.days[i]);
        if (prev == byDay.end() || cur == byDay.end() || prev->second <= 0) continue;
        s.push_back(*r.returns[i]);
        b.push_back(static_cast<double>(cur->second) / static_cast<double>(prev->second) - 1.0);
    }
    RunBreakdown::Relation rel;
    rel.days = static_cast<int64_t>(s.size());
    const double perYear = static_cast<double>(r.perYear);
    MeanDev ms = meanDev(s), mb = meanDev(b);
    // Both series must vary: a flat benchmark would make beta a division by zero. When this
    // doesn't hold, alpha stays empty.
    if (ms.dev && mb.dev && *ms.dev > 0 && *mb.dev > 0) {
        double cov = 0;
        for (size_t k = 0; k < s.size(); ++k) cov += (s[k] - ms.mean) * (b[k] - mb.mean);
        cov /= static_cast<double>(s.size() - 1);
        // Beta is the covariance over the benchmark's variance. Alpha is the mean daily return
        // beta doesn't account for, scaled by the days in a year without compounding: means of
        // 0.0006 and 0.0004 with a beta of 1 over 252 days give 0.0504.
        const double beta = cov / (*mb.dev * *mb.dev);
        rel.alpha = (ms.mean - beta * mb.mean) * perYear;
    }
    std::vector<double> diff;
    for (size_t k = 0; k < s.size(); ++k) diff.push_back(s[k] - b[k]);
    MeanDev md = meanDev(diff);
    if (md.dev && *md.dev > 0) {
        rel.trackingError = *md.dev * std::sqrt(perYear);
        rel.informationRatio = md.mean / *md.dev * std::sqrt(perYear);
    }
    double upS = 0, upB = 0, downS = 0, downB = 0;
    int64_t ups = 0, downs = 0;
    for (size_t k = 0; k < s.size(); ++k) {
        // Days the benchmark stood still count on neither side. If it rose 1% and 2% while the run
        // made 0.5% and 1%, the up capture is 0.015 / 0.03 = 0.5. One counted day is enough to
        // keep the divisor off zero, as every day added to a side has the same sign.
        if (b[k] > 0) {
            upS += s[k];
            upB += b[k];
            ++ups;
        } else if (b[k] < 0) {
            downS += s[k];
            downB += b[k];
            ++downs;
        }
    }
    if (ups > 0) rel.upCapture = upS / upB;  // the means' common count cancels
    if (downs > 0) rel.downCapture = downS / downB;
    return rel;
}

// ---- Concentration ---------------------------------------------------------------------------

std::string concentrationLine(const RunBreakdown::Concentration& c, const core::Currency& cur, AmountText amount) {
    // The wording follows what is set: with a share it gives the percentage, and without one, when
    // the total was not above zero and a percentage would mislead, it gives both amounts. The
    // formatter is passed in, so the same sentence can be written with another way of showing
    // amounts.
    std::string line = "The best " + (c.best == 1 ? std::string("trade") : data::grouped(c.best) + " trades") + " of " +
                       data::grouped(c.closedTrades);
    // Totals in whole units, as the Summary's P&L figures show them; the average per trade with cents,
    // as its expectancy.
    if (c.share)
        line += " made " + bdPercent(*c.share) + " of the closed trades’ P&L of " + amount(c.pnl, cur, false);
    else
        line += " made " + amount(c.bestPnl, cur, false) + ", while all closed trades together made " +
                amount(c.pnl, cur, false);
    if (c.expectancyWithout)
        line += "; without " + std::string(c.best == 1 ? "it" : "them") + ", a trade made " +
                amount(*c.expectancyWithout, cur, true) + " on average.";
    else
        line += ".";
    return line;
}

// One trade in twenty, rounded up and at least one: 20 trades give 1 and 21 give 2. It gives 1
// even for no trades, so a caller that may have none must limit it to the count.
int64_t bestCount(int64_t closed) { return std::max<int64_t>(1, (closed + 19) / 20); }

// Returns either the figures or a phrase saying why there are none, written to be set into a
// longer sentence.
std::variant<RunBreakdown::Concentration, std::string> concentrationOf(const core::RunFolder& run) {
    std::vector<int64_t> pnls;
    for (const auto& t : run.trades)
        if (!t.isOpen()) pnls.push_back(t.pnl.micros);
    const auto closed = static_cast<int64_t>(pnls.size());
    if (closed < 5)
        return "the run closed " + data::grouped(closed) + (closed == 1 ? " trade" : " trades") +
               "; the share of its best trades needs at least 5";
    std::sort(pnls.begin(), pnls.end(), std::greater<>());
    RunBreakdown::Concentration c;
    c.closedTrades = closed;
    c.best = bestCount(closed);
    // Gain and loss cover only the trades left after the best ones. For P&Ls of 500, 200, -100,
    // -100 and -300 the best is one trade of 500 and the total 200, so the share is 2.5. The rest
    // gain 200 and lose 500, a profit factor of 0.4 and an average of -75.
    int64_t total = 0, best = 0, gain = 0, loss = 0;
    for (size_t k = 0; k < pnls.size(); ++k) {
        total += pnls[k];
        if (static_cast<int64_t>(k) < c.best) best += pnls[k];
        else if (pnls[k] > 0) gain += pnls[k];
        else loss -= pnls[k];
    }
    c.pnl = bdDollars(total);
    c.bestPnl = bdDollars(best);
    if (total > 0) c.share = static_cast<double>(best) / static_cast<double>(total);
    if (loss > 0) c.profitFactorWithout = static_cast<double>(gain) / static_cast<double>(loss);
    const int64_t rest = closed - c.best;
    if (rest > 0) c.expectancyWithout = bdDollars(gain - loss) / static_cast<double>(rest);

    c.line = concentrationLine(c, run.currency());
    return c;
}

// ---- Trade order ------------------------------------------------------------------------------

namespace {

// The deepest fall and the longest losing streak of trades replayed one after another, each
// growing the equity by its share.
core::TradeOrder::Figures bdReplay(const std::vector<double>& shares) {
    // Shares of 0.1, -0.2, -0.05 and 0.3 take the level to 1.1, 0.88, 0.836 and 1.0868. The
    // deepest fall is 0.836 / 1.1 - 1 = -0.24 and the longest losing streak 2. The peak starts at
    // 1, so a loss on the first trade counts as a fall and the division is never by zero.
    core::TradeOrder::Figures f;
    double level = 1.0, peak = 1.0;
    int64_t streak = 0;
    for (double s : shares) {
        // A loss larger than the whole equity stops at zero instead of turning the level negative.
        // From then on the level stays at zero and the fall at -1.
        level *= std::max(0.0, 1.0 + s);
        peak = std::max(peak, level);
        f.maxDrawdown = std::min(f.maxDrawdown, level / peak - 1.0);
        // A trade that made exactly zero ends a losing streak.
        streak = s < 0 ? streak + 1 : 0;
        f.losingStreak = std::max(f.losingStreak, streak);
    }
    return f;
}

// The quantiles go by value, not by severity. Falls are negative, so their bad end is q05, whereas
// for losing streaks it is q95.
core::Distribution bdDistribution(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    core::Distribution d;
    double sum = 0;
    for (double v : values) sum += v;
    d.mean = values.empty() ? 0 : sum / static_cast<double>(values.size());
    d.q05 = quantileOf(values, 0.05);
    d.q25 = quantileOf(values, 0.25);
    d.q50 = quantileOf(values, 0.50);
    d.q75 = quantileOf(values, 0.75);
    d.q95 = quantileOf(values, 0.95);
    return d;
}

}  // namespace

std::variant<core::TradeOrder, std::string> tradeOrderOf(const core::RunFolder& run,
                                                        const std::function<void()>& checkCancel, uint64_t seed,
                                                        int64_t paths) {
    auto closed = bdClosedInOrder(run);
    if (closed.size() < 10)
        return "the trade order test needs at least 10 closed trades; the run closed " +
               data::grouped(static_cast<int64_t>(closed.size()));
    // Each trade as a share of the equity at the close before its entry.
    std::vector<double> shares;
    for (const auto* t : closed) {
        // Finds the first row on or after the entry day and steps back one, so an entry on
        // Wednesday uses Tuesday's close. Wednesday's own equity could already hold part of the
        // trade's result. An entry on or before the first row uses that row. The daily rows must
        // be in day order for the search to work.
        auto it = std::lower_bound(run.daily.begin(), run.daily.end(), t->entryDay(),
                                   [](const core::DailyRow& r, const core::Day& d) { return r.day < d; });
        const core::DailyRow* before = it == run.daily.begin() ? (run.daily.empty() ? nullptr : &run.daily.front())
                                                               : &*(it - 1);
        if (!before || before->equity.micros <= 0)
            return std::string("the trade order test needs the equity each trade started from, and it was not above "
                               "zero when a trade was entered");
        shares.push_back(static_cast<double>(t->pnl.micros) / static_cast<double>(before->equity.micros));
    }
    core::TradeOrder order;
    order.trades = static_cast<int64_t>(shares.size());
    order.paths = paths;
    order.seed = seed;
    order.asTraded = bdReplay(shares);
    BdSplitMix64 rng{seed};
    std::vector<double> dd, streaks;
    // Each path shuffles the order the previous path left, which is just as random as starting
    // afresh. It also means a path depends on all the draws before it, so paths can't be skipped
    // or reordered without changing the result for a seed.
    std::vector<double> shuffled = shares;
    for (int64_t p = 0; p < paths; ++p) {
        if (p % 64 == 0) bdCheck(checkCancel);
        // Walks from the back, swapping each place with a random one at or before it. The draw is
        // below k + 1 so that a trade may stay where it is; with k alone the orders would not be
        // equally likely. The minimum number of trades checked above keeps size() - 1 from
        // wrapping around.
        for (size_t k = shuffled.size() - 1; k > 0; --k) std::swap(shuffled[k], shuffled[rng.below(k + 1)]);
        auto f = bdReplay(shuffled);
        dd.push_back(f.maxDrawdown);
        streaks.push_back(static_cast<double>(f.losingStreak));
    }
    order.maxDrawdown = bdDistribution(std::move(dd));
    order.losingStreak = bdDistribution(std::move(streaks));
    return order;
}

// ---- Doubtful trades --------------------------------------------------------------------------

RunBreakdown::Doubtful doubtfulOf(const core::RunFolder& run, const core::QualityReport& quality) {
    // Findings that lack a security or a date can't be tied to a trade and are left out.
    std::map<core::SecurityID, std::vector<RunBreakdown::Finding>> bySecurity;
    for (const auto& f : quality.findings)
        if (f.security && f.date) bySecurity[*f.security].push_back({f.code, *f.date});
    for (auto& [id, list] : bySecurity)
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.date != b.date ? a.date < b.date : a.code < b.code;
        });
    // Stands in for the exit of trades still open. Without daily rows it is a far-off day, so any
    // finding from the entry onward counts.
    const core::Day lastDay = run.daily.empty() ? core::Day{9999, 12, 31} : run.daily.back().day;

    RunBreakdown::Doubtful d;
    std::set<int64_t> doubtfulIds;
    for (const auto& t : run.trades) {
        auto it = bySecurity.find(t.security);
        if (it == bySecurity.end()) continue;
        // Both ends are included: a trade held from the 3rd to the 7th is matched by findings
        // dated the 3rd or the 7th, but not the 8th.
        const core::Day from = t.entryDay(), to = t.exit ? t.exit->day : lastDay;
        RunBreakdown::DoubtfulTrade dt;
        for (const auto& f : it->second)
            if (!(f.date < from) && !(to < f.date)) dt.findings.push_back(f);
        if (dt.findings.empty()) continue;
        dt.tradeID = t.tradeID;
        dt.strategy = t.strategy;
        dt.security = t.security;
        dt.entry = from;
        dt.exit = t.exitDay();
        dt.pnl = t.pnl.asDollars();
        doubtfulIds.insert(t.id());
        d.trades.push_back(std::move(dt));
    }

    // Open trades can be listed as doubtful but are not ranked here, so they never count among the
    // best.
    std::vector<const core::TradeRow*> closed;
    for (const auto& t : run.trades)
        if (!t.isOpen()) closed.push_back(&t);
    std::stable_sort(closed.begin(), closed.end(),
                     [](const core::TradeRow* a, const core::TradeRow* b) { return a->pnl > b->pnl; });
    d.best = closed.empty() ? 0 : std::min<int64_t>(bestCount(static_cast<int64_t>(closed.size())),
                                                    static_cast<int64_t>(closed.size()));
    for (int64_t k = 0; k < d.best; ++k)
        if (doubtfulIds.count(closed[static_cast<size_t>(k)]->id())) ++d.bestDoubtful;

    const auto n = d.trades.size();
    if (n == 0) {
        d.line = "No trade was held through a day the data’s quality report doubts.";
    } else {
        d.line = data::grouped(static_cast<int64_t>(n)) + (n == 1 ? " trade was" : " trades were") +
                 " held through days the data’s quality report doubts";
        if (d.best > 0)
            d.line += ", " + data::grouped(d.bestDoubtful) + " of them among the best " + data::grouped(d.best) +
                      (d.best == 1 ? " trade" : " trades");
        d.line += ".";
    }
    return d;
}

// ---- The whole ---------------------------------------------------------------------------------

core::RunBreakdown analyzeRun(const core::RunFolder& run, const BreakdownOptions& options) {
    // A throw from the callback leaves this function at once, so a cancelled analysis returns no
    // partial breakdown.
    const auto& cancel = options.checkCancel;
    core::RunBreakdown b;
    const DailyReturns returns = DailyReturns::of(run);
    b.costs = costsOf(run);
    b.rolling = rollingOf(run, returns);
    bdCheck(cancel);
    b.trades = tradeShapeOf(run);
    auto order = tradeOrderOf(run, cancel);
    if (auto* o = std::get_if<core::TradeOrder>(&order)) b.tradeOrder = *o;
    else b.tradeOrderSkipped = std::get<std::string>(order);
    // Copied as given, since no tries are read here. A caller that fills in the tries afterwards
    // must clear this reason, as amTries does.
    b.triesSkipped = options.triesSkipped;
    bdCheck(cancel);

    const auto all = bdAllTrades(run);
    b.bySecurity = securityResults(run, all);
    std::set<int64_t> strategies;
    for (const auto& t : run.trades)
        if (t.strategy) strategies.insert(*t.strategy);
    if (!strategies.empty()) {
        // Set only when some trade names a strategy. Trades without one still show in the results
        // by security but in none of these lists, so the lists need not add up to the whole.
        b.byStrategySecurity.emplace();
        for (int64_t s : strategies) {
            std::vector<const core::TradeRow*> mine;
            for (const auto* t : all)
                if (t->strategy == s) mine.push_back(t);
            b.byStrategySecurity->push_back({s, securityResults(run, mine)});
        }
    }
    const auto start = bdStartEquity(run);
    // Both groupings reuse the rows by security, so their totals agree with that table, and the
    // shares are taken of the same starting equity.
    b.bySector = groupResults(*b.bySecurity, true, start);
    b.byIndustry = groupResults(*b.bySecurity, false, start);
    b.notInTrades = notInTradesOf(run);
    bdCheck(cancel);

    b.drawdowns = fallsOf(returns);
    b.benchmark = relationOf(run, returns);
    auto conc = concentrationOf(run);
    if (auto* c = std::get_if<RunBreakdown::Concentration>(&conc)) b.concentration = *c;
    else b.concentrationSkipped = std::get<std::string>(conc);
    if (options.quality) b.doubtful = doubtfulOf(run, *options.quality);
    else b.doubtfulSkipped = options.doubtfulSkipped;
    return b;
}

}  // namespace qm::engine::study
