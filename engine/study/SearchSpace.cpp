/*
 * Turns a searched range into the values to try, counts the trials a method makes over such lists,
 * and writes numbers as text. A range comes back either as its values or as the first problem
 * found, whose sentence uses the number writers further down. Trial counts start from the grid
 * size, which caps the sampling and adaptive methods. No state is kept between calls.
 */
#include "engine/study/SearchSpace.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/data/TextScan.h"

namespace qm::engine::study {

std::string SearchSpace::Problem::description() const {
    switch (kind) {
        case Kind::notFinite: return "The range must be numbers.";
        case Kind::stepNotPositive: return "The step must be above zero.";
        case Kind::backwards: return "From is above To.";
        case Kind::outsideDeclared: return "The script allows " + plainNumber(declaredLo) + "\u2013" + plainNumber(declaredHi) + ".";
        case Kind::tooManyValues: return "More than " + groupedInteger(maxValuesPerAxis) + " values.";
    }
    return {};
}

SearchSpace::Values SearchSpace::values(const core::SearchRange& range, const core::ParamInfo& param) {
    using K = Problem::Kind;
    const double lo = range.lo, hi = range.hi, step = range.step;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(step)) return Problem{K::notFinite};
    if (step <= 0) return Problem{K::stepNotPositive};
    if (!(lo <= hi)) return Problem{K::backwards};
    // Slack for rounding at the declared bounds, relative to their width but at least 1e-9: a
    // param declared 0 to 1000 accepts a range that ends at 1000.000001.
    const double tolerance = std::max(1.0, std::fabs(param.hi - param.lo)) * 1e-9;
    if (lo < param.lo - tolerance || hi > param.hi + tolerance) return Problem{K::outsideDeclared, param.lo, param.hi};
    // The added 1e-9 saves a last step lost in the division: 0.3 / 0.1 comes out just below 3, and
    // a bare floor would drop 0.3 from the range 0 to 0.3.
    const double steps = std::floor((hi - lo) / step + 1e-9);
    // Compared as a double before the cast below, so a huge or infinite count is refused instead
    // of being converted out of range.
    if (!(steps + 1 <= static_cast<double>(maxValuesPerAxis))) return Problem{K::tooManyValues};
    const int64_t n = static_cast<int64_t>(steps) + 1;
    const bool whole = param.wholeRange().has_value();
    std::vector<double> out;
    out.reserve(static_cast<size_t>(n));
    for (int64_t k = 0; k < n; ++k) {
        // Multiplying from lo keeps rounding errors from adding up over the steps; min trims a
        // last value such as 0.1 * 3, which lands just above 0.3.
        double v = std::min(hi, lo + step * static_cast<double>(k));
        if (whole) v = std::round(v);  // halves away from zero
        // Rounding can make neighbours equal: 1 to 3 by 0.5 becomes 1, 2, 2, 3, 3 and is kept as
        // 1, 2, 3.
        if (!out.empty() && out.back() == v) continue;
        out.push_back(v);
    }
    return out;
}

std::optional<int64_t> SearchSpace::gridSize(const std::vector<int64_t>& valueCounts) {
    int64_t p = 1;
    for (int64_t c : valueCounts) {
        int64_t next = 0;
        if (__builtin_mul_overflow(p, c, &next)) return std::nullopt;
        p = next;
    }
    return p;
}

std::optional<int64_t> SearchSpace::trialCount(const std::vector<int64_t>& valueCounts, const core::SearchMethod& method) {
    auto p = gridSize(valueCounts);
    using K = core::SearchMethod::Kind;
    switch (method.kind) {
        case K::grid: return p;
        // An overflowing grid is larger than any requested number, so the request stands alone.
        case K::random: return p ? std::min(*p, method.samples) : method.samples;
        case K::genetic:
        case K::cmaes: return p ? std::min(*p, method.trials) : method.trials;
    }
    return std::nullopt;
}

std::string groupedInteger(int64_t n) { return data::grouped(n); }

std::string plainNumber(double v) {
    std::string text = roundTripText(v);
    // The shortest form may be scientific, as 1e+05 is for 100000, and has no digits to group.
    if (text.find_first_of("eE") != std::string::npos) {
        // Plain decimal digits, never an exponent.
        char buf[512];
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        text.assign(buf, r.ptr);
    }
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.erase(0, 1);
    auto dot = text.find('.');
    std::string whole = text.substr(0, dot), fraction = dot == std::string::npos ? "" : text.substr(dot);
    std::string grouped;
    int count = 0;
    for (auto it = whole.rbegin(); it != whole.rend(); ++it) {
        // Built from the right, with a comma before each further group of three: 1234567 becomes
        // 1,234,567. The sign and the fraction were set aside above.
        if (count > 0 && count % 3 == 0) grouped.insert(grouped.begin(), ',');
        grouped.insert(grouped.begin(), *it);
        ++count;
    }
    return (negative ? "-" : "") + grouped + fraction;
}

std::string roundTripText(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace qm::engine::study
