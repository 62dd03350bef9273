#pragma once
// Small scales for the compact glance graphics: a probability axis that stretches the confident
// end, and dots stacked in levels where they would overlap.
#include <cstdint>
#include <vector>

namespace qm::kit {

namespace ProbabilityScale {
// The probability placed at the far end.
inline constexpr double top = 0.99;
// 0 for p ≤ 0, 1 for p ≥ top, log10(1 − p) / log10(1 − top) between.
double position(double p);
}  // namespace ProbabilityScale

namespace DotStack {
struct Dot {
    double x = 0;  // along the line, in the unit of the width
    int step = 0;  // stacking level: 0 in the middle, then −1, +1, −2, +2 …
    friend bool operator==(const Dot&, const Dot&) = default;
};
// One dot per finite value, in the values' order (a value that is not finite gets no dot, and with a
// dot size not above 0 there are none). Dots of one column of width `dot` take successive levels.
std::vector<Dot> layout(const std::vector<double>& values, double low, double high, double width, double dot);
// The largest level on either side of the middle.
int reach(const std::vector<Dot>& dots);
}  // namespace DotStack

}  // namespace qm::kit
