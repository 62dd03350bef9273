/*
 * Maps job kinds to their text names and back, with the switch as the single source of the names.
 */
#include "kit/Run/JobKind.h"

#include <array>

namespace qm::kit {

namespace {
// A kind missing from this list would still have a name but could not be found by it, so extend
// both together.
constexpr std::array<JobKind, 6> allJobKinds{JobKind::run,    JobKind::search, JobKind::walkForward,
                                             JobKind::random, JobKind::stress, JobKind::capacity};
}

std::string_view jobKindName(JobKind kind) {
    switch (kind) {
        case JobKind::run: return "run";
        case JobKind::search: return "search";
        case JobKind::walkForward: return "walkForward";
        case JobKind::random: return "random";
        case JobKind::stress: return "stress";
        case JobKind::capacity: return "capacity";
    }
    return {};
}

std::optional<JobKind> jobKindNamed(std::string_view name) {
    for (JobKind kind : allJobKinds)
        if (jobKindName(kind) == name) return kind;
    return std::nullopt;
}

}  // namespace qm::kit
