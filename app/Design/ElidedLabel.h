#pragma once
// A one-line label that gives up width: below its text's width it draws the first of its shorter
// forms that fits (a sentence without its last parts), else the text cut with an ellipsis (at its
// end, or in its middle where the start and end both tell), never a letter cut in half, and
// hovering it shows the whole text (its own tooltip where that says it whole). The text sits at the label's horizontal alignment.
#include <QLabel>

namespace qm::app {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
    // The widest the label asks to be: its text's width, or `room` when that is less.
    void setRoom(int room);
    // Where the text is cut when it doesn't fit: at its end unless told.
    void setElideMode(Qt::TextElideMode mode);
    // What the label says where its text doesn't fit, longest first; the last is cut when none fits.
    void setShorterForms(const QStringList& forms);
    const QStringList& shorterForms() const { return forms_; }
    // The text as drawn at the label's width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    int room_ = QWIDGETSIZE_MAX;
    Qt::TextElideMode mode_ = Qt::ElideRight;
    QStringList forms_;
};

}  // namespace qm::app
