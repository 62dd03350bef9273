/*
 * Derives the text, slots and time shares that present a walk-forward and its folds. The findings
 * combine the joined out-of-sample run's metrics with the study's own luck figures, while the fold
 * functions work from the folder's rows alone. Winning values are looked up by axis name in the
 * order of the searched axes, so cells, tooltips and headers list them alike. The time functions
 * rely on the folds standing in date order, since they take the first and last rows as the ends of
 * the span.
 */
#include "kit/Search/WalkForwardText.h"

#include <algorithm>

#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Results/ResultsFormat.h"
#include "kit/Results/Series.h"
#include "kit/Search/SearchCopy.h"
#include "kit/Search/SearchStyle.h"
#include "kit/Search/WalkForwardCopy.h"

namespace qm::kit {

namespace {

// The separator goes before each part but the first, so one part stands alone and an empty list
// gives empty text.
std::string joinedWith(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? separator : std::string()) + parts[i];
    return text;
}

// The short year is padded to two digits, so 2005 gives "05" and not "5".
std::string foldMonth(const core::Day& day, const QLocale& locale, bool fullYear) {
    const QString month = locale.monthName(day.month, QLocale::ShortFormat);
    const QString year = fullYear ? QString::number(day.year) : QStringLiteral("%1").arg(day.year % 100, 2, 10, QChar('0'));
    return (month + QChar(' ') + year).toStdString();
}

}  // namespace

WalkForwardFindings WalkForwardFindings::of(const core::WalkForwardFolder& folder, const core::RunFolder* run,
                                            const QLocale& locale) {
    WalkForwardFindings f;
    const auto& luck = folder.luck;
    // Only the performance sentence needs the run; without it or its metrics the other two are
    // still filled in below.
    if (run && run->metrics) {
        const auto& m = *run->metrics;
        std::string text = "Trading only on windows its search never saw, it made " + Format::signedPercent(m.cagr, 1, locale) +
                           " a year over " + ResultsFormat::length(m, locale) + ", with a worst fall of " +
                           Format::signedPercent(m.maxDrawdown, 1, locale) + ".";
        // The comparison is left out when no benchmark growth was recorded; a benchmark without a
        // name still gets a general one.
        if (m.benchmarkCagr)
            text += " " + ResultsFormat::benchmarkName(*run).value_or("The benchmark") + " made " +
                    Format::signedPercent(m.benchmarkCagr, 1, locale) + " a year over the same days.";
        if (luck.distinctWinners == 1)
            text += " The same setting won every fold.";
        else
            text += " " + std::to_string(luck.distinctWinners) + " different settings won the " + std::to_string(luck.folds) +
                    " folds.";
        f.performance = text;
    }
    f.sharpeTest = WalkForwardCopy::sharpeTest(luck, locale);
    f.keptFitness = WalkForwardCopy::keptFitness(luck, locale);
    return f;
}

std::string FoldText::setting(const core::FoldRow& fold, const core::WalkForwardFolder& folder, const QLocale& locale) {
    std::vector<std::string> parts;
    for (const auto& axis : folder.spec.space) {
        auto it = fold.params.find(axis.name);
        // The dash holds the place of a missing value. Without it, a fold lacking the first of two
        // axes would read like one lacking the second, and the two could share a slot.
        parts.push_back(it == fold.params.end() ? std::string("\u2013") : Format::paramValue(it->second, locale));
    }
    return joinedWith(parts, " \u00b7 ");
}

// The setting's text is the key, so values that format alike share a slot, and a lookup must use
// text made by setting() with the same locale.
std::map<std::string, int> FoldText::settingSlots(const core::WalkForwardFolder& folder, const QLocale& locale) {
    std::map<std::string, int> bySetting;
    for (const auto& fold : folder.folds) {
        const std::string text = setting(fold, folder, locale);
        // The size is read before the insertion, so slots run from 1 without gaps: winners A, B, A
        // give A slot 1 and B slot 2.
        if (!bySetting.count(text)) bySetting.emplace(text, int(bySetting.size()) + 1);
    }
    return bySetting;
}

std::vector<double> FoldText::shares(const core::WalkForwardFolder& folder) {
    const auto& folds = folder.folds;
    std::vector<double> out;
    if (folds.empty()) return out;
    double span = double(instantOf(folds.back().outOfSampleEnd) - instantOf(folds.front().outOfSampleStart));
    // Guards the division below against a zero or backward span.
    if (span <= 1) span = 1;
    for (size_t i = 0; i < folds.size(); ++i) {
        const int64_t from = instantOf(folds[i].outOfSampleStart);
        // Running to the next fold's start gives a gap to the earlier fold and counts an overlap
        // once. With folds 0 to 90 and 100 to 200, the span is 200 and each share is 100 / 200 =
        // 0.5.
        const int64_t to = i + 1 < folds.size() ? instantOf(folds[i + 1].outOfSampleStart) : instantOf(folds[i].outOfSampleEnd);
        // A next fold that starts earlier than this one would give a negative length, which
        // becomes 0.
        out.push_back(double(std::max<int64_t>(to - from, 0)) / span);
    }
    return out;
}

