#pragma once
// Next and previous issue across the project: the shown script's issues first, then the next (or
// previous) script in the project's list that has issues, opened in the editor at its first (or
// last) one with quick help on it. Scripts not checked yet are checked on the way, one at a time.
#include <optional>
#include <string>

namespace qm::kit {

class ProjectContents;
class ProjectNavigation;
class ProjectScriptChecks;
class ProjectSelection;
class ProjectTabs;
class ScriptEditor;

// What the jumps read and change of the project window's model.
struct IssueJumpModels {
    const ProjectContents& contents;    // the scripts, in the project's order
    ProjectScriptChecks& scriptChecks;  // their checks, made on the way
    ProjectSelection& selection;        // the selected script, and selecting the one with the issue
    ProjectTabs& tabs;                  // showing the editor
    ProjectNavigation& navigation;      // the request to reveal the issue
};

namespace IssueJumps {

// Some script has no check yet, or its check lists a diagnostic (the commands are enabled).
bool hasIssues(const IssueJumpModels& project);
// The command: `shown` is the visible editor, if any. When it has an issue in that direction (or
// beeped because its issues belong to an older text) that is all; otherwise the search across
// the scripts starts, from the shown script, else the selected one.
void jump(const IssueJumpModels& project, ScriptEditor* shown, bool forward);
// The search across the scripts alone, from `current` (none: from the first script forward, the
// last backward); every script is tried once, `current` last.
void jumpToScript(const IssueJumpModels& project, const std::optional<std::string>& current, bool forward);

}  // namespace IssueJumps

}  // namespace qm::kit
