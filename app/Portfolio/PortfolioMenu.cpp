#include "app/Portfolio/PortfolioMenu.h"

#include <QMenu>

#include "app/Editor/ScriptPrompt.h"
#include "app/Support/Desktop.h"
#include "kit/Model/ProjectModel.h"

namespace qm::app {

namespace PortfolioMenu {

namespace {

QString portfolioMenuText(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void rename(const kit::PortfolioFile& portfolio, kit::ProjectModel& project, QWidget* window) {
    ScriptPrompt::rename(window, portfolioMenuText(portfolio.name()), std::nullopt,
                         [portfolio, &project](const QString& typed) {
                             project.portfolioActions().renamePortfolio(portfolio, typed.toStdString());
                         });
}

void duplicate(const kit::PortfolioFile& portfolio, kit::ProjectModel& project, QWidget* window) {
    try {
        project.portfolioActions().duplicatePortfolio(portfolio);
    } catch (const std::exception& e) {
        ScriptPrompt::showError(window, portfolioMenuText(e.what()));
    }
}

void trash(const kit::PortfolioFile& portfolio, kit::ProjectModel& project, QWidget* window, ToTrash toTrash,
           ConfirmTrash confirm) {
    if (!toTrash) toTrash = project.moveToTrash;
    if (!toTrash) toTrash = [](const std::filesystem::path& file) { return Desktop::moveToTrash(file); };
    ScriptPrompt::trash(window, portfolioMenuText(portfolio.name()), trashNote,
                        [portfolio, &project, toTrash] {
                            project.portfolioActions().trashPortfolio(portfolio, toTrash);
                        },
                        confirm);
}

void newPortfolio(kit::ProjectModel& project, QWidget* window) {
    try {
        project.portfolioActions().newPortfolio();
    } catch (const std::exception& e) {
        ScriptPrompt::showError(window, portfolioMenuText(e.what()));
    }
}

void fill(QMenu& menu, const kit::PortfolioFile& portfolio, kit::ProjectModel& project, QWidget* window, ToTrash toTrash,
          ConfirmTrash confirm) {
    menu.addAction(QStringLiteral("Rename\u2026"), &menu, [portfolio, &project, window] { rename(portfolio, project, window); });
    menu.addAction(QStringLiteral("Duplicate"), &menu,
                   [portfolio, &project, window] { duplicate(portfolio, project, window); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Show in Files"), &menu, [portfolio] { Desktop::showInFiles(portfolio.url); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Move to Trash\u2026"), &menu,
                   [portfolio, &project, window, toTrash, confirm] { trash(portfolio, project, window, toTrash, confirm); });
}

}  // namespace PortfolioMenu

}  // namespace qm::app
