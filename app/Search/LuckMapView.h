#pragma once
// The chart at the head of a search's verdict: PBO across, the stretched Deflated Sharpe up, the
// verdicts' regions tinted and named, the search's dot with its guides and marks, and a dashed arrow
// to the nearest point of the "Probably not luck" region.
#include <QWidget>
#include <string>
#include <vector>

#include "kit/Search/LuckMapLayout.h"

namespace qm::app {

class LuckMapView : public QWidget {
    Q_OBJECT
public:
    LuckMapView(double dsr, double pbo, core::LuckVerdict verdict, std::vector<std::string> findings, QWidget* parent = nullptr);

    const kit::LuckMapLayout& layout() const { return layout_; }
    // The plot area within the widget.
    QRectF plotArea() const;
    // Where the axis title "Deflated Sharpe" is drawn, over the plot's top left.
    QRectF titleBox() const;
    // A chart point (PBO, height) in the widget's coordinates.
    QPointF toWidget(QPointF chart) const;

    QSize sizeHint() const override { return QSize(480, 240); }
    QSize minimumSizeHint() const override { return QSize(240, 240); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::LuckMapLayout layout_;
};

}  // namespace qm::app
