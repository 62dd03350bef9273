#pragma once
// Quitting and closing a project window ask first while a job worth keeping runs: one that has
// run for at least 10 seconds. The sentences and the two questions, built here, are run by the
// windows.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "kit/App/OpenProject.h"

namespace qm::kit {

struct GuardQuestion {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;  // the first is the default and the one that stops the job
    friend bool operator==(const GuardQuestion&, const GuardQuestion&) = default;
};

struct JobGuard {
    static constexpr std::chrono::seconds keepAfter{10};

    static bool worthKeeping(const RunningJob& job, std::chrono::system_clock::time_point now);
    // The project's job when it is worth keeping.
    static std::optional<RunningJob> jobWorthKeeping(const OpenProject& project,
                                                     std::chrono::system_clock::time_point now);
    // "momentum’s run is running, about 2 minutes left." / "momentum’s robustness checks are running."
    static std::string jobSentence(const RunningJob& job);
    // Asked about the projects whose job is worth keeping, in the given order; nothing when none.
    static std::optional<GuardQuestion> quitQuestion(const std::vector<const OpenProject*>& projects,
                                                     std::chrono::system_clock::time_point now);
    static GuardQuestion closeQuestion(const std::string& folderName, const RunningJob& job);
};

}  // namespace qm::kit
