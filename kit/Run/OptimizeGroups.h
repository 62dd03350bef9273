#pragma once
// How the optimize section lays out a search plan: for a portfolio one titled group per strategy
// ("1. Momentum") with that strategy's parameters and its weight, for a script one untitled group
// of every axis; the note under the first group, each row's title, the line shown when a group has
// no parameter to vary, and the entry an axis edit stores (nothing when it is back at its default).
#include <optional>
#include <string>
#include <vector>

#include "kit/Model/ScriptSettings.h"
#include "kit/Run/SearchSubject.h"
#include "kit/Search/SearchPlan.h"

namespace qm::kit {

class ProjectContents;
class ProjectStudies;

struct OptimizeGroup {
    int index = 0;                     // for a portfolio, the strategy's position from 0
    std::optional<std::string> title;  // none: the section reads "Parameters to vary"
    std::vector<SearchPlan::Axis> axes;

    friend bool operator==(const OptimizeGroup&, const OptimizeGroup&) = default;
};

namespace OptimizeGroups {

// The groups of a plan. `strategyNames` holds the display name of each strategy of a portfolio
// whose file reads; without it (a script, or a portfolio that doesn't read) every axis goes into
// one untitled group. Axes whose name names no strategy of the list are left out.
std::vector<OptimizeGroup> of(const SearchPlan& plan, const std::optional<std::vector<std::string>>& strategyNames);
// The same for the subject as the project knows it: a portfolio's strategies as its folder lists
// them, named as the studies name them.
std::vector<OptimizeGroup> of(const ProjectContents& contents, const ProjectStudies& studies, const SearchSubject& subject,
                              const SearchPlan& plan);

// Why the project has no plan for the subject and won't have one until the user acts: its
// portfolio file can't be read, a strategy's script is gone, the script has errors. None while
// there is a plan, or while the plan only waits for the engine's check.
std::optional<std::string> missingPlanReason(const ProjectStudies& studies, const SearchSubject& subject);
// The note under the first group's title.
std::string note(bool portfolio);
// A row's title: "Weight, %" for a weight; the parameter's own name in a strategy's group; the
// axis name in the untitled group.
std::string axisTitle(const SearchPlan::Axis& axis, bool titledGroup);
// The line a group without any parameter axis shows (it may still hold a weight row).
std::optional<std::string> noParametersLine(const OptimizeGroup& group, bool portfolio);
// What to store for an axis the user changed to `edited`: nothing when that is the axis's default
// state (a parameter on over its declared range; a weight off over the range around its weight).
std::optional<SpaceAxis> storedEntry(const SearchPlan::Axis& axis, const SpaceAxis& edited);
// The step an axis takes when `typed` is entered as its Step. A whole-number parameter only takes
// whole values, so its step is a whole number: the typed step rounded (halves away from zero), and
// 1 for a step between 0 and 1. Any other step, and one that is no number or not above 0 (which
// the row shows as its problem), is taken as typed.
double takenStep(const SearchPlan::Axis& axis, double typed);

}  // namespace OptimizeGroups

}  // namespace qm::kit
