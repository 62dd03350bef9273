#pragma once
// The words shown for the day choices: each outcome's and order status's phrase, the sentence that
// explains one candidate, and English ordinals.
#include <cstdint>
#include <string>
#include <string_view>
#include <map>
#include <vector>

#include <QLocale>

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

    // ---- One close's texts ----
    // "Strategy 2 · 1 free slot · 12 ranked"; the candidate count stands in for the ranked count
    // only when nothing else is said.
    static std::string heading(const core::DayChoices::Close& close, int64_t strategies);
    // "7 candidates, none ranked: held already."
    static std::string unranked(const core::DayChoices::Close& close);
    // Both sides among the candidates, or only the short one.
    static bool showsSide(const core::DayChoices::Close& close);
    // "Ordered · filled", "Being sold · sold, partly filled", "No free slot".
    static std::string what(const core::DayChoices::Candidate& candidate);
    // "Dropped before ranking: 2 held already · 1 no bar to trade"; "" when none was dropped.
    static std::string droppedSummary(const core::DayChoices::Close& close);

    // ---- A run's funnel ----
    // "1,200 no free slot", most first; equal counts in the outcomes' declaration order.
    static std::vector<std::string> counted(const std::map<core::ChoiceOutcome, int64_t>& counts,
                                            const QLocale& locale = QLocale());
    // "3 cancelled", most first; equal counts by the status's raw value.
    static std::vector<std::string> counted(const std::map<core::OrderStatus, int64_t>& counts,
                                            const QLocale& locale = QLocale());
};

}  // namespace qm::kit
