/*
 * Sorts the axes of a search plan into groups for display and supplies the texts and stored values
 * that go with each row. The project-level `of` looks up the strategy names and hands them to the
 * plan-level `of`, which does the grouping. Strategy and parameter are both read from an axis name
 * through `StudyPortfolio::split`, so grouping and row titles depend on the same name format.
 */
#include "kit/Run/OptimizeGroups.h"

#include <algorithm>
#include <cmath>

#include "core/study/StudyPortfolio.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectStudies.h"

namespace qm::kit::OptimizeGroups {

std::vector<OptimizeGroup> of(const SearchPlan& plan, const std::optional<std::vector<std::string>>& strategyNames) {
    if (!strategyNames) return {OptimizeGroup{0, std::nullopt, plan.axes}};
    std::vector<OptimizeGroup> groups;
    // Titles count from 1 while `index` counts from 0. Groups are made before the axes are dealt
    // out, so a strategy without axes still gets its group, and an empty name list gives no groups
    // at all.
    for (size_t i = 0; i < strategyNames->size(); ++i)
        groups.push_back(OptimizeGroup{int(i), std::to_string(i + 1) + ". " + (*strategyNames)[i], {}});
    for (const auto& axis : plan.axes) {
        const auto split = core::StudyPortfolio::split(axis.name());
        // The negative test must come before the cast to `size_t`, which would turn -1 into a huge
        // index.
        if (!split || split->strategy < 0 || size_t(split->strategy) >= groups.size()) continue;
        groups[size_t(split->strategy)].axes.push_back(axis);
    }
    return groups;
}

std::vector<OptimizeGroup> of(const ProjectContents& contents, const ProjectStudies& studies, const SearchSubject& subject,
                              const SearchPlan& plan) {
    // Stays empty for a script and for a portfolio without a spec in `contents`, and then the call
    // below makes a single untitled group.
    std::optional<std::vector<std::string>> names;
    if (const auto* portfolio = subject.asPortfolio()) {
        auto spec = contents.portfolioSpecs().find(portfolio->relativePath);
        if (spec != contents.portfolioSpecs().end()) {
            names.emplace();
            for (size_t i = 0; i < spec->second.strategies.size(); ++i)
                names->push_back(studies.strategyName(i, *portfolio, spec->second));
        }
    }
    return of(plan, names);
}

std::optional<std::string> missingPlanReason(const ProjectStudies& studies, const SearchSubject& subject) {
    if (studies.searchPlan()) return std::nullopt;
    return studies.subjectProblem(subject);
}

std::string note(bool portfolio) {
    return portfolio ? "The strategies run together in every trial. Each param or weight runs over its range; the rest "
                       "keep the portfolio\u2019s values."
                     : "Each runs over its range; the rest keep their values.";
}

std::string axisTitle(const SearchPlan::Axis& axis, bool titledGroup) {
    if (axis.isWeight) return "Weight, %";
    if (!titledGroup) return axis.name();
    const auto split = core::StudyPortfolio::split(axis.name());
    return split ? split->param : axis.name();
}

std::optional<std::string> noParametersLine(const OptimizeGroup& group, bool portfolio) {
    for (const auto& axis : group.axes)
        if (!axis.isWeight) return std::nullopt;
    return std::string(portfolio ? "This strategy has no parameters to search." : "This script has no parameters to search.");
}

std::optional<SpaceAxis> storedEntry(const SearchPlan::Axis& axis, const SpaceAxis& edited) {
    // The comparison is exact, so the on state and all three range numbers must equal the defaults
    // for the entry to be dropped.
    const auto d = axis.defaultRange();
    const bool atDefault = edited.on == axis.defaultOn() && edited.range.lo == d.lo && edited.range.hi == d.hi &&
                           edited.range.step == d.step;
    if (atDefault) return std::nullopt;
    return edited;
}

double takenStep(const SearchPlan::Axis& axis, double typed) {
    // `!(typed > 0)` also holds for NaN. For a whole-number axis 2.5 becomes 3, and 0.4 rounds to
    // 0 and is lifted to 1.
    if (!axis.info.wholeRange() || !std::isfinite(typed) || !(typed > 0)) return typed;
    return std::max(1.0, std::round(typed));
}

}  // namespace qm::kit::OptimizeGroups
