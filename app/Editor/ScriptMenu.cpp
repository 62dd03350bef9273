#include "app/Editor/ScriptMenu.h"

#include <QMenu>

#include "app/Editor/ScriptPrompt.h"
#include "app/Support/Desktop.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectScripts.h"

namespace qm::app {

namespace ScriptMenu {

namespace {

QString menuText(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void rename(const kit::ScriptFile& script, kit::ProjectModel& project, QWidget* window) {
    ScriptPrompt::rename(window, menuText(script.name()), renameNote, [script, &project](const QString& typed) {
        project.scriptActions().renameScript(script, typed.toStdString());
    });
}

void duplicate(const kit::ScriptFile& script, kit::ProjectModel& project, QWidget* window) {
    try {
        project.scriptActions().duplicateScript(script);
    } catch (const std::exception& e) {
        ScriptPrompt::showError(window, menuText(e.what()));
    }
}

void trash(const kit::ScriptFile& script, kit::ProjectModel& project, QWidget* window, ConfirmTrash confirm) {
    ScriptPrompt::trash(window, menuText(script.name()), trashNote, [script, &project] { project.scriptActions().trashScript(script); }, confirm);
}

void fill(QMenu& menu, const kit::ScriptFile& script, kit::ProjectModel& project, QWidget* window, ConfirmTrash confirm) {
    menu.addAction(QStringLiteral("Rename\u2026"), &menu, [script, &project, window] { rename(script, project, window); });
    menu.addAction(QStringLiteral("Duplicate"), &menu, [script, &project, window] { duplicate(script, project, window); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Show in Files"), &menu, [script] { Desktop::showInFiles(script.url); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Move to Trash\u2026"), &menu, [script, &project, window, confirm] { trash(script, project, window, confirm); });
}

}  // namespace ScriptMenu

}  // namespace qm::app
