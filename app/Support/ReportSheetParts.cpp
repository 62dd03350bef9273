/*
 * Makes the widgets that report and check sheets are put together from. For a check,
 * CheckSheetBody::build lays down a place for the body with the Stop or Done button under it; a
 * redraw then calls fresh, fills the returned column with the add methods, and ends with finish,
 * which puts the content in place. ReportSheetFoot is separate: its build comes first, and show
 * then swaps the problem callout and switches the busy bar and buttons.
 */
#include "app/Support/ReportSheetParts.h"

#include <QProgressBar>

#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"

namespace qm::app {

SheetHead sheetHead(QDialog* sheet, const QString& title) {
    sheet->setWindowTitle(title);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    // The dialog keeps the size its layout asks for, so it follows the content and can't be
    // resized by hand.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* header = new QVBoxLayout();
    header->setSpacing(4);
    auto* label = new QLabel(title, sheet);
    label->setFont(Fonts::pageTitle());
    header->addWidget(label);
    column->addLayout(header);
    return {column, header};
}

QLabel* secondaryText(const QString& text, QWidget* parent, bool wrap) {
    auto* l = new QLabel(text, parent);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered
    // instead of shown as written.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(p));
    l->setPalette(p);
    return l;
}

QHBoxLayout* ReportSheetFoot::build(QVBoxLayout* column, QWidget* owner, int width) {
    owner_ = owner;
    width_ = width;
    problemBox_ = new QVBoxLayout();
    column->addLayout(problemBox_);
    auto* buttons = new QHBoxLayout();
    busy_ = new QProgressBar(owner);
    // A range of 0 to 0 makes the bar show motion without an amount.
    busy_->setRange(0, 0);
    busy_->setFixedWidth(60);
    busy_->setTextVisible(false);
    buttons->addWidget(busy_);
    column->addLayout(buttons);
    return buttons;
}

void ReportSheetFoot::show(const std::optional<std::string>& problem, bool working,
                           std::initializer_list<QPushButton*> buttons) {
    if (problem_) {
        problemBox_->removeWidget(problem_);
        delete problem_;
        problem_ = nullptr;
    }
    if (problem) {
        problem_ = new Callout(kit::NoticeKind::error, QString(), QString::fromStdString(*problem), owner_);
        problem_->setObjectName(QStringLiteral("problem"));
        problem_->setFixedWidth(width_);
        problemBox_->addWidget(problem_);
    }
    busy_->setVisible(working);
    for (auto* b : buttons) b->setEnabled(!working);
}

QPushButton* checkSheetButton(QDialog* sheet, QVBoxLayout* column, std::function<bool()> running,
                              std::function<void()> cancel) {
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* button = new QPushButton(sheet);
    button->setObjectName(QStringLiteral("sheet-button"));
    // running is asked at the moment of the click, so one button serves both states: a click
    // during the check cancels and leaves the sheet open, a click afterwards accepts it.
    QObject::connect(button, &QPushButton::clicked, sheet, [sheet, running, cancel] {
        if (running())
            cancel();
        else
            sheet->accept();
    });
    buttons->addWidget(button);
    column->addLayout(buttons);
    return button;
}

void showCheckButtonState(QPushButton* button, bool running) {
    button->setText(running ? QStringLiteral("Stop") : QStringLiteral("Done"));
    // Both flags are off during the check, so Enter in the dialog does not press Stop by way of a
    // default button.
    button->setDefault(!running);
    button->setAutoDefault(!running);
}

void showCheckProgress(QProgressBar* bar, QLabel* label, const QString& text, double fraction) {
    if (text.isEmpty()) {
        bar->setRange(0, 0);
    } else {
        bar->setRange(0, 1000);
        // Thousandths, cut down to a whole number: 0.25 gives 250 and 0.9996 gives 999.
        bar->setValue(int(1000.0 * fraction));
    }
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

QVBoxLayout* freshSheetBody(QVBoxLayout* body, QWidget*& content, int width, QWidget* parent) {
    if (content) {
        body->removeWidget(content);
        // deleteLater keeps the old widget alive until the event loop runs again, so code still
        // running in one of its children is not left with a destroyed object. content is a
        // reference, so the caller's pointer moves to the new widget.
        content->deleteLater();
    }
    content = new QWidget(parent);
    content->setFixedWidth(width);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    return column;
}

void CheckSheetBody::build(QDialog* sheet, QVBoxLayout* column, std::function<bool()> running,
                           std::function<void()> cancel) {
    body_ = new QVBoxLayout();
    body_->setSpacing(0);
    column->addLayout(body_);
    button_ = checkSheetButton(sheet, column, std::move(running), std::move(cancel));
}

QVBoxLayout* CheckSheetBody::fresh(int width, QWidget* sheet) {
    // The bar and label belong to the content about to be replaced; show tests bar_ for null, so
    // clearing it here keeps show from touching them after they are deleted.
    bar_ = nullptr;
    barLabel_ = nullptr;
    return freshSheetBody(body_, content_, width, sheet);
}

void CheckSheetBody::addRunning(QVBoxLayout* column, const QString& heading, const QString& note) {
    auto* running = new QVBoxLayout();
    running->setSpacing(8);
    auto* headingLabel = new QLabel(heading, content_);
    headingLabel->setObjectName(QStringLiteral("running-heading"));
    headingLabel->setFont(Fonts::style(TextStyle::headline));
    running->addWidget(headingLabel);
    auto* barRow = new QHBoxLayout();
    bar_ = new QProgressBar(content_);
    bar_->setObjectName(QStringLiteral("progress"));
    bar_->setTextVisible(false);
    barLabel_ = new QLabel(content_);
    barLabel_->setObjectName(QStringLiteral("progress-label"));
    barLabel_->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
    barRow->addWidget(bar_, 1);
    barRow->addWidget(barLabel_);
    running->addLayout(barRow);
    auto* noteLabel = secondaryText(note, content_, false);
    noteLabel->setFont(Fonts::style(TextStyle::callout));
    noteLabel->setWordWrap(true);
    running->addWidget(noteLabel);
    column->addLayout(running);
}

void CheckSheetBody::addStopped(QVBoxLayout* column, const QString& text) {
    auto* stopped = new QLabel(text, content_);
    stopped->setObjectName(QStringLiteral("stopped"));
    column->addWidget(stopped);
}

void CheckSheetBody::addProblem(QVBoxLayout* column, const QString& problem) {
    auto* callout = new Callout(kit::NoticeKind::error, QString(), problem, content_);
    callout->setObjectName(QStringLiteral("problem"));
    column->addWidget(callout);
}

// Called last, once the column is filled; until then the new content is in no layout.
void CheckSheetBody::finish() { body_->addWidget(content_); }

}  // namespace qm::app
