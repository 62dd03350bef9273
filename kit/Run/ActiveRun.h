#pragma once
// The job a project window is running now, and the last one that finished with a result.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "kit/Model/PortfolioFile.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Run/JobKind.h"

namespace qm::kit {

struct ActiveRun {
    using Kind = JobKind;
    using Time = std::chrono::system_clock::time_point;

    std::optional<ScriptFile> script;  // none for a portfolio job
    std::filesystem::path folder;      // the folder the job writes into
    Time started;                      // when the job was queued
    Kind kind = Kind::run;
    std::function<void()> cancel;      // stops the job (on the GUI thread)
    std::optional<PortfolioFile> portfolio;
    // The trials phase's total is an upper bound (a genetic or CMA-ES budget under the full grid).
    bool upTo = false;
    // The library entry the project had open when the job started, which the job runs on to its
    // end even when the project turns to other data meanwhile.
    std::optional<std::string> data;

    // The display name of the job's script, else of its portfolio, else empty.
    std::string name() const {
        if (script) return script->name();
        if (portfolio) return portfolio->name();
        return {};
    }

    // Equal when they describe the same job; the cancel action is not compared.
    friend bool operator==(const ActiveRun& a, const ActiveRun& b) {
        return a.script == b.script && a.folder == b.folder && a.started == b.started && a.kind == b.kind &&
               a.portfolio == b.portfolio && a.upTo == b.upTo && a.data == b.data;
    }
};

struct FinishedJob {
    std::string name;
    double seconds = 0;
    JobKind kind = JobKind::run;
    std::filesystem::path folder;

    friend bool operator==(const FinishedJob&, const FinishedJob&) = default;
};

}  // namespace qm::kit
