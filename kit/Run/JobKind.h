#pragma once
// The kinds of job a project window runs and follows to its end.
#include <optional>
#include <string_view>

namespace qm::kit {

enum class JobKind { run, search, walkForward, random, stress, capacity };

// The kind's case name: "run", "search", "walkForward", "random", "stress", "capacity".
std::string_view jobKindName(JobKind kind);

// The kind a case name names, or none for any other text.
std::optional<JobKind> jobKindNamed(std::string_view name);

// True for the checks that write their results into an existing run folder (random entries,
// stress tests, capacity) rather than into a folder of their own.
inline bool writesIntoRun(JobKind kind) {
    return kind == JobKind::random || kind == JobKind::stress || kind == JobKind::capacity;
}

}  // namespace qm::kit
