#pragma once
// The capacity test of a run: the strategy run again with its starting cash multiplied, each run
// keeping to a cap on the share of a bar's volume one order may fill. The job "run.capacity"
// answers with this record and writes the same object as "capacity.json" in the run folder.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "core/results/RandomEntries.h"
#include "core/values/Money.h"
#include "core/values/Ppm.h"

namespace qm::core {

// Where the scaled runs' volume cap comes from: the run's own, or the test's.
enum class CapacityCap { run, test };

template <>
struct EnumText<CapacityCap> {
    static constexpr std::array<std::pair<CapacityCap, std::string_view>, 2> values{{
        {CapacityCap::run, "run"},
        {CapacityCap::test, "test"},
    }};
};

struct CapacityTest {
    using Cap = CapacityCap;

    // Filled order sizes as fractions of their bars' volume.
    struct Volume {
        std::optional<double> median;
        std::optional<double> p90;

        static Volume fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Volume&, const Volume&) = default;
    };

    struct Scale {
        int64_t scale = 0;  // the multiple of the run's starting cash
        Money initialCash;  // "initial_cash"
        RandomEntries::Figures run;
        std::optional<double> cut;  // the share of what the strategy meant to trade that the cap cut
        Volume volume;
        int64_t overVolume = 0;  // "over_volume": fills larger than all their bar traded

        static Scale fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Scale&, const Scale&) = default;
    };

    RandomEntries::Period period;
    Cap cap = Cap::test;
    Ppm volumeCap;  // "volume_cap": 10,000 is 1% of a bar's volume
    RandomEntries::Figures run;
    std::vector<Scale> scales;

    static CapacityTest fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const CapacityTest&, const CapacityTest&) = default;
};

}  // namespace qm::core
