/*
 * Works out what a side-by-side view of runs shows and how it is worded. The digests are first
 * reduced to plain findings: parameters that differ, distinguishing labels, issues that make the
 * runs hard to compare, and metric rows with their best values. Daily equity becomes growth curves
 * with axis domains and ticks, and slots keep a run's colour steady while the selection changes.
 * The text functions in the second half turn those findings into cells, data names and warning
 * lines. Values stay tied to their run by position, so lists passed between these steps must keep
 * the order of the runs.
 */
#include "kit/Results/ChartScale.h"
#include "kit/History/RunComparison.h"

#include <algorithm>
#include <cmath>
#include <set>
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Design/IcuText.h"
#include "kit/History/ComparisonText.h"

namespace qm::kit {

namespace {

// Keeps the order of first appearance, which a set would not, so fingerprints and engine versions
// are listed in the order of the compared runs.
std::vector<std::string> comparisonDistinct(const std::vector<std::string>& items) {
    std::vector<std::string> out;
    for (const auto& s : items)
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    return out;
}

}  // namespace

const std::vector<ComparedMetric>& ComparedMetrics::all() {
    using M = ComparedMetric;
    // This order is the order of the table's rows, and opensGroup relies on it: moving a metric
    // across one of its group openers puts it in another group.
    static const std::vector<ComparedMetric> metrics{
        M::totalReturn, M::cagr,     M::maxDrawdown,  M::sharpe,     M::sortino,     M::mar,
        M::ulcerIndex,  M::longestDrawdown, M::exposure, M::trades,  M::winRate,     M::profitFactor,
        M::expectancy,  M::avgBarsHeld, M::benchmarkCagr, M::beta,   M::correlation};
    return metrics;
}

std::string ComparedMetrics::rawValue(ComparedMetric m) {
    // Indexed by the enumerator's value, so the names must stand in the order in which the enum
    // declares its cases. A metric added to the enum needs an entry here, in the titles and in the
    // list of all metrics.
    static const char* names[] = {"totalReturn", "cagr",     "maxDrawdown", "sharpe",       "sortino",
                                  "mar",         "ulcerIndex", "longestDrawdown", "exposure", "trades",
                                  "winRate",     "profitFactor", "expectancy", "avgBarsHeld", "benchmarkCagr",
                                  "beta",        "correlation"};
    return names[int(m)];
}

// Searches the list of all metrics by raw name, so it accepts exactly what rawValue gives for
// them; an unknown name gives none rather than a default.
std::optional<ComparedMetric> ComparedMetrics::named(const std::string& raw) {
    for (auto m : all())
        if (rawValue(m) == raw) return m;
    return std::nullopt;
}

std::string ComparedMetrics::title(ComparedMetric m) {
    static const char* titles[] = {"Total return", "CAGR",         "Max drawdown",  "Sharpe",        "Sortino",
                                   "MAR",          "Ulcer index",  "Longest drawdown", "Exposure",    "Trades",
                                   "Win rate",     "Profit factor", "Expectancy",   "Avg bars held", "Benchmark CAGR",
                                   "Beta",         "Correlation"};
    return titles[int(m)];
}

ComparedMetrics::Unit ComparedMetrics::unit(ComparedMetric m) {
    using M = ComparedMetric;
    switch (m) {
        case M::totalReturn: case M::cagr: case M::benchmarkCagr: return Unit::signedPercent;
        case M::maxDrawdown: case M::exposure: case M::winRate: return Unit::percent;
        case M::longestDrawdown: return Unit::days;
        case M::trades: return Unit::count;
        case M::expectancy: return Unit::dollars;
        case M::avgBarsHeld: return Unit::decimal;
        // Sharpe, Sortino, MAR, ulcer index, profit factor, beta and correlation end up here. A
        // new metric does too until it gets its own case.
        default: return Unit::ratio;
    }
}

std::optional<ComparedMetrics::Better> ComparedMetrics::better(ComparedMetric m) {
    using M = ComparedMetric;
    switch (m) {
        case M::ulcerIndex: case M::longestDrawdown: return Better::lower;
        // These describe a run rather than rate it, so metricRows marks no best value for them.
        case M::exposure: case M::trades: case M::avgBarsHeld: case M::benchmarkCagr: case M::beta:
        case M::correlation: return std::nullopt;
        default: return Better::higher;
    }
}

std::optional<double> ComparedMetrics::value(ComparedMetric m, const core::Metrics& x) {
    using M = ComparedMetric;
    switch (m) {
        case M::totalReturn: return x.totalReturn;
        case M::cagr: return x.cagr;
        case M::maxDrawdown: return x.maxDrawdown;
        case M::sharpe: return x.sharpe;
        case M::sortino: return x.sortino;
        case M::mar: return x.mar;
        case M::ulcerIndex: return x.ulcerIndex;
        case M::longestDrawdown: return double(x.longestDrawdownDays);
        case M::exposure: return x.exposure;
        // Open trades count as well as closed ones, so 12 closed and 1 open give 13.
        case M::trades: return double(x.closedTrades + x.openTrades);
        case M::winRate: return x.winRate;
        case M::profitFactor: return x.profitFactor;
        case M::expectancy: return x.expectancy;
        case M::avgBarsHeld: return x.avgBarsHeld;
        case M::benchmarkCagr: return x.benchmarkCagr;
        case M::beta: return x.beta;
        case M::correlation: return x.correlation;
    }
    return std::nullopt;
}

// Gathers every parameter name of the runs, then keeps those whose values are not all present and
// equal. Each kept entry has one value per run, in run order, empty where the run lacks the
// parameter; labels indexes into it by run.
std::vector<RunComparison::ParamDiff> RunComparison::paramDiffs() const {
    std::set<std::string> names;
    for (const auto& r : runs)
        if (r.params)
            for (const auto& [n, v] : *r.params) names.insert(n);
    std::vector<ParamDiff> out;
    for (const auto& n : names) {
        ParamDiff d{n, {}};
        for (const auto& r : runs) {
            std::optional<double> v;
            if (r.params)
                if (auto it = r.params->find(n); it != r.params->end()) v = it->second;
            d.values.push_back(v);
        }
        // A missing value counts as a difference: 10, 10 and none keeps the parameter, while 10,
        // 10 and 10 drops it. A single run therefore has a difference in none of its parameters.
        bool same = true;
        for (const auto& v : d.values)
            same = same && v && d.values.front() && *v == *d.values.front();
        if (!same) out.push_back(std::move(d));
    }
    return out;
}

// Builds each label in stages, adding only what is needed to tell runs apart: the script if asked
// for, the differing parameters, then the data or the time, and last a number. A single run
// without its script gets an empty label, as nothing differs.
std::vector<std::string> RunComparison::labels(const std::vector<std::string>& scripts,
                                               const std::vector<std::string>& times, bool includeScript) const {
    const size_t n = runs.size();
    std::vector<std::vector<std::string>> pieces(n);
    const auto diffs = paramDiffs();
    for (size_t i = 0; i < n; ++i) {
        if (includeScript && i < scripts.size()) pieces[i].push_back(scripts[i]);
        for (const auto& d : diffs)
            if (d.values[i]) pieces[i].push_back(d.name + " " + RunDigest::paramValue(*d.values[i]));
    }
    // Groups the runs whose pieces are the same so far and returns only groups of two or more. The
    // groups are a finished copy, so the loops below can add pieces without disturbing the
    // grouping they walk through.
    auto collisions = [&] {
        std::vector<std::vector<size_t>> groups;
        std::vector<bool> seen(n, false);
        for (size_t i = 0; i < n; ++i) {
            if (seen[i]) continue;
            std::vector<size_t> g{i};
            for (size_t j = i + 1; j < n; ++j)
                if (!seen[j] && pieces[j] == pieces[i]) g.push_back(j);
            for (size_t k : g) seen[k] = true;
            if (g.size() >= 2) groups.push_back(g);
        }
        return groups;
    };
    for (const auto& g : collisions()) {
        std::vector<std::string> prints;
        for (size_t i : g) prints.push_back(runs[i].manifest.dataFingerprint);
        // The data tells the group apart only if no two of its runs share a fingerprint. With
        // fingerprints A, A and B, all three get their times instead.
        const bool allDifferent = std::set<std::string>(prints.begin(), prints.end()).size() == g.size();
        const auto data = ComparisonText::dataLabels(prints, dataNames, dataLastDays);
        for (size_t k = 0; k < g.size(); ++k) {
            const size_t i = g[k];
            if (allDifferent)
                pieces[i].push_back(data[k]);
            else
                pieces[i].push_back(i < times.size() ? times[i] : std::string());
        }
    }
    // Looks again, since times can be equal or absent. The number is the run's place in the whole
    // comparison, not in its group: if the first and third runs still collide, they get #1 and #3.
    for (const auto& g : collisions())
        for (size_t i : g) pieces[i].push_back('#' + std::to_string(i + 1));
    std::vector<std::string> out;
    for (const auto& p : pieces) {
        std::string label;
        for (size_t k = 0; k < p.size(); ++k) label += (k ? " \u00b7 " : "") + p[k];
        out.push_back(label);
    }
    return out;
}

// Reports at most one issue for each of data, settings and engine, in that order, and only where
// at least two distinct values occur among the runs.
std::vector<RunComparison::Issue> RunComparison::issues() const {
    std::vector<Issue> out;
    std::vector<std::string> prints, hashes, engines;
    for (const auto& r : runs) {
        prints.push_back(r.manifest.dataFingerprint);
        hashes.push_back(r.manifest.configHash);
        engines.push_back(r.manifest.engineVersion);
    }
    prints = comparisonDistinct(prints);
    if (prints.size() >= 2) {
        // All the distinct fingerprints must be among the known updates for the milder kind; a
        // single one outside them makes it plain different data.
        const bool updated = !updates.empty() && std::all_of(prints.begin(), prints.end(),
                                                             [&](const std::string& p) { return updates.count(p) > 0; });
        out.push_back(Issue{updated ? Issue::Kind::updatedData : Issue::Kind::data, prints});
    }
    if (comparisonDistinct(hashes).size() >= 2) {
        const bool allSettings = std::all_of(runs.begin(), runs.end(), [](const RunDigest& r) { return r.settings.has_value(); });
        // Without the settings of every run the differing keys can't be named, so the issue
        // carries no items, and its line speaks of config hashes instead.
        if (!allSettings) {
            out.push_back(Issue{Issue::Kind::settings, {}});
        } else {
            std::set<std::string> keys;
            for (const auto& r : runs)
                for (const auto& [k, v] : *r.settings) keys.insert(k);
            std::vector<std::string> differing;
            for (const auto& k : keys) {
                // Optional, so that a key absent from one run differs from the same key present in
                // another. The separate flag is needed because the first run's value may itself be
                // absent.
                std::optional<core::JSONValue> first;
                bool firstSet = false, same = true;
                for (const auto& r : runs) {
                    std::optional<core::JSONValue> v;
                    if (auto it = r.settings->find(k); it != r.settings->end()) v = it->second;
                    if (!firstSet) {
                        first = v;
                        firstSet = true;
                    } else if (v != first) {
                        same = false;
                    }
                }
                if (!same) differing.push_back(k);
            }
            // When the hashes differ but every setting compares equal, no issue is raised.
            if (!differing.empty()) out.push_back(Issue{Issue::Kind::settings, differing});
        }
    }
    engines = comparisonDistinct(engines);
    if (engines.size() >= 2) out.push_back(Issue{Issue::Kind::engine, engines});
    return out;
}

// Makes one row per metric that at least one run has, with an empty value for a run lacking it.
// Best holds run positions, not values, so ties for the best are all kept.
std::vector<RunComparison::MetricRow> RunComparison::metricRows() const {
    std::vector<MetricRow> out;
    for (auto m : ComparedMetrics::all()) {
        MetricRow row{m, {}, {}};
        bool any = false;
        for (const auto& r : runs) {
            std::optional<double> v;
            if (r.metrics) v = ComparedMetrics::value(m, *r.metrics);
            any = any || v.has_value();
            row.values.push_back(v);
        }
        // Skipping the row here also guarantees that the list of present values below is not empty
        // when its front is read.
        if (!any) continue;
        const auto better = ComparedMetrics::better(m);
        std::vector<double> present;
        for (const auto& v : row.values)
            if (v) present.push_back(*v);
        const bool allEqual = std::all_of(present.begin(), present.end(), [&](double v) { return v == present.front(); });
        // A best needs a rival: a lone value, or values that are all equal, get no mark.
        if (better && present.size() >= 2 && !allEqual) {
            const double target = *better == ComparedMetrics::Better::higher
                                      ? *std::max_element(present.begin(), present.end())
                                      : *std::min_element(present.begin(), present.end());
            for (size_t i = 0; i < row.values.size(); ++i)
                if (row.values[i] && *row.values[i] == target) row.best.insert(i);
        }
        out.push_back(std::move(row));
    }
    return out;
}

// Growth is each day's equity as a multiple of the first day's, so a curve starts at 1: equity of
// 100, 110 and 95 gives 1, 1.1 and 0.95. A first equity of zero can't be divided by and gives an
// empty curve.
std::vector<GrowthPoint> GrowthCurve::make(const std::vector<core::DailyRow>& rows) {
    if (rows.empty() || rows.front().equity.micros == 0) return {};
    const double base = double(rows.front().equity.micros);
    std::vector<GrowthPoint> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(GrowthPoint{r.day, double(r.equity.micros) / base});
    return out;
}

// Finds one domain that covers all the curves. Without any point, or once a value is zero or less,
// there is no logarithm to plot and the answer is none.
std::optional<GrowthCurve::Domain> GrowthCurve::logDomain(const std::vector<std::vector<GrowthPoint>>& curves) {
    std::optional<double> lo, hi;
    for (const auto& c : curves)
        for (const auto& p : c) {
            lo = lo ? std::min(*lo, p.growth) : p.growth;
            hi = hi ? std::max(*hi, p.growth) : p.growth;
        }
    if (!lo || *lo <= 0) return std::nullopt;
    // The margin is 4% of the span on the log axis. From 1 to 2 it is 0.04 × 0.693, about 0.028,
    // giving a domain of about 0.973 to 2.056. The floor of 0.01 keeps a flat curve from getting a
    // domain of no height.
    double margin = 0.04 * std::log(*hi / *lo);
    if (margin <= 0.01) margin = 0.01;
    return Domain{*lo * std::exp(-margin), *hi * std::exp(margin)};
}

// Tries powers of two, the 1-2-5 series and powers of ten, and falls back to even steps when none
// fits. The result is ascending and lies within the domain; a domain that is empty, infinite or
// not above zero gives no ticks.
std::vector<double> GrowthCurve::logTicks(const Domain& d) {
    const double a = d.lower, b = d.upper;
    if (!(a > 0 && a < b) || !std::isfinite(a) || !std::isfinite(b)) return {};
    constexpr size_t most = 8;
    // Within the domain, allowing for the rounding of its ends.
    auto inside = [&](double t) { return t >= a * (1 - 1e-12) && t <= b * (1 + 1e-12); };
    auto collect = [&](const std::vector<double>& multiples, double base) {
        std::vector<double> out;
        // One power more than needed at either end covers rounding in the logarithms; values
        // outside the domain are dropped anyway.
        const int first = int(std::floor(std::log(a) / std::log(base))) - 1;
        const int last = int(std::ceil(std::log(b) / std::log(base))) + 1;
        // Stopping after more than 64 values bounds the work on a huge domain and loses nothing,
        // since a series of more than eight ticks is rejected below.
        for (int k = first; k <= last && out.size() <= 64; ++k)
            for (double m : multiples) {
                const double t = m * std::pow(base, k);
                if (inside(t)) out.push_back(t);
            }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    };
    // Of the progressions with three to eight ticks inside, the one whose ends come nearest the
    // domain's (on the log axis); doublings first on a tie.
    std::vector<double> best;
    double bestGap = 0;
    for (const auto& ticks : {collect({1}, 2), collect({1, 2, 5}, 10), collect({1}, 10)}) {
        if (ticks.size() < 3 || ticks.size() > most) continue;
        // The gap is what the domain leaves uncovered at both ends. From 0.9 to 9, doublings give
        // 1, 2, 4, 8 with a gap of about 0.22, while 1, 2, 5 leaves about 0.69 and powers of ten
        // give a single tick, so the doublings win.
        const double gap = std::log(b / ticks.back()) + std::log(ticks.front() / a);
        if (best.empty() || gap < bestGap - 1e-9) {
            best = ticks;
            bestGap = gap;
        }
    }
    if (!best.empty()) return best;
    // A narrow range: round values on an even step.
    std::vector<double> linear = ChartScale::linearTicks({a, b}, 4);
    linear.erase(std::remove_if(linear.begin(), linear.end(), [&](double t) { return !inside(t); }), linear.end());
    return linear;
}

// Frees the slots of runs no longer selected before handing out any, so a newcomer can take one at
// once while the others keep theirs. With A, B, C in slots 0, 1, 2, replacing B by D puts D in
// slot 1.
void SeriesSlots::update(const std::set<std::string>& selected, const std::vector<std::string>& order) {
    for (auto it = taken.begin(); it != taken.end();) it = selected.count(it->first) ? std::next(it) : taken.erase(it);
    std::set<int> used;
    for (const auto& [n, s] : taken) used.insert(s);
    std::vector<int> free;
    for (int s = 0; s < capacity; ++s)
        if (!used.count(s)) free.push_back(s);
    size_t next = 0;
    for (const auto& name : order) {
        if (!selected.count(name) || taken.count(name)) continue;
        // Selected runs beyond the capacity get no slot; those earlier in the order are served
        // first.
        if (next >= free.size()) break;
        taken[name] = free[next++];
    }
}

bool SeriesSlots::dashed(int slot) {
    // The double remainder brings a negative slot into 0 to 7 too: -1 becomes 7.
    const int s = ((slot % 8) + 8) % 8;
    return s == 1 || s == 2 || s == 4 || s == 5;
}

// The map is sorted by name, so the pairs are turned round to sort by slot.
std::vector<std::string> SeriesSlots::ordered() const {
    std::vector<std::pair<int, std::string>> bySlot;
    for (const auto& [n, s] : taken) bySlot.emplace_back(s, n);
    std::sort(bySlot.begin(), bySlot.end());
    std::vector<std::string> out;
    for (const auto& [s, n] : bySlot) out.push_back(n);
    return out;
}

}  // namespace qm::kit

