#pragma once
// The up and down arrows beside a number's field: one small control, the upper half stepping up
// and the lower half down, drawn alike wherever a field can be stepped (a script's parameters, a
// walk-forward's window lengths).
#include <QAbstractSpinBox>
#include <functional>

namespace qm::app {

class Stepper : public QAbstractSpinBox {
public:
    // Each step goes to `step`, with +1 for up and -1 for down.
    Stepper(std::function<void(int)> step, QWidget* parent);
    // The field's text and value, which assistive technology reads as the stepper's own (its own
    // text is drawn transparent).
    void mirror(const QString& text, double value);
    // The bounds and step assistive technology reads, as a spin box has them.
    void setBounds(double lowest, double highest, double step);
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    void paintEvent(QPaintEvent*) override;

private:
    std::function<void(int)> step_;
};

}  // namespace qm::app
