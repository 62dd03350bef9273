#include "app/Design/Alert.h"

#include <QPushButton>

namespace qm::app::Alert {

namespace {

std::unique_ptr<QMessageBox> made(const QString& text, const QString& informative, QWidget* parent) {
    // No title of its own: the title bar names the application, and the words are said once.
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QString(), text, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(informative);
    // The words are held to a readable width by the note under them, which the text's column shares;
    // the icon's label keeps its own size. The text's own label gets no least width: the box wraps
    // the text only when it is wider than the box would be, and a least width would have it take
    // any text for that wide, leaving the rest of a long one cut off unwrapped.
    box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_informativelabel { min-width: 380px; }"));
    return box;
}

}  // namespace

std::unique_ptr<QMessageBox> warning(const QString& text, const QString& informative, QWidget* parent) {
    auto box = made(text, informative, parent);
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

std::unique_ptr<QMessageBox> trashQuestion(const QString& question, const QString& note, QWidget* parent, QPushButton** move) {
    auto box = made(question, note, parent);
    QPushButton* trash = box->addButton(QStringLiteral("Move to Trash"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    if (move) *move = trash;
    return box;
}

std::unique_ptr<QMessageBox> question(const QString& text, const QString& informative, const QStringList& buttons,
                                      QWidget* parent) {
    auto box = made(text, informative, parent);
    QPushButton* first = nullptr;
    for (int i = 0; i < buttons.size(); ++i) {
        const bool cancel = i == buttons.size() - 1 && buttons[i] == QStringLiteral("Cancel");
        QPushButton* b = box->addButton(buttons[i], cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        b->setProperty(answerProperty, i);
        if (cancel) box->setEscapeButton(b);
        if (!first) first = b;
    }
    if (first) box->setDefaultButton(first);
    return box;
}

void showWarning(const QString& text, const QString& informative, QWidget* parent) {
    warning(text, informative, parent)->exec();
}

}  // namespace qm::app::Alert
