// The evaluator: a plan's nodes computed as columns over each security's bars (with the daily,
// weekly and monthly clocks of its calendar), the columns several runs share, and the evaluation
// the simulation reads.
#include "engine/lang/Plan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

#include "engine/lang/ColumnPool.h"
#include "engine/lang/WideLoops.h"
#include "engine/lang/Kernels.h"

namespace qm::engine::lang {

namespace K = kernels;
using Col = std::vector<double>;

namespace {

const double kEvalNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

namespace {

int64_t weekOf(int32_t day) { return (static_cast<int64_t>(day) + 3) / 7; }  // weeks from Monday
int weekday(int32_t day) { return static_cast<int>(((static_cast<int64_t>(day) % 7) + 7 + 3) % 7); }  // Monday 0

void civil(int32_t z0, int& y, int& m, int& d) {
    int64_t z = static_cast<int64_t>(z0) + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t yy = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}
int64_t monthOf(int32_t day) {
    int y, m, d;
    civil(day, y, m, d);
    return static_cast<int64_t>(y) * 12 + m - 1;
}

}  // namespace

namespace {
// Whether every value is finite or the canonical unknown (bit for bit), as K::canonical leaves it.
bool evalIsCanonical(const std::vector<double>& c) {
    const uint64_t unknownBits = std::bit_cast<uint64_t>(K::unknown());
    // A block at a time: whether all its values are finite (v - v is 0 exactly then), a test the
    // compiler makes for several values at once; only a block with others is looked at value by value.
    constexpr size_t kBlock = 256;
    const double* v = c.data();
    for (size_t from = 0, n = c.size(); from < n; from += kBlock) {
        const size_t to = std::min(n, from + kBlock);
        uint32_t others = 0;
        for (size_t t = from; t < to; ++t) others |= v[t] - v[t] != 0 ? 1u : 0u;
        if (others == 0) continue;
        for (size_t t = from; t < to; ++t)
            if (!std::isfinite(v[t]) && std::bit_cast<uint64_t>(v[t]) != unknownBits) return false;
    }
    return true;
}
}  // namespace

class Evaluator {
public:
    Evaluator(const Plan& p, const PlanInputs& in, Evaluation& ev) : p_(p), in_(in), ev_(ev) {}
    void run();

private:
    // Bars of a clock for one slot, with what maps them to the base bars.
    struct ClockBars {
        const BarColumns* bars = nullptr;
        BarColumns own;               // aggregated bars
        std::vector<int> completed;   // per base bar: the aggregated bar completed as of it, or -1;
                                      // empty for a clock of the bars themselves
    };

    // A node's column for one slot while the plan is evaluated: bars read in place (`p` only), a
    // buffer the evaluation owns (`p` is `own`), or a column kept across evaluations (`held`).
    struct Val {
        const Col* p = nullptr;
        Col own;
        std::shared_ptr<const Col> held;
    };

    const Plan& p_;
    const PlanInputs& in_;
    Evaluation& ev_;
    std::vector<std::vector<Val>> vals_;  // [node][slot]; emptied once no later node reads it
    std::vector<size_t> lastUse_;         // [node] the last node that reads it (nodes.size(): kept)
    std::vector<char> kept_;              // [node] read after the evaluation (outputs, position programs)
    std::vector<char> needed_;            // [node] read by a kept node, or kept itself
    std::vector<char> frontier_;          // [node] shared, and read by a node that isn't
    std::vector<std::vector<ClockBars>> clockBars_;  // [clock][slot]
    // Named-ticker clocks: one slot per security that carried the ticker, with its days.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> tickerDays_;  // [clock][slot]
    BarColumns empty_;

