/*
 * Expands a searched range into the values its parameter takes, and works out from the lengths of
 * such lists how many trials a method runs. A range is refused at the first rule it breaks, and
 * later steps lean on the earlier tests. Nothing is kept between calls.
 */
#include "kit/Search/SearchSpace.h"

#include <algorithm>
#include <cmath>

namespace qm::kit {

namespace {

// A number written the locale's way with as many decimals as it needs: 0.5, 1,000.
QString searchSpacePlainNumber(double v, const QLocale& locale) {
    return locale.toString(v, 'f', QLocale::FloatingPointShortest);
}

}  // namespace

std::string SearchSpace::Problem::description(const QLocale& locale) const {
    switch (kind) {
    case Kind::notFinite:
        return "The range must be numbers.";
    case Kind::stepNotPositive:
        return "The step must be above zero.";
    case Kind::backwards:
        return "From is above To.";
    case Kind::outsideDeclared:
        return ("The script allows " + searchSpacePlainNumber(lo, locale) + QChar(0x2013) + searchSpacePlainNumber(hi, locale) + ".")
            .toStdString();
    case Kind::tooManyValues:
        return ("More than " + locale.toString(qlonglong(maxValues)) + " values.").toStdString();
    }
    return {};
}

SearchSpace::Values SearchSpace::values(const core::SearchRange& r, const core::ParamInfo& p) {
    // Must come first: comparisons with NaN are false, so a NaN step would pass the next test.
    if (!std::isfinite(r.lo) || !std::isfinite(r.hi) || !std::isfinite(r.step)) return {{}, Problem::notFinite()};
    if (r.step <= 0) return {{}, Problem::stepNotPositive()};
    if (!(r.lo <= r.hi)) return {{}, Problem::backwards()};
    const double tolerance = std::max(1.0, std::fabs(p.hi - p.lo)) * 1e-9;
    if (r.lo < p.lo - tolerance || r.hi > p.hi + tolerance) return {{}, Problem::outsideDeclared(p.lo, p.hi)};
    // Counted before any list is made; the quotient is held in double so that a huge one does
    // not overflow an integer.
    const double count = std::floor((r.hi - r.lo) / r.step + 1e-9) + 1;
    // An infinite quotient fails this too, so the conversion to an integer below is always in
    // range.
    if (!(count <= double(maxValues))) return {{}, Problem::tooManyValues()};
    const int64_t n = int64_t(count);
    const bool whole = p.wholeRange().has_value();
    Values out;
    out.list.reserve(size_t(n));
    for (int64_t k = 0; k < n; ++k) {
        // For 0 to 0.3 by 0.1 the quotient is just under 3, and the 1e-9 above still counts 4
        // values; the last, 0.1 × 3, lands just over 0.3 and is cut back to it.
        double v = std::min(r.hi, r.lo + r.step * double(k));
        if (whole) v = std::round(v);
        // Rounding can repeat a value: 1 to 3 by 0.5 gives 1, 2, 2, 3, 3 and is kept as 1, 2, 3.
        // The values never fall, so comparing with the last is enough.
        if (out.list.empty() || out.list.back() != v) out.list.push_back(v);
    }
    return out;
}

std::optional<int64_t> SearchSpace::trialCount(const std::vector<int64_t>& valueCounts, const core::SearchMethod& method) {
    std::optional<int64_t> product = 1;
    for (int64_t c : valueCounts) {
        int64_t next = 0;
        // True on overflow. The product is then left empty, and a method with its own limit uses
        // that limit alone.
        if (__builtin_mul_overflow(*product, c, &next)) {
            product.reset();
            break;
        }
        product = next;
    }
    switch (method.kind) {
    case core::SearchMethod::Kind::grid:
        return product;
    case core::SearchMethod::Kind::random:
        return product ? std::min(*product, method.samples) : method.samples;
    case core::SearchMethod::Kind::genetic:
    case core::SearchMethod::Kind::cmaes:
        return product ? std::min(*product, method.trials) : method.trials;
    }
    return product;
}

}  // namespace qm::kit
