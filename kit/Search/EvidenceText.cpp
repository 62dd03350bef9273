/*
 * Turns a search's stored results into labelled text: the best trial's settings and headline
 * figures, then the statistics on luck and overfitting. Each function formats the records it is
 * given through the caller's locale where numbers are involved, and keeps no state. The two
 * statistics may be absent from a luck record, and each has a companion function that gives the
 * reason to show instead.
 */
#include "kit/Search/EvidenceText.h"

#include <QChar>
#include <cmath>

#include "core/records/PortfolioSpec.h"
#include "core/study/StudyPortfolio.h"
#include "kit/Design/Format.h"
#include "kit/Search/SearchCopy.h"
#include "kit/Search/SearchPlan.h"
#include "kit/Search/SearchStyle.h"

namespace qm::kit {

namespace {

// An absent, infinite or NaN figure is toned as missing, so it is not mistaken for a neutral zero.
Tone toneBySign(std::optional<double> v) {
    if (!v || !std::isfinite(*v)) return Tone::missing;
    return *v > 0 ? Tone::gain : *v < 0 ? Tone::loss : Tone::neutral;
}

std::string grouped(int64_t n, const QLocale& locale) { return locale.toString(qlonglong(n)).toStdString(); }

}  // namespace

std::string BestSettingText::params(const core::SearchFolder& folder, const core::TrialRow& best, const QLocale& locale) {
    std::string text;
    // Walks the search space rather than the trial's own parameters, so the values keep the order
    // of the axes in the spec.
    for (const auto& axis : folder.spec.space) {
        auto it = best.params.find(axis.name);
        if (it == best.params.end()) continue;
        // An axis name that splits into parts belongs to a portfolio study; only its weight
        // parameter gets the percent sign.
        auto split = core::StudyPortfolio::split(axis.name);
        const bool weight = split && split->param == SearchPlan::weight;
        text += (text.empty() ? "" : " \u00b7 ") + folder.label(axis.name) + " " + Format::paramValue(it->second, locale) +
                (weight ? "%" : "");
    }
    return text;
}

std::vector<LabelledFigure> BestSettingText::figures(const core::SearchFolder& folder, const core::TrialRow& best,
                                                     const QLocale& locale) {
    // The search's own fitness picks both the title and the number format of the first figure.
    const auto& fitness = folder.spec.fitness;
    return {{SearchCopy::fitnessTitle(fitness), SearchStyle::fitness(best.fitness, fitness, locale), toneBySign(best.fitness)},
            {"CAGR", Format::signedPercent(best.cagr, 1, locale), toneBySign(best.cagr)},
            {"Max drawdown", Format::signedPercent(best.maxDrawdown, 1, locale), toneBySign(best.maxDrawdown)},
            {"Trades", grouped(best.trades, locale), Tone::neutral}};
}

std::string BestSettingText::gone(const SearchEntry& entry, bool portfolio) {
    // The script name is stored without its extension, so the kind of study decides which one is
    // added.
    return entry.script + "." + (portfolio ? core::PortfolioSpec::fileExtension : "qlm") + " is no longer in the project.";
}

std::string BestSettingText::runHelp() {
    return "Run the best setting exactly as the search ran it, as a run you can review trade by trade";
}

std::string BestSettingText::useHelp(bool portfolio) {
    return portfolio ? "Save these parameter values in the portfolio, for its next run"
                     : "Save these parameter values as the script\u2019s, for its next run";
}

std::vector<LabelledFigure> EvidenceText::deflatedSharpe(const core::Luck& luck, const QLocale& locale) {
    if (!luck.deflatedSharpe) return {};
    const auto& d = *luck.deflatedSharpe;
    // Daily Sharpe ratios are small, so they get four decimals: a yearly 1.5 is about 0.0945 a day
    // over 252 days. The variance is given to three significant digits instead, since fixed
    // decimals could round it to zero.
    return {{"Trials", SearchCopy::trialsAllowance(luck, locale)},
            {"Effective trials", Format::ratio(d.effectiveTrials, 1, locale)},
            {"Average correlation", d.averageCorrelation ? Format::ratio(d.averageCorrelation, 2, locale) : "not measured"},
            {"Variance of trial Sharpes",
             std::isfinite(d.sharpeVariance) ? locale.toString(d.sharpeVariance, 'g', 3).toStdString() : Format::dash},
            {"Best Sharpe (daily)", Format::ratio(d.sharpe, 4, locale)},
            {"Luck\u2019s best (daily)", Format::ratio(d.expectedMaxSharpe, 4, locale)},
            {"Daily returns", grouped(d.observations, locale)},
            {"Skew", Format::ratio(d.skew, 2, locale)},
            {"Kurtosis", Format::ratio(d.kurtosis, 2, locale)}};
}

std::string EvidenceText::deflatedSharpeMissing(const core::Luck& luck) {
    return luck.deflatedSharpeSkipped ? *luck.deflatedSharpeSkipped : "Not computed.";
}

std::vector<LabelledFigure> EvidenceText::overfitting(const core::BacktestOverfitting& o, const QLocale& locale) {
    // The floor of 1 avoids dividing by zero when there are no blocks. Integer division drops the
    // remainder, hence "about" in the text: 1000 periods in 16 blocks read as 62 days.
    const int64_t perBlock = o.periods / std::max<int64_t>(o.blocks, 1);
    return {{"Configurations", grouped(o.configurations, locale)},
            {"Blocks", std::to_string(o.blocks) + " of about " + grouped(perBlock, locale) + " days"},
            {"Splits", grouped(o.splits, locale)},
            {"Ranked by", SearchCopy::fitnessTitle(o.fitness)},
            {"Lost out of sample", Format::percent(o.outOfSampleLoss, 0, locale)},
            {"In- to out-of-sample slope", Format::ratio(o.isOosSlope, 2, locale)}};
}

std::string EvidenceText::overfittingMissing(const core::Luck& luck) {
    // An empty reason must leave here, because the code below changes the first character.
    if (!luck.overfittingSkipped || luck.overfittingSkipped->empty()) return "Not computed.";
    QString text = QString::fromStdString(*luck.overfittingSkipped);
    text[0] = text[0].toUpper();
    // The full stop is added only when the reason lacks one: "too few trials" becomes "Too few
    // trials."
    if (!text.endsWith(QChar('.'))) text += QChar('.');
    return text.toStdString();
}

// Each split uses half the blocks to pick and the rest to test, so 4 blocks give 6 splits.
std::string EvidenceText::overfittingExplained() {
    return "PBO cuts the history into blocks, tries every way of using half of them to pick the best setting and the "
           "other half to test it, and counts how often the pick did worse than the middle of the pack.";
}

}  // namespace qm::kit
