#pragma once
// A borderless panel raised over the window beside a place in the text: the completion list, the
// call tip, quick help. It is a child of the window, never takes the keyboard, takes the first
// click, and tells screen readers of a new content through its accessible name.
#include <QFrame>
#include <QPointer>

class QScrollArea;

namespace qm::app {

class OverlayPanel : public QFrame {
    Q_OBJECT
public:
    explicit OverlayPanel(QWidget* parent = nullptr);

    // Shows `content` (the panel takes it) next to `anchor`, a rectangle in `over`'s coordinates,
    // below it or, with `above`, above it, inside the window's content rectangle. Content taller
    // than the room on either side scrolls in a panel as tall as the larger room.
    void present(QWidget* content, const QRect& anchor, QWidget* over, bool above);
    void dismiss();
    QWidget* content() const { return content_; }
    // The scroll area the content stands in while it is too tall for the window (else none).
    QScrollArea* scroller() const { return scroll_; }
    void announce(const QString& text);

signals:
    void hovered(bool inside);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void release();
    QPointer<QWidget> content_;
    QPointer<QScrollArea> scroll_;
};

}  // namespace qm::app
