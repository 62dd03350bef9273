#include "kit/Search/Neighbourhood.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace qm::kit {

namespace {

// A trial's values on every searched axis, NaN where it has none; NaN equals nothing, so a point
// with a missing value is never found.
std::vector<double> neighbourPointOf(const core::TrialRow& row, const std::vector<core::SearchSpec::Axis>& axes) {
    std::vector<double> point;
    point.reserve(axes.size());
    for (const auto& a : axes) {
        auto it = row.params.find(a.name);
        point.push_back(it == row.params.end() ? std::nan("") : it->second);
    }
    return point;
}

struct NeighbourPointHash {
    size_t operator()(const std::vector<double>& p) const {
        size_t h = p.size();
        for (double v : p) {
            // +0 and −0 are equal, so they must hash alike.
            const double d = v == 0 ? 0.0 : v;
            h ^= std::hash<double>{}(d) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        }
        return h;
    }
};

}  // namespace

std::optional<Neighbourhood> Neighbourhood::of(const core::SearchFolder& folder) {
    const core::TrialRow* best = folder.best();
    if (!best || !best->fitness || !(*best->fitness > 0)) return std::nullopt;
    const double F = *best->fitness;
    const auto& axes = folder.spec.space;

    // The first row at each point counts. Points holding NaN are never looked up, so they need no entry.
    std::unordered_map<std::vector<double>, const core::TrialRow*, NeighbourPointHash> byPoint;
    byPoint.reserve(folder.trials.size());
    for (const auto& row : folder.trials) {
        auto point = neighbourPointOf(row, axes);
        if (std::any_of(point.begin(), point.end(), [](double v) { return std::isnan(v); })) continue;
        byPoint.try_emplace(std::move(point), &row);
    }

    const auto centre = neighbourPointOf(*best, axes);
    double sum = 0;
    int64_t count = 0;
    for (size_t k = 0; k < axes.size(); ++k) {
        if (std::isnan(centre[k])) continue;
        const auto& values = axes[k].values;
        auto it = std::find(values.begin(), values.end(), centre[k]);
        if (it == values.end()) continue;
        const size_t i = size_t(it - values.begin());
        for (int step : {-1, 1}) {
            if ((step < 0 && i == 0) || (step > 0 && i + 1 >= values.size())) continue;
            auto point = centre;
            point[k] = step < 0 ? values[i - 1] : values[i + 1];
            auto found = byPoint.find(point);
            if (found == byPoint.end() || !found->second->fitness) continue;
            sum += *found->second->fitness / F;
            ++count;
        }
    }
    if (count == 0) return std::nullopt;
    return Neighbourhood{count, sum / double(count)};
}

Neighbourhood::Shape Neighbourhood::shape() const {
    if (retention >= plateauRetention) return Shape::plateau;
    if (retention <= spikeRetention) return Shape::spike;
    return Shape::uneven;
}

}  // namespace qm::kit
