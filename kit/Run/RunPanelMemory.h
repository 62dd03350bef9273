#pragma once
// The run panel's memory for one project window: the script a failure is blamed on, the last
// check of each script that carried its parameters, fitness formula checks, the panel's mode and
// the messages of changes that failed to save.
#include <QObject>
#include <map>
#include <optional>
#include <string>

#include "core/messages/FitnessCheck.h"
#include "core/messages/ScriptCheck.h"
#include "kit/Model/ScriptFile.h"

namespace qm::kit {

enum class PanelMode { run, optimize, walkForward };

class RunPanelMemory : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<ScriptFile>& failedScript() const { return failedScript_; }
    void setFailedScript(std::optional<ScriptFile> script) {
        if (script == failedScript_) return;
        failedScript_ = std::move(script);
        emit changed(QStringLiteral("failedScript"));
    }

    const std::map<std::string, core::FitnessCheck>& fitnessChecks() const { return fitnessChecks_; }
    void setFitnessCheck(const std::string& fitness, core::FitnessCheck check) {
        fitnessChecks_[fitness] = std::move(check);
        emit changed(QStringLiteral("fitnessChecks"));
    }

    PanelMode mode() const { return mode_; }
    void setMode(PanelMode mode) {
        if (mode == mode_) return;
        mode_ = mode;
        emit changed(QStringLiteral("mode"));
    }

    // The last check of each script (by relative path) that carried a parameter list.
    std::map<std::string, core::ScriptCheck> lastGood;
    // The message of the last parameter change of a script that failed to save.
    std::map<std::string, std::string> paramProblems;
    // The message of the last run settings change that failed.
    std::optional<std::string> settingsProblem;

signals:
    void changed(const QString& member);

private:
    std::optional<ScriptFile> failedScript_;
    std::map<std::string, core::FitnessCheck> fitnessChecks_;
    PanelMode mode_ = PanelMode::run;
};

}  // namespace qm::kit
