#pragma once
// The thin bars at the top of panes. `PaneBar` holds a pane's controls in a 30-point strip that
// clips what does not fit; `PathBar` shows where the user is, as crumbs from the outermost
// container in, titles dropping from the outermost crumb inward as the bar narrows.
#include <QColor>
#include <QToolButton>
#include <QWidget>
#include <optional>
#include <vector>

class QHBoxLayout;

namespace qm::app {

class PaneBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 30;
    explicit PaneBar(QWidget* parent = nullptr);
    void addWidget(QWidget* w);
    void addStretch();
    QSize minimumSizeHint() const override { return QSize(0, barHeight); }
    QSize sizeHint() const override;

    QWidget* strip() const { return strip_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeStrip();
    QWidget* strip_;
    QHBoxLayout* row_;
};

struct PathCrumb {
    QString title;
    QString systemImage;
    std::optional<QColor> tint;
};

class PathBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 28;
    explicit PathBar(std::vector<PathCrumb> crumbs, QWidget* tail = nullptr, QWidget* trailing = nullptr,
                     QWidget* parent = nullptr);

    // How many of the last crumbs show their titles now (0 to 4).
    int titledCount() const { return titled_; }
    // The ideal width of the crumb row with titles on the last n crumbs.
    int crumbRowWidth(int n) const;
    const std::vector<PathCrumb>& crumbs() const { return crumbs_; }
    QSize minimumSizeHint() const override { return QSize(0, barHeight); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    int crumbAt(const QPoint& pos) const;
    std::vector<PathCrumb> crumbs_;
    QWidget* tail_;
    QWidget* trailing_;
    int titled_ = 0;
    std::vector<QRect> crumbRects_;
    std::vector<QWidget*> crumbElements_;
    int chevronX_ = -1;  // the chevron before the tail
};

// A button for a path bar's tail (a menu titled with what is shown). Given less than its ideal
// width, its title ends in an ellipsis rather than being cut, and its tooltip then starts with the
// whole title; screen readers read the whole title.
class PathMenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit PathMenuButton(QWidget* parent = nullptr) : QToolButton(parent) {}
    // The title as drawn at the button's width.
    QString shownText() const;
    // The tooltip as shown: the whole title first when it is cut.
    QString shownToolTip() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace qm::app
