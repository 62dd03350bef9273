#pragma once
// The selected runs side by side under the runs table: each run's label in its colour, a callout
// when the runs are not like-for-like, their growth of $1 on one chart (linear or log scale), and
// the headline metrics with the best value of each row marked, then the parameters they differ in;
// for exactly two runs, What Changed between them below.
#include <QWidget>

#include "kit/History/HistoryModel.h"

class QCheckBox;
class QChartView;
class QLabel;
class QTableWidget;
class QVBoxLayout;

namespace qm::kit {
class ProjectModel;
}

namespace qm::app {

class WhatChangedSection;

class ComparisonView : public QWidget {
    Q_OBJECT
public:
    // `project` gives What Changed the runs' notes and opens its trades on the Chart.
    explicit ComparisonView(kit::HistoryModel& model, kit::ProjectModel* project = nullptr, QWidget* parent = nullptr);
    void refresh();

    QTableWidget* metricTable() const { return table_; }
    QCheckBox* logScaleBox() const { return logScale_; }
    QLabel* issuesLabel() const { return issues_; }
    // What Changed; shown only while two runs are compared.
    WhatChangedSection* whatChanged() const { return whatChanged_; }
    QLabel* failureLabel() const { return failure_; }
    // "Comparing the first 8 of 11 selected runs." while fewer runs are compared than selected.
    QLabel* selectionNote() const { return selectionNote_; }
    // With one run: its note, when it has one, and the hint to compare it with another.
    QLabel* runNote() const { return runNote_; }
    QLabel* compareHint() const { return compareHint_; }
    static QString selectionText(size_t compared, size_t selected);
    // The callout's sentences for a comparison's issues.
    static QString issueText(const std::vector<kit::RunComparison::Issue>& issues);

private:
    kit::HistoryModel& model_;
    QLabel* legend_;
    QLabel* issues_;
    QCheckBox* logScale_;
    QChartView* chart_;
    QTableWidget* table_;
    WhatChangedSection* whatChanged_ = nullptr;
    QLabel* failure_ = nullptr;
    QLabel* selectionNote_ = nullptr;
    QLabel* runNote_ = nullptr;
    QLabel* compareHint_ = nullptr;
    kit::ProjectModel* project_ = nullptr;
    void refreshChanges();
    void refreshNotes();
};

}  // namespace qm::app
