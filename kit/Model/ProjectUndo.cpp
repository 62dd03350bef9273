/*
 * Hands undo actions to the window's undo stack and lets a notice run its action only while that
 * action is still next.
 */
#include "kit/Model/ProjectUndo.h"

namespace qm::kit {

void ProjectUndo::registerUndo(const std::string& actionName, const std::optional<std::string>& notice,
                               std::function<void()> undo) {
    if (!registrar) return;
    registrar(actionName, std::move(undo));
    // A fresh id makes two notices with the same text compare as different.
    if (notice) setUndoNotice(UndoNotice{*notice, actionName, QUuid::createUuid()});
}

void ProjectUndo::undoFromNotice(const std::function<std::optional<std::string>()>& nextUndo,
                                 const std::function<void()>& undo) {
    if (undoNotice_ && nextUndo && undo) {
        // After a newer action the names differ, so nothing is undone.
        if (auto action = nextUndo(); action && *action == undoNotice_->action) undo();
    }
    setUndoNotice(std::nullopt);
}

}  // namespace qm::kit
