/*
 * Turns zone lists, value series and bin counts into rectangles, offsets and points, with y
 * growing downwards from the top of the drawing. The zone functions build on one another: the
 * outer edges of the list give the domain, the domain gives a value's fraction and its zone, and
 * these decide which names are placed first and where. The spark functions pair each value with
 * the span of the same index and stop at the shorter list. Nothing is kept between calls, so
 * results depend on the arguments alone.
 */
#include "kit/Design/GlanceShapes.h"

#include <algorithm>
#include <cmath>

#include "kit/Results/Glance.h"

namespace qm::kit {

namespace {
// Reads only the outer edges, so the zones must be in ascending order. An empty list gives 0 to 1,
// which keeps later arithmetic defined.
GlanceShapes::Span glanceDomain(const std::vector<GlanceShapes::Zone>& zones) {
    if (zones.empty()) return {0, 1};
    return {zones.front().range.lower, zones.back().range.upper};
}
}  // namespace

// With zones 0 to 50 and 50 to 200, a value of 50 gives 0.25 and 300 gives 1.
double GlanceShapes::zoneFraction(const std::vector<Zone>& zones, double v) {
    const Span d = glanceDomain(zones);
    const double length = d.upper - d.lower;
    // Written as a negation so that a NaN length also ends here, along with empty and reversed
    // domains, before std::clamp needs lower ≤ upper.
    if (!(length > 0)) return 0;
    return (std::clamp(v, d.lower, d.upper) - d.lower) / length;
}

std::optional<int> GlanceShapes::currentZone(const std::vector<Zone>& zones, std::optional<double> value,
                                             std::optional<int> held) {
    // Passed on without a range check, even for an empty list, so callers must check the index
    // before using it.
    if (held) return held;
    if (!value || zones.empty()) return std::nullopt;
    const Span d = glanceDomain(zones);
    // Clamping puts a value below the domain in the first zone and one above it in the last. The
    // min and max keep the bounds in order, as std::clamp requires.
    const double v = std::clamp(*value, std::min(d.lower, d.upper), std::max(d.lower, d.upper));
    std::optional<int> found;
    // The last match wins, so a value on a shared edge belongs to the upper zone. NaN matches
    // nothing and leaves the result empty.
    for (size_t i = 0; i < zones.size(); ++i)
        if (zones[i].range.lower <= v) found = int(i);
    return found;
}

// Places names greedily: the current zone's goes first and can't be crowded out, then the rest
// from left to right where there is room. The result is in placing order, so use `index` to find
// the zone.
std::vector<GlanceShapes::ZoneName> GlanceShapes::zoneNames(const std::vector<Zone>& zones,
                                                            std::optional<double> value, std::optional<int> held,
                                                            double W) {
    const auto current = currentZone(zones, value, held);
    std::vector<int> order;
    if (current && *current >= 0 && *current < int(zones.size())) order.push_back(*current);
    for (int i = 0; i < int(zones.size()); ++i)
        if (!current || i != *current) order.push_back(i);
    const Span d = glanceDomain(zones);
    const bool hasLength = d.upper - d.lower > 0;
    std::vector<ZoneName> placed;
    std::vector<double> widths;
    for (int i : order) {
        // Characters, not bytes.
        size_t chars = 0;
        for (unsigned char c : zones[size_t(i)].name)
            if ((c & 0xC0) != 0x80) ++chars;
        // Width is estimated at 5.6 per character, not measured: a four-letter name takes 22.4.
        const double w = 5.6 * double(chars);
        // The last name ends at the right edge; the others start where their zone starts.
        const double wanted = i == int(zones.size()) - 1 ? W - w
                                                         : (hasLength ? W * zoneFraction(zones, zones[size_t(i)].range.lower)
                                                                      : 0);
        // Keeps the name inside the bar; one wider than the bar starts at 0.
        const double x = std::min(std::max(wanted, 0.0), std::max(W - w, 0.0));
        bool clear = true;
        for (size_t k = 0; k < placed.size(); ++k) {
            const double ox = placed[k].x, ow = widths[k];
            // The gap must be more than 6 on one side: after a name ending at 40, one at 46 is
            // dropped and one at 46.5 stays.
            if (!(x + w + 6 < ox || ox + ow < x - 6)) {
                clear = false;
                break;
            }
        }
        if (!clear) continue;
        placed.push_back(ZoneName{i, x, current && *current == i});
        widths.push_back(w);
    }
    return placed;
}

// Scales bars to `top`, else to the largest value, else to 1. Gaps, zeros, negatives and NaN get
// no bar, so a bar's index is not its value's index.
GlanceShapes::SparkBars GlanceShapes::sparkArea(const std::vector<std::optional<double>>& values,
                                                const std::vector<Span>& spans, std::optional<double> top,
                                                std::optional<double> limit, double W, double H) {
    double base = 1;
    if (top) {
        base = *top;
    } else {
        std::optional<double> largest;
        for (const auto& v : values)
            if (v && (!largest || *v > *largest)) largest = v;
        if (largest) base = *largest;
    }
    // The floor keeps the divisions below defined when the scale is zero or negative.
    double s = std::max(base, 1e-12);
    // A limit above the values raises the scale, so its line stays within the height.
    if (limit) s = std::max(s, *limit);
    SparkBars out;
    for (size_t i = 0; i < values.size() && i < spans.size(); ++i) {
        if (!values[i] || !(*values[i] > 0)) continue;
        // A value over the scale is cut at full height. With H 20 and scale 4, a value of 3 gives
        // y 5 and a height of 15.
        const double y = H * (1 - std::min(*values[i], s) / s);
        const double x = W * spans[i].lower;
        // The extra 0.2 makes bars of touching spans overlap slightly, and 0.5 keeps very narrow
        // spans visible.
        const double w = std::max(W * (spans[i].upper - spans[i].lower) + 0.2, 0.5);
        out.bars.emplace_back(x, y, w, H - y);
    }
    if (limit) out.limitY = H * (1 - std::min(s, *limit) / s);
    return out;
}

// Unlike `sparkArea`, gaps keep their cell, so cell i always belongs to span i.
std::vector<GlanceShapes::StripCell> GlanceShapes::sparkStrip(const std::vector<std::optional<double>>& shares,
                                                              const std::vector<Span>& spans, double W, double H) {
    std::vector<StripCell> out;
    for (size_t i = 0; i < shares.size() && i < spans.size(); ++i) {
        const double w = std::max(W * (spans[i].upper - spans[i].lower) + 0.2, 0.5);
        StripCell c{QRectF(W * spans[i].lower, 0, w, H), std::nullopt};
        if (shares[i]) c.opacity = std::clamp(*shares[i], 0.0, 1.0);
        out.push_back(c);
    }
    return out;
}

std::vector<GlanceShapes::HistogramBar> GlanceShapes::histogram(const std::vector<int64_t>& bins, double W, double H) {
    std::vector<HistogramBar> out;
    if (bins.empty()) return out;
    const int64_t largest = *std::max_element(bins.begin(), bins.end());
    if (largest < 1) return out;
    const double slot = W / double(bins.size());
    // Leaves 1 between bars while slots are wide enough: 20 bins over 100 give slots of 5 and bars
    // of 4.
    const double barWidth = std::max(slot - 1, 0.8);
    for (size_t i = 0; i < bins.size(); ++i) {
        if (bins[i] <= 0) continue;
        // The minimum keeps rare bins visible: 1 against a largest of 1,000 at H 20 would be only
        // 0.02 high.
        const double h = std::max(H * double(bins[i]) / double(largest), 0.8);
        out.push_back(HistogramBar{int(i), QRectF(slot * double(i), H - h, barWidth, h)});
    }
    return out;
}

// Half a unit is taken off the filled part: 0.25 of 100 gives 24.5, a full share 99.5, and zero
// stays 0.
double GlanceShapes::shareWidth(double fraction, double W) {
    return std::max(W * std::clamp(fraction, 0.0, 1.0) - 0.5, 0.0);
}

std::vector<QPointF> GlanceShapes::dotCloud(const std::vector<double>& values, Span domain, double dot, double W,
                                            double H) {
    const auto dots = DotStack::layout(values, domain.lower, domain.upper, W, dot);
    const int r = DotStack::reach(dots);
    // Steps shrink when the stack is tall, and never exceed one dot. With H 20, dot 4 and r 4 the
    // step is 2, so a dot four steps out is centred at 18 and ends at 20. The test for 0 avoids
    // dividing by it.
    const double g = r == 0 ? 0 : std::min((H - dot) * 0.5 / r, dot);
    std::vector<QPointF> out;
    for (const auto& d : dots) out.emplace_back(d.x, H / 2 + g * d.step);
    return out;
}

}  // namespace qm::kit
