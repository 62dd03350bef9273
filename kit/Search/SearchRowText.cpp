/*
 * Builds the text and symbols of one study's row from its list entry and, once read, its folder.
 * Each function that looks into a folder tests for a walk-forward first and otherwise takes the
 * search, so both kinds of study share one path. Verdicts of either kind end in the same four
 * marks, and a null study still gets a caption and an icon.
 */
#include "kit/Design/DateText.h"
#include "kit/Search/SearchRowText.h"

#include <QDateTime>
#include <QRegularExpression>
#include <vector>

namespace qm::kit {

VerdictMark VerdictMark::of(core::LuckVerdict verdict) {
    using V = core::LuckVerdict;
    const std::string title(core::luckVerdictTitle(verdict));
    switch (verdict) {
    case V::probablyNotLuck: return {"checkmark.seal.fill", VerdictInk::gain, title};
    case V::probablyLuck: return {"exclamationmark.triangle.fill", VerdictInk::loss, title};
    case V::cantTell: return {"questionmark.diamond.fill", VerdictInk::warning, title};
    // Leaves the switch for the return below it, which also serves a value outside the
    // enumeration, so every path yields a mark.
    case V::notEnough: break;
    }
    return {"circle.dashed", VerdictInk::secondary, title};
}

VerdictMark VerdictMark::of(WalkForwardVerdict verdict) {
    const std::string title(verdict.title());
    switch (verdict.value()) {
    case WalkForwardVerdict::heldUp: return {"checkmark.seal.fill", VerdictInk::gain, title};
    case WalkForwardVerdict::didNotHold: return {"exclamationmark.triangle.fill", VerdictInk::loss, title};
    case WalkForwardVerdict::mixed: return {"questionmark.diamond.fill", VerdictInk::warning, title};
    case WalkForwardVerdict::notEnough: break;
    }
    return {"circle.dashed", VerdictInk::secondary, title};
}

VerdictMark VerdictMark::of(const core::StudyFolder& study) {
    if (const auto* w = study.walkForward()) return of(WalkForwardVerdict(w->luck));
    // Dereferenced without a test: a folder with no walk-forward must hold a search.
    return of(core::luckVerdictOf(study.search()->luck));
}

std::string SearchRowText::created(TimePoint at, const QLocale& locale) {
    return DateText::compact(at, locale);
}

std::string SearchRowText::caption(const SearchEntry& entry, const core::StudyFolder* study, const QLocale& locale) {
    std::vector<std::string> parts;
    if (study) {
        const bool portfolio = study->walkForward() ? study->walkForward()->portfolio().has_value()
                                                    : study->search()->portfolio().has_value();
        if (portfolio) parts.push_back("Portfolio");
        // A portfolio's walk-forward of 6 folds reads "Portfolio · walk-forward, 6 folds", a
        // script's just "6 folds".
        if (const auto* w = study->walkForward())
            parts.push_back(std::string(portfolio ? "walk-forward, " : "") + std::to_string(w->folds.size()) + " folds");
        else
            parts.push_back(locale.toString(qlonglong(study->search()->trials.size())).toStdString() + " trials");
    }
    // Depends on the entry alone, so an unread study shows only its time; with no time either, the
    // caption is empty.
    if (entry.created) parts.push_back(created(*entry.created, locale));
    std::string text;
    for (const auto& p : parts) text += (text.empty() ? "" : " \u00b7 ") + p;
    return text;
}

std::string SearchRowText::icon(const core::StudyFolder* study) {
    if (!study) return "square.grid.3x3";
    if (const auto* w = study->walkForward())
        return w->portfolio() ? "square.stack.3d.up" : "calendar.day.timeline.right";
    const auto& s = *study->search();
    if (s.portfolio()) return "square.stack.3d.up";
    switch (s.spec.method.kind) {
    case core::SearchMethod::Kind::random: return "dice";
    case core::SearchMethod::Kind::genetic: return "arrow.triangle.branch";
    case core::SearchMethod::Kind::cmaes: return "scope";
    // A grid search shares the symbol of an unread study.
    case core::SearchMethod::Kind::grid: break;
    }
    return "square.grid.3x3";
}

}  // namespace qm::kit
