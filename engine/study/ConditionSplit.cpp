/*
 * Evaluates a market condition at daily closes and divides a run's days and trades by whether it
 * held, did not hold or was unknown. splitByCondition lists the closes to ask about,
 * conditionAtCloses answers for each by compiling the condition as the filter of a small scan, and
 * splitByStates draws the figures for each state. Between the last two steps the answers are moved
 * so that entry i belongs to the close before daily row i. That offset keeps a day from being
 * sorted by something known only at its own end.
 */
#include "engine/study/ConditionSplit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "engine/lang/Checker.h"
#include "engine/lang/Plan.h"
#include "engine/serve/ServeError.h"
#include "engine/sim/Calendars.h"
#include "engine/study/DailyReturns.h"

namespace qm::engine::study {

using core::RunBreakdown;

namespace {

// Minutes from midnight to the close, 960. Bars and clock both build their stamps as day * 1440
// plus this, so a bar and a clock entry of the same day carry the same stamp.
constexpr int64_t kCsCloseMinute = 16 * 60;

// Compares byte by byte, ignoring case. The casts are needed because toupper is undefined for
// negative char values.
bool csSameTicker(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// A security's visible daily bars in the language's form: prices in units, adjusted to the basis of
// its last bar (each split before a bar divides that bar's prices by its ratio), with the factor
// column the language uses to give values back point in time.
std::unique_ptr<lang::BarColumns> csBars(const data::OpenStore& open, size_t index) {
    // Prices are stored in millionths, hence the division by 1e6. For a 2 for 1 split, an earlier
    // close of 100 becomes 50 and that bar's volume doubles, so price times volume stays the same.
    const auto& store = *open.store();
    const auto& info = store.security(index);
    const data::BarColumns raw = open.visibleBars(index);
    auto b = std::make_unique<lang::BarColumns>();
    const auto calendars = sim::planCalendars(open);
    if (auto c = calendars->find(info.exchange); c != calendars->end()) b->calendar = c->second;
    const size_t n = raw.size();
    std::vector<double> factor(n, 1.0);
    bool split = false;
    for (const auto& a : info.actions) {
        // Skipping a ratio with a zero or negative part keeps the division below and the prices
        // divided by the factor well defined.
        if (a.kind != data::ActionKind::split || a.num <= 0 || a.den <= 0) continue;
        const double ratio = static_cast<double>(a.num) / static_cast<double>(a.den);
        // Stops at the first bar on or after the split, which relies on ascending dates. Several
        // splits multiply: a bar before both a 2 for 1 and a 3 for 1 gets the factor 6.
        for (size_t t = 0; t < n && raw.date[t] < a.date; ++t) factor[t] *= ratio;
        split = true;
    }
    for (size_t t = 0; t < n; ++t) {
        const double f = factor[t];
        b->day.push_back(raw.date[t]);
        b->stamp.push_back(static_cast<int64_t>(raw.date[t]) * 1440 + kCsCloseMinute);
        b->open.push_back(static_cast<double>(raw.open[t]) / 1e6 / f);
        b->high.push_back(static_cast<double>(raw.high[t]) / 1e6 / f);
        b->low.push_back(static_cast<double>(raw.low[t]) / 1e6 / f);
        b->close.push_back(static_cast<double>(raw.close[t]) / 1e6 / f);
        b->volume.push_back(static_cast<double>(raw.volume[t]) * f);
    }
    if (split) b->factor = factor;
    for (const auto& name : store.seriesNames()) {
        const auto s = store.series(name, index);
        std::vector<double> col(n, std::nan(""));
        // Bars and series are walked together in date order, so k never moves back. Only an exact
        // date match fills a cell; the other days stay NaN, and no value is carried forward.
        size_t k = 0;
        for (size_t t = 0; t < n; ++t) {
            while (k < s.date.size() && s.date[k] < raw.date[t]) ++k;
            if (k < s.date.size() && s.date[k] == raw.date[t]) col[t] = static_cast<double>(s.value[k]) / 1e6;
        }
        b->series[name] = std::move(col);
    }
    b->coin = info.kind == data::SecurityKind::crypto;
    return b;
}

// Compounds the returns and scales the result to a year. If 126 returns compound to 1.1 at 252
// days a year, the growth is 1.1^2 - 1 = 0.21. A product that is zero, negative or NaN has no such
// power and gives none.
std::optional<double> csGrowth(const std::vector<double>& rets, int64_t perYear) {
    if (rets.empty()) return std::nullopt;
    double g = 1.0;
    for (double r : rets) g *= 1.0 + r;
    if (!(g > 0)) return std::nullopt;
    return std::pow(g, static_cast<double>(perYear) / static_cast<double>(rets.size())) - 1.0;
}

}  // namespace

std::vector<std::optional<bool>> conditionAtCloses(const data::OpenStore& open, const std::string& condition,
                                                   const std::map<std::string, double>& params,
                                                   const std::vector<int32_t>& days) {
    using core::EngineErrorCode;
    if (open.store()->barMinutes() != 0)
        throw ServeError(EngineErrorCode::badRequest, "A run’s days can be split by a condition on daily data only.");
    // The condition as the filter of a scan, as it is checked.
    std::string text = "scan \"when\" {\n  universe all\n  filter " + condition + "\n";
    // The run's params are declared inside the scan, so the condition can use them by name.
    // Seventeen significant digits are enough to bring a double back exactly.
    for (const auto& [name, value] : params) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", value);
        text += "  param " + name + " = " + buf + "\n";
    }
    text += "}\n";
    lang::Analysis analysis = lang::analyse(text);
    std::optional<lang::Plan> plan;
    try {
        plan = lang::Plan::compile(analysis, params);
    } catch (const lang::PlanError& e) {
        throw ServeError(EngineErrorCode::badRequest, std::string("The condition can’t be evaluated: ") + e.what());
    }
    const int output = plan->output(lang::Role::Filter);
    if (output < 0) throw ServeError(EngineErrorCode::badRequest, "The condition can’t be evaluated.");

