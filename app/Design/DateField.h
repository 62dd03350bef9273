#pragma once
// A date field that keeps what a person types. Its parts step with the arrow keys and its calendar
// opens from its button, as any date field's; but typed text that is no date in the field's range
// ("Feb 30, 2019") stays as typed, in the loss colour, with `problem` saying why, and the field's
// date (and so `editingFinished`) waits until the text is a date. Escape brings the date back.
#include <QDateEdit>

#include "core/values/Day.h"

class QLabel;
class QValidator;

namespace qm::app {

class DateField : public QDateEdit {
    Q_OBJECT
public:
    explicit DateField(const QDate& date, QWidget* parent = nullptr);
    // Why the typed text is not a date the field takes; empty while it is one.
    QString problem() const { return problem_; }
    // Whether a person is typing into the field: its text is theirs, not yet its date's.
    bool typing() const { return typing_; }
    // Why the field's view takes no day before its least date (`before`) or after its greatest
    // (`after`), opening the sentence a day typed outside them gets: "Not in the data" gives "Not
    // in the data: choose a day from … to …". Without a reason: "Choose a day from … to …".
    void setRangeReasons(const QString& before, const QString& after);
    void setRangeReason(const QString& reason) { setRangeReasons(reason, reason); }
    // For a view with no bound of its own: the field takes every day it can hold, and a day it
    // can't is told only that it is not a date, with no range to choose from.
    void setAnyDay();

signals:
    void problemChanged(const QString& problem);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;

private:
    // Typing freely: the line edit takes every keystroke, unchecked, and the field's parts wait.
    void beginTyping();
    // Back to the parts, showing `date` (the date typed, or the one held before).
    void endTyping(const QDate& date);
    // The typed text's day, or nothing with `problem_` set.
    std::optional<QDate> typed();
    // The typed day taken as the field's date, when the text is one: true, or false with the text kept.
    bool take();
    void setProblem(const QString& problem);
    void showInk();
    bool typing_ = false;
    QString before_, after_;
    bool anyDay_ = false;
    const QValidator* validator_ = nullptr;
    QString problem_;
};

// The sentence saying why `field`'s text is no date, for its view to place under the field: the
// note font in the loss colour, wrapped, and shown only while there is one. With a `name`, the
// sentence starts with it, for a view whose sentences stand together under several fields:
// "From: Not a date: …".
QLabel* dateProblemLabel(DateField* field, QWidget* parent, const QString& name = QString());

}  // namespace qm::app
