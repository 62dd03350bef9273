#pragma once
// The words shown for the day choices: each outcome's and order status's phrase, the sentence that
// explains one candidate, and English ordinals.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/results/DayChoices.h"

namespace qm::kit {

struct ChoiceWords {
    // The lower-case phrase of an outcome ("no free slot", "held already", …).
    static std::string_view words(core::ChoiceOutcome o);
    // Ordered, kept, topped up and reduced.
    static bool isChosen(core::ChoiceOutcome o);
    // "filled", "partly filled", "cancelled", "rejected", "not filled yet".
    static std::string_view words(core::OrderStatus s);

    // The outcome's words, with ", by strategy N" when a holder is named in a run of two or more
    // strategies; led by "2nd of 14, 1 free slot: " when the candidate has a place and the close
    // has both its ranked count and its free slots, else with the first character upper-cased.
    static std::string sentence(const core::DayChoices::Close& close, const core::DayChoices::Candidate& candidate,
                                int64_t strategies);
    // 1st, 2nd, 3rd, 4th, 11th, 12th, 13th, 21st, 101st, 111th; negative numbers take "th".
    static std::string ordinal(int64_t n);
};

}  // namespace qm::kit
