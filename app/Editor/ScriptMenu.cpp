/*
 * Builds a script's actions menu and carries out its entries. rename and trash go through a
 * ScriptPrompt, which runs the action and shows what it throws, while duplicate asks nothing and
 * so catches its own errors. The callbacks hold the script by value but the ProjectScripts by
 * reference, so that object has to outlive the menu and any prompt still open.
 */
#include "app/Editor/ScriptMenu.h"

#include <QMenu>

#include "app/Editor/ScriptPrompt.h"
#include "app/Support/Desktop.h"
#include "kit/Model/ProjectScripts.h"

namespace qm::app {

namespace ScriptMenu {

namespace {

QString menuText(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void rename(const kit::ScriptFile& script, kit::ProjectScripts& scripts, QWidget* window) {
    ScriptPrompt::rename(window, menuText(script.name()), renameNote, [script, &scripts](const QString& typed) {
        scripts.renameScript(script, typed.toStdString());
    });
}

void duplicate(const kit::ScriptFile& script, kit::ProjectScripts& scripts, QWidget* window) {
    try {
        scripts.duplicateScript(script);
    } catch (const std::exception& e) {
        ScriptPrompt::showError(window, menuText(e.what()));
    }
}

void trash(const kit::ScriptFile& script, kit::ProjectScripts& scripts, QWidget* window, ConfirmTrash confirm) {
    ScriptPrompt::trash(window, menuText(script.name()), trashNote, [script, &scripts] { scripts.trashScript(script); }, confirm);
}

void fill(QMenu& menu, const kit::ScriptFile& script, kit::ProjectScripts& scripts, QWidget* window, ConfirmTrash confirm) {
    // The menu is the context of these connections, so the callbacks, and the references they
    // hold, go away with it.
    menu.addAction(QStringLiteral("Rename\u2026"), &menu, [script, &scripts, window] { rename(script, scripts, window); });
    menu.addAction(QStringLiteral("Duplicate"), &menu, [script, &scripts, window] { duplicate(script, scripts, window); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Show in Files"), &menu, [script] { Desktop::showInFiles(script.url); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Move to Trash\u2026"), &menu, [script, &scripts, window, confirm] { trash(script, scripts, window, confirm); });
}

}  // namespace ScriptMenu

}  // namespace qm::app
