#pragma once
// The drawing of a run's security chart: the price pane (candles, or a close line beyond 400 days,
// with the script's price lines, rolls and fills), the lower pane (one line below the prices) and
// the lanes (one row per true/false series), stacked over one day axis with a 128-point gutter;
// the hover layer over them (crosshair and the day's readout); and the overview strip that shows
// and moves the window of days. Everything is painted directly, nothing per candle.
#include <QRectF>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/Design/AccessibleElement.h"
#include "kit/Results/ChartModel.h"

namespace qm::app {

// The day under a horizontal position: days of `zoom` side by side right of `inset`.
struct DayScale {
    kit::DayWindow zoom;
    double inset = 0;
    std::optional<int64_t> index(double x, double width) const;
};

namespace ChartPanes {
inline constexpr double gutter = 128;
inline constexpr double lowerHeight = 110;
inline constexpr double laneHeight = 16;
inline constexpr double paneGap = 4;
// The strip under the panes that dates the days.
inline constexpr double dateAxisHeight = 18;
// Where each pane goes in a plot of `size`: the dates at the bottom, the signal lanes above them,
// the lower pane above those and the price pane on top. The lower pane is `lowerHeight` tall while
// the price pane keeps at least three fifths of the room the two share, and shrinks with it below
// that; the panes never overlap.
struct Rects {
    QRectF price, lower, lanes, dates;
};
Rects layout(QSizeF size, size_t lanes, bool lower);
// The least height of a price pane: room for three value labels apart and the candles between them.
inline constexpr double leastPrice = 120;
// The least height of a plot whose price pane is `leastPrice` tall under `layout`.
double leastHeight(size_t lanes, bool lower);
// The price pane draws one close line from this many visible days on.
inline constexpr int64_t closeLineFrom = 401;
// A number with grouping and exactly two decimals.
QString price(double value);
// A line's value on a day: 0 to 3 decimals by size, with a true minus sign; "unknown" for none.
QString lineValue(std::optional<double> value);
// The readout's rows for one day, top to bottom (title first).
QStringList readoutRows(const kit::SecurityChart& chart, int64_t index, const std::map<std::string, std::string>& choices);
// "250 days, 12 fills opening and 11 closing, 2 rolls; lines fast, slow".
QString priceSummary(const kit::SecurityChart& chart);
// The date axis's labels for the days of `zoom` on a plot `width` wide: the first day of each year
// or month, or every day (every 2nd, 5th, 10th… where a label needs more than a day's room), each
// centred under that day's candle and naming it, kept inside the plot, at least 6 points apart.
struct DateTick {
    double x;     // the middle of the day's candle, where its tick mark is drawn
    double left;  // where the label's text starts
    QString label;
};
std::vector<DateTick> dateTicks(const kit::SecurityChart& chart, kit::DayWindow zoom, double width);
}  // namespace ChartPanes

class ChartPlot : public QWidget {
    Q_OBJECT
public:
    explicit ChartPlot(std::shared_ptr<kit::ChartModel> model, QWidget* parent = nullptr);

    // Where the readout card was last painted (empty when none).
    QRectF readoutRect() const { return readout_; }
    // Narrow enough for the smallest window's results area, margins included; tall enough for a
    // price pane of `ChartPanes::leastPrice` over the lower pane, the lanes and the dates the chart
    // has (the tab scrolls when it is shorter).
    QSize minimumSizeHint() const override;
    // How many times the plot was painted.
    int paints() const { return paints_; }
    // The date axis's labels as drawn at the plot's width.
    QStringList dateLabels() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Each pane read out as its own element: the prices with their summary, the lower line, the
    // condition lanes.
    void describe();

    std::shared_ptr<kit::ChartModel> model_;
    AccessibleParts parts_{this};
    QRectF readout_;
    int paints_ = 0;
    QSize least_;
};

class ChartOverview : public QWidget {
    Q_OBJECT
public:
    explicit ChartOverview(std::shared_ptr<kit::ChartModel> model, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {400, 36}; }
    // Centres the shown window on the day under x, keeping its width (only while zoomed).
    void dragTo(double x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<kit::ChartModel> model_;
};

}  // namespace qm::app
