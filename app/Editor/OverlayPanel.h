#pragma once
// A borderless panel raised over the window beside a place in the text: the completion list, the
// call tip, quick help. It is a child of the window, never takes the keyboard, takes the first
// click, and tells screen readers of a new content through its accessible name.
#include <QFrame>
#include <QPointer>

namespace qm::app {

class OverlayPanel : public QFrame {
    Q_OBJECT
public:
    explicit OverlayPanel(QWidget* parent = nullptr);

    // Shows `content` (the panel takes it) next to `anchor`, a rectangle in `over`'s coordinates,
    // below it or, with `above`, above it, inside the window's content rectangle.
    void present(QWidget* content, const QRect& anchor, QWidget* over, bool above);
    void dismiss();
    QWidget* content() const { return content_; }
    void announce(const QString& text);

signals:
    void hovered(bool inside);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> content_;
};

}  // namespace qm::app
