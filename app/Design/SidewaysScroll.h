#pragma once
// A scroll area that only scrolls sideways: as tall as its content, as wide as it is given. Content
// whose text wraps (a table's long columns) narrows down to its least width before it scrolls, and
// is as tall as it is at the width it gets; other content keeps the width it wants. Nothing of its
// own is drawn behind the content, so it sits in a page as the content alone would.
#include <QScrollArea>

namespace qm::app {

class SidewaysScroll : public QScrollArea {
public:
    // `indicators`: a scroll bar shows while the content is wider than the room; without, the
    // content is cut at the edge (a picture that only a drag moves, say).
    SidewaysScroll(QWidget* content, bool indicators, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int room) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int contentWidth(int room) const;
    int contentHeight(int wide) const;
    void fit();
    bool fitDue_ = false;
};

}  // namespace qm::app
