#pragma once
// The state of a reproduce check the engine runs, as its sheet follows it: the progress, the
// result or the failure, whether it runs or was stopped, and how to stop it. The check of one
// folder and the check of every run both keep theirs in one of these.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/protocol/RunProgress.h"

namespace qm::kit {

template <class Result>
struct ReproJob {
    std::optional<core::RunProgress> progress;
    std::optional<Result> result;
    std::optional<std::string> problem;
    bool running = true;
    bool cancelled = false;
    bool started = false;
    std::function<void()> cancelHandle;

    // Follows the engine's job for `owner` (defined in ReproJobFollow.h): every step is told by
    // the owner's `changed`, the end once by its `ended`, after the engine's output folder `out`
    // is removed.
    template <class Owner, class Handle>
    void follow(Owner* owner, Handle handle, const std::filesystem::path& out);

    void cancel() {
        if (cancelHandle) cancelHandle();
    }
};

// What a model that follows one check tells its sheet, read off its job; the model starts the job
// into `job_` and declares the `changed` and `ended` signals the job tells of its steps by.
template <class Result>
class FollowsReproJob {
public:
    const std::optional<core::RunProgress>& progress() const { return job_.progress; }
    const std::optional<Result>& result() const { return job_.result; }
    const std::optional<std::string>& problem() const { return job_.problem; }
    bool running() const { return job_.running; }
    bool cancelled() const { return job_.cancelled; }
    bool started() const { return job_.started; }
    bool canCancel() const { return static_cast<bool>(job_.cancelHandle); }

    // Stops the check while the engine has it; nothing before it was sent or after it ended.
    void cancel() { job_.cancel(); }

protected:
    ReproJob<Result> job_;
};

// A fresh folder for the engine's reruns: "<prefix><UUID>" in the temporary folder, claimed for
// this process (JobFolderOwner) before the engine makes it.
std::filesystem::path reproOutputFolder(const std::string& prefix);
// Removes the output folder with everything in it, and then its claim. Never fails.
void reproRemoveOutput(const std::filesystem::path& out);
// Output folders in the temporary folder left by a process that ended during a check go, whatever
// they hold. Answers how many were removed. Never fails.
int reproSweep();

}  // namespace qm::kit
