#pragma once
// The inspector of one saved run: what the run was made with (parameters or strategies, rebalancing
// and scaling, period, account, costs, benchmark and the settings that left the engine's defaults),
// each value marked with what the project would use instead now. A header names the run, sums up
// how the recipe compares and offers to put it back into the project. Made anew for each run; the
// panel only reads, its commands change the project.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/run/RunFolder.h"
#include "kit/Model/RunEntry.h"
#include "kit/Run/RecipeSections.h"

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace qm::kit {
struct DataLibrary;
class PreviewState;
class ProjectContents;
class ProjectData;
class ProjectFolders;
class ProjectJobs;
class ProjectParams;
class ProjectRepro;
class ProjectScriptChecks;
class RunPanelMemory;
class RunsViewState;
class UnsavedEdits;
struct ScriptFile;
}  // namespace qm::kit

namespace qm::app {

class InspectorForm;
class Tag;
class RunNoteField;

// What the recipe panel reads, and follows as it changes: the scripts and the project file, the
// run's folder, entry and number (the latest preview among them), the saved values and checks of
// its script, the text of that script now, the open data and the library's names for data, whether
// a reproduce check may start (no job, data open), the benchmark's name the run panel remembers;
// and what its commands change (the project's values, settings and script, the run's note).
struct RunRecipeModels {
    kit::ProjectContents& contents;
    kit::ProjectFolders& folders;
    kit::PreviewState& previews;
    kit::ProjectParams& params;
    kit::ProjectScriptChecks& checks;
    kit::UnsavedEdits& unsaved;
    kit::ProjectData& data;
    kit::ProjectJobs& jobs;
    kit::ProjectRepro& repro;
    kit::RunPanelMemory& memory;
    kit::RunsViewState& runsView;
    const kit::DataLibrary& library;
};

class RunRecipePanel : public QWidget {
    Q_OBJECT
public:
    RunRecipePanel(RunRecipeModels models, const kit::RunEntry& run, QWidget* parent = nullptr);
    ~RunRecipePanel() override;

    const kit::RunEntry& run() const { return run_; }
    const std::shared_ptr<const core::RunFolder>& folder() const { return folder_; }
    const std::optional<std::string>& failure() const { return failure_; }
    bool isLoading() const { return !folder_ && !failure_; }

    // The project script the run was made from: none for a portfolio run or when it is gone.
    std::optional<kit::ScriptFile> script() const;
    // The recipe as of now; none until the folder is loaded.
    std::optional<kit::RunRecipe> recipe() const;
    // The run's script text when it differs from the project's current text of that script.
    std::optional<std::string> runScript() const;
    // The header's one-sentence summary.
    QString summary() const;

    // What the sections show now (rebuilt on every change of the project).
    const std::vector<kit::RecipeSection>& sections() const { return sections_; }
    QLabel* summaryLabel() const { return summary_; }
    // Carries the symbol's name in its "systemImage" property.
    QLabel* summaryIcon() const { return summaryIcon_; }
    // The "Use This Run’s" menu button; hidden when nothing would change.
    QToolButton* useButton() const { return use_; }
    QPushButton* reproduceButton() const { return reproduce_; }
    QPushButton* wrongResultButton() const { return wrongResult_; }
    RunNoteField* noteField() const { return note_; }

    // The "Report a Wrong Result…" button calls this with the run (the window makes the bundle).
    void setOnReportWrongResult(std::function<void(const kit::RunEntry&)> f) { onWrongResult_ = std::move(f); }
    // The Export menu's items call this with the run and "report", "tables" or "python".
    void setOnExport(std::function<void(const kit::RunEntry&, const std::string&)> f) { onExport_ = std::move(f); }

    // Puts back the run's params (when given), settings and script text, in that order; the first
    // failure stops the rest and lands in the run panel's settings problem.
    void use(bool params, bool settings, const std::optional<std::string>& text);

private:
    void loaded();
    void scheduleRefresh();
    void refresh();
    void buildHeader();
    // Puts the data tag in its row, made anew only when what it says changed.
    void placeDataTag();
    void fillUseMenu(const kit::RunRecipe& recipe, const std::optional<std::string>& text);
    std::optional<std::vector<core::ParamInfo>> declared() const;

    RunRecipeModels m_;
    kit::RunEntry run_;
    std::shared_ptr<const core::RunFolder> folder_;
    std::optional<std::string> failure_;
    std::vector<kit::RecipeSection> sections_;
    bool refreshQueued_ = false;

    QStackedLayout* stack_ = nullptr;
    QLabel* failureText_ = nullptr;
    InspectorForm* form_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* title_ = nullptr;  // "Run 3"
    QLabel* owner_ = nullptr;  // the script's or portfolio's name
    QHBoxLayout* dataRow_ = nullptr;
    Tag* dataTag_ = nullptr;
    QString dataShown_;  // what the tag was made for: the warning and the entry's name
    QLabel* summary_ = nullptr;
    QLabel* summaryIcon_ = nullptr;
    QToolButton* use_ = nullptr;
    QMenu* useMenu_ = nullptr;
    QPushButton* reproduce_ = nullptr;
    QPushButton* wrongResult_ = nullptr;
    RunNoteField* note_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    std::function<void(const kit::RunEntry&)> onWrongResult_;
    std::function<void(const kit::RunEntry&, const std::string&)> onExport_;
};

}  // namespace qm::app