// ---- What the comparison view writes ----
namespace qm::kit::ComparisonText {

namespace {

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) {
        if (!out.empty()) out += ", ";
        out += i;
    }
    return out;
}


// A whole number cut toward zero with the locale's grouping; "—" when it is no such number.
std::string whole(double v, const QLocale& locale) {
    // The bound lies just under the largest 64-bit integer, about 9.22e18. The days case relies on
    // this check before it converts to an integer.
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return Format::dash;
    return IcuText::number(std::trunc(v), IcuText::NumberSpec{IcuText::NumberStyle::plain, 0, 0, false, {}}, locale);
}

}  // namespace

// With a currency the value is written as an amount of money, without one as a plain multiple with
// two fraction digits.
std::string growth(std::optional<double> value, const std::optional<core::Currency>& currency, const QLocale& locale) {
    if (currency) return Format::dollars(value, *currency, true, locale);
    return Format::ratio(value, 2, locale);
}

// Gives none both for runs in mixed currencies and for no runs at all.
std::optional<core::Currency> commonCurrency(const std::vector<ComparedRun>& runs) {
    std::set<core::Currency> all;
    for (const auto& r : runs) all.insert(r.digest.currency());
    if (all.size() != 1) return std::nullopt;
    return *all.begin();
}

GrowthCurve::Domain linearDomain(const std::vector<std::vector<GrowthPoint>>& curves) {
    // Starting from 1 keeps the starting level in view even if every curve stays above or below
    // it. Curves from 0.8 to 1.4 get a margin of 0.03, so 0.77 to 1.43; no curves at all give 0.99
    // to 1.01.
    double lo = 1, hi = 1;
    for (const auto& c : curves)
        for (const auto& p : c) {
            if (!std::isfinite(p.growth)) continue;
            lo = std::min(lo, p.growth);
            hi = std::max(hi, p.growth);
        }
    double margin = 0.05 * (hi - lo);
    if (margin <= 0.01) margin = 0.01;
    return {lo - margin, hi + margin};
}

