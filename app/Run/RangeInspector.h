#pragma once
// The Range page of the run inspector: what happened inside the span of days picked on a run's
// Timeline (returns against the benchmark, the worst fall, the time invested, the trades entered
// with the share won and the best and worst), with "Run on This Range", which makes the span the
// project's period and runs again, and "Clear Range", which forgets the span.
#include <QWidget>
#include <memory>

#include "app/Run/InspectorPieces.h"
#include "kit/Results/RangeInspection.h"

class QPushButton;

namespace qm::kit {
class ProjectModel;
}

namespace qm::app {

class RangeInspector : public QWidget {
    Q_OBJECT
public:
    RangeInspector(kit::ProjectModel& project, const kit::RunEntry& run, kit::ClosedSpan<int64_t> range,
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

    kit::ProjectModel& project_;
    kit::RangeInspection inspection_;
    InspectorPage page_;
    QPushButton* run_ = nullptr;
    QPushButton* clear_ = nullptr;
};

}  // namespace qm::app
