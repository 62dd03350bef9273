/*
 * Words the outcome of a data update as plain sentences from a store diff. One sentence gathers a
 * phrase for each kind of addition and joins them into a list; the other picks one of three
 * statements about the history already held. Both take the wording of days from the caller's
 * function and keep no state, so they can be called in either order.
 */
#include "kit/Model/UpdateWords.h"

#include <optional>
#include <vector>

namespace qm::kit {

namespace {

std::string updateWordsNumber(int64_t n, const QLocale& locale) {
    return locale.toString(static_cast<qlonglong>(n)).toStdString();
}

// One is written as a plain "1" with the singular. Other counts are grouped by the locale and take
// the given plural, or the singular plus "s": 3 and "split" give "3 splits", while "new security"
// needs its plural passed in.
std::string updateWordsCount(int64_t n, const std::string& singular, const std::optional<std::string>& plural,
                             const QLocale& locale) {
    if (n == 1) return "1 " + singular;
    return updateWordsNumber(n, locale) + " " + (plural ? *plural : singular + "s");
}

// Commas separate the phrases except before the last, which gets "and": three phrases read "a, b
// and c", two read "a and b".
std::string updateWordsList(const std::vector<std::string>& phrases) {
    if (phrases.empty()) return {};
    std::string out = phrases[0];
    for (size_t i = 1; i < phrases.size(); ++i) out += (i + 1 == phrases.size() ? " and " : ", ") + phrases[i];
    return out;
}

}  // namespace

std::string UpdateWords::added(const core::StoreDiff& diff, const DayWords& day, const QLocale& locale) {
    const auto& a = diff.added;
    std::vector<std::string> phrases;
    // The phrase needs both end days as well as a count. A span of one day names that day once
    // instead of "x to x".
    if (a.days >= 1 && a.firstDay && a.lastDay) {
        std::string span = *a.firstDay == *a.lastDay ? day(*a.firstDay) : day(*a.firstDay) + " to " + day(*a.lastDay);
        phrases.push_back(updateWordsCount(a.days, "trading day", std::nullopt, locale) + " (" + span + ")");
    }
    if (a.dividends > 0) phrases.push_back(updateWordsCount(a.dividends, "dividend", std::nullopt, locale));
    if (a.splits > 0) phrases.push_back(updateWordsCount(a.splits, "split", std::nullopt, locale));
    if (a.otherActions > 0)
        phrases.push_back(updateWordsCount(a.otherActions, "spinoff or merger", "spinoffs or mergers", locale));
    if (a.listings > 0) phrases.push_back(updateWordsCount(a.listings, "new security", "new securities", locale));
    if (a.delistings > 0) phrases.push_back(updateWordsCount(a.delistings, "delisting", std::nullopt, locale));
    if (phrases.empty()) return diff.through ? "Adds nothing after " + day(*diff.through) + "." : "Adds nothing.";
    return "Adds " + updateWordsList(phrases) + ".";
}

std::string UpdateWords::history(const core::StoreDiff& diff, const DayWords& day) {
    const std::string end = diff.through ? day(*diff.through) : "the old data\u2019s last day";
    // A changed history is reported first, even when the old data also held later dates, because
    // it rules out reproducing earlier runs. The promise that runs still reproduce is left for
    // when neither holds.
    if (diff.historyChangedFrom)
        return "History changed from " + day(*diff.historyChangedFrom) +
               ", so runs made on the earlier data won\u2019t reproduce on the new data.";
    if (diff.oldHoldsLaterDates)
        return "Nothing up to " + end +
               " changed, but the earlier data knew of later dates (a delisting or ticker change ahead of time), "
               "so runs made on it can\u2019t be checked against the new data.";
    return "Nothing up to " + end + " changed, so every run made on this data still reproduces.";
}

}  // namespace qm::kit
