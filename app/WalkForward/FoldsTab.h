#pragma once
// A walk-forward fold by fold: a timeline of each fold's in-sample and out-of-sample windows, then
// a table of each fold's windows, its winning setting and how that setting did in and out of sample.
#include <QWidget>
#include <optional>

#include "app/Design/AccessibleElement.h"
#include "core/study/WalkForwardFolder.h"
#include "kit/Results/DataMismatch.h"

class QTableWidget;

namespace qm::app {

class FoldTimeline : public QWidget {
    Q_OBJECT
public:
    explicit FoldTimeline(const std::vector<core::FoldRow>& folds, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {600, height()}; }
    // The two bars of each fold at the present width: in sample, then out of sample.
    std::vector<std::pair<QRectF, QRectF>> bars() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF plot() const;
    const std::vector<core::FoldRow>& folds_;
    int64_t from_ = 0, to_ = 1;
    // Each fold's row, read by assistive technology as the fold and its two windows.
    AccessibleParts parts_{this};
};

class FoldsTab : public QWidget {
    Q_OBJECT
public:
    FoldsTab(const core::WalkForwardFolder& folder, std::optional<kit::DataMismatch> mismatch, QWidget* parent = nullptr);
    FoldTimeline* timeline() const { return timeline_; }
    QTableWidget* table() const { return table_; }
    // The narrowest a column goes: the fold number and the figures never below their title and
    // their widest figure, the dates and the winner to a width of their own (their text then ends
    // in an ellipsis). Where the pane is narrower than every column at its least, the two windows'
    // columns are hidden (the timeline shows the windows, the fold's tooltip says them) and the
    // winner narrows to its widest values.
    int leastWidth(int column) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitColumns();
    // The windows' spans on one line each, or, in a pane too narrow for them whole, on two: the
    // first day, then the last, so that neither day is cut.
    void writeSpans(bool twoLines);
    FoldTimeline* timeline_ = nullptr;
    QTableWidget* table_ = nullptr;
    bool spansOnTwoLines_ = false;
    bool fitting_ = false;
};

}  // namespace qm::app
