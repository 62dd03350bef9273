#pragma once
// How well the settings one step away from a search's best setting do compared with it: the mean
// of each neighbour's fitness over the best trial's fitness. A neighbour differs from the best trial
// by exactly one step on exactly one axis and agrees with it on all others.
#include <cstdint>
#include <optional>

#include "core/study/SearchFolder.h"

namespace qm::kit {

struct Neighbourhood {
    enum class Shape { plateau, spike, uneven };

    static constexpr double plateauRetention = 0.8;
    static constexpr double spikeRetention = 0.5;

    int64_t neighbours = 0;
    double retention = 0;

    // None without a best trial whose fitness is above 0, or when no neighbour has a fitness.
    static std::optional<Neighbourhood> of(const core::SearchFolder& folder);

    Shape shape() const;

    friend bool operator==(const Neighbourhood&, const Neighbourhood&) = default;
};

}  // namespace qm::kit
