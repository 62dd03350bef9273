/*
 * Pairs each fill timing with the text that stands for it in JSON.
 */
#pragma once
// When orders fill.
#include <array>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

enum class FillTiming { nextOpen, nextClose, sameCloseApprox };

template <>
struct EnumText<FillTiming> {
    // A new enumerator needs a row here and a larger array size.
    static constexpr std::array<std::pair<FillTiming, std::string_view>, 3> values{{
        {FillTiming::nextOpen, "next_open"},
        {FillTiming::nextClose, "next_close"},
        {FillTiming::sameCloseApprox, "same_close_approx"},
    }};
};

}  // namespace qm::core
