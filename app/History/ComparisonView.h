#pragma once
// The selected runs side by side under the runs table: a callout when the runs are not
// like-for-like, their growth of $1 on one chart (linear or log scale) with a legend and a hover
// readout, their metrics with the best value of each row marked after the parameters they differ
// in; for exactly two runs What Changed between them; then the count of runs left out, or the one
// run's note and the hint to compare it with another.
#include <QWidget>

#include <optional>

#include "app/History/WhatChangedSection.h"
#include "kit/Design/ChartHover.h"
#include "kit/History/HistoryModel.h"

class QBoxLayout;
class QLabel;
class QTableWidget;
class QVBoxLayout;

namespace qm::app {

class Callout;
class RunChart;
class SegmentedChoice;

class ComparisonView : public QWidget {
    Q_OBJECT
public:
    // `models` give the one run's note, and What Changed the runs' notes and the opening of its
    // trades on the Chart.
    explicit ComparisonView(kit::HistoryModel& model, std::optional<WhatChangedModels> models = std::nullopt,
                            QWidget* parent = nullptr);
    void refresh();

    // The metrics grid: row titles in column 0, one column per run; its first row holds the runs'
    // headings, and thin rows hold the rules between groups.
    QTableWidget* metricTable() const { return table_; }
    // The titles of the grid's rows in order, without the heading row and the rules ("" marks a
    // rule when `rules` is true).
    QStringList rowTitles(bool rules = false) const;
    // The text of a cell by its row title and run index; empty when there is no such row.
    QString cellText(const QString& title, int run) const;
    QString cellToolTip(const QString& title, int run) const;
    bool isBest(const QString& title, int run) const;
    QLabel* bestCaption() const { return caption_; }
    // The Scale control: 0 "Linear", 1 "Log".
    SegmentedChoice* scaleControl() const { return scale_; }
    // The chart of the current comparison (null while there is none).
    RunChart* chart() const { return chart_; }
    bool chartIsLog() const { return chartLog_; }
    // The legend's entries as shown: label, then the last growth value when the curve has one.
    QStringList legendTexts() const;
    // The not-like-for-like callout (null while the runs are like-for-like) and its lines as text.
    Callout* likeForLikeNotice() const { return notice_; }
    QStringList noticeLines() const { return noticeLines_; }
    // The hover readout's texts and the dots' run names for an index of the hover dates.
    QStringList readoutTexts(int64_t index) const;
    QStringList dotsAt(int64_t index) const;
    const std::vector<double>& hoverDates() const { return xs_; }
    // What Changed; shown only while two runs are compared.
    WhatChangedSection* whatChanged() const { return whatChanged_; }
    QLabel* failureLabel() const { return failure_; }
    // "Comparing the first 8 of 11 selected runs." while fewer runs are compared than selected.
    QLabel* selectionNote() const { return selectionNote_; }
    // With one run: its note, when it has one, and the hint to compare it with another.
    QLabel* runNote() const { return runNote_; }
    QLabel* compareHint() const { return compareHint_; }
    static QString selectionText(size_t compared, size_t selected);
    // A column heading's text broken into lines of at most `width` in `font`: at spaces where it
    // can, inside a word longer than the width where it must, so every line shows whole from its
    // start; past `lines` lines the last is cut at its end with an ellipsis.
    static QString headingText(const QString& text, const QFont& font, int width, int lines);
    // The chart's least height, and the least width it keeps when the metrics stand beside it.
    static constexpr int chartMinimumHeight = 260;
    static constexpr int chartMinimumWidth = 560;
    // The height of the scroll area's view the comparison is shown in: beside the metrics, the
    // chart grows to fill the view's first screen.
    void setViewHeight(int height);
    // True while the metrics stand to the right of the chart (a pane wide enough for both).
    bool metricsBeside() const { return beside_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitTable();
    void arrange();
    int metricsWidth() const;
    void rebuildNotice(const kit::Comparison& c);
    void rebuildChart(const kit::Comparison& c);
    void rebuildLegend(const kit::Comparison& c);
    void rebuildTable(const kit::Comparison& c);
    void refreshChanges();
    void refreshNotes();
    int rowOf(const QString& title) const;
    struct Dot {
        size_t run;
        double growth;
    };
    std::vector<Dot> pointsAt(int64_t index) const;

    kit::HistoryModel& model_;
    const std::optional<WhatChangedModels> models_;
    kit::ChartHover hover_;
    QWidget* content_ = nullptr;
    QWidget* noticeHolder_ = nullptr;
    Callout* notice_ = nullptr;
    QStringList noticeLines_;
    QWidget* growth_ = nullptr;
    SegmentedChoice* scale_ = nullptr;
    QWidget* legend_ = nullptr;
    QWidget* chartHolder_ = nullptr;
    RunChart* chart_ = nullptr;
    bool chartLog_ = false;
    std::vector<double> xs_;
    std::vector<core::Day> xDays_;
    QWidget* metrics_ = nullptr;
    QBoxLayout* pair_ = nullptr;
    bool beside_ = false;
    int viewHeight_ = 0;
    QTableWidget* table_ = nullptr;
    QLabel* caption_ = nullptr;
    WhatChangedSection* whatChanged_ = nullptr;
    QWidget* failureRow_ = nullptr;
    QLabel* failure_ = nullptr;
    QLabel* selectionNote_ = nullptr;
    QLabel* runNote_ = nullptr;
    QLabel* compareHint_ = nullptr;
};

}  // namespace qm::app
