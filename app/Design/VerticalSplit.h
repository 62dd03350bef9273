#pragma once
// Two stacked panes with a draggable 1-point line between them; the lower pane's height is the
// caller's (read through `bottomHeight`, written back through `bottomHeightChanged` only by a drag),
// shown within what the window allows. An upper pane with a minimum height of its own keeps it, as
// far as the lower pane's least height leaves room.
#include <QWidget>
#include <optional>

#include "kit/Design/SplitRule.h"

namespace qm::app {

class VerticalSplit : public QWidget {
    Q_OBJECT
public:
    VerticalSplit(QWidget* top, QWidget* bottom, double bottomHeight, kit::SplitRule rule = {}, QWidget* parent = nullptr);

    double bottomHeight() const { return stored_; }
    // The caller's value changed: lay out again without writing anything back.
    void setBottomHeight(double height);
    // The lower pane's height as shown now.
    double shownBottom() const { return rule().shown(height(), stored_); }
    // The line's drag handle: 9 points centred on the line.
    QRect handleRect() const;
    QWidget* handle() const { return handle_; }

signals:
    void bottomHeightChanged(double height);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The rule with the upper pane's own minimum height as its least, when that is more.
    kit::SplitRule rule() const;
    void relayout();
    QWidget* top_;
    QWidget* bottom_;
    QWidget* handle_;
    double stored_;
    kit::SplitRule rule_;
    std::optional<double> pressY_;
    std::optional<double> dragStart_;
};

}  // namespace qm::app
