#include "app/Design/Stepper.h"

#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionSpinBox>
#include <utility>

#include "app/Design/Palette.h"

namespace qm::app {

Stepper::Stepper(std::function<void(int)> step, QWidget* parent) : QAbstractSpinBox(parent), step_(std::move(step)) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    lineEdit()->setReadOnly(true);
    setFixedWidth(18);
    // Only the arrows show: the box's own text (its field's, for assistive technology) is drawn
    // transparent, and so is its selection, which focus coming back to a stepper would otherwise
    // show as a bar of the selection colour beside the field.
    setStyleSheet(QStringLiteral("QAbstractSpinBox { color: transparent; background: transparent; border: none; "
                                 "selection-color: transparent; selection-background-color: transparent; }"));
}

void Stepper::mirror(const QString& text, double value) {
    lineEdit()->setText(text);
    setProperty("value", value);
}

void Stepper::setBounds(double lowest, double highest, double step) {
    setProperty("minimum", lowest);
    setProperty("maximum", highest);
    if (step > 0) setProperty("singleStep", step);
}

void Stepper::stepBy(int steps) {
    if (steps == 0) return;
    if (auto step = step_) step(steps > 0 ? 1 : -1);
}

QAbstractSpinBox::StepEnabled Stepper::stepEnabled() const {
    return isEnabled() ? (StepUpEnabled | StepDownEnabled) : StepNone;
}

// The box itself stays bare beside the field; only its two arrows show, the upper half stepping
// up and the lower half down.
void Stepper::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The style sheet that hides the box's own text clears its palette's inks: the row's are used.
    const QPalette& ground = parentWidget() ? parentWidget()->palette() : palette();
    const QColor ink = isEnabled() ? Palette::secondary(ground) : Palette::tertiary(ground);
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (const auto& [control, up] : {std::pair{QStyle::SC_SpinBoxUp, true}, std::pair{QStyle::SC_SpinBoxDown, false}}) {
        // Each arrow a small solid triangle on the centre of the half that steps its way.
        const QPointF c = QRectF(style()->subControlRect(QStyle::CC_SpinBox, &option, control, this)).center();
        const double w = 3.5, h = up ? -2 : 2;
        p.drawPolygon(QPolygonF({QPointF(c.x() - w, c.y() - h), QPointF(c.x() + w, c.y() - h), QPointF(c.x(), c.y() + h)}));
    }
}

}  // namespace qm::app
