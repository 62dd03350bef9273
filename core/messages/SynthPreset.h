#pragma once
// Which generated market data "data.synth" is to write.
#include <array>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

enum class SynthPreset { sample, small, intraday };

template <>
struct EnumText<SynthPreset> {
    static constexpr std::array<std::pair<SynthPreset, std::string_view>, 3> values{{
        {SynthPreset::sample, "sample"},
        {SynthPreset::small, "small"},
        {SynthPreset::intraday, "intraday"},
    }};
};

}  // namespace qm::core
