/*
 * Builds the wording about how many tries stand behind a run and what its Deflated Sharpe says
 * given that count. The headline picks among three cases: no Deflated Sharpe, a single try, or
 * many tries, where a note on missing searches may follow. The figures spell out the same numbers,
 * scaled to a year in the same way.
 */
#include "kit/Results/EveryTryCopy.h"

#include <cmath>

#include "core/records/LuckVerdict.h"
#include "kit/Design/Format.h"
#include "kit/Model/TriesWords.h"

namespace qm::kit::EveryTryCopy {

namespace {

std::string everyTryCount(int64_t n, const QLocale& locale) { return locale.toString(qlonglong(n)).toStdString(); }

// The search resumes after the inserted text, so a replacement that contains the pattern isn't
// replaced again. The pattern must not be empty: it would be found at every position and the loop
// would not end.
std::string replaceEvery(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

namespace {

// Why the tries' returns count as less alike than a search found them, when its folder is gone.
std::string searchesGoneNote(const core::EveryTry& t, const QLocale& locale) {
    // Empty when there is nothing to explain; otherwise the note starts with a space, because the
    // headline appends it straight after its full stop.
    if (t.searchesGone <= 0 || !t.deflatedSharpe) return {};
    const std::string which = t.searchesGone == 1 ? std::string("A search among these tries is")
                                                  : everyTryCount(t.searchesGone, locale) + " searches among these tries are";
    // Without an average correlation no search is left to tell how alike the returns are, so the
    // wording says the tries count as independent.
    if (!t.deflatedSharpe->averageCorrelation)
        return " " + which +
               " no longer in the project, so how alike their returns are is unknown: the tries count as independent, "
               "which can judge this run more harshly than the search did.";
    return " " + which + " no longer in the project: how alike the tries\u2019 returns are comes from the searches still here.";
}

}  // namespace

std::string headline(const core::EveryTry& t, int64_t year, const QLocale& locale) {
    if (!t.deflatedSharpe)
        return "No Deflated Sharpe: " +
               t.deflatedSharpeSkipped.value_or("this run\u2019s returns can\u2019t give one") + ".";
    const auto& d = *t.deflatedSharpe;
    // Must come before the general sentence, which speaks of the best of many tries.
    if (t.tries == 1)
        return "This is the first try of " + t.script + " on this data, so nothing is deflated: a " +
               Format::chance(d.dsr, 1, locale) + " chance its true Sharpe is above zero.";
    return "Counting " + everyTryCount(t.tries, locale) + " tries of " + t.script + ", the Deflated Sharpe is " +
           Format::chance(d.dsr, 1, locale) + ": the chance its true Sharpe beats " +
           Format::ratio(std::sqrt(double(year)) * d.expectedMaxSharpe, 2, locale) +
           " a year, what luck alone would give the best of that many tries." + searchesGoneNote(t, locale);
}

std::string strip(const core::EveryTry& t, const QLocale& locale) {
    const std::string prefix =
        t.tries == 1 ? std::string("First try \u00B7 ") : "Tried " + everyTryCount(t.tries, locale) + " ways \u00B7 ";
    return prefix + std::string(core::luckVerdictTitle(t.verdict()));
}

// The plural goes first: "12 trials" becomes "12 tries", while replacing "trial" first would leave
// "12 trys". "1 trial" is untouched by the first pass and becomes "1 try".
std::string triesLabel(std::string label) {
    label = replaceEvery(std::move(label), "trials", "tries");
    return replaceEvery(std::move(label), "trial", "try");
}

std::vector<Figure> figures(const core::EveryTry& t, int64_t year, const QLocale& locale) {
    if (!t.deflatedSharpe) return {};
    const auto& d = *t.deflatedSharpe;
    // A per-period Sharpe grows with the square root of the periods: at 252 a year the factor is
    // about 15.87, so 0.1 shows as 1.59. Skew, kurtosis and the Deflated Sharpe, a probability,
    // are not scaled.
    const double root = std::sqrt(double(year));
    return {
        {"Tries counted", triesLabel(d.trialsLabel),
         "Every distinct setting of this script run on this data: runs, previews, search trials and walk-forwards, "
         "this run among them"},
        {"Of which", triesByKindWords(t.byKind, locale),
         "Each setting counts once, as the kind of try that ran it first: a search trial that repeats an earlier "
         "run\u2019s setting counts as that run, so a search can count fewer trials here than it ran"},
        {"This run\u2019s Sharpe", Format::ratio(root * d.sharpe, 2, locale) + " a year", ""},
        {"Luck\u2019s best", Format::ratio(root * d.expectedMaxSharpe, 2, locale) + " a year",
         "The Sharpe ratio the best of that many tries would reach by chance, from how much their Sharpe ratios "
         "differ"},
        {"Daily returns", everyTryCount(d.observations, locale), ""},
        {"Skew", Format::ratio(d.skew, 2, locale), ""},
        {"Kurtosis", Format::ratio(d.kurtosis, 2, locale), ""},
        {"Deflated Sharpe", Format::chance(d.dsr, 1, locale), ""},
    };
}

}  // namespace qm::kit::EveryTryCopy
