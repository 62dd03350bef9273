#include "kit/Results/ChoiceWords.h"

#include <limits>

namespace qm::kit {

using core::ChoiceOutcome;
using core::OrderStatus;

std::string_view ChoiceWords::words(ChoiceOutcome o) { return core::choiceOutcomeWords(o); }

bool ChoiceWords::isChosen(ChoiceOutcome o) {
    return o == ChoiceOutcome::ordered || o == ChoiceOutcome::kept || o == ChoiceOutcome::toppedUp ||
           o == ChoiceOutcome::reduced;
}

std::string_view ChoiceWords::words(OrderStatus s) {
    switch (s) {
        case OrderStatus::filled: return "filled";
        case OrderStatus::partiallyFilled: return "partly filled";
        case OrderStatus::cancelled: return "cancelled";
        case OrderStatus::rejected: return "rejected";
        case OrderStatus::pending: return "not filled yet";
    }
    return {};
}

std::string ChoiceWords::ordinal(int64_t n) {
    const int64_t r100 = n % 100;  // truncating: a negative n keeps a negative remainder
    const int64_t r10 = n % 10;
    const char* suffix = "th";
    if (r100 == 11 || r100 == 12 || r100 == 13)
        suffix = "th";
    else if (r10 == 1)
        suffix = "st";
    else if (r10 == 2)
        suffix = "nd";
    else if (r10 == 3)
        suffix = "rd";
    return std::to_string(n) + suffix;
}

std::string ChoiceWords::sentence(const core::DayChoices::Close& close, const core::DayChoices::Candidate& candidate,
                                  int64_t strategies) {
    std::string text(words(candidate.outcome));
    if (candidate.holder && strategies >= 2) {
        const int64_t h = *candidate.holder;
        text += ", by strategy ";
        text += h < std::numeric_limits<int64_t>::max() ? std::to_string(h + 1) : "9223372036854775808";
    }
    if (!candidate.position || !close.ranked || !close.freeSlots) {
        // Every phrase begins with an ASCII letter.
        if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
        return text;
    }
    std::string out = ordinal(*candidate.position);
    out += " of " + std::to_string(*close.ranked) + ", " + std::to_string(*close.freeSlots) + " free ";
    out += *close.freeSlots == 1 ? "slot" : "slots";
    out += ": ";
    out += text;
    return out;
}

}  // namespace qm::kit