std::optional<std::pair<int64_t, int64_t>> FoldText::domain(const core::WalkForwardFolder& folder) {
    if (folder.folds.empty()) return std::nullopt;
    const int64_t from = instantOf(folder.folds.front().outOfSampleStart);
    const int64_t to = instantOf(folder.folds.back().outOfSampleEnd);
    // An empty or backward span has no width to draw over, so it counts as no domain.
    if (!(from < to)) return std::nullopt;
    return std::pair{from, to};
}

std::vector<int64_t> FoldText::boundaries(const core::WalkForwardFolder& folder) {
    std::vector<int64_t> out;
    // Starts at the second fold, so n folds give n - 1 boundaries and a single fold gives none.
    for (size_t i = 1; i < folder.folds.size(); ++i) out.push_back(instantOf(folder.folds[i].outOfSampleStart));
    return out;
}

std::string FoldText::start(const core::FoldRow& fold, const core::WalkForwardFolder& folder, const QLocale& locale) {
    constexpr int64_t shortFold = 25'920'000;  // 300 days
    // The choice is made over all the folds, not just this one, so that every cell carries the
    // same style of date: one short fold switches them all to months.
    const bool months = std::any_of(folder.folds.begin(), folder.folds.end(), [](const core::FoldRow& f) {
        return instantOf(f.outOfSampleEnd) - instantOf(f.outOfSampleStart) <= shortFold;
    });
    if (months) return foldMonth(fold.outOfSampleStart, locale, false);
    const int64_t from = instantOf(fold.outOfSampleStart), to = instantOf(fold.outOfSampleEnd);
    // Takes the midpoint in seconds, then whole days. A fold from Nov 1, 2020 to Oct 31, 2021 has
    // its middle in May 2021 and reads "2021", the year holding most of it, where its start would
    // say 2020.
    const core::Day middle = core::Day::fromDaysSinceEpoch((from + (to - from) / 2) / 86'400);
    return std::to_string(middle.year);
}

std::string FoldText::help(const core::FoldRow& fold, const core::WalkForwardFolder& folder, const QLocale& locale) {
    std::vector<std::string> params;
    // Axes the fold has no value for are skipped here; each value carries its label, so no
    // placeholder is needed to tell them apart.
    for (const auto& axis : folder.spec.space)
        if (auto it = fold.params.find(axis.name); it != fold.params.end())
            params.push_back(folder.label(axis.name) + " " + Format::paramValue(it->second, locale));
    const auto& fitness = folder.spec.fitness;
    // Fold numbers count from zero in the data and from one in the text, so fold 0 is "Fold 1".
    return "Fold " + std::to_string(fold.fold + 1) + ": traded " + DateText::day(fold.outOfSampleStart, locale) + " to " +
           DateText::day(fold.outOfSampleEnd, locale) + " with " + joinedWith(params, ", ") + ". " +
           SearchCopy::fitnessTitle(fitness) + " " + SearchStyle::fitness(fold.inSampleFitness, fitness, locale) +
           " in sample, " + SearchStyle::fitness(fold.outOfSampleFitness, fitness, locale) + " out of sample; return " +
           Format::signedPercent(fold.outOfSampleReturn, 1, locale) + ", worst fall " +
           Format::signedPercent(fold.outOfSampleMaxDrawdown, 1, locale) + ".";
}

std::string FoldText::winning(const core::WalkForwardFolder& folder) {
    std::vector<std::string> names;
    // Follows the same axis order and separator as setting(), so each name stands in the position
    // of its value.
    for (const auto& axis : folder.spec.space) names.push_back(folder.label(axis.name));
    return "Winning " + joinedWith(names, " \u00b7 ");
}

std::string FoldText::winners(const core::WalkForwardFolder& folder) {
    if (folder.luck.distinctWinners == 1) return "the same every fold";
    return std::to_string(folder.luck.distinctWinners) + " different";
}

std::string FoldText::span(const core::Day& from, const core::Day& to, const QLocale& locale) {
    return *DateText::range(from, to, locale);
}

std::string FoldText::winner(const core::FoldRow& fold, const core::WalkForwardFolder& folder, const QLocale& locale) {
    std::vector<std::string> values;
    // Unlike setting(), this drops a missing value without a dash, so the cell can hold fewer
    // values than the header has names. It therefore can't stand in as a key for settingSlots.
    for (const auto& axis : folder.spec.space)
        if (auto it = fold.params.find(axis.name); it != fold.params.end()) values.push_back(Format::paramValue(it->second, locale));
    return joinedWith(values, ", ");
}

std::string FoldText::winnerHelp(const core::FoldRow& fold, const core::WalkForwardFolder& folder, const QLocale& locale) {
    std::vector<std::string> values;
    // Skips the same axes as winner(), so the tooltip names exactly the values its cell shows.
    for (const auto& axis : folder.spec.space)
        if (auto it = fold.params.find(axis.name); it != fold.params.end())
            values.push_back(folder.label(axis.name) + " " + Format::paramValue(it->second, locale));
    return joinedWith(values, ", ");
}

std::string FoldText::winnerHeader(const core::WalkForwardFolder& folder) {
    std::vector<std::string> names;
    for (const auto& axis : folder.spec.space) names.push_back(folder.label(axis.name));
    return "Winner: " + joinedWith(names, ", ");
}

}  // namespace qm::kit
