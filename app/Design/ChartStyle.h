#pragma once
// The strokes the charts draw with (the chart picks the colour), the date axis of a time chart
// (year, month or day ticks, labelled in the locale), and a rebuild of a chart when the
// appearance switches between light and dark.
#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPen>
#include <QMargins>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <utility>
#include <vector>

#include "kit/Design/TimeAxis.h"

class QAbstractAxis;
class QChartView;
class QCategoryAxis;
class QChart;
class QFontMetrics;
class QPalette;
class QWidget;

namespace qm::app {

class ChartStyle {
public:
    static QPen gridLine(const QColor& c);
    static QPen strategyLine(const QColor& c);
    static QPen benchmarkLine(const QColor& c);
    static QPen line(const QColor& c);
    static QPen comparedLine(const QColor& c);

    static kit::TimeAxis timeAxis(const QDateTime& lower, const QDateTime& upper);
    // The label of a tick in the axis's format.
    static QString tickLabel(const QDateTime& tick, kit::DateText::Tick format);
    // Puts the range's ticks on a category axis whose values are milliseconds since 1970, each
    // labelled on its value, and sets the axis range to the range.
    static void applyTimeAxis(QCategoryAxis* axis, const QDateTime& lower, const QDateTime& upper);
    // Adds a labelled tick; a label the axis already holds gets an invisible mark, as the axis keys
    // its ticks by label.
    static void appendTick(QCategoryAxis* axis, QString label, double value);
    // Labels every n-th of `dates` (label, value) on a category axis running from `lower` to
    // `upper` over `width` pixels, n the least that leaves a space's room between two labels, so
    // that no label is cut; the others keep their tick with an invisible mark. `stride` holds the
    // n in use: the axis is filled again only when it changes.
    static void fitDateLabels(QCategoryAxis* axis, const std::vector<std::pair<QString, double>>& dates, double lower,
                              double upper, double width, int& stride);
    // That n for labels drawn in `fm` (1 when every label fits).
    static int dateLabelStride(const QFontMetrics& fm, const std::vector<std::pair<QString, double>>& dates, double lower,
                               double upper, double width);
    // The chart's background and plot in the appearance's window colour, no border.
    static void applyAppearance(QChart* chart, const QPalette& palette);
    // An axis with caption-sized labels in the secondary level and grid lines in `gridLine`.
    static void applyAxis(QAbstractAxis* axis, const QPalette& palette);
};

// Calls `rebuild` whenever the application's palette changes between light and dark, so that a
// chart resolves every colour again for the new appearance. Owned by the chart's view.
class AppearanceRedraw : public QObject {
    Q_OBJECT
public:
    AppearanceRedraw(QWidget* view, std::function<void()> rebuild);
    bool dark() const { return dark_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> rebuild_;
    bool dark_;
};

// Charts stacked above each other on a page line their plots up: after each chart lays out, its
// margins grow so that every plot starts at the largest left edge and ends at the smallest right
// edge of the charts taking part, measured in their window's coordinates. A chart may take part with
// its right edge only (a chart in another column whose axis stands under the same x). Owned by
// the page.
class StackedPlots : public QObject {
    Q_OBJECT
public:
    explicit StackedPlots(QObject* owner);
    void add(QChartView* view, Qt::Edges edges = Qt::LeftEdge | Qt::RightEdge);
    // The plot's extent in its window's coordinates as laid out now.
    static QRectF plotInWindow(QChartView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Member {
        QPointer<QChartView> view;
        Qt::Edges edges;
        QMargins base;
        int left = 0, right = 0;  // what the alignment added to the margins
    };
    void schedule();
    void align();
    std::vector<Member> members_;
    bool scheduled_ = false;
};

}  // namespace qm::app
