#pragma once
// The Timeline tab of a run's results: the run day by day on one axis, with the bar of commands,
// the overview of the whole run, the date ruler, five tracks, a lane row per traded ticker and,
// while a range is picked, the trades entered in it. The span (zoom, range, picked day) lives with
// whoever gives the tab its inputs; the tab shows what is stored.
#include <QFutureWatcher>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>
#include <vector>
#include <memory>
#include <optional>

#include "app/Design/AccessibleElement.h"
#include "kit/Results/TimelineInputs.h"
#include "kit/Results/TimelineRows.h"

class QCheckBox;
class QAction;
class QLabel;
class QStackedWidget;
class QToolButton;
class QScrollArea;
class QTableView;
class QHBoxLayout;

namespace qm::app {

class PinchToZoom;
class PaneBar;
class TimelineTracksView;
class TimelineOverviewView;
class TimelineRulerView;
class TimelineRangeModel;

class TimelineTab : public QWidget {
    Q_OBJECT
public:
    // The column of labels left of the day axis: 190 wide, but never more than a quarter of a
    // narrow tab, so the axis keeps its room; nor less than its labels take whole (`labelsNeed`),
    // nor less than 120 (past 190 the labels are elided to fit).
    static constexpr int labelWidthMost = 190;
    static constexpr int labelWidthLeast = 120;
    static int labelWidthFor(int tabWidth, int labelsNeed = labelWidthLeast) {
        return std::clamp(tabWidth / 4, std::clamp(labelsNeed, labelWidthLeast, labelWidthMost), labelWidthMost);
    }
    // The column's width now, and where the axis starts (past the divider beside the column).
    int labelWidth() const { return labelWidthFor(width(), labelsNeed_); }
    int axisStart() const { return labelWidth() + 1; }

    explicit TimelineTab(QWidget* parent = nullptr);
    ~TimelineTab() override;

    // Shows another run, or the same run with another comparison: the table is rebuilt away from
    // the GUI thread when its key changes; the previous table stays until the new one arrives.
    void setInputs(kit::TimelineInputs inputs);
    // Blocks until the table in progress is in place (for tests and pictures).
    void waitForData();

    // The table drawn now; nothing before the first build finishes.
    const kit::TimelineData* data() const { return data_.get(); }
    // The same, shared: what the views key their drawing caches on.
    std::weak_ptr<const kit::TimelineData> dataRef() const { return data_; }
    // The stored span as it applies to the table drawn now.
    kit::TimelineShownSpan span() const;
    kit::DayWindow window() const;
    std::vector<size_t> visibleLanes() const;
    QString rulerLabel() const;
    // The run's account currency.
    core::Currency currency() const;

    // The tab's commands, as the bar, overview, dragger and keys use them.
    void zoomTo(std::optional<kit::DayWindow> zoom);
    void zoomOut();
    void zoomIn();
    void clearRange();
    void moveTo(int64_t day);
    void pick(int64_t day);
    void setRange(std::optional<kit::DayWindow> range);
    bool step(int64_t delta);

    // For tests: the parts of the tab.
    QToolButton* zoomOutButton() const { return zoomOut_; }
    QToolButton* zoomInButton() const { return zoomIn_; }
    QToolButton* wholeRunButton() const { return wholeRun_; }
    QToolButton* clearButton() const { return clear_; }
    QLabel* spanLabel() const { return spanLabel_; }
    QLabel* hintLabel() const { return hint_; }
    QLabel* rangeLabel() const { return rangeLabel_; }
    QTableView* rangeTable() const { return rangeTable_; }
    // The "Beside …" toggle, shown while a run is set beside this one.
    QCheckBox* comparedToggle() const { return compared_; }
    // Whether the table drawn now carries the compared run's curve.
    bool drawsCompared() const { return data_ && !data_->compared.empty(); }
    TimelineTracksView* tracks() const { return tracks_; }
    TimelineOverviewView* overview() const { return overview_; }
    TimelineRulerView* ruler() const { return ruler_; }
    QString stateText() const;

    // Redraws every part after the stored span changed elsewhere.
    void refresh();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lays the bar out again, the hint cut short in whole words when the bar can't hold it whole.
    void fitBar();
    // Sets the label column's width for the tab's width and the labels shown now.
    void fitLabelColumn();
    int labelsNeed_ = labelWidthLeast;
    struct Key {
        std::filesystem::path run;
        std::optional<std::string> compared;
        friend bool operator==(const Key&, const Key&) = default;
    };
    void setSpan(const std::function<void(kit::TimelineShownSpan&)>& change);
    // Comparisons on tabs switched: the table is made again with or without the compared curve.
    void setComparesOnTabs(bool on);
    void storedChanged(const QString& member);
    void takeFocusOnNewPick();
    void showData();
    QWidget* buildContent();

