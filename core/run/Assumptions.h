#pragma once
// "assumptions.json" of a run folder: the simulation rules the run used.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/FillTiming.h"
#include "core/settings/DelistingPolicy.h"
#include "core/values/Ppm.h"

namespace qm::core {

// Which of a stop and a target fills first when one bar reaches both.
enum class SameBar { stopFirst, targetFirst };

template <>
struct EnumText<SameBar> {
    static constexpr std::array<std::pair<SameBar, std::string_view>, 2> values{{
        {SameBar::stopFirst, "stop_first"},
        {SameBar::targetFirst, "target_first"},
    }};
};

struct Assumptions {
    FillTiming fill = FillTiming::nextOpen;
    SameBar sameBar = SameBar::stopFirst;
    DelistingPolicy delisting;
    std::optional<Ppm> volumeCap;  // absent: every order fills in full
    bool borrowAssumed = false;    // shorts paid a flat configured rate
    std::vector<std::string> notes;

    static Assumptions fromJson(const JsonIn& in);
    // Keys "fill", "delisting", "notes", "same_bar", "volume_cap", "borrow_assumed".
    Json toJson() const;
    friend bool operator==(const Assumptions&, const Assumptions&) = default;
};

}  // namespace qm::core
