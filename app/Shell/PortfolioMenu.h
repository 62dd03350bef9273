#pragma once
// A portfolio's context menu in the navigator: Rename…, Duplicate, Show in Files and Move to
// Trash…, each acting on the window's project model and showing its error in an alert. Only the
// portfolio file moves or goes: the scripts it runs and the runs made from it stay.
#include <QString>

#include "kit/Model/PortfolioFile.h"

class QMenu;
class QWidget;

namespace qm::kit {
class ProjectModel;
}

namespace qm::app {

namespace PortfolioMenu {

inline const QString trashNote = QStringLiteral("Its scripts and runs are kept.");

// The menu's items, in order, on `menu` (the prompts show on `window`).
void fill(QMenu& menu, const kit::PortfolioFile& portfolio, kit::ProjectModel& project, QWidget* window);
// The rename prompt; a taken or bad name is shown and changes nothing.
void rename(const kit::PortfolioFile& portfolio, kit::ProjectModel& project, QWidget* window);
// Copies the portfolio (the copy starts with its tries and is shown), showing an error.
void duplicate(const kit::PortfolioFile& portfolio, kit::ProjectModel& project, QWidget* window);
// Asks, then moves the portfolio file to the Trash with the undo that puts it back.
void trash(const kit::PortfolioFile& portfolio, kit::ProjectModel& project, QWidget* window);
// Makes "untitled.qlmp" running the project's first two scripts and shows it; an error is shown.
void newPortfolio(kit::ProjectModel& project, QWidget* window);

}  // namespace PortfolioMenu

}  // namespace qm::app
