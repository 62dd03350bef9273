/*
 * Runs a portfolio's menu commands by handing each one to the project model or the desktop. fill()
 * wires the menu's actions to the same functions that can also be called directly. Rename and
 * trash go through a ScriptPrompt callback, while duplicate and newPortfolio call the model at
 * once and turn an exception into an alert.
 */
#include "app/Shell/PortfolioMenu.h"

#include <QFile>
#include <QMenu>

#include "app/Editor/ScriptPrompt.h"
#include "app/Support/Desktop.h"
#include "kit/Model/ProjectModel.h"

namespace qm::app {

namespace PortfolioMenu {

namespace {

QString pmText(const std::string& s) { return QString::fromStdString(s); }

// The model's way to the Trash, or the desktop's when the window set none.
std::function<std::filesystem::path(const std::filesystem::path&)> pmToTrash(const kit::ProjectModel& project) {
    // trash() calls this inside its confirmation callback, so the hook in force when the user
    // confirms is the one used.
    if (project.moveToTrash) return project.moveToTrash;
    return [](const std::filesystem::path& url) { return Desktop::moveToTrash(url); };
}

}  // namespace

// The callback keeps its own copy of the portfolio but only a reference to the project, which must
// therefore outlive the prompt. Nothing is caught here: an exception from renamePortfolio passes
// to the ScriptPrompt code that invoked the callback.
void rename(const kit::PortfolioFile& portfolio, kit::ProjectModel& project, QWidget* window) {
    ScriptPrompt::rename(window, pmText(portfolio.name()), std::nullopt, [portfolio, &project](const QString& typed) {
        project.renamePortfolio(portfolio, typed.toStdString());
    });
}

void duplicate(const kit::PortfolioFile& portfolio, kit::ProjectModel& project, QWidget* window) {
    try {
        project.duplicatePortfolio(portfolio);
    } catch (const std::exception& e) {
        ScriptPrompt::showError(window, pmText(e.what()));
    }
}

void trash(const kit::PortfolioFile& portfolio, kit::ProjectModel& project, QWidget* window) {
    ScriptPrompt::trash(window, pmText(portfolio.name()), trashNote,
                        [portfolio, &project] { project.trashPortfolio(portfolio, pmToTrash(project)); });
}

void newPortfolio(kit::ProjectModel& project, QWidget* window) {
    try {
        project.newPortfolio();
    } catch (const std::exception& e) {
        ScriptPrompt::showError(window, pmText(e.what()));
    }
}

// Actions fire after fill() has returned, so each lambda copies the portfolio instead of keeping
// the caller's reference.
void fill(QMenu& menu, const kit::PortfolioFile& portfolio, kit::ProjectModel& project, QWidget* window) {
    menu.addAction(QStringLiteral("Rename\u2026"), &menu, [portfolio, &project, window] { rename(portfolio, project, window); });
    menu.addAction(QStringLiteral("Duplicate"), &menu, [portfolio, &project, window] { duplicate(portfolio, project, window); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Show in Files"), &menu, [portfolio] { Desktop::showInFiles(portfolio.url); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Move to Trash\u2026"), &menu, [portfolio, &project, window] { trash(portfolio, project, window); });
}

}  // namespace PortfolioMenu

}  // namespace qm::app