    kit::TimelineInputs inputs_;
    std::optional<Key> key_;
    std::optional<Key> building_;
    std::shared_ptr<const kit::TimelineData> data_;
    QFutureWatcher<std::shared_ptr<const kit::TimelineData>> watcher_;
    int64_t seenPicks_ = 0;
    bool watching_ = false;
    bool writing_ = false;  // the tab is storing a span itself
    bool resettingRows_ = false;
    std::optional<int64_t> rangeSelection_;  // the trade id of the selected range row

    QStackedWidget* pages_ = nullptr;
    PaneBar* bar_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* empty_ = nullptr;
    QToolButton* zoomOut_ = nullptr;
    QToolButton* zoomIn_ = nullptr;
    QToolButton* wholeRun_ = nullptr;
    QToolButton* clear_ = nullptr;
    QAction* clearKey_ = nullptr;
    QLabel* spanLabel_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* rangeBox_ = nullptr;
    QLabel* rangeLabel_ = nullptr;
    // The span and range texts whole; the bar shows them cut where it lacks the room.
    QString spanText_, rangeText_;
    QCheckBox* compared_ = nullptr;
    QLabel* rulerLabel_ = nullptr;
    void fitRulerLabel();
    TimelineOverviewView* overview_ = nullptr;
    TimelineRulerView* ruler_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    TimelineTracksView* tracks_ = nullptr;
    QWidget* rangePane_ = nullptr;
    QTableView* rangeTable_ = nullptr;
    TimelineRangeModel* rangeModel_ = nullptr;
    PinchToZoom* pinch_ = nullptr;
};

// The five tracks and the lane rows, with the label column, in one canvas; it also picks days
// and drags ranges.
class TimelineTracksView : public QWidget {
    Q_OBJECT
public:
    explicit TimelineTracksView(TimelineTab* tab);
    QSize sizeHint() const override;
    // Track titles top to bottom, then lane tickers.
    QStringList rowTitles() const;
    void relayout();
    // The label column's width that holds every track's title, readout and scale and every lane's
    // ticker and count whole, for the window shown now.
    int labelsNeed() const;
    // Each text of the label column as last drawn, with the box it was given and the whole text.
    struct DrawnLabel {
        QRectF box;
        QString shown;
        QString whole;
    };
    const std::vector<DrawnLabel>& drawnLabels() const { return drawn_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int64_t dayAt(double x) const;
    void describe();
    const kit::TimelineRows::LaneBars& laneBars(size_t lane) const;
    const std::vector<int64_t>& entryDays() const;
    // Drops what was kept of another table.
    void follow() const;
    TimelineTab* tab_;
    // Of the table last drawn: its trades' sorted first days, and its lanes' bars, made as lanes
    // first come into view.
    mutable std::weak_ptr<const kit::TimelineData> cachedFor_;
    mutable bool cachedEmpty_ = false;
    mutable std::vector<int64_t> entries_;
    mutable std::vector<std::optional<kit::TimelineRows::LaneBars>> bars_;
    mutable int lanesNeed_ = -1;  // of every lane of the table, measured once
    std::vector<DrawnLabel> drawn_;
    std::optional<int64_t> start_;
    QPointF pressAt_;
    bool dragging_ = false;
    AccessibleParts parts_;
    std::pair<double, double> describedWindow_{0, 0};
};

class TimelineOverviewView : public QWidget {
    Q_OBJECT
public:
    explicit TimelineOverviewView(TimelineTab* tab);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void follow(double x);
    TimelineTab* tab_;
    // The whole run's line, for the table and size it was made for.
    std::weak_ptr<const kit::TimelineData> lineFor_;
    QSize lineSize_;
    QPainterPath line_;
};

class TimelineRulerView : public QWidget {
    Q_OBJECT
public:
    explicit TimelineRulerView(TimelineTab* tab);

    struct Label {
        QRectF rect;
        QString text;
        bool strong = false;
    };
    // The month and year labels drawn at the ruler's width: each where it fits whole beside the
    // others, the years placed first.
    std::vector<Label> labels() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TimelineTab* tab_;
};

}  // namespace qm::app
