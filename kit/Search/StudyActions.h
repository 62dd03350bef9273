#pragma once
// What the search and walk-forward pages ask of the project they belong to: the project window
// answers these, and the pages take it as this interface so that they can be shown and tested
// with any project behind them.
#include <filesystem>
#include <optional>
#include <string>

#include "core/study/SearchFolder.h"
#include "kit/Model/RunEntry.h"

namespace qm::kit {

class ProjectContents;
class ProjectParams;
class RunPanelMemory;

// The run settings a page's late-start callout reads and moves: the project file's, held by the
// project's contents (which announce "file"), moved through the parameter actions.
struct StudyRunSettings {
    ProjectContents& contents;
    ProjectParams& params;
};

class StudyActions {
public:
    virtual ~StudyActions() = default;

    // Stores the trial's parameters (and a portfolio's weights) as the study subject's saved
    // values; throws the read or save error, whose what() is the user's sentence.
    virtual void useParams(const core::TrialRow& trial, const SearchEntry& entry) = 0;
    // Starts a run of the trial's setting.
    virtual void runTrial(const core::TrialRow& trial, const core::SearchFolder& folder, const SearchEntry& entry) = 0;
    // The script or portfolio the study ran, by its project-relative path; none when it is gone.
    virtual std::optional<std::string> studySubject(const core::SearchFolder& folder) const = 0;
    // The run panel's memory, whose settings problem line tells of a failed save.
    virtual RunPanelMemory& runPanel() = 0;
    // Shows or hides the window's run panel column.
    virtual void setShowsInspector(bool shows) = 0;
    // Whether a job is running in the window, and whether the project's data is open.
    virtual bool hasActiveRun() const = 0;
    virtual bool hasOpenData() const = 0;
    // Selects the study's script or portfolio, by its project-relative path, in the sidebar.
    virtual void showSubject(const std::string& relativePath, bool portfolio) = 0;
    // Sets the subject's search up like the study's and opens the run panel on its walk-forward.
    virtual void offerWalkForward(const core::SearchFolder& folder, const SearchEntry& entry) = 0;
    // The project's run settings, which a page's late-start callout reads and moves (a failed save
    // told on runPanel()); none leaves that callout without its action.
    virtual std::optional<StudyRunSettings> runSettings() { return std::nullopt; }
};

// Whether a trial of the study may be run now: its script or portfolio is still in the project (or
// it ran on a signals folder), no job is running, and the data is open.
bool canRunTrial(const StudyActions& project, const core::SearchFolder& folder);

// "Use These Values": saves the trial's values through the project. A failure's sentence goes to
// the run panel's problem line and the run panel is shown, so that the failure is seen; a success
// clears a problem left by an earlier failure. Answers whether the values were saved.
bool useTrialValues(StudyActions& project, const core::TrialRow& trial, const SearchEntry& entry);

}  // namespace qm::kit
