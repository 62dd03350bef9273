#pragma once
// The Day page of the run inspector: what each strategy of a saved run chose at the close of the
// inspection range's last day (every candidate, best ranked first, and what became of it), then
// the run's whole funnel from candidates to orders.
#include <QWidget>

#include "app/Run/InspectorPieces.h"
#include "kit/Results/DayChoicesInspection.h"

namespace qm::kit {
class EngineClient;
class ProjectData;
class ProjectFolders;
}  // namespace qm::kit

namespace qm::app {

class DayChoicesInspector : public QWidget {
    Q_OBJECT
public:
    // Reads the run's folder through `folders`, asks `engine` about it, and asks for the funnel
    // again whenever the data open in `data` changes.
    DayChoicesInspector(kit::ProjectFolders& folders, kit::EngineClient& engine, kit::ProjectData& data, const kit::RunEntry& run,
                        int64_t index, QWidget* parent = nullptr);

    // Another last day of the inspection range: only the day's choices are asked again.
    void setIndex(int64_t index) { inspection_.setIndex(index); }
    const kit::DayChoicesInspection& inspection() const { return inspection_; }
    InspectorForm* form() const { return page_.form(); }

private:
    void rebuild();

    kit::ProjectData& data_;
    kit::DayChoicesInspection inspection_;
    InspectorPage page_;
};

}  // namespace qm::app
