#pragma once
// A project window's undo: the actions registered on the window's undo stack, and the notice that
// offers to undo the last of them (or says why an undo failed). Notifies changed("undoNotice").
#include <QUuid>
#include <functional>
#include <optional>
#include <string>

#include "kit/Model/Observed.h"

namespace qm::kit {

// The notice offering to undo an action.
struct UndoNotice {
    std::string message;
    std::string action;
    QUuid id;
    friend bool operator==(const UndoNotice&, const UndoNotice&) = default;
};

class ProjectUndo : public ObservedModel {
    Q_OBJECT
public:
    using ObservedModel::ObservedModel;

    // Registers an undo action under a name on an undo stack; running the action registers its
    // reverse on the same stack (the redo).
    using UndoRegistrar = std::function<void(const std::string& actionName, std::function<void()> undo)>;
    // The window's undo stack, set by the application; unset: no undo.
    UndoRegistrar registrar;

    // Registers an undo action (with a notice when a message is given) when the window has an undo
    // stack.
    void registerUndo(const std::string& actionName, const std::optional<std::string>& notice, std::function<void()> undo);
    // An undo failed: the notice says why and offers nothing.
    void undoFailed(const std::string& reason) { setUndoNotice(UndoNotice{reason, "", QUuid::createUuid()}); }
    // Performs the notice's undo when it is still the next undo (`nextUndo` names the next undo's
    // action, `undo` performs it), and clears the notice.
    void undoFromNotice(const std::function<std::optional<std::string>()>& nextUndo, const std::function<void()>& undo);

    QM_OBSERVED(std::optional<UndoNotice>, undoNotice, setUndoNotice);
};

}  // namespace qm::kit
