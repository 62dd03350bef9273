/*
 * Builds the English text of a finished search from its stored results. Small helpers at the top
 * turn numbers into text and replace non-finite values with none before formatting, so the
 * sentences share one style. The larger methods append clauses only when their data is present,
 * and where a statistic was skipped they give the reason instead. The methods keep no state, so
 * they can be called in any order.
 */
#include "kit/Search/SearchCopy.h"

#include <cmath>

#include "kit/Design/Format.h"

namespace qm::kit {

namespace {

std::string groupedCount(int64_t n, const QLocale& locale) { return locale.toString(qlonglong(n)).toStdString(); }

std::string copyPercent(std::optional<double> v, const QLocale& locale) {
    return Format::percent(v && std::isfinite(*v) ? v : std::nullopt, 0, locale);
}

// The Reality Check's p: the share of resamples in which luck alone did as well. None of them
// doesn't make it impossible, only rarer than one resample in all of them: "less than 0.1%" of a
// thousand. Any other share reads as a chance, never rounded to a certainty.
std::string resampledChance(const core::RealityCheck& check, const QLocale& locale) {
    // Without resamples there is no smallest share to name, so a p of 0 then takes the ordinary
    // path below, which also avoids dividing by zero.
    if (std::isfinite(check.p) && check.p <= 0 && check.resamples > 0)
        return "less than " + Format::percentUpTo(1.0 / double(check.resamples), 2, locale);
    return Format::chance(std::isfinite(check.p) ? std::optional<double>(check.p) : std::nullopt, 0, locale);
}

std::string copyRatio(std::optional<double> v, const QLocale& locale) {
    return Format::ratio(v && std::isfinite(*v) ? v : std::nullopt, 2, locale);
}

// Works byte by byte on A to Z only, so the bytes of multi-byte UTF-8 characters pass through
// unchanged.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

constexpr const char* kCaveatMinimum =
    "The trial count is a minimum: tries made outside Quillmar, by hand or in other tools, can\u2019t be counted.";

}  // namespace

std::string SearchCopy::fitnessTitle(const core::SearchFitness& fitness) { return fitness.title(); }

std::string SearchCopy::methodTitle(core::SearchMethod::Kind kind) {
    using K = core::SearchMethod::Kind;
    // There is no default label, so compilers that check switches over enums can point out a newly
    // added kind. The grid shares the final return.
    switch (kind) {
        case K::random: return "Random sample";
        case K::genetic: return "Genetic";
        case K::cmaes: return "CMA-ES";
        case K::grid: break;
    }
    return "Every combination";
}

std::string SearchCopy::judged(const core::SearchFolder& folder, const QLocale& locale) {
    const auto& luck = folder.luck;
    const auto& spec = folder.spec;
    std::string out = "The best of " + groupedCount(luck.trials, locale) + " trials, by " + fitnessTitle(luck.fitness);
    // The method and the reason for stopping are told only when generations were recorded. A full
    // line reads "The best of 200 trials, by Sharpe, from genetic search over 10 generations,
    // stopped when it stopped improving; 12 more left out, their weights over 100%".
    if (spec.generations) {
        out += ", from " + lowerAscii(methodTitle(spec.method.kind)) + " search over " +
               groupedCount(int64_t(spec.generations->size()), locale) + " generations";
        if (spec.stopped == core::SearchSpec::Stopped::stalled) out += ", stopped when it stopped improving";
        if (spec.stopped == core::SearchSpec::Stopped::exhausted) out += ", stopped when it found nothing new";
    }
    if (spec.leftOut && *spec.leftOut > 0)
        out += "; " + groupedCount(*spec.leftOut, locale) + " more left out, their weights over 100%";
    return out;
}

std::string SearchCopy::trialsAllowance(const core::Luck& luck, const QLocale& locale) {
    if (!luck.deflatedSharpe) return {};
    std::string allowance = luck.deflatedSharpe->trialsLabel;
    if (luck.priorTrials < 1) return allowance;
    // The split goes beside the count it splits, ahead of what the label says in brackets:
    // "25 trials, 24 in this search and 1 tried before (about 3 independent)".
    const std::string split = ", " + groupedCount(luck.trials, locale) + " in this search and " +
                              groupedCount(luck.priorTrials, locale) + " tried before";
    // A label without a bracket gets the split at its end.
    const auto bracket = allowance.find(" (");
    allowance.insert(bracket == std::string::npos ? allowance.size() : bracket, split);
    return allowance;
}

std::vector<std::string> SearchCopy::findings(const core::SearchFolder& folder, const QLocale& locale) {
    const auto& luck = folder.luck;
    std::vector<std::string> out;
    // A figure takes precedence over a skip reason, and with neither the finding is left out, so
    // callers can't rely on the list's length or on a fixed position for PBO.
    if (const auto& d = luck.deflatedSharpe) {
        const std::string allowance = trialsAllowance(luck, locale);
        // expectedMaxSharpe is scaled by the square root of the periods in a year, 252 when the
        // study doesn't say: 0.1 becomes about 1.59 a year.
        const double yearly = luck.periodsPerYear ? std::sqrt(double(*luck.periodsPerYear)) : std::sqrt(252.0);
        out.push_back("Deflated Sharpe " + Format::chance(d->dsr, 1, locale) + ": after allowing for " + allowance +
                      ", that is the chance the best setting\u2019s true Sharpe beats " +
                      copyRatio(d->expectedMaxSharpe * yearly, locale) +
                      " a year, what luck alone would give the best of that many tries.");
    } else if (luck.deflatedSharpeSkipped) {
        out.push_back("No Deflated Sharpe. " + core::skipReasonSentence(*luck.deflatedSharpeSkipped));
    }
    if (const auto& o = luck.overfitting) {
        // Formatted once and used twice, so the headline figure and the explanation can't differ.
        const std::string pbo = copyPercent(o->pbo, locale);
        out.push_back("PBO " + pbo + ": in " + groupedCount(o->splits, locale) +
                      " ways of splitting the history in half, the setting that looked best in one half ranked below the "
                      "median in the other " +
                      pbo + " of the time.");
    } else if (luck.overfittingSkipped) {
        out.push_back("No PBO. " + core::skipReasonSentence(*luck.overfittingSkipped));
    }
    return out;
}

std::string SearchCopy::neighbourhoodLine(const Neighbourhood& n, const core::SearchFolder& folder, const QLocale& locale) {
    std::string phrase;
    // The wording follows the thresholds in Neighbourhood: a retention of 0.8 or more is a
    // plateau, 0.5 or less a spike. One of 0.65 reads "keep 65%" and "neither a clear plateau nor
    // a lone spike".
    switch (n.shape()) {
        case Neighbourhood::Shape::plateau: phrase = "a plateau, not a lone spike"; break;
        case Neighbourhood::Shape::spike: phrase = "a lone spike: small changes lose most of the result"; break;
        case Neighbourhood::Shape::uneven: phrase = "neither a clear plateau nor a lone spike"; break;
    }
    return "The settings next to the best keep " + copyPercent(n.retention, locale) + " of its " +
           fitnessTitle(folder.spec.fitness) + " on average: " + phrase + ".";
}

// The general caveat is always given; earlier tries only put a sentence in front of it.
std::string SearchCopy::dsrCaveat(const core::Luck& luck, const QLocale& locale) {
    if (luck.priorTrials < 1) return kCaveatMinimum;
    return "The count includes " + groupedCount(luck.priorTrials, locale) +
           (luck.priorTrials == 1 ? " earlier try" : " earlier tries") +
           " of this script in this project that the search didn\u2019t run itself. " + kCaveatMinimum;
}

// The bound sits just under the largest int64_t, about 9.22e18, because converting a larger double
// to the integer is undefined behaviour.
std::string SearchCopy::blockDays(double meanBlock) {
    // Only a finite length inside the integers' range can be cut to whole days.
    if (!std::isfinite(meanBlock) || std::fabs(meanBlock) >= 9.2e18) return Format::dash;
    return std::to_string(int64_t(meanBlock));
}

// Three outcomes, tested in this order: a finished check gives a title and subtitle and leaves the
// figures to realityFigures; a missing benchmark, or no skip reason at all, gives no section; any
// other skip reason gives the sentence alone.
std::optional<SearchCopy::BenchmarkSection> SearchCopy::benchmarkSection(const core::Luck& luck) {
    if (luck.realityCheck) {
        const std::string name = luck.realityCheck->benchmarkName();
        return BenchmarkSection{"Against " + name,
                                "The Reality Check: the best setting\u2019s Sharpe ratio against " + name +
                                    "\u2019s, after counting every try",
                                std::nullopt};
    }
    if (!luck.realityCheckSkipped || luck.hasNoBenchmark()) return std::nullopt;
    return BenchmarkSection{"Against the benchmark", "",
                            "No comparison with the benchmark: " + *luck.realityCheckSkipped + "."};
}

std::vector<SearchCopy::Figure> SearchCopy::realityFigures(const core::RealityCheck& check, const QLocale& locale) {
    const std::string name = check.benchmarkName();
    // One is added to bestTrial for display, so index 0 reads "trial 1".
    return {
        {"Best Sharpe", copyRatio(check.bestSharpe, locale) + " a year",
         "The highest Sharpe ratio of the settings, trial " + std::to_string(check.bestTrial + 1)},
        {name + "\u2019s Sharpe", copyRatio(check.benchmarkSharpe, locale) + " a year",
         "The benchmark held over the same days"},
        {"Luck alone", resampledChance(check, locale),
         "How often luck alone would put the best of this many settings this far ahead (p)"},
    };
}

std::string SearchCopy::realityExplanation(const core::RealityCheck& check, const QLocale& locale) {
    const std::string name = check.benchmarkName();
    // The test for zero must match the one in resampledChance. If it didn't catch that case here,
    // the sentence would say "less than 0.1% of 1,000 resamples" where "none of the 1,000
    // resamples" is meant.
    const std::string share = std::isfinite(check.p) && check.p <= 0 && check.resamples > 0
                                  ? "none of the " + groupedCount(check.resamples, locale)
                                  : resampledChance(check, locale) + " of " + groupedCount(check.resamples, locale);
    return "Luck alone would put the best of the " + groupedCount(check.trials, locale) + " settings this far ahead of " +
           name + " in " + share + " resamples of the history, in blocks of about " + blockDays(check.meanBlock) +
           " days. Better: at most a 5% chance. Tries made before this search can\u2019t be counted.";
}

}  // namespace qm::kit
