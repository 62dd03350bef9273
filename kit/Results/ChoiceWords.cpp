/*
 * Builds the phrases for day choices from a close, its candidates and counts of outcomes. The two
 * words overloads supply the lower-case phrases, and the longer texts are put together around
 * them, with the first letter raised only where a phrase opens the text. Optional fields decide
 * which parts appear, so a missing rank or slot count shortens a text. Numbers are grouped in
 * sentence and counted, but plain in the texts about one close.
 */
#include "kit/Results/ChoiceWords.h"

#include <QLocale>
#include <algorithm>
#include <limits>

#include "kit/Design/Format.h"

namespace qm::kit {

using core::ChoiceOutcome;
using core::OrderStatus;

namespace {
// A count in the reader's grouping, as the tables beside these phrases write it ("1,204").
std::string choiceNumber(int64_t n) { return Format::count(n); }
}  // namespace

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
    // Reached only by a value outside the listed statuses, which gives an empty phrase.
    return {};
}

std::string ChoiceWords::ordinal(int64_t n) {
    const int64_t r100 = n % 100;  // truncating: a negative n keeps a negative remainder
    const int64_t r10 = n % 10;
    const char* suffix = "th";
    // The last two digits are tested first, so 111 gives 111th although it ends in 1. A negative
    // number leaves negative remainders, matches no case and keeps "th".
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
        // Strategies are numbered from 0 and shown from 1. Adding 1 to the largest int64_t would
        // overflow, so that one result is written out as text.
        text += h < std::numeric_limits<int64_t>::max() ? std::to_string(h + 1) : "9223372036854775808";
    }
    // The place is told only when position, ranked count and free slots are all known. Otherwise
    // the outcome opens the sentence and needs its capital.
    if (!candidate.position || !close.ranked || !close.freeSlots) {
        // Every phrase begins with an ASCII letter.
        if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
        return text;
    }
    // Position 3 of 1204 ranked with 2 free slots reads "3rd of 1,204, 2 free slots: " in an
    // English locale, and the outcome stays in lower case after the colon.
    std::string out = ordinal(*candidate.position);
    out += " of " + choiceNumber(*close.ranked) + ", " + choiceNumber(*close.freeSlots) + " free ";
    out += *close.freeSlots == 1 ? "slot" : "slots";
    out += ": ";
    out += text;
    return out;
}

namespace {

// A close's own counts read as plain whole numbers, without grouping ("1204 ranked").
std::string choicePlain(int64_t n) { return std::to_string(n); }

std::string choiceCount(int64_t n, const char* one, const char* many) {
    return choicePlain(n) + " " + (n == 1 ? one : many);
}

// Changes only an ASCII letter in the first byte, so text that starts with a multi-byte UTF-8
// character is left whole.
std::string choiceUpperFirst(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
    return s;
}

}  // namespace

std::string ChoiceWords::heading(const core::DayChoices::Close& close, int64_t strategies) {
    std::vector<std::string> parts;
    if (strategies >= 2) parts.push_back("Strategy " + std::to_string(close.strategy + 1));
    if (close.freeSlots) parts.push_back(choiceCount(*close.freeSlots, "free slot", "free slots"));
    // Has to come after the other parts are added, because the candidate count is used only while
    // the list is still empty. A single-strategy run with neither slots nor ranks and 7 candidates
    // reads "7 candidates".
    if (close.ranked) parts.push_back(choicePlain(*close.ranked) + " ranked");
    else if (parts.empty()) parts.push_back(choiceCount(int64_t(close.candidates.size()), "candidate", "candidates"));
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " \u00b7 ") + p;
    return out;
}

std::string ChoiceWords::unranked(const core::DayChoices::Close& close) {
    std::string out = choiceCount(int64_t(close.candidates.size()), "candidate", "candidates") + ", none ranked: ";
    // Only the first candidate's outcome is named, so the sentence suits a close whose candidates
    // share one outcome.
    if (!close.candidates.empty()) out += words(close.candidates.front().outcome);
    return out + ".";
}

bool ChoiceWords::showsSide(const core::DayChoices::Close& close) {
    if (close.candidates.empty()) return false;
    const auto first = close.candidates.front().side;
    for (const auto& c : close.candidates)
        if (c.side != first) return true;
    // Reached when all candidates are on one side: all short gives true, all long gives false.
    return first == core::Direction::short_;
}

std::string ChoiceWords::what(const core::DayChoices::Candidate& c) {
    std::string out(words(c.outcome));
    if (c.status) {
        // For these three outcomes the status follows the phrase directly. With any other outcome,
        // kept included, it is introduced as the status of a sale.
        const bool own = c.outcome == ChoiceOutcome::ordered || c.outcome == ChoiceOutcome::toppedUp ||
                         c.outcome == ChoiceOutcome::reduced;
        out += own ? " \u00b7 " : " \u00b7 sold, ";
        out += words(*c.status);
    }
    return choiceUpperFirst(out);
}

std::string ChoiceWords::droppedSummary(const core::DayChoices::Close& close) {
    std::vector<std::pair<ChoiceOutcome, int64_t>> counts;
    for (const auto& c : close.candidates) {
        // A candidate with a position was ranked, so it is not counted as dropped.
        if (c.position) continue;
        // A list searched in order keeps outcomes as they first appear among the candidates, not
        // by count: outcomes A, B, B give 1 A, then 2 B.
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& p) { return p.first == c.outcome; });
        if (it == counts.end()) counts.push_back({c.outcome, 1});
        else ++it->second;
    }
    if (counts.empty()) return {};
    std::string out = "Dropped before ranking: ";
    for (size_t i = 0; i < counts.size(); ++i)
        out += (i ? " \u00b7 " : "") + choicePlain(counts[i].second) + " " + std::string(words(counts[i].first));
    return out;
}

std::vector<std::string> ChoiceWords::counted(const std::map<ChoiceOutcome, int64_t>& counts, const QLocale& locale) {
    // The map's order is the declaration order; a stable sort by count keeps it among equals.
    std::vector<std::pair<ChoiceOutcome, int64_t>> sorted(counts.begin(), counts.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> out;
    for (const auto& [outcome, n] : sorted)
        out.push_back(Format::count(n, locale) + " " + std::string(words(outcome)));
    return out;
}

std::vector<std::string> ChoiceWords::counted(const std::map<OrderStatus, int64_t>& counts, const QLocale& locale) {
    std::vector<std::pair<OrderStatus, int64_t>> sorted(counts.begin(), counts.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        // Ties are settled by the status text, so the order does not depend on a stable sort or on
        // how the enum is declared.
        return core::enumText(a.first) < core::enumText(b.first);
    });
    std::vector<std::string> out;
    for (const auto& [status, n] : sorted)
        out.push_back(Format::count(n, locale) + " " + std::string(words(status)));
    return out;
}

}  // namespace qm::kit
