#pragma once
// A titled list of label–value rows: the label in the secondary colour, the value at the end in
// the primary colour (the tertiary one when missing), each row's help as its tool tip. Without
// rows it shows its empty sentence, when it has one.
#include <QWidget>

#include "kit/Results/MetricItem.h"

class QLabel;

namespace qm::app {

class MetricList : public QWidget {
    Q_OBJECT
public:
    explicit MetricList(kit::MetricListContent content, QWidget* parent = nullptr);
    const kit::MetricListContent& content() const { return content_; }
    // The row widgets, in order; each carries its help as tool tip.
    const std::vector<QWidget*>& rows() const { return rows_; }
    QLabel* emptyLabel() const { return empty_; }

private:
    kit::MetricListContent content_;
    std::vector<QWidget*> rows_;
    QLabel* empty_ = nullptr;
};

}  // namespace qm::app
