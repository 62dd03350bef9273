#pragma once
// The run settings form of the run panel: the period, the account, commission and slippage, the
// benchmark, the advanced settings and the defaults for new projects. Every change is written to
// the project file at once. Refusals show under their own field; failed saves of the other
// controls land in the run panel's settings problem.
#include <QWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/settings/RunSettings.h"
#include "kit/Run/RunSettingsField.h"

class QLineEdit;
class QLabel;

namespace qm::kit {
class EngineClient;
class ProjectContents;
class ProjectData;
class ProjectParams;
class ProjectStudies;
class RunPanelMemory;
}  // namespace qm::kit

namespace qm::app {

// What the form's fields remember across redraws of the panel: the refusals under each numeric
// field, the benchmark row's typed ticker and status, and the new-project defaults as last read.
struct SettingsFormState {
    std::map<kit::RunSettingsField, std::string> fieldProblems;

    enum class BenchmarkStatus { idle, resolving, notFound, failed };
    QString ticker;
    BenchmarkStatus status = BenchmarkStatus::idle;
    QString failure;
    // Counts the Returns of the ticker field: only the latest one's answer applies.
    uint64_t lookups = 0;
    // The stored benchmark whose name was last asked for, so each is asked for once.
    std::optional<int64_t> named;

    bool defaultsRead = false;
    std::optional<core::RunSettings> savedDefaults;
    std::optional<std::string> defaultsProblem;
};

// What the form reads and writes: the project file, the run settings' actions, the open data, the
// markets of what runs, the run panel's memory (the settings problem, the benchmark's name), the
// engine that looks tickers up, and the home folder that keeps the defaults for new projects.
struct RunSettingsModels {
    kit::ProjectContents& contents;
    kit::ProjectParams& params;
    kit::ProjectData& data;
    kit::ProjectStudies& studies;
    kit::RunPanelMemory& memory;
    kit::EngineClient& engine;
    const std::filesystem::path& home;
};

// The save step of the form: writes the project file with these run settings unless they are
// stored already, and sets or clears the run panel's settings problem.
void saveRunSettings(kit::ProjectContents& contents, kit::RunPanelMemory& memory, const core::RunSettings& settings);

// One numeric run setting: the entry field, its unit and the refusal of its last value.
class SettingField : public QWidget {
    Q_OBJECT
public:
    SettingField(kit::RunSettingsField field, kit::ProjectContents& contents, kit::ProjectParams& params,
                 SettingsFormState& state, QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }
    QLabel* problemLabel() const { return problem_; }
    // Takes the typed text as Return or leaving the field does.
    void take();

private:
    void showProblem();
    kit::RunSettingsField field_;
    kit::ProjectContents& contents_;
    kit::ProjectParams& params_;
    SettingsFormState& state_;
    QLineEdit* edit_;
    QLabel* problem_;
};

class RunSettingsSections : public QWidget {
    Q_OBJECT
public:
    // The state is shared with look-ups that may answer after the form is gone.
    RunSettingsSections(RunSettingsModels models, std::shared_ptr<SettingsFormState> state, QWidget* parent = nullptr);

    // The ticker field's Return: looks the ticker up and stores the security as the benchmark.
    void resolveBenchmark(const QString& typed);
    void clearBenchmark();
    void useAsDefaults();
    void resetDefaults();
    static QString periodWords(const core::Markets& markets, bool plural);

signals:
    // Something the form shows changed outside the project model (the benchmark row's status,
    // the defaults read from the home folder): the panel draws the form again.
    void redrawNeeded();

private:
    QWidget* periodSection();
    QWidget* accountSection();
    QWidget* costsSection();
    QWidget* benchmarkSection();
    QWidget* advancedSection();
    QWidget* defaultsSection();
    QWidget* fieldRow(kit::RunSettingsField field);
    RunSettingsModels m_;
    std::shared_ptr<SettingsFormState> state_;
};

}  // namespace qm::app
