#pragma once
// The Range page of the run inspector: what happened inside the span of days picked on a run's
// Timeline (returns against the benchmark, the worst fall, the time invested, the trades entered
// with the share won and the best and worst), with "Run on This Range", which makes the span the
// project's period and runs again, and "Clear Range", which forgets the span.
#include <QWidget>
#include <functional>
#include <memory>

#include "app/Run/InspectorPieces.h"
#include "kit/Results/RangeInspection.h"

class QPushButton;

namespace qm::kit {
class ProjectComparisons;
class ProjectContents;
class ProjectData;
class ProjectFigureLinks;
class ProjectFolders;
class ProjectJobs;
class ProjectParams;
class ProjectSelection;
class ProjectTabs;
class RunPanelMemory;
}  // namespace qm::kit

namespace qm::app {

// What the Range page reads and acts on: the run folders and the project's lists, the run settings
// and the run panel's settings problem that Run on This Range changes, the Timeline spans and the
// inspector tab that Clear Range changes, the links to a trade's security, the parts whose changes
// may change whether the selection runs, and whether it runs and running it.
struct RangeInspectorModels {
    kit::ProjectFolders& folders;
    kit::ProjectContents& contents;
    kit::ProjectParams& params;
    kit::RunPanelMemory& memory;
    kit::ProjectComparisons& comparisons;
    kit::ProjectTabs& tabs;
    kit::ProjectFigureLinks& links;
    kit::ProjectSelection& selection;
    kit::ProjectJobs& jobs;
    kit::ProjectData& data;
    std::function<bool()> canRunSelection;
    std::function<void()> runSelection;
};

class RangeInspector : public QWidget {
    Q_OBJECT
public:
    RangeInspector(RangeInspectorModels models, const kit::RunEntry& run, kit::ClosedSpan<int64_t> range,
                   QWidget* parent = nullptr);

    // Sums up another span of the same run; the figures shown stay until the new ones are in.
    void setRange(kit::ClosedSpan<int64_t> range) { inspection_.setRange(range); }
    const kit::RangeInspection& inspection() const { return inspection_; }
    InspectorForm* form() const { return page_.form(); }
    QPushButton* runButton() const { return run_; }
    QPushButton* clearButton() const { return clear_; }

private:
    void rebuild();
    void updateRunButton();

    RangeInspectorModels m_;
    kit::RangeInspection inspection_;
    InspectorPage page_;
    QPushButton* run_ = nullptr;
    QPushButton* clear_ = nullptr;
};

}  // namespace qm::app
