#pragma once
// The prompts around a script file: the alert asking for a new name, the alert confirming a move
// to the Trash, and the alert showing an action's error. Each is shown window-modal on the given
// window (else the active one) and returns at once, the action running when the user confirms;
// with no window at all it runs modally and the action has run when it returns.
#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace qm::app {

namespace ScriptPrompt {

// "Rename “name”" with a field holding the name; "Rename" calls the action with the field's text
// as typed. An error the action throws is shown in an error alert.
QDialog* rename(QWidget* window, const QString& name, const std::optional<QString>& note,
                std::function<void(const QString&)> action);
// The question before a file goes to the Trash: "Move “name” to the Trash?".
QString trashQuestion(const QString& name);
// Answers whether the named file goes to the Trash, the question's note given.
using ConfirmTrash = std::function<bool(const QString& name, const QString& note)>;
// The Trash question, in the design's look (Return cancels); "Move to Trash" calls the action,
// whose error is shown. With `confirm` the question is put through it instead (and no prompt is
// returned).
QDialog* trash(QWidget* window, const QString& name, const QString& note, std::function<void()> action,
               const ConfirmTrash& confirm = {});
// The alert of an error's sentence.
QDialog* showError(QWidget* window, const QString& message);

// The accessible names the prompts' parts carry, for finding them.
inline constexpr const char* renameFieldName = "New name";

}  // namespace ScriptPrompt

}  // namespace qm::app
