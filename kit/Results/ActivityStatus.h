#pragma once
// What a project window's activity strip says: the owner and data on its left, the single most
// urgent state of the window on its right (a running job, a failed job, the engine's state, the
// data's state, a preview being made, the last finished job, or the data's size), and the texts of
// the toolbar's Run and Stop buttons. Everything is read from the window's parts.
#include <QString>
#include <optional>
#include <utility>

#include "core/protocol/RunProgress.h"
#include "kit/Run/ActiveRun.h"
#include "kit/Run/JobKind.h"

namespace qm::kit {

class ProjectContents;
class ProjectData;
class ProjectFolders;
class ProjectJobs;
class ProjectPortfolios;
class ProjectPreviews;
class ProjectRunning;
class ProjectScriptChecks;
class ProjectSelection;
class ProjectStartup;
class RunPanelMemory;

// What the strip reads of its project window.
struct ActivityModels {
    const ProjectJobs& jobs;                  // the running job, its failure and the last finished
    const ProjectStartup& startup;            // the engine's status
    const ProjectData& data;                  // the open data, its entry and why it isn't open
    const ProjectContents& contents;          // the project file's data and the studies listed
    const ProjectFolders& folders;            // the runs listed
    const ProjectSelection& selection;        // the owner, the selected script or portfolio
    const ProjectPreviews& previews;          // the preview being made
    const ProjectRunning& running;            // the script a Run runs
    const ProjectScriptChecks& scriptChecks;  // each script's check
    const ProjectPortfolios& portfolios;      // a portfolio's problems
    const RunPanelMemory& runPanel;           // the failed script the panel remembers
};

struct ActivityStatus {
    // In order of precedence: the first whose condition holds is shown.
    enum class State { running, failed, engineStopped, startingEngine, noData, openingData, updatingPreview, finished, ready };

    State state = State::ready;
    QString text;     // the line shown (empty while running: the progress view shows)
    QString help;     // its help tag
    QString action;   // "Show" or "Restart", else empty
    bool enabled = true;  // the finished line is disabled once its folder is gone

    static ActivityStatus of(const ActivityModels& model);

    // "Finished in 1.23 s", "Searched in 12 s", "Walked forward in 2 min 5 s".
    static QString finished(const FinishedJob& job);
    // Under 10 s with two decimals, under 120 s whole seconds, from there minutes and seconds.
    static QString duration(double seconds);
    // "Show rsi2_pullback’s run"; empty when the job can't be shown.
    static QString finishedHelp(const FinishedJob& job, bool canShow);
    // Whether the job's folder is still listed among the project's runs (or studies).
    static bool canShowFinished(const ActivityModels& model, const FinishedJob& job);

    // The subject: the owner's name (none leaves the owner part out), its kind, and the data's name.
    static std::optional<QString> ownerName(const ActivityModels& model);
    static bool ownerIsPortfolio(const ActivityModels& model);
    // While a job runs on data the project has turned away from since, the data's name is the
    // job's, and its help tag names the job's data and the project's.
    static QString dataName(const ActivityModels& model);
    // The data's help tag: name and size, fingerprint and lockbox; else the data problem.
    static QString dataHelp(const ActivityModels& model);

    // The Run button's help: what a click would do, or why it can't.
    static QString runHelp(const ActivityModels& model);
    // "Cancel Search (Ctrl+.)"; "Cancel Run (Ctrl+.)" with no job.
    static QString stopHelp(std::optional<JobKind> kind);
    static QString runAutomaticallyHelp(bool on);

    // The run progress: "Starting…", "Simulating", "Trial 12 of up to 200", "Random run 3 of 10".
    static QString phaseText(const std::optional<core::RunProgress>& progress, JobKind kind, bool upTo);
    // done ÷ total in a measured phase; none for an indeterminate bar.
    static std::optional<double> progressValue(const std::optional<core::RunProgress>& progress);
    // "1:05", "1:02:05".
    static QString elapsed(double seconds);

    // The selected script's last check: errors, and every other diagnostic as warnings.
    static std::pair<int, int> issueCounts(const ActivityModels& model);
};

}  // namespace qm::kit
