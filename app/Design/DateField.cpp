#include "app/Design/DateField.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "kit/Design/DateEntry.h"

namespace qm::app {

namespace {

core::Day dfDay(const QDate& d) { return core::Day{d.year(), d.month(), d.day()}; }

// The sentence under a field, in the loss colour of the appearance shown, as the field's text is.
class DateProblemLabel : public QLabel {
public:
    explicit DateProblemLabel(QWidget* parent) : QLabel(parent) {
        setFont(Fonts::note());
        setWordWrap(true);
        showInk();
    }

protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) showInk();
    }

private:
    void showInk() {
        const QColor ink = Palette::lossInk(parentWidget() ? parentWidget()->palette() : palette());
        if (palette().color(QPalette::WindowText) == ink) return;
        QPalette p = palette();
        p.setColor(QPalette::WindowText, ink);
        setPalette(p);
    }
};

}  // namespace

DateField::DateField(const QDate& date, QWidget* parent) : QDateEdit(date, parent) {}

void DateField::setRangeReasons(const QString& before, const QString& after) {
    before_ = before;
    after_ = after;
}

void DateField::setAnyDay() {
    anyDay_ = true;
    // The least and greatest days a date field can hold.
    setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
}

bool DateField::event(QEvent* event) {
    // While typing, Escape brings the date back here before a window's shortcut takes the key.
    if (typing_ && event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        event->accept();
        return true;
    }
    return QDateEdit::event(event);
}

void DateField::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool edits = (!command && !event->text().isEmpty() && event->text().at(0).isPrint()) || key == Qt::Key_Backspace ||
                       key == Qt::Key_Delete || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
    if (!typing_ && edits) beginTyping();
    if (!typing_) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    switch (key) {
    case Qt::Key_Escape:
        endTyping(date());
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // A date typed is taken first; a text that is none stays, and says why.
        if (take()) QDateEdit::keyPressEvent(event);
        else event->accept();
        return;
    default:
        break;
    }
    lineEdit()->event(event);
    typed();
}

void DateField::focusOutEvent(QFocusEvent* event) {
    if (typing_ && !take()) {
        // The text stays as typed and nothing is taken: only the caret stops.
        lineEdit()->event(event);
        QWidget::focusOutEvent(event);
        return;
    }
    QDateEdit::focusOutEvent(event);
}

void DateField::mousePressEvent(QMouseEvent* event) {
    // The calendar opens on the date typed, or on the field's date when the text is none.
    if (typing_ && !take()) endTyping(date());
    QDateEdit::mousePressEvent(event);
}

void DateField::wheelEvent(QWheelEvent* event) {
    if (typing_ && !take()) {
        event->ignore();
        return;
    }
    QDateEdit::wheelEvent(event);
}

bool DateField::focusNextPrevChild(bool next) {
    // While typing, Tab leaves the field rather than walking its parts.
    if (typing_) return QWidget::focusNextPrevChild(next);
    return QDateEdit::focusNextPrevChild(next);
}

void DateField::changeEvent(QEvent* event) {
    QDateEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) showInk();
}

void DateField::beginTyping() {
    typing_ = true;
    // The parts' checks would drop every keystroke that makes no date on the way to one.
    validator_ = lineEdit()->validator();
    lineEdit()->blockSignals(true);
    lineEdit()->setValidator(nullptr);
}

void DateField::endTyping(const QDate& day) {
    typing_ = false;
    lineEdit()->setValidator(validator_);
    lineEdit()->blockSignals(false);
    setProblem({});
    setDate(day);
    // The same date held before leaves `setDate` nothing to write: write it back over the text.
    lineEdit()->setText(textFromDateTime(QDateTime(day, QTime(0, 0))));
}

std::optional<QDate> DateField::typed() {
    const kit::DateEntry::Range range{dfDay(minimumDate()), dfDay(maximumDate()), before_.toStdString(),
                                      after_.toStdString(), !anyDay_};
    const auto entry = kit::DateEntry::read(lineEdit()->text(), displayFormat(), range, locale());
    setProblem(QString::fromStdString(entry.problem));
    if (!entry.day) return std::nullopt;
    return QDate(entry.day->year, entry.day->month, entry.day->day);
}

bool DateField::take() {
    const auto day = typed();
    if (!day) return false;
    endTyping(*day);
    return true;
}

void DateField::setProblem(const QString& problem) {
    if (problem == problem_) return;
    problem_ = problem;
    setAccessibleDescription(problem);
    showInk();
    emit problemChanged(problem);
}

void DateField::showInk() {
    QPalette p = lineEdit()->palette();
    const QColor ink = problem_.isEmpty() ? palette().color(QPalette::Text) : Palette::lossInk(palette());
    if (p.color(QPalette::Text) == ink) return;
    p.setColor(QPalette::Text, ink);
    lineEdit()->setPalette(p);
}

QLabel* dateProblemLabel(DateField* field, QWidget* parent, const QString& name) {
    auto* label = new DateProblemLabel(parent);
    const auto show = [label, name](const QString& problem) {
        label->setText(problem.isEmpty() || name.isEmpty() ? problem : name + QStringLiteral(": ") + problem);
        label->setVisible(!problem.isEmpty());
    };
    show(field->problem());
    QObject::connect(field, &DateField::problemChanged, label, show);
    return label;
}

}  // namespace qm::app
