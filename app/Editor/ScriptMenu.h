#pragma once
// A script's actions menu, shown as the context menu of a script in the navigator: Rename…,
// Duplicate, Show in Files and Move to Trash…, each acting on the window's script actions and
// showing its error in an alert.
#include <QString>
#include <functional>

#include "app/Editor/ScriptPrompt.h"
#include "kit/Model/ScriptFile.h"

class QMenu;
class QWidget;

namespace qm::kit {
class ProjectScripts;
}

namespace qm::app {

namespace ScriptMenu {

inline const QString renameNote = QStringLiteral("Its saved params move with it, and the portfolios that run it follow.");
inline const QString trashNote = QStringLiteral("Its runs are kept. Edit \u25b8 Undo puts it back with its saved params.");

using ConfirmTrash = ScriptPrompt::ConfirmTrash;

// The menu's items, in order, on `menu` (the prompts show on `window`; `confirm`, when given, asks
// before the Trash).
void fill(QMenu& menu, const kit::ScriptFile& script, kit::ProjectScripts& scripts, QWidget* window,
          ConfirmTrash confirm = {});
// The rename prompt for the script; a taken or bad name, or a portfolio that didn't follow, is shown.
void rename(const kit::ScriptFile& script, kit::ProjectScripts& scripts, QWidget* window);
// Duplicates the script, showing an error.
void duplicate(const kit::ScriptFile& script, kit::ProjectScripts& scripts, QWidget* window);
// Asks (through `confirm`, else in a prompt on `window`), then moves the script to the Trash with
// its undo, showing its error; the delete key uses it too.
void trash(const kit::ScriptFile& script, kit::ProjectScripts& scripts, QWidget* window, ConfirmTrash confirm = {});

}  // namespace ScriptMenu

}  // namespace qm::app
