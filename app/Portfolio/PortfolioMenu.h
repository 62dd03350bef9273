#pragma once
// A portfolio's menu, shown as the context menu of a portfolio in the navigator: Rename…,
// Duplicate, Show in Files and Move to Trash…, each acting on the project's portfolio files and
// showing its error in an alert. Only the portfolio file goes to the Trash (with its undo): the
// scripts it names and the runs made from it stay.
#include <QString>
#include <filesystem>
#include <functional>

#include "app/Editor/ScriptPrompt.h"
#include "kit/Model/PortfolioFile.h"

class QMenu;
class QWidget;

namespace qm::kit {
class ProjectPortfolios;
}  // namespace qm::kit

namespace qm::app {

namespace PortfolioMenu {

inline const QString trashNote = QStringLiteral("Its scripts and runs are kept.");

// Moves a file to the desktop's Trash and answers where it went; throws the reason. Tests hand
// their own.
using ToTrash = std::function<std::filesystem::path(const std::filesystem::path&)>;

using ConfirmTrash = ScriptPrompt::ConfirmTrash;

// The menu's items, in order, on `menu` (the prompts show on `window`; `toTrash` as for trash();
// `confirm`, when given, asks before the Trash).
void fill(QMenu& menu, const kit::PortfolioFile& portfolio, kit::ProjectPortfolios& portfolios, QWidget* window,
          ToTrash toTrash = {}, ConfirmTrash confirm = {});
// The rename prompt; a taken or bad name is shown and changes nothing.
void rename(const kit::PortfolioFile& portfolio, kit::ProjectPortfolios& portfolios, QWidget* window);
// Duplicates the portfolio (the copy takes its tries and is selected), showing an error.
void duplicate(const kit::PortfolioFile& portfolio, kit::ProjectPortfolios& portfolios, QWidget* window);
// Asks (through `confirm`, else in a prompt on `window`), then moves the portfolio file to the Trash
// with its undo, showing its error; the delete key uses it too. Without `toTrash`, the desktop's
// way to the Trash.
void trash(const kit::PortfolioFile& portfolio, kit::ProjectPortfolios& portfolios, QWidget* window, ToTrash toTrash = {},
           ConfirmTrash confirm = {});
// Makes "untitled.qlmp" running the project's first two scripts and shows it; an error is shown.
void newPortfolio(kit::ProjectPortfolios& portfolios, QWidget* window);

}  // namespace PortfolioMenu

}  // namespace qm::app
