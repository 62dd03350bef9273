#pragma once
// The robustness checks of a saved run (random entries, stress tests, capacity), the sentences that
// refuse one, and the rule that picks the refusal for a run. The rule is a pure function of what
// the window knows: the run folder's marker files, its cached copy when there is one, the open
// data and whether a job runs.
#include <filesystem>
#include <optional>
#include <string>

#include "core/run/RunFolder.h"

namespace qm::kit {

enum class RunCheck { randomEntries, stressTests, capacityTest };

struct RunCheckRefusals {
    std::string walkForward;
    std::string live;
    std::string signalsFolder;  // a run made from a signals folder
    std::string noTrades;
    std::string otherData;
    static const RunCheckRefusals& of(RunCheck check);
};

namespace RunChecks {

inline constexpr const char* openDataFirst = "Open the project\u2019s data first.";
inline constexpr const char* waitForJob = "Wait for the job in progress to finish.";

struct BlockerState {
    std::filesystem::path folder;            // the run folder, for its marker files
    const core::RunFolder* cached = nullptr;  // the window's cached copy, when it has one
    std::optional<std::string> openFingerprint;  // the open data's fingerprint; nothing without open data
    bool jobRunning = false;
};

// The sentence that refuses the check on the run, or nothing when it may start.
std::optional<std::string> blocker(RunCheck check, const BlockerState& state);
// The phrase a finished random-entries check is announced with.
std::string randomPhrase(std::optional<double> p);

}  // namespace RunChecks
}  // namespace qm::kit
