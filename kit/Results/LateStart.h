#pragma once
// The words of the notice that some of a run's data begins after its period's start: the day from
// which the run has all its data, the late-start messages and the action that moves the period's
// start there.
#include <optional>
#include <string>
#include <vector>

#include "core/run/RunWarning.h"

namespace qm::kit {

class ProjectContents;
class ProjectParams;
class RunPanelMemory;

struct LateStart {
    std::string title;                  // "Waits for data until Mar 5, 2016"
    core::Day day;                      // the latest late-start day
    std::vector<std::string> messages;  // the first three, each a sentence
    // Set when the run settings already start on that day.
    std::optional<std::string> settled;
    std::string button;  // "Start on …"
    std::string help;

    // Nothing when no warning is a dated late start.
    static std::optional<LateStart> of(const std::vector<core::RunWarning>& warnings,
                                       const std::optional<core::Day>& settingsStart);
    // Moves the start of the project file's run period to `day` through the parameter actions, the
    // end and every other setting kept. A project file that can't be written leaves the settings as
    // they were and puts the write error in the run panel's settings problem; otherwise that
    // problem is cleared.
    static void startOn(const ProjectContents& contents, ProjectParams& params, RunPanelMemory& runPanel,
                        const core::Day& day);
    // First character upper-cased, a full stop unless there is one.
    static std::string sentence(const std::string& message);
};

}  // namespace qm::kit
