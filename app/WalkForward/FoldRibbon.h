#pragma once
// The picture at the head of a walk-forward's verdict: the joined out-of-sample run's equity over
// the whole out-of-sample span with a rule where each fold takes over, the benchmark beside it and
// each line's annual return at its end; a narrow strip of its falls with the worst one marked; the
// searched parameters' names; and the fold strip with each fold's winning setting.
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const kit::EquityCurve& curve_;
    std::optional<double> worst_;
    std::pair<int64_t, int64_t> domain_;
};

class FoldRibbon : public QWidget {
    Q_OBJECT
public:
    FoldRibbon(const core::WalkForwardFolder& folder, const core::RunFolder* run, std::optional<std::string> summary,
               QWidget* parent = nullptr);

    FoldEquityLines* equityLines() const { return lines_; }
    FoldFalls* falls() const { return falls_; }
    FoldStrip* strip() const { return strip_; }

private:
    kit::EquityCurve curve_;
    FoldEquityLines* lines_ = nullptr;
    FoldFalls* falls_ = nullptr;
    FoldStrip* strip_ = nullptr;
};

}  // namespace qm::app
