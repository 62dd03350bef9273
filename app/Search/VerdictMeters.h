#pragma once
// A verdict's two meters under the view above them: beside each other when the width holds both at
// their least, each as wide as it may be (a meter with a greatest width of its own keeps to it, at
// the leading edge, and the other takes what is more); else one above the other, each across the
// page as far as its own greatest width, at the leading edge. A lone meter keeps the half a pair
// would give it.
#include <QWidget>

class QBoxLayout;

namespace qm::app {

class VerdictMeters : public QWidget {
    Q_OBJECT
public:
    // The least width each meter keeps side by side (at least its own one-line header's) and the
    // space between them.
    struct Room {
        int firstLeast = 180, secondLeast = 180, spacing = 32;
    };

    VerdictMeters(QWidget* first, QWidget* second, QWidget* parent = nullptr) : VerdictMeters(first, second, Room{}, parent) {}
    VerdictMeters(QWidget* first, QWidget* second, Room room, QWidget* parent = nullptr);

    // The width both need side by side.
    int sideBySideWidth() const;
    bool sideBySide() const { return sideBySide_; }
    // As narrow as one above the other allows: a narrow page stacks them instead of scrolling.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int least(QWidget* meter, int floor) const;
    void place(QWidget* holder, QWidget* meter, int floor);

    QBoxLayout* layout_;
    QWidget* first_ = nullptr;
    QWidget* second_ = nullptr;
    // Each meter in a holder of its own, which keeps it at its leading edge.
    QWidget* firstHolder_ = nullptr;
    QWidget* secondHolder_ = nullptr;
    Room room_;
    bool sideBySide_ = true;
};

}  // namespace qm::app
