/*
 * Builds and shows the dialogs around a script file, and runs the caller's action once the user
 * agrees. rename and trash find the window to stand on, wire the confirming button to perform and
 * hand the dialog to present. An error caught in perform leads to showError, which uses the same
 * present, so an alert can follow a prompt on the same window.
 */
#include "app/Editor/ScriptPrompt.h"

#include <QApplication>
#include <algorithm>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Design/Alert.h"
#include "app/Design/Fonts.h"

namespace qm::app {

namespace ScriptPrompt {

namespace {

QWidget* promptWindow(QWidget* window) {
    // A widget inside a window stands for that window. With none given the active window is used,
    // which may be null too; present then runs the dialog modally.
    if (window) return window->window();
    return QApplication::activeWindow();
}

// Window-modal on a window and returning at once, else modal until answered.
void present(QDialog* dialog, bool onWindow) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (onWindow) {
        dialog->setWindowModality(Qt::WindowModal);
        dialog->open();
    } else {
        dialog->exec();
    }
}

// Runs an action of a prompt, showing its error.
void perform(QWidget* window, const std::function<void()>& action) {
    // The prompts call this from signal handlers, and Qt does not support exceptions passing
    // through its signal delivery, so the error ends here.
    try {
        action();
    } catch (const std::exception& e) {
        showError(window, QString::fromStdString(e.what()));
    }
}

}  // namespace

QDialog* rename(QWidget* window, const QString& name, const std::optional<QString>& note,
                std::function<void(const QString&)> action) {
    QWidget* on = promptWindow(window);
    auto* dialog = new QDialog(on);
    const QString message = QStringLiteral("Rename \u201c") + name + QStringLiteral("\u201d");
    dialog->setWindowTitle(message);
    dialog->setObjectName(QStringLiteral("renameScriptPrompt"));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(8);
    auto* title = new QLabel(message, dialog);
    title->setFont(Fonts::style(TextStyle::headline));
    // Plain text keeps a name such as "<b>x</b>" from being read as markup.
    title->setTextFormat(Qt::PlainText);
    column->addWidget(title);
    if (note) {
        auto* info = new QLabel(*note, dialog);
        info->setTextFormat(Qt::PlainText);
        info->setWordWrap(true);
        info->setFixedWidth(300);
        column->addWidget(info);
    }
    auto* field = new QLineEdit(name, dialog);
    field->setAccessibleName(QString::fromLatin1(renameFieldName));
    field->setFixedSize(260, std::max(22, field->sizeHint().height()));
    field->selectAll();
    column->addSpacing(4);
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    auto* renameButton = buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
    renameButton->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addSpacing(6);
    column->addWidget(buttons);
    // Cancel and Esc reject the dialog, so the action runs on acceptance alone. The field is a
    // child of the dialog and still exists when its text is read here.
    QObject::connect(dialog, &QDialog::accepted, dialog, [on, field, action = std::move(action)] {
        const QString typed = field->text();  // as typed: the name check trims it
        perform(on, [&] { action(typed); });
    });
    field->setFocus();
    present(dialog, on != nullptr);
    return dialog;
}

QString trashQuestion(const QString& name) { return QStringLiteral("Move \u201c") + name + QStringLiteral("\u201d to the Trash?"); }

QDialog* trash(QWidget* window, const QString& name, const QString& note, std::function<void()> action,
               const ConfirmTrash& confirm) {
    QWidget* on = promptWindow(window);
    if (confirm) {
        if (confirm(name, note)) perform(on, action);
        return nullptr;
    }
    QPushButton* move = nullptr;
    // The box is released from its smart pointer because present has it delete itself on closing.
    // The handler below compares the clicked button with the one stored in move, so other buttons
    // run nothing.
    QMessageBox* box = Alert::trashQuestion(trashQuestion(name), note, on, &move).release();
    box->setObjectName(QStringLiteral("trashScriptPrompt"));
    QObject::connect(box, &QMessageBox::buttonClicked, box, [on, move, action = std::move(action)](QAbstractButton* b) {
        if (b == move) perform(on, action);
    });
    present(box, on != nullptr);
    return box;
}

QDialog* showError(QWidget* window, const QString& message) {
    QWidget* on = promptWindow(window);
    QMessageBox* box = Alert::warning(message, QString(), on).release();
    box->setObjectName(QStringLiteral("scriptErrorAlert"));
    present(box, on != nullptr);
    return box;
}

}  // namespace ScriptPrompt

}  // namespace qm::app
