/*
 * Reduces each line's daily tallies to the figures of the run and of its periods. The days are
 * first mapped to periods, then each tally's counts and samples are gathered per period, and its
 * kind decides which of them are read and which fields of the result are filled. A period with
 * nothing to divide by stays empty rather than showing 0.
 */
#include "engine/sim/LineStats.h"

#include <algorithm>

#include "engine/sim/LinePeriods.h"
#include "engine/sim/LineValues.h"

namespace qm::engine::sim {

core::LineResults buildLineResults(std::span<const data::DayNumber> days, std::vector<LineTally>& tallies) {
    using K = LineTally::Kind;
    core::LineResults r;
    if (days.empty()) return r;
    r.first = data::dayOf(days.front());
    r.last = data::dayOf(days.back());
    r.days = static_cast<int64_t>(days.size());
    const auto periods = linePeriods(days);
    const auto periodOf = periodOfDays(days, periods);
    r.periods = periods;
    const size_t np = periods.size();
    for (auto& t : tallies) {
        core::LineResults::Line l;
        l.line = t.line;
        // Keeps the range from ending before it starts when the tally's last line was left at 0.
        l.lastLine = std::max(t.line, t.lastLine);
        l.statement = t.statement;
        l.name = t.name;
        // Per-period sums of perDay and base (or the samples), for the kinds that have them.
        std::vector<double> sum(np, 0), base(np, 0), count(np, 0);
        std::vector<std::vector<double>> samples(np);
        // Days beyond the shorter of the two lists are left out, so the averages below divide by n
        // and not by the run's length.
        const size_t n = std::min(days.size(), t.perDay.size());
        for (size_t k = 0; k < n; ++k) {
            const size_t p = periodOf[k];
            sum[p] += static_cast<double>(t.perDay[k]);
            base[p] += static_cast<double>(t.base[k]);
            count[p] += 1;
            // Kinds that gather no samples have an empty list here, so the index is checked first.
            if (k < t.samples.size())
                samples[p].insert(samples[p].end(), t.samples[k].begin(), t.samples[k].end());
        }
        std::vector<std::optional<double>> by(np);
        switch (t.kind) {
        case K::plain: break;
        case K::universe: {
            // The minimum starts at the largest value so that the first day replaces it; with no
            // days, 0 is reported in its place.
            int64_t total = 0, lo = INT64_MAX, hi = 0;
            for (size_t k = 0; k < n; ++k) {
                total += t.perDay[k];
                lo = std::min(lo, t.perDay[k]);
                hi = std::max(hi, t.perDay[k]);
            }
            // Adds up across the universe lines, unlike the other figures, which stay with their
            // own line.
            r.memberDays += total;
            l.members = core::LineResults::Members{n ? static_cast<double>(total) / static_cast<double>(n) : 0.0,
                                                   n ? lo : 0, hi};
            l.securities = t.securities;
            for (size_t p = 0; p < np; ++p)
                if (count[p] > 0) by[p] = sum[p] / count[p];
            break;
        }
        case K::share: {
            double hits = 0, all = 0;
            for (size_t p = 0; p < np; ++p) {
                hits += sum[p];
                all += base[p];
                if (base[p] > 0) by[p] = sum[p] / base[p];
            }
            // The run's share is weighted by member days, not averaged over periods: 1 of 2 and 2
            // of 8 give 3 of 10, or 0.3, where the mean of the two shares would be 0.375.
            if (all > 0) l.share = hits / all;
            break;
        }
        case K::values:
        case K::gap: {
            // The samples are pooled because the run's median can't be worked out from the medians
            // of its periods.
            std::vector<double> all;
            for (size_t p = 0; p < np; ++p) {
                all.insert(all.end(), samples[p].begin(), samples[p].end());
                by[p] = medianOf(samples[p]);
            }
            if (t.kind == K::values) {
                l.values = summariseValues(all);
            } else {
                core::LineResults::FillGap g;
                g.entries = static_cast<int64_t>(all.size());
                g.median = medianOf(all);
                l.gap = g;
            }
            break;
        }
        case K::signals: {
            int64_t signals = 0, withSignals = 0;
            for (size_t k = 0; k < n; ++k) {
                signals += t.perDay[k];
                withSignals += t.perDay[k] > 0 ? 1 : 0;
            }
            l.entrySignals = signals;
            l.days = withSignals;
            // A sum needs no divisor, so a period without signals shows 0 and not an empty figure.
            for (size_t p = 0; p < np; ++p) by[p] = sum[p];
            break;
        }
        case K::crowded: {
            int64_t crowded = 0;
            for (size_t k = 0; k < n; ++k) crowded += t.perDay[k];
            // Each crowded day is tallied as 1, so the sum is a number of days.
            l.crowdedDays = crowded;
            for (size_t p = 0; p < np; ++p) by[p] = sum[p];
            break;
        }
        // Days without a position count as 0 in the average, which is therefore over all n days
        // and not just the invested ones.
        case K::positions: {
            int64_t total = 0, hi = 0;
            for (size_t k = 0; k < n; ++k) {
                total += t.perDay[k];
                hi = std::max(hi, t.perDay[k]);
            }
            l.positions = core::LineResults::Positions{n ? static_cast<double>(total) / static_cast<double>(n) : 0.0, hi};
            for (size_t p = 0; p < np; ++p)
                if (count[p] > 0) by[p] = sum[p] / count[p];
            break;
        }
        }
        // Plain lines count nothing, so their per-period list is left unset instead of holding
        // empty entries.
        if (t.kind != K::plain) l.byPeriod = std::move(by);
        r.lines.push_back(std::move(l));
    }
    return r;
}

}  // namespace qm::engine::sim
