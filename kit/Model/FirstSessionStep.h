#pragma once
// The steps of a user's first session that the application checks off as they are done, in the
// order the guide lists them, each with its title, its explanation and the reference heading that
// tells more.
#include <array>
#include <string_view>

namespace qm::kit {

enum class FirstSessionStep { sample, run, trade, reproduce, search, lockbox, data };

inline constexpr std::array<FirstSessionStep, 7> allFirstSessionSteps = {
    FirstSessionStep::sample, FirstSessionStep::run,     FirstSessionStep::trade, FirstSessionStep::reproduce,
    FirstSessionStep::search, FirstSessionStep::lockbox, FirstSessionStep::data};

// The step's stored name ("sample", "run", …).
std::string_view stepName(FirstSessionStep step);
std::string_view stepTitle(FirstSessionStep step);
std::string_view stepDetail(FirstSessionStep step);
std::string_view stepAnchor(FirstSessionStep step);

}  // namespace qm::kit
