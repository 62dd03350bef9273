#pragma once
// Value ranges, tick values and label decimals for the application's charts.
#include <optional>
#include <vector>

namespace qm::kit {

// A closed range lower...upper of numbers.
struct ClosedRange {
    double lower = 0;
    double upper = 0;
    friend bool operator==(const ClosedRange&, const ClosedRange&) = default;
};

namespace ChartScale {

// The finite values' range padded by `padding` × its span at each end; with `includesZero` the
// range takes in 0 and an end at 0 gets no pad. A single value v gets ±1 when 0, else ±|v|/100.
// No finite value: 0...1.
ClosedRange linearDomain(const std::vector<double>& values, double padding, bool includesZero);
// The range of the finite positive values, widened by (hi/lo)^padding at both ends; a single value
// v gives v/1.02...v×1.02; no such value: 1...10.
ClosedRange logDomain(const std::vector<double>& values, double padding);
// Ticks on steps of 1, 2, 2.5 or 5 × 10^e, their number as near `count` as can be.
std::vector<double> linearTicks(ClosedRange domain, int count);
// Ticks of a count axis from 0 that reach at least `top`: `linearTicks` of 0...top, with one
// more step added when the last falls short, so the tallest bar ends at or under the top tick.
std::vector<double> countTicks(double top, int count);
// 1, 2 and 5 × each power of ten inside the domain; linear ticks when that gives 2 or fewer.
std::vector<double> logTicks(ClosedRange domain);
// The smallest positive difference between successive ticks.
std::optional<double> step(const std::vector<double>& ticks);
// The decimals that print every multiple of `step`: 0 to 15.
int decimals(double step);
// Years on a stride of 1, 2, 5, 10, 20, 25, 50 (else 100), at most `maxCount` of them when
// possible.
std::vector<int> yearTicks(int from, int to, int maxCount);

}  // namespace ChartScale
}  // namespace qm::kit
