#pragma once
// The application's alerts, made one way: the title bar names the application, the question or
// the failure is said once, as the box's own text, and the note or the reason under it. The words
// keep a readable width beside the warning's symbol.
#include <QMessageBox>
#include <memory>

class QPushButton;

namespace qm::app::Alert {

// A warning with `text` and, under it, `informative`; an OK button only.
std::unique_ptr<QMessageBox> warning(const QString& text, const QString& informative, QWidget* parent);

// The question before something goes to the Trash: "Move to Trash" and Cancel, Cancel the default
// so Return never deletes. `move` is set to the "Move to Trash" button.
std::unique_ptr<QMessageBox> trashQuestion(const QString& question, const QString& note, QWidget* parent,
                                           QPushButton** move = nullptr);

// A question with its buttons in order, the first the default; a last "Cancel" answers Escape.
// Each button carries its place among `buttons` in the property `answerProperty`.
inline constexpr const char* answerProperty = "answer";
std::unique_ptr<QMessageBox> question(const QString& text, const QString& informative, const QStringList& buttons,
                                      QWidget* parent);

// Shows `warning` and waits for its answer.
void showWarning(const QString& text, const QString& informative, QWidget* parent);

}  // namespace qm::app::Alert
