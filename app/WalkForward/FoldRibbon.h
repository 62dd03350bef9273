#pragma once
// The picture at the head of a walk-forward's verdict: the joined out-of-sample run's equity over
// the whole out-of-sample span with a rule where each fold takes over, the benchmark beside it and
// each line's annual return at its end; a narrow strip of its falls with the worst one marked; the
// searched parameters' names; and the fold strip with each fold's winning setting.
#include <QPainterPath>
#include <QWidget>
#include <optional>
#include <string>

#include "core/run/RunFolder.h"
#include "core/study/WalkForwardFolder.h"
#include "kit/Results/Series.h"

class QVBoxLayout;

namespace qm::app {

class FoldStrip;

// The equity lines over the out-of-sample span.
class FoldEquityLines : public QWidget {
    Q_OBJECT
public:
    FoldEquityLines(const kit::EquityCurve& curve, const core::RunFolder& run, std::pair<int64_t, int64_t> domain,
                    std::vector<int64_t> boundaries, QWidget* parent = nullptr);
    // Whether the run's end label goes above its point (the benchmark's below).
    bool aboveRun() const;
    QString runLabel() const;        // empty without a CAGR
    QString benchmarkLabel() const;  // empty without a benchmark line, name or CAGR
    kit::ClosedRange yDomain() const { return y_; }
    // The chart's least and most heights: the plot's and the band above it where the lines' end
    // labels stand, so they cover neither line; a page with room to spare makes it taller.
    static constexpr int leastPlotHeight = 150;
    static constexpr int mostPlotHeight = 420;
    int labelBand() const;
    // Where the lines are drawn, under the labels' band.
    QRectF plotArea() const;
    // Where each end label is drawn; empty when it isn't.
    QRectF runLabelBox() const;
    QRectF benchmarkLabelBox() const;
    // The run's and the benchmark's lines as drawn; empty when not drawn.
    QPainterPath runPath() const;
    QPainterPath benchmarkPath() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const kit::EquityCurve& curve_;
    const core::RunFolder& run_;
    std::pair<int64_t, int64_t> domain_;
    std::vector<int64_t> boundaries_;
    kit::ClosedRange y_;
};

// The falls below the running peak, at least 1% deep.
class FoldFalls : public QWidget {
    Q_OBJECT
public:
    FoldFalls(const kit::EquityCurve& curve, std::optional<double> worst, std::pair<int64_t, int64_t> domain,
              QWidget* parent = nullptr);
    // The deepest sample's index; none when the run never fell.
    std::optional<size_t> deepest() const;
    QString worstLabel() const;  // empty when the run never fell
    double floor() const;
    // The strip's own height; the worst fall's label stands in a band under it, beside its dot,
    // so it covers none of the falls.
    static constexpr int plotHeight = 40;
    QRectF plotArea() const;
    // Where the worst fall's label is drawn; empty when it isn't.
    QRectF worstLabelBox() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const kit::EquityCurve& curve_;
    std::optional<double> worst_;
    std::pair<int64_t, int64_t> domain_;
};

// The dates under the two charts, ticked and labelled as the run charts' date axes are (years,
// months or days, as the span asks), every n-th label shown where all of them would crowd.
class FoldDates : public QWidget {
    Q_OBJECT
public:
    FoldDates(std::pair<int64_t, int64_t> domain, QWidget* parent = nullptr);
    // Every tick over the span: its label and its time in seconds.
    const std::vector<std::pair<QString, double>>& ticks() const { return ticks_; }
    // The labels drawn at the present width, left to right.
    QStringList shownLabels() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::pair<int64_t, int64_t> domain_;
    std::vector<std::pair<QString, double>> ticks_;
};

class FoldRibbon : public QWidget {
    Q_OBJECT
public:
    FoldRibbon(const core::WalkForwardFolder& folder, const core::RunFolder* run, std::optional<std::string> summary,
               QWidget* parent = nullptr);

    FoldEquityLines* equityLines() const { return lines_; }
    FoldFalls* falls() const { return falls_; }
    FoldDates* dates() const { return dates_; }
    FoldStrip* strip() const { return strip_; }

private:
    kit::EquityCurve curve_;
    FoldEquityLines* lines_ = nullptr;
    FoldFalls* falls_ = nullptr;
    FoldDates* dates_ = nullptr;
    FoldStrip* strip_ = nullptr;
};

}  // namespace qm::app
