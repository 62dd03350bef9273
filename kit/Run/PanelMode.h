#pragma once
// What the run panel shows, for scripts and portfolios alike: a run, a search or a walk-forward.
#include <array>
#include <optional>
#include <string_view>

namespace qm::kit {

enum class PanelMode { run, optimize, walkForward };

inline constexpr std::array<PanelMode, 3> allPanelModes = {PanelMode::run, PanelMode::optimize, PanelMode::walkForward};

// "run", "optimize", "walkForward": the identities of the mode picker's segments.
std::string_view panelModeRawValue(PanelMode mode);
std::optional<PanelMode> panelModeFromRawValue(std::string_view raw);
// "Run", "Optimize", "Walk-forward".
std::string_view panelModeTitle(PanelMode mode);

}  // namespace qm::kit
