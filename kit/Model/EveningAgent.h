#pragma once
// The schedule of a project's evening routine: a systemd user timer and the service it starts,
// which opens the application's evening address for the project with xdg-open. The opener runs
// in a transient scope of its own (systemd-run --user --scope), so that the application it
// starts does not belong to the service: systemd ends whatever is left in a service's control
// group when the service ends. The unit files are the state; nothing else is kept.
//
// The label is "org.quillmar.Quillmar.evening." and eight hex digits of the SHA-256 of the
// project path; the units are "<label>.service" and "<label>.timer" in the user's systemd folder.
// The project path reaches the units only inside the evening address, percent-encoded (so no
// space, quote, backslash or line break of the path is written as such) with "%" doubled for
// systemd, between double quotes: no project path can change what the units mean.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/Model/EveningRoutine.h"

namespace qm::kit {

struct EveningAgent {
    // Runs "systemctl --user" with the arguments; throws ProjectError on failure.
    using Systemctl = std::function<void(const std::vector<std::string>&)>;

    static constexpr const char* labelPrefix = "org.quillmar.Quillmar.evening.";

    std::filesystem::path project;

    // The project folder as a plain path: "." and ".." resolved, one trailing "/" removed.
    std::string projectPath() const;
    std::string label() const;
    // "quillmar://evening?project=<percent-encoded path>".
    std::string address() const;

    // ~/.config/systemd/user (or $XDG_CONFIG_HOME/systemd/user).
    static std::filesystem::path defaultFolder();
    std::filesystem::path serviceFile(const std::filesystem::path& folder) const;
    std::filesystem::path timerFile(const std::filesystem::path& folder) const;
    // The command the service runs, word by word: systemd-run putting xdg-open with the address
    // in a scope of its own.
    std::vector<std::string> handOver() const;
    std::string serviceText() const;
    std::string timerText(const EveningRoutine::TimeOfDay& time, EveningRoutine::Days days) const;

    // Writes both units (replacing earlier ones, which are stopped first) and enables the timer.
    void install(const EveningRoutine::TimeOfDay& time, EveningRoutine::Days days, const std::filesystem::path& folder,
                 const Systemctl& systemctl = runSystemctl) const;
    // Stops the timer and deletes both units, when the timer is there.
    void remove(const std::filesystem::path& folder, const Systemctl& systemctl = runSystemctl) const;
    bool isInstalled(const std::filesystem::path& folder) const;
    // The units there are this project's: the service's description names this label and the
    // last word of its command is this project's address.
    bool isScheduled(const std::filesystem::path& folder) const;

    // The project folder an evening address names.
    static std::optional<std::filesystem::path> projectIn(const std::string& address);
    // The address names a project whose units are installed and still point at it.
    static bool mayRun(const std::string& address, const std::filesystem::path& folder);

    // Runs systemctl --user; where no user systemd runs, fails with a sentence that says so. A call
    // that has not ended within `systemctlTimeout` is ended and fails.
    static void runSystemctl(const std::vector<std::string>& arguments);
    static constexpr std::chrono::milliseconds systemctlTimeout{5000};
};

}  // namespace qm::kit
