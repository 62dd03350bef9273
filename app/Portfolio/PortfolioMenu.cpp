/*
 * Builds a portfolio's context menu and carries out its actions on the project's portfolio files.
 * The items fill() adds call the same free functions that other code can call directly.
 * Duplicating and creating run at once and catch their own errors, while renaming and trashing
 * hand ScriptPrompt a callback that does the work.
 */
#include "app/Portfolio/PortfolioMenu.h"

#include <QMenu>

#include "app/Editor/ScriptPrompt.h"
#include "app/Support/Desktop.h"
#include "kit/Model/ProjectPortfolios.h"

namespace qm::app {

namespace PortfolioMenu {

namespace {

QString portfolioMenuText(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void rename(const kit::PortfolioFile& portfolio, kit::ProjectPortfolios& portfolios, QWidget* window) {
    ScriptPrompt::rename(window, portfolioMenuText(portfolio.name()), std::nullopt,
                         [portfolio, &portfolios](const QString& typed) {
                             // Nothing is caught here, so an exception from the rename leaves
                             // through the callback to its caller.
                             portfolios.renamePortfolio(portfolio, typed.toStdString());
                         });
}

void duplicate(const kit::PortfolioFile& portfolio, kit::ProjectPortfolios& portfolios, QWidget* window) {
    try {
        portfolios.duplicatePortfolio(portfolio);
    } catch (const std::exception& e) {
        ScriptPrompt::showError(window, portfolioMenuText(e.what()));
    }
}

void trash(const kit::PortfolioFile& portfolio, kit::ProjectPortfolios& portfolios, QWidget* window, ToTrash toTrash,
           ConfirmTrash confirm) {
    // The default must be set before the callback below copies toTrash, or that copy would be
    // empty. An empty confirm is passed on as it is.
    if (!toTrash) toTrash = [](const std::filesystem::path& file) { return Desktop::moveToTrash(file); };
    ScriptPrompt::trash(window, portfolioMenuText(portfolio.name()), trashNote,
                        [portfolio, &portfolios, toTrash] { portfolios.trashPortfolio(portfolio, toTrash); }, confirm);
}

void newPortfolio(kit::ProjectPortfolios& portfolios, QWidget* window) {
    try {
        portfolios.newPortfolio();
    } catch (const std::exception& e) {
        ScriptPrompt::showError(window, portfolioMenuText(e.what()));
    }
}

// Each action copies the portfolio, so the caller's may go away while the menu is open. The
// portfolios object and the window are not copied and must still exist when an item is chosen.
void fill(QMenu& menu, const kit::PortfolioFile& portfolio, kit::ProjectPortfolios& portfolios, QWidget* window, ToTrash toTrash,
          ConfirmTrash confirm) {
    menu.addAction(QStringLiteral("Rename\u2026"), &menu, [portfolio, &portfolios, window] { rename(portfolio, portfolios, window); });
    menu.addAction(QStringLiteral("Duplicate"), &menu,
                   [portfolio, &portfolios, window] { duplicate(portfolio, portfolios, window); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Show in Files"), &menu, [portfolio] { Desktop::showInFiles(portfolio.url); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Move to Trash\u2026"), &menu,
                   [portfolio, &portfolios, window, toTrash, confirm] { trash(portfolio, portfolios, window, toTrash, confirm); });
}

}  // namespace PortfolioMenu

}  // namespace qm::app
