/*
 * Holds the run panel's remembered state and signals its changes. Whole-field setters share a
 * helper that compares before it emits, while the store methods edit one map entry and emit
 * without comparing. setFailedScript adds a step of its own because one signal covers two fields.
 * The mode functions turn a panel mode into raw text or a title, and raw text back into a mode.
 */
#include "kit/Run/RunPanelMemory.h"

namespace qm::kit {

namespace {

// The field is written before the signal goes out, so a directly connected slot already reads the
// new value.
template <class T, class Signal>
void panelMemoryAssign(RunPanelMemory* memory, T& field, const T& value, Signal signal) {
    if (field == value) return;
    field = value;
    emit(memory->*signal)();
}

}  // namespace

std::string_view panelModeRawValue(PanelMode mode) {
    switch (mode) {
    case PanelMode::run:
        return "run";
    case PanelMode::optimize:
        return "optimize";
    case PanelMode::walkForward:
        return "walkForward";
    }
    return {};
}

// Searches allPanelModes through panelModeRawValue, so the two stay inverse. The match is exact:
// "walkforward" gives nothing.
std::optional<PanelMode> panelModeFromRawValue(std::string_view raw) {
    for (PanelMode m : allPanelModes)
        if (panelModeRawValue(m) == raw) return m;
    return std::nullopt;
}

std::string_view panelModeTitle(PanelMode mode) {
    switch (mode) {
    case PanelMode::run:
        return "Run";
    case PanelMode::optimize:
        return "Optimize";
    case PanelMode::walkForward:
        return "Walk-forward";
    }
    return {};
}

void RunPanelMemory::setLastGood(const std::map<std::string, core::ScriptCheck>& v) {
    panelMemoryAssign(this, lastGood_, v, &RunPanelMemory::lastGoodChanged);
}
void RunPanelMemory::setFailedScript(const std::optional<ScriptFile>& v, std::optional<JobKind> kind) {
    // A run's kind and the kind of a cleared script both become none, so passing JobKind::run
    // equals passing no kind.
    if (kind == JobKind::run || !v) kind.reset();
    if (failedKind_ != kind) {
        // Both fields are set before the single signal, so a directly connected slot can't see the
        // new kind with the old script.
        failedKind_ = kind;
        failedScript_ = v;
        emit failedScriptChanged();
        return;
    }
    panelMemoryAssign(this, failedScript_, v, &RunPanelMemory::failedScriptChanged);
}
void RunPanelMemory::setBenchmark(const std::optional<BenchmarkName>& v) {
    panelMemoryAssign(this, benchmark_, v, &RunPanelMemory::benchmarkChanged);
}
void RunPanelMemory::setMode(PanelMode v) { panelMemoryAssign(this, mode_, v, &RunPanelMemory::modeChanged); }
void RunPanelMemory::setShowsAdvanced(bool v) { panelMemoryAssign(this, showsAdvanced_, v, &RunPanelMemory::showsAdvancedChanged); }
void RunPanelMemory::setFitnessChecks(const std::map<std::string, core::FitnessCheck>& v) {
    panelMemoryAssign(this, fitnessChecks_, v, &RunPanelMemory::fitnessChecksChanged);
}
void RunPanelMemory::setParamProblems(const std::map<std::string, std::string>& v) {
    panelMemoryAssign(this, paramProblems_, v, &RunPanelMemory::paramProblemsChanged);
}
void RunPanelMemory::setSettingsProblem(const std::optional<std::string>& v) {
    panelMemoryAssign(this, settingsProblem_, v, &RunPanelMemory::settingsProblemChanged);
}

void RunPanelMemory::storeLastGood(const std::string& script, const core::ScriptCheck& check) {
    // A check without parameters leaves the script's earlier entry in place for goodCheck.
    if (!check.params) return;
    lastGood_.insert_or_assign(script, check);
    emit lastGoodChanged();
}

void RunPanelMemory::storeFitnessCheck(const std::string& formula, const core::FitnessCheck& check) {
    fitnessChecks_.insert_or_assign(formula, check);
    emit fitnessChecksChanged();
}

void RunPanelMemory::storeParamProblem(const std::string& script, const std::optional<std::string>& message) {
    if (message) {
        paramProblems_.insert_or_assign(script, *message);
    } else {
        paramProblems_.erase(script);
    }
    emit paramProblemsChanged();
}

// The pointer leads into lastGood_: a later storeLastGood for the script overwrites what it points
// to, and setLastGood can end its life, so don't keep it across changes.
const core::ScriptCheck* RunPanelMemory::goodCheck(const std::string& script) const {
    auto it = lastGood_.find(script);
    return it == lastGood_.end() ? nullptr : &it->second;
}

}  // namespace qm::kit