std::vector<double> linearTicks(const GrowthCurve::Domain& domain) {
    // The labels have two fraction digits: a step finer than a cent would print some of them alike.
    for (int count = 5; count > 1; --count) {
        auto ticks = ChartScale::linearTicks({domain.lower, domain.upper}, count);
        const auto step = ChartScale::step(ticks);
        if (!step || ChartScale::decimals(*step) <= 2) return ticks;
    }
    // Reached when every tick count asked for gave a step finer than a cent: each whole cent in
    // the domain becomes a tick. The small allowance keeps an end such as 0.99 from being lost to
    // rounding.
    std::vector<double> cents;
    for (double c = std::ceil(domain.lower * 100 - 1e-9); c <= std::floor(domain.upper * 100 + 1e-9); ++c)
        cents.push_back(c / 100);
    return cents;
}

std::string settingName(const std::string& key) {
    static const std::vector<std::pair<std::string, std::string>> names{
        {"start", "start date"},       {"end", "end date"},           {"initial_cash", "initial cash"},
        {"exposure", "exposure limits"}, {"volume_cap", "volume cap"}, {"tick", "tick size"},
        {"cash_rate", "cash rate"},    {"margin_rate", "margin rate"}, {"short_rebate", "short rebate"},
        {"borrow", "borrow cost"},     {"delisting", "delisting haircuts"}};
    for (const auto& [k, name] : names)
        if (k == key) return name;
    // A key not in the list is still readable: its underscores become spaces.
    std::string out = key;
    std::replace(out.begin(), out.end(), '_', ' ');
    return out;
}

