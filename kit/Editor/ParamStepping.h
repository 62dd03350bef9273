#pragma once
// Stepping a declared param's saved value by its grid from the editor, with the note shown
// beside its name and an undo step named after it. The project model is reached through the
// callbacks given, so the view layer can wire it to the project it shows.
#include <QLocale>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "core/messages/ParamInfo.h"

namespace qm::kit {

namespace ParamStepping {

// The value the run uses: the saved one when the param accepts it (whole params rounded), else
// the default.
double currentValue(const core::ParamInfo& info, std::optional<double> saved);
// `steps` grid points beyond `value` (a value off the grid first snaps in the direction of
// travel), rounded to 1e-9 and kept within lo … hi; without a step only clamped.
double stepped(const core::ParamInfo& info, double value, int steps);
// The value as the note writes it: no decimals for a whole param, else up to six as needed.
QString valueText(double value, const core::ParamInfo& info, const QLocale& locale = QLocale());

}  // namespace ParamStepping

class ParamStepper {
public:
    // Saves the value for the param (nothing removes it); throws with the user's sentence on failure.
    using SaveParam = std::function<void(const std::string& name, std::optional<double> value)>;
    // Records the problem of the last save for the script (nothing clears it).
    using ReportProblem = std::function<void(std::optional<std::string> message)>;
    // Registers an undo step under its name; the action runs on undo.
    using RegisterUndo = std::function<void(const QString& name, std::function<void()> undo)>;

    ParamStepper(SaveParam save, ReportProblem report, RegisterUndo undo);

    struct Stepped {
        double from = 0;
        double to = 0;
        QString note;  // "entry_level 10 → 15"
        bool saved = false;
    };
    // Nothing when there is no room to step (the caller beeps).
    std::optional<Stepped> step(const core::ParamInfo& info, std::optional<double> saved, int steps,
                                const QLocale& locale = QLocale());

    // Saves `value`; only a save that succeeded gets an undo step, which restores `undoing` (and
    // whose own undo, the redo, saves `value` again). Returns whether the save succeeded.
    bool setParam(const std::string& name, std::optional<double> value, std::optional<double> undoing);

private:
    SaveParam save_;
    ReportProblem report_;
    RegisterUndo undo_;
};

}  // namespace qm::kit
