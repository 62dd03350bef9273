/*
 * Stores a trial's values with a standard exception turned into a message on the run panel, and
 * tests whether a trial may start, both through the project interface.
 */
#include "kit/Search/StudyActions.h"

#include <exception>

#include "kit/Run/RunPanelMemory.h"

namespace qm::kit {

bool useTrialValues(StudyActions& project, const core::TrialRow& trial, const SearchEntry& entry) {
    try {
        project.useParams(trial, entry);
    } catch (const std::exception& e) {
        project.runPanel().setSettingsProblem(std::string(e.what()));
        project.setShowsInspector(true);
        return false;
    }
    // Written only when there is a problem to clear, so an ordinary success makes no change here.
    if (project.runPanel().settingsProblem()) project.runPanel().setSettingsProblem(std::nullopt);
    return true;
}

bool canRunTrial(const StudyActions& project, const core::SearchFolder& folder) {
    if (!project.studySubject(folder) && !folder.signalsFolder()) return false;
    return !project.hasActiveRun() && project.hasOpenData();
}

}  // namespace qm::kit
