#pragma once
// The standard normal distribution: its cumulative distribution and its inverse.

namespace qm::engine::stats {

// P(Z ≤ x) for a standard normal Z.
double normalCdf(double x);
// The x with P(Z ≤ x) = p, for p in (0, 1); −∞ at 0 and +∞ at 1, NaN outside.
double normalQuantile(double p);

}  // namespace qm::engine::stats