    bool shared(int clock) const { return !p_.clocks()[static_cast<size_t>(clock)].ticker.empty(); }
    size_t slots(int clock) const {
        return shared(clock) ? std::max<size_t>(1, tickerDays_[static_cast<size_t>(clock)].size()) : in_.securities.size();
    }
    const BarColumns& bars(int clock, size_t slot) const {
        const ClockBars& cb = clockBars_[static_cast<size_t>(clock)][slot];
        return cb.bars ? *cb.bars : empty_;
    }
    size_t slotOf(int clock, size_t sec) const { return shared(clock) ? 0 : sec; }
    // Whether the slot's bars carry split or roll factors; without them every factor is 1, and
    // scaling by a power of it changes no value.
    bool hasFactor(int clock, size_t slot) const { return !bars(clock, slot).factor.empty(); }
    void buildClocks();
    QM_WIDE_LOOPS void eval(const Node& n, size_t ni, size_t slot, Val& out);
    Col func(const Node& n, size_t slot);
    Col factorPow(int clock, size_t slot, double degree);
    const Col& val(int node, size_t slot) const { return *vals_[static_cast<size_t>(node)][slot].p; }
    void planLifetimes();
    void crossSection(const Node& n, size_t ni);
    QM_WIDE_LOOPS void outputsInBasis();
    void release(size_t node);
    // The input's column to write over: its own buffer when no later node reads it, else a copy.
    Col& takeInput(size_t ni, int input, size_t slot, Val& out);
};

namespace {

ColumnPool& pool() { return columnPool(); }

}  // namespace

void Evaluator::buildClocks() {
    const auto& clocks = p_.clocks();
    clockBars_.resize(clocks.size());
    tickerDays_.resize(clocks.size());
    std::map<std::string, std::vector<TickerHolder>> holders;
    for (size_t c = 0; c < clocks.size(); ++c) {
        const Clock& ck = clocks[c];
        std::vector<TickerHolder>* held = nullptr;
        if (!ck.ticker.empty()) {
            auto it = holders.find(ck.ticker);
            if (it == holders.end()) {
                std::vector<TickerHolder> h;
                if (in_.holders) h = in_.holders(ck.ticker);
                else if (const BarColumns* one = in_.ticker ? in_.ticker(ck.ticker) : nullptr) h.push_back({one});
                std::erase_if(h, [](const TickerHolder& x) { return x.bars == nullptr; });
                it = holders.emplace(ck.ticker, std::move(h)).first;
            }
            held = &it->second;
            for (const auto& h : *held) tickerDays_[c].push_back({h.from, h.to});
        }
        size_t n = slots(static_cast<int>(c));
        clockBars_[c].resize(n);
        for (size_t s = 0; s < n; ++s) {
            const BarColumns* base = ck.ticker.empty() ? in_.securities[s].bars : s < held->size() ? (*held)[s].bars : nullptr;
            ClockBars& cb = clockBars_[c][s];
            if (!base) continue;
            if (ck.timeframe == 0 || (ck.timeframe == 1 && !in_.intraday)) {
                cb.bars = base;  // its own bars: bar t completes period t (`completed` left empty)
                continue;
            }
            // Aggregate into periods. A bar on a date that is no session of its exchange (a
            // stray bar on a thin date) counts in the period of the exchange's next session.
            const ExchangeCalendar* cal = base->calendar && !base->calendar->days.empty() ? base->calendar.get() : nullptr;
            const bool intradayBase = in_.intraday && !base->time.empty();
            auto dayAt = [&](size_t t) -> int32_t { return base->day.empty() ? static_cast<int32_t>(t) : base->day[t]; };
            auto periodKey = [&](int32_t d) -> int64_t {
                return ck.timeframe == 1 ? d : ck.timeframe == 2 ? weekOf(d) : monthOf(d);
            };
            std::vector<int32_t> sessionDay(base->size());
            for (size_t t = 0; t < base->size(); ++t) {
                int32_t d = dayAt(t);
                if (cal && ck.timeframe != 1) {
                    auto it = std::lower_bound(cal->days.begin(), cal->days.end(), d);
                    if (it != cal->days.end()) d = *it;
                }
                sessionDay[t] = d;
            }
            auto key = [&](size_t t) -> int64_t { return periodKey(sessionDay[t]); };
            BarColumns& a = cb.own;
            std::vector<int> periodOf(base->size());
            for (size_t t = 0; t < base->size(); ++t) {
                bool fresh = t == 0 || key(t) != key(t - 1);
                if (fresh) {
                    a.open.push_back(base->open[t]);
                    a.high.push_back(base->high[t]);
                    a.low.push_back(base->low[t]);
                    a.close.push_back(base->close[t]);
                    a.volume.push_back(base->volume[t]);
                    a.stamp.push_back(base->stamp.empty() ? static_cast<int64_t>(t) : base->stamp[t]);
                    a.day.push_back(dayAt(t));
                    if (!base->factor.empty()) a.factor.push_back(base->factor[t]);
                    for (const auto& [nm, col] : base->series) a.series[nm].push_back(col[t]);
                } else {
                    a.high.back() = std::max(a.high.back(), base->high[t]);
                    a.low.back() = std::min(a.low.back(), base->low[t]);
                    a.close.back() = base->close[t];
                    a.volume.back() += base->volume[t];
                    if (!base->stamp.empty()) a.stamp.back() = base->stamp[t];
                    if (!base->day.empty()) a.day.back() = base->day[t];
                    if (!base->factor.empty()) a.factor.back() = base->factor[t];
                    for (const auto& [nm, col] : base->series) a.series[nm].back() = col[t];
                }
                periodOf[t] = static_cast<int>(a.close.size() - 1);
            }
            a.coin = base->coin;
            cb.bars = &a;
            // Whether no trading day of the period follows day d: the exchange's calendar says,
            // beyond its last day weekdays (every day for coins) count as trading days.
            auto lastTradingDay = [&](int32_t d) {
                if (cal) {
                    auto it = std::upper_bound(cal->days.begin(), cal->days.end(), d);
                    if (it != cal->days.end()) return periodKey(*it) != periodKey(d);
                }
                const bool everyDay = cal ? cal->everyDay : base->coin;
                for (int32_t nd = d + 1; nd <= d + 31; ++nd) {
                    if (periodKey(nd) != periodKey(d)) break;
                    if (everyDay || weekday(nd) < 5) return false;
                }
                return true;
            };
            // Whether bar t closes its session: at the session's scheduled last bar (or a later
            // one); a session the calendar doesn't time closes at the security's last bar of it,
            // seen when its next bar comes.
            auto sessionClosed = [&](size_t t) {
                if (!intradayBase) return true;
                const int32_t d = dayAt(t);
                if (cal && !cal->lastClose.empty()) {
                    auto it = std::lower_bound(cal->days.begin(), cal->days.end(), d);
                    if (it != cal->days.end() && *it == d) {
                        const size_t i = static_cast<size_t>(it - cal->days.begin());
                        if (i < cal->lastClose.size() && !base->stamp.empty()) return base->stamp[t] >= cal->lastClose[i];
                    }
                }
                return false;
            };
            cb.completed.assign(base->size(), -1);
            for (size_t t = 0; t < base->size(); ++t) {
                bool complete;
                if (cal) {
                    complete = sessionClosed(t) && (ck.timeframe == 1 || lastTradingDay(sessionDay[t]));
                } else if (t + 1 < base->size()) {
                    complete = key(t + 1) != key(t);
                } else if (ck.timeframe == 1) {
                    complete = false;  // an intraday session is complete at its last bar, unknown at the data's end
                } else {
                    complete = lastTradingDay(sessionDay[t]);
                }
                cb.completed[t] = complete ? periodOf[t] : periodOf[t] - 1;
            }
        }
    }
}

Col Evaluator::factorPow(int clock, size_t slot, double degree) {
    const BarColumns& b = bars(clock, slot);
    Col f(b.size(), 1.0);
    if (!b.factor.empty())
        for (size_t t = 0; t < b.size(); ++t) f[t] = std::pow(b.factor[t], degree);
    return f;
}

Col Evaluator::func(const Node& n, size_t slot) {
    const BarColumns& b = bars(n.clock, slot);
    auto in = [&](size_t i) -> const Col& { return val(n.in[i], slot); };
    auto k = [&](size_t i) -> int64_t { return i < n.k.size() ? static_cast<int64_t>(n.k[i]) : 1; };
    auto kd = [&](size_t i) -> double { return i < n.k.size() ? n.k[i] : 0; };
    // The first input's price degree, for window sums kept exact in its point-in-time basis.
    auto inDegree = [&]() { return n.in.empty() ? 0 : p_.nodes()[static_cast<size_t>(n.in[0])].degree; };
    // Own-bars functions carry high, low, close and volume after their own arguments.
    size_t base = n.in.size() >= 4 ? n.in.size() - 4 : 0;
    auto H = [&]() -> const Col& { return in(base); };
    auto L = [&]() -> const Col& { return in(base + 1); };
    auto C = [&]() -> const Col& { return in(base + 2); };
    auto V = [&]() -> const Col& { return in(base + 3); };
    // The close's stored millionths, when the first input is the close itself.
    auto stored = [&]() {
        return !n.in.empty() && &in(0) == &b.close ? b.closeStored : std::span<const int64_t>{};
    };
    switch (n.fn) {
    case Fn::sma: return K::sma(in(0), k(0), b.factor, inDegree(), stored());
    case Fn::ema: return K::ema(in(0), k(0));
    case Fn::wma: return K::wma(in(0), k(0));
    case Fn::rsi: return K::rsi(in(0), k(0));
    case Fn::roc: return K::roc(in(0), k(0), b.factor, inDegree(), stored());
    case Fn::true_range: return K::trueRange(H(), L(), C());
    case Fn::atr: return K::atr(H(), L(), C(), k(0));
    case Fn::stdev: return K::stdev(in(0), k(0));
    case Fn::highest: return K::highest(in(0), k(0));
    case Fn::lowest: return K::lowest(in(0), k(0));
    case Fn::macd_line: return K::macdLine(in(0), k(0), k(1));
    case Fn::macd_signal: return K::macdSignal(in(0), k(0), k(1), k(2));
    case Fn::macd_hist: return K::macdHist(in(0), k(0), k(1), k(2));
    case Fn::zscore: return K::zscore(in(0), k(0), b.factor, inDegree());
    case Fn::bollinger_upper: return K::bollinger(in(0), k(0), kd(1), true, b.factor, inDegree());
    case Fn::bollinger_lower: return K::bollinger(in(0), k(0), kd(1), false, b.factor, inDegree());
    case Fn::donchian_high: return K::highest(H(), k(0));
    case Fn::donchian_low: return K::lowest(L(), k(0));
    case Fn::adv: {
        Col dv(C().size());
        for (size_t t = 0; t < dv.size(); ++t) dv[t] = C()[t] * V()[t];
        K::canonical(dv);
        return K::sma(dv, k(0));
    }
    case Fn::volatility: {
        double periods = (b.coin ? 365.0 : 252.0) * (in_.intraday ? std::max(1, in_.barsPerSession) : 1);
        return K::volatility(in(0), k(0), periods);
    }
    case Fn::ibs: return K::ibs(H(), L(), C(), b.factor);
    case Fn::percent_rank: return K::percentRank(in(0), k(0));
    case Fn::rsi_composite: return K::rsiComposite(in(0), k(0), k(1), k(2));
    case Fn::stoch_k: return K::stochK(H(), L(), C(), k(0), k(1));
    case Fn::stoch_d: return K::stochD(H(), L(), C(), k(0), k(1), k(2));
    case Fn::cci: return K::cci(H(), L(), C(), k(0));
    case Fn::mfi: return K::mfi(H(), L(), C(), V(), k(0));
    case Fn::adx: return K::adx(H(), L(), C(), k(0));
    case Fn::plus_di: return K::plusDi(H(), L(), C(), k(0));
    case Fn::minus_di: return K::minusDi(H(), L(), C(), k(0));
    case Fn::aroon_up: return K::aroonUp(H(), k(0));
    case Fn::aroon_down: return K::aroonDown(L(), k(0));
    case Fn::keltner_upper: return K::keltner(H(), L(), C(), k(0), kd(1), k(2), true);
    case Fn::keltner_lower: return K::keltner(H(), L(), C(), k(0), kd(1), k(2), false);
    case Fn::vwma: return K::vwma(in(0), V(), k(0));
    case Fn::dema: return K::dema(in(0), k(0));
    case Fn::slope: return K::slope(in(0), k(0));
    case Fn::r_squared: return K::rSquared(in(0), k(0));
    case Fn::efficiency_ratio: return K::efficiencyRatio(in(0), k(0));
    case Fn::tema: return K::tema(in(0), k(0));
    case Fn::hma: return K::hma(in(0), k(0));
    case Fn::kama: return K::kama(in(0), k(0), k(1), k(2));
    case Fn::williams_r: return K::williamsR(H(), L(), C(), k(0));
    case Fn::ppo: return K::ppo(in(0), k(0), k(1));
    case Fn::trix: return K::trix(in(0), k(0));
    case Fn::cmo: return K::cmo(in(0), k(0));
    case Fn::stoch_rsi: return K::stochRsi(in(0), k(0), k(1));
    case Fn::cmf: return K::cmf(H(), L(), C(), V(), k(0));
    case Fn::force_index: return K::forceIndex(C(), V(), k(0));
    case Fn::supertrend: return K::supertrend(H(), L(), C(), k(0), kd(1));
    case Fn::linreg: return K::linreg(in(0), k(0));
    case Fn::median: return K::median(in(0), k(0));
    case Fn::skew: return K::skew(in(0), k(0));
    case Fn::ulcer: return K::ulcer(in(0), k(0));
    case Fn::max_drawdown: return K::maxDrawdown(in(0), k(0));
    case Fn::correl: return K::correl(in(0), in(1), k(0));
    case Fn::beta: return K::beta(in(0), in(1), k(0));
    case Fn::sum: return K::sum(in(0), k(0), b.factor, inDegree(), stored());
    case Fn::count: return K::count(in(0), k(0));
    case Fn::lag: return K::lag(in(0), k(0));
    case Fn::change: return K::change(in(0), k(0));
    case Fn::crosses_above: return K::crossesAbove(in(0), in(1));
    case Fn::crosses_below: return K::crossesBelow(in(0), in(1));
    case Fn::abs: {
        Col r = in(0);
        for (auto& v : r) v = std::fabs(v);
        return r;
    }
    case Fn::min: case Fn::max: {
        Col r = in(0);
        for (size_t i = 1; i < n.in.size(); ++i) {
            const Col& o = in(i);
            for (size_t t = 0; t < r.size(); ++t) {
                if (!K::known(r[t]) || !K::known(o[t])) r[t] = kEvalNaN;
                else r[t] = n.fn == Fn::min ? std::min(r[t], o[t]) : std::max(r[t], o[t]);
            }
        }
        return r;
    }
    default: break;
    }
    throw PlanError("function not evaluable per security");
}

void Evaluator::planLifetimes() {
    const auto& nodes = p_.nodes();
    const size_t kKept = nodes.size();
    kept_.assign(nodes.size(), 0);
    const auto& outs = p_.outputs();
    const auto& leftOut = in_.outputsLeftOut;
    for (size_t o = 0; o < outs.size(); ++o)
        if (outs[o].node >= 0 && !(o < leftOut.size() && leftOut[o])) kept_[static_cast<size_t>(outs[o].node)] = 1;
    for (const auto& prog : p_.programs())
        for (const PosNode& pn : prog)
            if (pn.kind == PosNode::Kind::Column && pn.node >= 0) kept_[static_cast<size_t>(pn.node)] = 1;
    for (int node : in_.nodesRead) kept_[static_cast<size_t>(node)] = 1;
    // Inputs come before the nodes that read them: what a kept node reads, back to the bars.
    needed_.assign(kept_.begin(), kept_.end());
    frontier_.assign(nodes.size(), 0);
    for (size_t x = nodes.size(); x-- > 0;)
        if (needed_[x])
            for (int in : nodes[x].in) {
                needed_[static_cast<size_t>(in)] = 1;
                if (!nodes[x].shared && nodes[static_cast<size_t>(in)].shared) frontier_[static_cast<size_t>(in)] = 1;
            }
    lastUse_.assign(nodes.size(), 0);
    for (size_t i = 0; i < nodes.size(); ++i) lastUse_[i] = kept_[i] ? kKept : i;
    // A node that may read its input in place (a basis without factors) keeps that input as long
    // as it lives itself.
    for (size_t x = nodes.size(); x-- > 0;) {
        const Node& n = nodes[x];
        if (!needed_[x]) continue;
        for (int in : n.in) {
            size_t& lu = lastUse_[static_cast<size_t>(in)];
            lu = std::max(lu, n.op == Op::Basis ? lastUse_[x] : x);
        }
    }
}

void Evaluator::release(size_t node) {
    for (Val& v : vals_[node]) {
        if (v.p == &v.own) pool().give(std::move(v.own));
        v.own = Col{};
        v.held.reset();
        v.p = nullptr;
    }
}

Col& Evaluator::takeInput(size_t ni, int input, size_t slot, Val& out) {
    Val& from = vals_[static_cast<size_t>(input)][slot];
    if (lastUse_[static_cast<size_t>(input)] == ni && from.p == &from.own) {
        out.own = std::move(from.own);
        from.p = nullptr;
    } else {
        out.own = pool().take(from.p->size());
        std::copy(from.p->begin(), from.p->end(), out.own.begin());
    }
    out.p = &out.own;
    return out.own;
}

QM_WIDE_LOOPS void Evaluator::eval(const Node& n, size_t ni, size_t slot, Val& out) {
    const BarColumns& b = bars(n.clock, slot);
    const size_t N = b.size();
    auto in = [&](size_t i) -> const Col& { return val(n.in[i], slot); };
    auto set = [&](Col&& c) {
        out.own = std::move(c);
        out.p = &out.own;
    };
    auto view = [&](const Col& c) { out.p = &c; };
    // A buffer of N values to fill, every value written by the caller or set to `fill`.
    auto buffer = [&]() -> Col& {
        out.own = pool().take(N);
        out.p = &out.own;
        return out.own;
    };
    auto unknownBuffer = [&]() -> Col& {
        out.own = pool().take(N, kEvalNaN);
        out.p = &out.own;
        return out.own;
    };
    // Made part of each copy of eval (QM_WIDE_LOOPS), with the width of its loops.
    auto binary = [&](auto f) __attribute__((always_inline)) {
        const Col& a = in(0);
        const Col& c = in(1);
        Col& r = buffer();
        for (size_t t = 0; t < N; ++t) r[t] = f(a[t], c[t]);
        K::canonical(r);
    };
    auto cmp = [&](auto f) __attribute__((always_inline)) {
        const Col& a = in(0);
        const Col& c = in(1);
        Col& r = buffer();
        // v - v is 0 exactly when v is known: selects the compiler makes for several bars at once.
        for (size_t t = 0; t < N; ++t) {
            const double x = a[t], y = c[t];
            r[t] = ((x - x == 0) & (y - y == 0)) ? (f(x, y) ? 1.0 : 0.0) : kEvalNaN;
        }
    };
    switch (n.op) {
    case Op::Const: {
        out.own = pool().take(N, n.k[0]);
        out.p = &out.own;
        return;
    }
    case Op::Series: {
        switch (n.series) {
        case SeriesWord::open: return view(b.open);
        case SeriesWord::high: return view(b.high);
        case SeriesWord::low: return view(b.low);
        case SeriesWord::close: return view(b.close);
        case SeriesWord::volume: return view(b.volume);
        case SeriesWord::dollar_volume: {
            Col& r = buffer();
            for (size_t t = 0; t < N; ++t) r[t] = b.close[t] * b.volume[t];
            K::canonical(r);
            return;
        }
        case SeriesWord::time: {
            if (!in_.intraday || b.time.empty()) {
                unknownBuffer();
                return;
            }
            return view(b.time);
        }
        case SeriesWord::bar_of_day: {
            Col& r = buffer();
            std::fill(r.begin(), r.end(), 1.0);
            if (in_.intraday && !b.day.empty())
                for (size_t t = 1; t < N; ++t) r[t] = b.day[t] == b.day[t - 1] ? r[t - 1] + 1 : 1;
            return;
        }
        case SeriesWord::vwap: {
            Col& r = buffer();
            double pv = 0, vs = 0;
            for (size_t t = 0; t < N; ++t) {
                double tp = (b.high[t] + b.low[t] + b.close[t]) / 3;
                if (!in_.intraday || b.day.empty()) { r[t] = tp; continue; }
                if (t == 0 || b.day[t] != b.day[t - 1]) pv = vs = 0;
                pv += tp * b.volume[t];
                vs += b.volume[t];
                r[t] = vs == 0 ? tp : pv / vs;
            }
            K::canonical(r);
            return;
        }
        case SeriesWord::bars_held: break;
        }
        unknownBuffer();
        return;
    }
    case Op::UserSeries: {
        Col& r = unknownBuffer();
        auto it = b.series.find(n.name);
        if (it == b.series.end()) return;
        std::copy_n(it->second.begin(), std::min(N, it->second.size()), r.begin());
        K::canonical(r);
        return;
    }
    case Op::Basis: {
        if (!hasFactor(n.clock, slot)) return view(in(0));  // every factor is 1
        Col f = factorPow(n.clock, slot, n.k[0]);
        const Col& c = in(0);
        Col& r = buffer();
        for (size_t t = 0; t < N; ++t) r[t] = c[t] / f[t];
        return;
    }
    case Op::PointInTime: {
        Col& r = takeInput(ni, n.in[0], slot, out);
        if (hasFactor(n.clock, slot)) {
            Col f = factorPow(n.clock, slot, n.k[0]);
            for (size_t t = 0; t < N; ++t) r[t] *= f[t];
        }
        K::canonical(r);
        return;
    }
    case Op::AsOf: {
        // On each bar, the security that carried the ticker on the bar's day (the latest to take
        // it up when spans meet), joined as of the bar's close; unknown where none carried it.
        const auto& days = tickerDays_[static_cast<size_t>(n.fromClock)];
        const size_t holders = days.size();
        std::vector<Col> f(holders);
        std::vector<size_t> j(holders, 0);
        for (size_t h = 0; h < holders; ++h)
            if (hasFactor(n.fromClock, h)) f[h] = factorPow(n.fromClock, h, n.k[0]);
        Col& r = unknownBuffer();
        for (size_t t = 0; t < N; ++t) {
            const int32_t d = b.day.empty() ? static_cast<int32_t>(t) : b.day[t];
            size_t h = holders;
            for (size_t q = 0; q < holders; ++q)
                if (days[q].first <= d && d <= days[q].second && (h == holders || days[q].first >= days[h].first)) h = q;
            if (h == holders) continue;
            const BarColumns& src = bars(n.fromClock, h);
            const Col& x = val(n.in[0], h);
            int64_t st = b.stamp.empty() ? static_cast<int64_t>(t) : b.stamp[t];
            size_t& k = j[h];
            while (k < src.size() && (src.stamp.empty() ? static_cast<int64_t>(k) : src.stamp[k]) <= st) ++k;
            if (k > 0) r[t] = f[h].empty() ? x[k - 1] : x[k - 1] * f[h][k - 1];
        }
        K::canonical(r);
        return;
    }
    case Op::Period: {
        // The periods of the same bars: the same security's, or the same holder's of a ticker.
        size_t from = slot;
        const ClockBars& cb = clockBars_[static_cast<size_t>(n.fromClock)][from];
        const Col& x = val(n.in[0], from);
        if (cb.bars && cb.bars != &cb.own) {
            // The bars themselves: each completes its own period.
            const size_t m = std::min(N, cb.bars->size());
            Col& r = buffer();
            std::copy_n(x.data(), m, r.data());
            std::fill(r.begin() + static_cast<std::ptrdiff_t>(m), r.end(), kEvalNaN);
            return;
        }
        Col& r = unknownBuffer();
        for (size_t t = 0; t < N && t < cb.completed.size(); ++t)
            if (cb.completed[t] >= 0) r[t] = x[static_cast<size_t>(cb.completed[t])];
        return;
    }
    case Op::Neg: {
        Col& r = takeInput(ni, n.in[0], slot, out);
        for (auto& v : r) v = -v;
        return;
    }
    case Op::Add: return binary([](double a, double c) { return a + c; });
    case Op::Sub: return binary([](double a, double c) { return a - c; });
    case Op::Mul: return binary([](double a, double c) { return a * c; });
    case Op::Div: {
        // Two prices (or two volumes) are divided from their stored whole millionths, each in the
        // basis of the bar it was read from: an offset's value is from that many bars back.
        const auto& nodes = p_.nodes();
        const int da = nodes[static_cast<size_t>(n.in[0])].degree, dc = nodes[static_cast<size_t>(n.in[1])].degree;
        if (da == dc && (da == 1 || da == -1)) {
            auto barsBack = [&](int id) {
                size_t lag = 0;
                while (nodes[static_cast<size_t>(id)].op == Op::Offset) {
                    lag += static_cast<size_t>(nodes[static_cast<size_t>(id)].k[0]);
                    id = nodes[static_cast<size_t>(id)].in[0];
                }
                return lag;
            };
            return set(K::ratio(in(0), barsBack(n.in[0]), in(1), barsBack(n.in[1]), b.factor, da));
        }
        return binary([](double a, double c) { return c == 0 ? kEvalNaN : a / c; });
    }
    case Op::Lt: return cmp([](double a, double c) { return a < c; });
    case Op::Le: return cmp([](double a, double c) { return a <= c; });
    case Op::Gt: return cmp([](double a, double c) { return a > c; });
    case Op::Ge: return cmp([](double a, double c) { return a >= c; });
    case Op::Eq: return cmp([](double a, double c) { return a == c; });
    case Op::Ne: return cmp([](double a, double c) { return a != c; });
    case Op::In: {
        const Col& x = in(0);
        const Col& lo = in(1);
        const Col& hi = in(2);
        Col& r = buffer();
        for (size_t t = 0; t < N; ++t)
            r[t] = K::known(x[t]) && K::known(lo[t]) && K::known(hi[t]) ? ((lo[t] <= x[t] && x[t] <= hi[t]) ? 1 : 0) : kEvalNaN;
        return;
    }
    case Op::And: case Op::Or: {
        const Col& a = in(0);
        const Col& c = in(1);
        Col& r = buffer();
        bool isAnd = n.op == Op::And;
        const double win = isAnd ? 0.0 : 1.0;  // false wins for and, true for or
        const double lose = 1 - win;
        // Chosen, not branched on: the operands follow the prices, and the loop runs wide.
        const double* const x = a.data();
        const double* const y = c.data();
        double* const to = r.data();
        for (size_t t = 0; t < N; ++t) {
            const bool wins = (x[t] == win) | (y[t] == win);
            const bool known = K::known(x[t]) && K::known(y[t]);
            to[t] = wins ? win : known ? lose : kEvalNaN;
        }
        return;
    }
    case Op::Not: {
        Col& r = takeInput(ni, n.in[0], slot, out);
        for (auto& v : r)
            if (K::known(v)) v = v == 0 ? 1 : 0;
        return;
    }
    case Op::Offset: {
        size_t k = static_cast<size_t>(n.k[0]);
        const Col& x = in(0);
        Col& r = buffer();
        for (size_t t = 0; t < N; ++t) r[t] = t >= k ? x[t - k] : kEvalNaN;
        return;
    }
    case Op::Func: {
        Col r = func(n, slot);
        r.resize(N, kEvalNaN);
        // roc keeps only finite rates and writes the canonical unknown elsewhere: its column is
        // canonical as it comes.
        if (n.fn != Fn::roc) K::canonical(r);
        return set(std::move(r));
    }
    }
    unknownBuffer();
}

void Evaluator::run() {
    buildClocks();
    planLifetimes();
    const auto& nodes = p_.nodes();
    vals_.resize(nodes.size());
    // Nodes no later node reads, once node `ni` is done.
    std::vector<std::vector<size_t>> releaseAfter(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        if (lastUse_[i] < nodes.size()) releaseAfter[lastUse_[i]].push_back(i);
    for (size_t ni = 0; ni < nodes.size(); ++ni) {
        const Node& n = nodes[ni];
        size_t ns = slots(n.clock);
        vals_[ni].resize(ns);
        if (!needed_[ni]) continue;
        bool cross = n.op == Op::Func && function(n.fn).crossSection;
        if (!cross) {
            // Only indicators are kept, a change of basis where the security has factors (a power
            // of each bar's factor), columns that would be copies (a negation, periods), and the
            // last shared node of each chain a node with params reads: other arithmetic,
            // comparisons and logic cost less to make again than to keep and read back, but a
            // column kept at the edge spares the trials reading every column it is made of.
            const bool basis = n.op == Op::Basis || n.op == Op::PointInTime;
            const bool edge = frontier_[ni] && n.op != Op::Const && n.op != Op::Series && n.op != Op::UserSeries;
            const bool kept = n.op == Op::Func || n.op == Op::Neg || n.op == Op::Period || basis || edge;
            SharedColumns::Table* table = n.shared && in_.shared && kept ? &in_.shared->table(n.key) : nullptr;
            for (size_t s = 0; s < ns; ++s) {
                Val& v = vals_[ni][s];
                if (table && (!basis || hasFactor(n.clock, s))) {
                    v.held = in_.shared->get(*table, in_.securities[s].id, [&] {
                        Val made;
                        eval(n, ni, s, made);
                        return made.p == &made.own ? std::move(made.own) : Col(*made.p);
                    });
                    v.p = v.held.get();
                } else {
                    eval(n, ni, s, v);
                }
            }
        } else {
            crossSection(n, ni);
        }
        for (size_t done : releaseAfter[ni]) release(done);
    }
    // The columns read after the evaluation, owned by it (or shared with other evaluations). Last
    // node first: a column read in place from an earlier node's buffer is copied before that
    // buffer moves.
    ev_.values_.resize(nodes.size());
    for (size_t ni = nodes.size(); ni-- > 0;) {
        if (!kept_[ni]) continue;
        ev_.values_[ni].resize(vals_[ni].size());
        for (size_t s = 0; s < vals_[ni].size(); ++s) {
            Val& v = vals_[ni][s];
            auto& to = ev_.values_[ni][s];
            if (v.held) to = v.held;
            else if (v.p == &v.own) to = pooledColumn(std::move(v.own));
            else to = std::make_shared<const Col>(*v.p);
            v.held = to;
            v.p = to.get();
        }
    }
    outputsInBasis();
}

void Evaluator::crossSection(const Node& n, size_t ni) {
    const size_t S = in_.securities.size();
    {
        // A cross-section: gather the members' values bar by bar of the run, by close instant.
        struct Entry { int64_t stamp; int64_t id; size_t sec; size_t bar; };
        std::vector<Entry> all;
        std::vector<Col> cols(S);
        for (size_t s = 0; s < S; ++s) {
            const BarColumns& b = bars(n.clock, s);
            cols[s].assign(b.size(), kEvalNaN);
            const auto& mem = in_.securities[s].member;
            for (size_t t = 0; t < b.size(); ++t)
                if (mem.empty() || (t < mem.size() && mem[t]))
                    all.push_back({b.stamp.empty() ? static_cast<int64_t>(t) : b.stamp[t], in_.securities[s].id, s, t});
        }
        std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
            return a.stamp != b.stamp ? a.stamp < b.stamp : a.id < b.id;
        });
        for (size_t i = 0; i < all.size();) {
            size_t j = i;
            while (j < all.size() && all[j].stamp == all[i].stamp) ++j;
            Col v;
            std::vector<int64_t> ids;
            for (size_t q = i; q < j; ++q) {
                v.push_back(val(n.in[0], all[q].sec)[all[q].bar]);
                ids.push_back(all[q].id);
            }
            Col r = n.fn == Fn::rank_pct ? K::rankPct(v) : n.fn == Fn::cs_zscore ? K::csZscore(v)
                                                                                 : K::bucket(v, ids, static_cast<int64_t>(n.k[0]));
            for (size_t q = i; q < j; ++q) cols[all[q].sec][all[q].bar] = r[q - i];
            i = j;
        }
        for (size_t s = 0; s < S; ++s) {
            Val& v = vals_[ni][s];
            v.own = std::move(cols[s]);
            v.p = &v.own;
        }
    }
}

QM_WIDE_LOOPS void Evaluator::outputsInBasis() {
    const auto& nodes = p_.nodes();
    const size_t S = in_.securities.size();
    // Outputs in the point-in-time basis.
    const auto& outs = p_.outputs();
    ev_.outputs_.resize(outs.size());
    for (size_t o = 0; o < outs.size(); ++o) {
        ev_.outputs_[o].resize(S);
        if (outs[o].node < 0 || !kept_[static_cast<size_t>(outs[o].node)]) continue;
        const Node& n = nodes[static_cast<size_t>(outs[o].node)];
        // The output of a node kept across evaluations is the same in each of them: its
        // point-in-time column is kept beside the node's (the key of no node ends so).
        SharedColumns::Table* table = n.shared && in_.shared && n.degree != 0 ? &in_.shared->table(n.key + "#pit") : nullptr;
        for (size_t s = 0; s < S; ++s) {
            const size_t slot = slotOf(n.clock, s);
            const auto& node = ev_.values_[static_cast<size_t>(outs[o].node)][slot];
            // A column already in its own basis is read where it is.
            if (n.degree == 0 || (!hasFactor(n.clock, slot) && evalIsCanonical(*node))) {
                ev_.outputs_[o][s] = node;
                continue;
            }
            auto inBasis = [&] {
                Col c = *node;
                if (hasFactor(n.clock, slot)) {
                    Col f = factorPow(n.clock, slot, n.degree);
                    for (size_t t = 0; t < c.size(); ++t) c[t] *= f[t];
                }
                K::canonical(c);
                return c;
            };
            ev_.outputs_[o][s] = table ? in_.shared->get(*table, in_.securities[s].id, inBasis) : pooledColumn(inBasis());
        }
    }
}

SharedColumns::Table& SharedColumns::table(const std::string& key) {
    if (Table* t = tables_.find(key)) return *t;
    std::lock_guard lock(mutex_);
    if (Table* t = tables_.find(key)) return *t;
    return *tables_.add(key);
}

SharedColumns::Column SharedColumns::get(Table& table, int64_t id, const std::function<std::vector<double>()>& make) {
    Cell* cell = table.cells.find(id);
    if (cell)
        if (const std::vector<double>* made = cell->made.load(std::memory_order_acquire)) return Column(Column(), made);
    if (!cell) {
        std::lock_guard lock(table.mutex);
        cell = table.cells.find(id);
        if (!cell && bytes_.load() < maxBytes_) {
            cell = table.cells.add(id);
            ++cells_;
        }
    }
    if (!cell) return std::make_shared<const std::vector<double>>(make());
    // Evaluations that ask at once wait for the first; a failed computation leaves the cell empty
    // for the next one to try.
    std::call_once(cell->once, [&] {
        auto column = std::make_shared<const std::vector<double>>(make());
        bytes_ += column->size() * sizeof(double);
        cell->column = std::move(column);
        cell->made.store(cell->column.get(), std::memory_order_release);
    });
    return Column(Column(), cell->column.get());
}

SharedColumns::ByteTable& SharedColumns::byteTable(const std::string& key) {
    if (ByteTable* t = byteTables_.find(key)) return *t;
    std::lock_guard lock(mutex_);
    if (ByteTable* t = byteTables_.find(key)) return *t;
    return *byteTables_.add(key);
}

const std::vector<uint8_t>* SharedColumns::findBytes(const ByteTable& table, int64_t id) const {
    const ByteCell* cell = table.cells.find(id);
    return cell ? cell->made.load(std::memory_order_acquire) : nullptr;
}

const std::vector<uint8_t>* SharedColumns::keepBytes(ByteTable& table, int64_t id, std::vector<uint8_t> bytes) {
    if (const std::vector<uint8_t>* kept = findBytes(table, id)) return kept;
    std::lock_guard lock(table.mutex);
    ByteCell* cell = table.cells.find(id);
    if (!cell) {
        if (bytes_.load() >= maxBytes_) return nullptr;
        cell = table.cells.add(id);
        ++cells_;
        bytes_ += bytes.size();
        cell->bytes = std::move(bytes);
        cell->made.store(&cell->bytes, std::memory_order_release);
    }
    return cell->made.load(std::memory_order_acquire);
}

size_t SharedColumns::size() const { return cells_.load(); }

size_t SharedColumns::bytes() const { return bytes_.load(); }

Evaluation Plan::evaluate(const PlanInputs& inputs) const {
    Evaluation ev;
    ev.plan_ = this;
    Evaluator e(*this, inputs, ev);
    e.run();
    return ev;
}

const std::vector<double>& Evaluation::column(int output, size_t security) const {
    static const std::vector<double> none;
    const auto& c = outputs_[static_cast<size_t>(output)][security];
    return c ? *c : none;
}

const std::vector<double>& Evaluation::nodeColumn(int node, size_t security) const {
    const auto& slots = values_[static_cast<size_t>(node)];
    return *slots[slots.size() == 1 ? 0 : security];
}

double Evaluation::position(int program, size_t security, size_t bar, double barsHeld) const {
    const auto& prog = plan_->programs()[static_cast<size_t>(program)];
    std::vector<double> v(prog.size(), kEvalNaN);
    for (size_t i = 0; i < prog.size(); ++i) {
        const PosNode& p = prog[i];
        auto a = [&](size_t k) { return v[static_cast<size_t>(p.in[k])]; };
        auto cmp = [&](bool r) { return (K::known(a(0)) && K::known(a(1))) ? (r ? 1.0 : 0.0) : kEvalNaN; };
        switch (p.kind) {
        case PosNode::Kind::Column: {
            const auto& col = nodeColumn(p.node, security);
            v[i] = bar < col.size() ? col[bar] : kEvalNaN;
            break;
        }
        case PosNode::Kind::BarsHeld: v[i] = barsHeld; break;
        case PosNode::Kind::Const: v[i] = p.value; break;
        case PosNode::Kind::Neg: v[i] = -a(0); break;
        case PosNode::Kind::Add: v[i] = a(0) + a(1); break;
        case PosNode::Kind::Sub: v[i] = a(0) - a(1); break;
        case PosNode::Kind::Mul: v[i] = a(0) * a(1); break;
        case PosNode::Kind::Div: v[i] = a(1) == 0 ? kEvalNaN : a(0) / a(1); break;
        case PosNode::Kind::Lt: v[i] = cmp(a(0) < a(1)); break;
        case PosNode::Kind::Le: v[i] = cmp(a(0) <= a(1)); break;
        case PosNode::Kind::Gt: v[i] = cmp(a(0) > a(1)); break;
        case PosNode::Kind::Ge: v[i] = cmp(a(0) >= a(1)); break;
        case PosNode::Kind::Eq: v[i] = cmp(a(0) == a(1)); break;
        case PosNode::Kind::Ne: v[i] = cmp(a(0) != a(1)); break;
        case PosNode::Kind::In:
            v[i] = (K::known(a(0)) && K::known(a(1)) && K::known(a(2))) ? ((a(1) <= a(0) && a(0) <= a(2)) ? 1.0 : 0.0) : kEvalNaN;
            break;
        case PosNode::Kind::And: case PosNode::Kind::Or: {
            double win = p.kind == PosNode::Kind::And ? 0.0 : 1.0;
            if (a(0) == win || a(1) == win) v[i] = win;
            else if (K::known(a(0)) && K::known(a(1))) v[i] = 1 - win;
            break;
        }
        case PosNode::Kind::Not: v[i] = K::known(a(0)) ? (a(0) == 0 ? 1.0 : 0.0) : kEvalNaN; break;
        }
        if (!std::isfinite(v[i])) v[i] = kEvalNaN;
    }
    return v.empty() ? kEvalNaN : v.back();
}

}  // namespace qm::engine::lang