namespace {

// Whether a unit's figures carry fraction digits that can be added to tell two values apart.
bool fractional(ComparedMetrics::Unit unit) {
    using U = ComparedMetrics::Unit;
    return unit == U::percent || unit == U::signedPercent || unit == U::ratio || unit == U::decimal;
}

// A metric's cell with `extra` fraction digits beyond its unit's usual ones (figures with none to
// add are as usual).
std::string cellWith(std::optional<double> value, ComparedMetrics::Unit unit, const core::Currency& currency, int extra,
                     const QLocale& locale) {
    if (!value) return Format::dash;
    using U = ComparedMetrics::Unit;
    switch (unit) {
        case U::percent: return Format::percent(value, 1 + extra, locale);
        case U::signedPercent: return Format::signedPercent(value, 1 + extra, locale);
        case U::ratio: return Format::ratio(value, 2 + extra, locale);
        case U::count: return whole(*value, locale);
        case U::days: {
            // A span of days reads as everywhere else: "1 day", "630 days".
            if (whole(*value, locale) == Format::dash) return Format::dash;
            // The cut toward zero matches the one in whole, so 630.9 reads as 630 days.
            return IcuText::counted(static_cast<int64_t>(std::trunc(*value)), "day", "days", locale);
        }
        case U::dollars: return Format::dollars(value, currency, true, locale);
        case U::decimal: return Format::ratio(value, 1 + extra, locale);
    }
    return Format::dash;
}

}  // namespace

