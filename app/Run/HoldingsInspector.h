#pragma once
// The Holdings page of the run inspector: what a saved run held at the close of the day picked on
// its Timeline (the run's last day when none is picked), grouped by strategy, each position with
// its size, cost, value, weight and open profit, and the account at that close.
#include <QWidget>

#include "app/Run/InspectorPieces.h"
#include "kit/Results/HoldingsInspection.h"

namespace qm::kit {
class EngineClient;
class ProjectFigureLinks;
class ProjectFolders;
}  // namespace qm::kit

namespace qm::app {

class HoldingsInspector : public QWidget {
    Q_OBJECT
public:
    // Reads the run's folder through `folders`, asks `engine` for the holdings, and opens a
    // position's security through `links`.
    HoldingsInspector(kit::ProjectFolders& folders, kit::EngineClient& engine, kit::ProjectFigureLinks& links,
                      const kit::RunEntry& run, std::optional<int64_t> index, QWidget* parent = nullptr);

    // Shows another picked day of the same run.
    void setIndex(std::optional<int64_t> index) { inspection_.setIndex(index); }
    const kit::HoldingsInspection& inspection() const { return inspection_; }
    InspectorForm* form() const { return page_.form(); }

private:
    void rebuild();
    QWidget* position(const core::Holdings::Position& p, const core::Currency& account, QWidget* parent) const;

    kit::ProjectFigureLinks& links_;
    kit::HoldingsInspection inspection_;
    InspectorPage page_;
};

}  // namespace qm::app
