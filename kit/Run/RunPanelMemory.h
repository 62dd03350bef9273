#pragma once
// The state of a project window's run panel that outlives the panel's views: its mode, whether the
// advanced settings are open, the last check of each script that carried its parameters, the
// script a job failure is blamed on, the benchmark last looked up, the engine's verdicts on
// fitness formulas, and the messages of the last failed parameter edit and settings change.
// Nothing is saved; it lives as long as the window's project model, on the GUI thread.
//
// Writing a value equal to the current one notifies nobody; changing one dictionary entry in place
// always notifies the observers of the whole field.
#include <QObject>
#include <map>
#include <optional>
#include <string>

#include "core/messages/FitnessCheck.h"
#include "core/messages/ScriptCheck.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Run/BenchmarkName.h"
#include "kit/Run/JobKind.h"
#include "kit/Run/PanelMode.h"

namespace qm::kit {

class RunPanelMemory : public QObject {
    Q_OBJECT
public:
    explicit RunPanelMemory(QObject* parent = nullptr) : QObject(parent) {}

    // Keyed by a script's relative path.
    const std::map<std::string, core::ScriptCheck>& lastGood() const { return lastGood_; }
    const std::optional<ScriptFile>& failedScript() const { return failedScript_; }
    // The kind of the job of the failed script; none for a run.
    const std::optional<JobKind>& failedKind() const { return failedKind_; }
    const std::optional<BenchmarkName>& benchmark() const { return benchmark_; }
    PanelMode mode() const { return mode_; }
    bool showsAdvanced() const { return showsAdvanced_; }
    // Keyed by the formula's text exactly as typed.
    const std::map<std::string, core::FitnessCheck>& fitnessChecks() const { return fitnessChecks_; }
    // Keyed by a script's relative path.
    const std::map<std::string, std::string>& paramProblems() const { return paramProblems_; }
    const std::optional<std::string>& settingsProblem() const { return settingsProblem_; }

    void setLastGood(const std::map<std::string, core::ScriptCheck>& v);
    void setFailedScript(const std::optional<ScriptFile>& v, std::optional<JobKind> kind = std::nullopt);
    void setBenchmark(const std::optional<BenchmarkName>& v);
    void setMode(PanelMode v);
    void setShowsAdvanced(bool v);
    void setFitnessChecks(const std::map<std::string, core::FitnessCheck>& v);
    void setParamProblems(const std::map<std::string, std::string>& v);
    void setSettingsProblem(const std::optional<std::string>& v);

    // One entry at a time: stored (or, given none, removed), and the field's observers told.
    // A check without parameters is never stored in `lastGood`.
    void storeLastGood(const std::string& script, const core::ScriptCheck& check);
    void storeFitnessCheck(const std::string& formula, const core::FitnessCheck& check);
    void storeParamProblem(const std::string& script, const std::optional<std::string>& message);

    // The latest check with parameters of this script, if any.
    const core::ScriptCheck* goodCheck(const std::string& script) const;

signals:
    void lastGoodChanged();
    void failedScriptChanged();
    void benchmarkChanged();
    void modeChanged();
    void showsAdvancedChanged();
    void fitnessChecksChanged();
    void paramProblemsChanged();
    void settingsProblemChanged();

private:
    std::map<std::string, core::ScriptCheck> lastGood_;
    std::optional<ScriptFile> failedScript_;
    std::optional<JobKind> failedKind_;
    std::optional<BenchmarkName> benchmark_;
    PanelMode mode_ = PanelMode::run;
    bool showsAdvanced_ = false;
    std::map<std::string, core::FitnessCheck> fitnessChecks_;
    std::map<std::string, std::string> paramProblems_;
    std::optional<std::string> settingsProblem_;
};

}  // namespace qm::kit
