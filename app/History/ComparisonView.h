#pragma once
// The selected runs side by side under the runs table: each run's label in its colour, a callout
// when the runs are not like-for-like, their growth of $1 on one chart (linear or log scale), and
// the headline metrics with the best value of each row marked, then the parameters they differ in.
#include <QWidget>

#include "kit/History/HistoryModel.h"

class QCheckBox;
class QChartView;
class QLabel;
class QTableWidget;
class QVBoxLayout;

namespace qm::app {

class ComparisonView : public QWidget {
    Q_OBJECT
public:
    explicit ComparisonView(kit::HistoryModel& model, QWidget* parent = nullptr);
    void refresh();

    QTableWidget* metricTable() const { return table_; }
    QCheckBox* logScaleBox() const { return logScale_; }
    QLabel* issuesLabel() const { return issues_; }
    // The callout's sentences for a comparison's issues.
    static QString issueText(const std::vector<kit::RunComparison::Issue>& issues);

private:
    kit::HistoryModel& model_;
    QLabel* legend_;
    QLabel* issues_;
    QCheckBox* logScale_;
    QChartView* chart_;
    QTableWidget* table_;
};

}  // namespace qm::app
