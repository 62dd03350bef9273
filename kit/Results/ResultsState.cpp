/*
 * Keeps the shared view settings; each setter drops an unchanged value and stores a new one before
 * it signals, so a slot that reads the getter sees the new value.
 */
#include "kit/Results/ResultsState.h"

namespace qm::kit {

ResultsState& ResultsState::shared() {
    static ResultsState* state = new ResultsState();  // lives for the whole application
    return *state;
}

void ResultsState::setLogScale(bool on) {
    if (on == logScale_) return;
    logScale_ = on;
    emit logScaleChanged(on);
}

void ResultsState::setExpandedWarnings(const std::set<std::string>& codes) {
    if (codes == expandedWarnings_) return;
    expandedWarnings_ = codes;
    emit expandedWarningsChanged();
}

void ResultsState::setShowsScript(bool on) {
    if (on == showsScript_) return;
    showsScript_ = on;
    emit showsScriptChanged(on);
}

}  // namespace qm::kit
