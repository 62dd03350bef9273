#pragma once
// The Robustness tab of a run's results: random entries, stress tests and capacity (each offered,
// followed while it runs and shown once the run folder holds its result), the Monte Carlo replays
// and the trade order, with the spread card that places a run's figure among its variants.
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/results/RunBreakdown.h"
#include "core/run/RunFolder.h"
#include "kit/Results/DataMismatch.h"
#include "kit/Results/StressMove.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qm::app {

enum class RunCheckKind { random, stress, capacity };

class CapacityChart;
class SegmentedChoice;
class StressDumbbell;

struct RobustnessInputs {
    std::shared_ptr<const core::RunFolder> run;
    std::shared_ptr<const core::RunBreakdown> breakdown;  // null until it arrives
    std::optional<kit::DataMismatch> mismatch;
    // Why a check cannot start now, or nothing when it can.
    std::function<std::optional<std::string>(RunCheckKind)> blocker;
    std::function<void(RunCheckKind)> start;
    // The check running on this run, with its progress (runs done of total when counted).
    std::optional<RunCheckKind> running;
    std::optional<int64_t> done;
    std::optional<int64_t> total;
    std::function<void()> cancel;
    std::function<bool()> canRunAgain;
    std::function<void()> runAgain;
    // Reads the window's job again into `running`, `done` and `total`.
    std::function<void(RobustnessInputs&)> readJob;
    // Calls back, for as long as `tab` lives, when the window's job changes (true: it started or
    // ended) or reports progress (false).
    std::function<void(QObject* tab, std::function<void(bool)> changed)> watchJob;
};

// Where a run's figure stands among the same figure over many variants of the run.
class SpreadCard : public QWidget {
    Q_OBJECT
public:
    using Format = std::function<std::string(std::optional<double>)>;
    SpreadCard(core::Distribution dist, std::optional<double> actual, Format format, QString label, bool percent,
               QString actualLabel, QString among, bool titled, QWidget* parent = nullptr);
    QStringList figureTexts() const;

    // For tests: where the chart draws its axis labels and the run's own label, in the card's
    // coordinates, and the chart's own rectangle.
    struct AxisLabel {
        QRectF rect;
        QString text;
    };
    std::vector<AxisLabel> axisLabels() const;
    std::optional<AxisLabel> actualLabel() const;
    QRect chartRect() const;

private:
    class Chart;
    Chart* chart_ = nullptr;
};

class RobustnessTab : public QWidget {
    Q_OBJECT
public:
    explicit RobustnessTab(QWidget* parent = nullptr);
    void setInputs(RobustnessInputs inputs);

    // For tests: the start button of a check (null when its result is shown or it runs).
    QPushButton* startButton(RunCheckKind kind) const;
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* progressLabel() const { return progress_; }
    SegmentedChoice* stressPicker() const { return picker_; }
    QPushButton* stressCopy() const { return copy_; }
    StressDumbbell* stressPlot() const { return dumbbell_; }
    QStringList sectionTitles() const;
    QStringList texts() const;
    QProgressBar* progressBar() const { return bar_; }
    CapacityChart* capacityChart() const;

private:
    void rebuild();
    QWidget* randomSection();
    QWidget* stressSection();
    QWidget* capacitySection();
    QWidget* monteCarloSection();
    QWidget* tradeOrderSection();
    QWidget* everyTrySection();
    void jobChanged(bool started);
    QWidget* offer(RunCheckKind kind, const QString& explanation, const QString& button);

    RobustnessInputs inputs_;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
    std::map<RunCheckKind, QPushButton*> starts_;
    QPushButton* cancel_ = nullptr;
    QLabel* progress_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QObject* watch_ = nullptr;
    SegmentedChoice* picker_ = nullptr;
    QPushButton* copy_ = nullptr;
    StressDumbbell* dumbbell_ = nullptr;
    kit::StressMetric metric_ = kit::StressMetric::cagr;
};

}  // namespace qm::app