// Writes a metric's cells and decides which to mark as best. Marks follow the text shown rather
// than the raw values, so that cells reading the same are never marked differently.
std::vector<MetricCell> cells(const RunComparison::MetricRow& row, const std::vector<core::Currency>& currencies,
                              const QLocale& locale) {
    const auto unit = ComparedMetrics::unit(row.metric);
    auto currencyOf = [&](size_t i) {
        if (i < currencies.size()) return currencies[i];
        // A run beyond the list of currencies takes the first one, or US dollars when the list is
        // empty.
        return currencies.empty() ? core::Currency::usd() : currencies.front();
    };
    auto texts = [&](int extra) {
        std::vector<std::string> out;
        for (size_t i = 0; i < row.values.size(); ++i) out.push_back(cellWith(row.values[i], unit, currencyOf(i), extra, locale));
        return out;
    };
    // A best value reads like one that is not best.
    auto blurred = [&](const std::vector<std::string>& t) {
        for (size_t i : row.best)
            for (size_t j = 0; j < t.size(); ++j)
                if (i < t.size() && !row.best.count(j) && row.values[j] && t[i] == t[j]) return true;
        return false;
    };
    // The fewest added digits that tell the best apart; where none do, the usual digits.
    auto shown = texts(0);
    // Sharpe ratios of 1.234 and 1.231 both read 1.23, so one more digit is tried and tells them
    // apart. Where two more digits don't help either, the usual text stays. Counts, days and
    // dollars skip this.
    for (int extra = 1; fractional(unit) && extra <= 2 && blurred(shown); ++extra) {
        auto more = texts(extra);
        if (!blurred(more)) shown = std::move(more);
    }

    std::set<std::string> bestTexts;
    for (size_t i : row.best)
        if (i < shown.size()) bestTexts.insert(shown[i]);
    std::vector<MetricCell> out;
    size_t present = 0, marked = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        // A cell that still reads like a best one is marked along with it.
        const bool best = row.values[i] && bestTexts.count(shown[i]) > 0;
        present += row.values[i] ? 1 : 0;
        marked += best ? 1 : 0;
        out.push_back(MetricCell{shown[i], best});
    }
    // When every value present carries the mark it says nothing, so all marks are taken off.
    if (marked == present)
        for (auto& c : out) c.best = false;
    return out;
}

