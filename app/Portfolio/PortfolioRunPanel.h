#pragma once
// The run panel's content for a portfolio: the mode picker, then in Run mode a summary of its
// capital mode and strategies, in Optimize mode the parameters and weights of every strategy to
// search, in Walk-forward mode the windows above them; then the project's run settings, and at the
// foot the mode's action (Run, Optimize or Walk Forward) with the line that says what it will do or
// why it can't. Drawn again from the project's parts whenever something it shows changes.
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Run/PanelActions.h"
#include "kit/Model/PortfolioFile.h"

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace qm::kit {
class EngineClient;
class ProjectContents;
class ProjectData;
class ProjectJobs;
class ProjectParams;
class ProjectPortfolios;
class ProjectScriptChecks;
class ProjectSelection;
class ProjectStudies;
class RunPanelMemory;
class UnsavedEdits;
}  // namespace qm::kit

namespace qm::app {

class ElidedLabel;
class InspectorForm;
class InspectorSection;

// The run mode's lines of labelled values ("Capital", then "1. momentum" and its weight per
// strategy): the labels right-aligned in a column that is the inspector's label column, or wider
// when a strategy's name needs it and the values leave the room; a name that still doesn't fit is
// cut in its middle, so its number and its end both show. The values keep their whole width.
class StrategyWeights : public QWidget {
    Q_OBJECT
public:
    explicit StrategyWeights(const std::vector<std::pair<std::string, std::string>>& lines, QWidget* parent = nullptr);
    int count() const { return int(labels_.size()); }
    ElidedLabel* label(int line) const { return labels_[size_t(line)]; }
    QLabel* value(int line) const { return values_[size_t(line)]; }

private:
    std::vector<ElidedLabel*> labels_;
    std::vector<QLabel*> values_;
};

// What the portfolio's Run action reads and starts: the portfolio's readiness and its run, the
// project's lists, the open data, and whether a run is selected.
struct PortfolioActionModels {
    kit::ProjectPortfolios& portfolios;
    kit::ProjectContents& contents;
    kit::ProjectData& data;
    kit::ProjectSelection& selection;
};

// What the panel shows and acts on: the project's lists and run settings, the portfolio's readiness
// and run, its searches, the open data, the selection, the scripts' checks and unsaved edits and
// the window's job (whose changes change the readiness), the run panel's memory, and the engine
// and home folder the run settings form asks.
struct PortfolioRunModels {
    kit::ProjectContents& contents;
    kit::ProjectPortfolios& portfolios;
    kit::ProjectStudies& studies;
    kit::ProjectParams& params;
    kit::ProjectData& data;
    kit::ProjectSelection& selection;
    kit::ProjectScriptChecks& checks;
    kit::ProjectJobs& jobs;
    kit::UnsavedEdits& unsaved;
    kit::RunPanelMemory& memory;
    kit::EngineClient& engine;
    const std::filesystem::path& home;
};

class OptimizeSection;
class WalkForwardSection;
struct FormulaDraft;
struct SettingsFormState;

class PortfolioRunPanel : public QWidget {
    Q_OBJECT
public:
    // The form and formula state are shared with the window's run panel when it hosts this one,
    // so that a typed ticker or formula outlives switching between a script and a portfolio.
    PortfolioRunPanel(PortfolioRunModels models, kit::PortfolioFile portfolio, QWidget* parent = nullptr,
                      std::shared_ptr<SettingsFormState> formState = nullptr, std::shared_ptr<FormulaDraft> formula = nullptr);
    ~PortfolioRunPanel() override;

    // The line under the Run button.
    static std::string note(const PortfolioActionModels& project, const kit::PortfolioFile& portfolio);
    // The Run action of a portfolio; its press uses the parts, which outlive it.
    static PanelAction runAction(const PortfolioActionModels& project, const kit::PortfolioFile& portfolio);
    // "1. momentum" and "50%" per strategy, after "Capital"; empty when the file doesn't read.
    static std::vector<std::pair<std::string, std::string>> strategyLines(const kit::ProjectContents& contents,
                                                                           const kit::ProjectStudies& studies,
                                                                           const kit::PortfolioFile& portfolio);

    const kit::PortfolioFile& portfolio() const { return portfolio_; }
    // Draws the panel again now (redraws are otherwise gathered and done once per event loop turn).
    void redraw();

    PanelActionBar* actionBar() const { return actions_; }
    QPushButton* runButton() const;
    QLabel* noteLabel() const;
    InspectorForm* form() const { return form_; }
    // The run mode's summary; none in the other modes or when the file doesn't read.
    InspectorSection* summary() const { return summary_; }
    OptimizeSection* optimizeSection() const { return optimize_; }
    WalkForwardSection* walkForwardSection() const { return walkForward_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRedraw();
    void checkScripts();
    QWidget* strategiesSection(QWidget* parent);

    PortfolioRunModels m_;
    kit::PortfolioFile portfolio_;
    std::shared_ptr<SettingsFormState> formState_;
    std::shared_ptr<FormulaDraft> formula_;
    bool checked_ = false;
    QVBoxLayout* stack_;
    QWidget* body_ = nullptr;
    InspectorForm* form_ = nullptr;
    InspectorSection* summary_ = nullptr;
    OptimizeSection* optimize_ = nullptr;
    WalkForwardSection* walkForward_ = nullptr;
    PanelActionBar* actions_ = nullptr;
    QTimer* redrawTimer_;
    int scrollValue_ = 0;
};

}  // namespace qm::app