    // The days themselves are the clock the condition is read on; it has no security of its own.
    lang::BarColumns clock;
    // The price columns hold one NaN per day, which keeps them as long as the day column without
    // inventing a price for a security that does not exist.
    const double nan = std::nan("");
    for (int32_t d : days) {
        clock.day.push_back(d);
        clock.stamp.push_back(static_cast<int64_t>(d) * 1440 + kCsCloseMinute);
        for (auto* col : {&clock.open, &clock.high, &clock.low, &clock.close, &clock.volume}) col->push_back(nan);
    }
    // Owns the bars that the holders callback hands out as raw pointers, so it has to outlive the
    // evaluation. The unique_ptr keeps each address fixed while the vector grows.
    std::vector<std::unique_ptr<lang::BarColumns>> named;
    lang::PlanInputs inputs;
    inputs.securities.push_back({0, &clock, {}});
    inputs.holders = [&](std::string_view ticker) {
        // Every security that carried the ticker, with the days it did.
        std::vector<lang::TickerHolder> out;
        const auto& store = *open.store();
        for (size_t i = 0; i < store.size(); ++i) {
            const lang::BarColumns* bars = nullptr;
            for (const auto& t : store.security(i).tickers) {
                // A ticker first carried after the last day of the open data is left out.
                if (!csSameTicker(t.ticker, ticker) || t.from > open.through()) continue;
                // The bars are built at the first match only, so a security that carried the
                // ticker in two separate periods yields two holders with the same bars.
                if (!bars) {
                    named.push_back(csBars(open, i));
                    bars = named.back().get();
                }
                // A ticker still in use has no end day, and INT32_MAX leaves its period open.
                out.push_back({bars, t.from, t.to.value_or(INT32_MAX)});
            }
        }
        std::sort(out.begin(), out.end(), [](const lang::TickerHolder& a, const lang::TickerHolder& b) { return a.from < b.from; });
        return out;
    };
    const lang::Evaluation ev = plan->evaluate(inputs);
    const auto& values = ev.column(output, 0);
    std::vector<std::optional<bool>> out;
    for (size_t i = 0; i < days.size(); ++i) {
        // Column 0 is that of the clock, the only security passed in. A NaN, or a day beyond the
        // values, becomes unknown, and any other number than 0 counts as true.
        const double v = i < values.size() ? values[i] : nan;
        out.push_back(std::isnan(v) ? std::nullopt : std::optional<bool>(v != 0));
    }
    return out;
}

// Goes through the days and trades once for each state and takes only those that match. Since
// kindOf gives exactly one state, no day or trade is counted twice, and the trade counts of the
// three states add up to the run's trades.
RunBreakdown::ConditionSplit splitByStates(const core::RunFolder& run, const std::string& condition,
                                           const std::vector<std::optional<bool>>& stateBefore) {
    using Kind = RunBreakdown::ConditionSplit::State::Kind;
    auto kindOf = [](const std::optional<bool>& s) { return !s ? Kind::unknown : *s ? Kind::held : Kind::notHeld; };
    const DailyReturns r = DailyReturns::of(run);

    std::map<core::Day, int64_t> bench;
    if (run.benchmark)
        for (const auto& p : *run.benchmark) bench[p.day] = p.equity.micros;

    RunBreakdown::ConditionSplit split;
    split.condition = condition;
    for (Kind kind : {Kind::held, Kind::notHeld, Kind::unknown}) {
        RunBreakdown::ConditionSplit::State s;
        s.state = kind;
        std::vector<double> rets, benchRets;
        double exposure = 0;
        int64_t exposureDays = 0;
        for (size_t i = 0; i < run.daily.size() && i < stateBefore.size(); ++i) {
            if (kindOf(stateBefore[i]) != kind) continue;
            ++s.days;
            if (r.returns[i]) rets.push_back(*r.returns[i]);
            // The benchmark's return needs its level on both this row's day and the row before; if
            // either is missing the day is left out, so benchRets can be shorter than rets.
            if (i > 0 && run.benchmark) {
                auto a = bench.find(run.daily[i - 1].day), b = bench.find(run.daily[i].day);
                if (a != bench.end() && b != bench.end() && a->second > 0)
                    benchRets.push_back(static_cast<double>(b->second) / static_cast<double>(a->second) - 1.0);
            }
            const auto& d = run.daily[i];
            if (d.equity.micros > 0) {
                // Long and short are added by size rather than netted: 60 long and 30 short on an
                // equity of 100 is an exposure of 0.9.
                exposure += static_cast<double>(std::llabs(d.longValue.micros) + std::llabs(d.shortValue.micros)) /
                            static_cast<double>(d.equity.micros);
                ++exposureDays;
            }
        }
        s.growth = csGrowth(rets, r.perYear);
        if (run.benchmark) s.benchmarkGrowth = csGrowth(benchRets, r.perYear);
        s.sharpe = sharpeOf(rets, r.perYear);
        if (!rets.empty()) {
            // The days of one state are chained as if they followed each other. Starting at 1 lets
            // a loss on the very first day count: a return of -0.1 gives 1, 0.9 and a drawdown of
            // -0.1.
            std::vector<double> chain{1.0};
            for (double x : rets) chain.push_back(chain.back() * (1.0 + x));
            s.maxDrawdown = maxDrawdownOf(chain);
        }
        if (exposureDays > 0) s.exposure = exposure / static_cast<double>(exposureDays);

        // Orders filled at the next open or close were made at the close before the entry day;
        // those filled at the signal's own close, at the entry day's close.
        const size_t shift = run.assumptions.fill == core::FillTiming::sameCloseApprox ? 1 : 0;
        int64_t wins = 0, pnl = 0;
        for (const auto& t : run.trades) {
            auto it = std::lower_bound(run.daily.begin(), run.daily.end(), t.entryDay(),
                                       [](const core::DailyRow& row, const core::Day& d) { return row.day < d; });
            // For an entry on row 5 the state is stateBefore[5], the close of row 4; with the
            // shift it is stateBefore[6], the close of row 5 itself. An entry on the last row then
            // needs the extra entry at the end.
            const size_t i = static_cast<size_t>(it - run.daily.begin()) + shift;
            const bool onRow = it != run.daily.end() && it->day == t.entryDay() && i < stateBefore.size();
            // A trade whose entry day has no daily row, or whose state lies past the end of
            // stateBefore, is put with the unknown ones.
            if ((onRow ? kindOf(stateBefore[i]) : Kind::unknown) != kind) continue;
            ++s.trades;
            // The P&L includes open trades, while the win rate below rests on closed ones only,
            // where a result of exactly 0 is not a win.
            pnl += t.pnl.micros;
            if (!t.isOpen()) {
                ++s.closed;
                if (t.pnl.micros > 0) ++wins;
            }
        }
        if (s.closed > 0) s.winRate = static_cast<double>(wins) / static_cast<double>(s.closed);
        s.pnl = static_cast<double>(pnl) / 1e6;
        split.states.push_back(s);
    }
    split.note =
        "Each day goes with the condition at the close before it, and each trade with the condition at the close "
        "before its entry; unknown means a missing value or a day still inside the condition’s lookback.";
    return split;
}

RunBreakdown::ConditionSplit splitByCondition(const core::RunFolder& run, const data::OpenStore& open,
                                              const std::string& condition) {
    // The closes: the trading day before the run's first day, then every day of the run.
    std::vector<int32_t> days;
    // A run without daily rows asks for no closes, and a run that starts on the first trading day
    // of the data has no close before it.
    if (!run.daily.empty()) {
        const auto first = static_cast<int32_t>(run.daily.front().day.daysSinceEpoch());
        const auto trading = open.tradingDays();
        auto it = std::lower_bound(trading.begin(), trading.end(), first);
        if (it != trading.begin()) days.push_back(*(it - 1));
    }
    const bool hasBefore = !days.empty();
    for (const auto& d : run.daily) days.push_back(static_cast<int32_t>(d.day.daysSinceEpoch()));
    const auto values = conditionAtCloses(open, condition, run.params.value_or(std::map<std::string, double>{}), days);
    // With the close before the first day, values[i] is the close before row i; without it,
    // values[i] is row i's own close and the first row's state is unknown.
    // One more entry holds the state at the last day's close.
    std::vector<std::optional<bool>> before(run.daily.size() + 1);
    // With rows d1 and d2 and an earlier close d0, before is the values at d0, d1, d2. Without d0
    // it is unknown, then the values at d1 and d2.
    for (size_t i = 0; i <= run.daily.size(); ++i) {
        if (hasBefore) before[i] = values[i];
        else if (i > 0) before[i] = values[i - 1];
    }
    return splitByStates(run, condition, before);
}

}  // namespace qm::engine::study