std::string cell(std::optional<double> value, ComparedMetrics::Unit unit, const core::Currency& currency,
                 const QLocale& locale) {
    return cellWith(value, unit, currency, 0, locale);
}

bool opensGroup(ComparedMetric metric) {
    // Together with the order of all metrics this makes five groups: returns, risk, activity,
    // trade quality and benchmark.
    return metric == ComparedMetric::maxDrawdown || metric == ComparedMetric::exposure ||
           metric == ComparedMetric::winRate || metric == ComparedMetric::benchmarkCagr;
}

// Names each fingerprint's data, adding a last day or part of the fingerprint only where different
// data would read the same. The result has one label per fingerprint given, in the same order.
std::vector<std::string> dataLabels(const std::vector<std::string>& prints,
                                    const std::map<std::string, std::string>& dataNames,
                                    const std::map<std::string, core::Day>& lastDays, const QLocale& locale) {
    std::vector<std::string> out;
    for (const auto& p : prints) {
        const auto named = dataNames.find(p);
        out.push_back(named != dataNames.end() ? named->second : std::string("not in the library"));
    }
    auto lastDay = [&](size_t i) -> std::optional<core::Day> {
        const auto found = lastDays.find(prints[i]);
        return found == lastDays.end() ? std::nullopt : std::optional(found->second);
    };
    // Changes go into a copy, because later entries must still be compared with the plain names.
    std::vector<std::string> told = out;
    for (size_t i = 0; i < out.size(); ++i) {
        bool alike = false, sameDay = false;
        for (size_t j = 0; j < out.size(); ++j) {
            // The same fingerprint twice is the same data, so its labels may stay alike.
            if (i == j || out[i] != out[j] || prints[i] == prints[j]) continue;
            alike = true;
            // An unknown last day counts as a shared one, so the day is read below only when it
            // exists. Two entries named "Daily" ending on different days get their days; ending on
            // the same day, they get the first eight characters of their fingerprints.
            sameDay = sameDay || !lastDay(i) || lastDay(i) == lastDay(j);
        }
        if (!alike) continue;
        told[i] = out[i] + " (" + (sameDay ? prints[i].substr(0, 8) : "to " + DateText::day(*lastDay(i), locale)) + ")";
    }
    return told;
}

// Turns one finding of issues into the parts of a warning line. The two data kinds also carry the
// full fingerprints, since their labels may show only names or shortened prints.
IssueLine line(const RunComparison::Issue& issue, const std::map<std::string, std::string>& dataNames,
               const std::map<std::string, core::Day>& lastDays, const QLocale& locale) {
    using K = RunComparison::Issue::Kind;
    const std::string prints = "Data fingerprints: " + joined(issue.items);
    switch (issue.kind) {
        case K::data:
            return {"Different data:", " " + joined(dataLabels(issue.items, dataNames, lastDays, locale)), "", "", prints};
        case K::updatedData:
            return {"Updated data:",
                    " the project\u2019s data before and after an update (" +
                        joined(dataLabels(issue.items, dataNames, lastDays, locale)) + "), so the runs end on different days",
                    "", "", prints};
        case K::settings: {
            // No items means that some run's settings were absent, so only the differing hashes
            // can be reported.
            if (issue.items.empty()) return {"Different settings:", " their config hashes differ", "", ""};
            std::vector<std::string> names;
            for (const auto& k : issue.items) names.push_back(settingName(k));
            return {"Different settings:", " " + joined(names), "", ""};
        }
        case K::engine: return {"Different engine versions:", " ", joined(issue.items), ""};
    }
    return {};
}

}  // namespace qm::kit::ComparisonText
