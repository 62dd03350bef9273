#pragma once
// Fitness over one or two search axes as a heat map: one rounded cell per setting, coloured on a
// scale symmetric about zero, the best setting outlined. The full form prints each value with the
// axes' values around it; the compact form is a small glance with the best cell's neighbours
// outlined too.
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "app/Design/AccessibleElement.h"
#include "core/study/SearchFolder.h"
#include "kit/Search/StabilityGrid.h"

namespace qm::app {

class StabilityHeatmap : public QWidget {
    Q_OBJECT
public:
    StabilityHeatmap(kit::StabilityGrid grid, const core::SearchFolder& folder, bool compact, QWidget* parent = nullptr);

    const kit::StabilityGrid& grid() const { return grid_; }
    QString title() const { return title_; }
    // The cell under a point, if any.
    std::optional<kit::StabilityGrid::Cell> cellAt(QPointF point) const;
    QRectF cellRect(size_t row, size_t column) const;
    // A cell's tooltip.
    QString cellHelp(size_t row, size_t column) const;

    // Where the across axis's name is written: in the full form under the grid; in the compact
    // form between the first and last values when it fits there whole, else on a line of its own
    // below them.
    QRectF axisNameBox() const;
    // The font the axes' names are written in.
    QFont axisNameFont() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void paintMap(QPainter& painter, const QRect& exposed);
    double cellHeight() const;
    double gridTop() const;
    double labelWidth() const;
    double gridWidth() const;
    double footerTop() const;
    // The compact form's line of the first and last values.
    QRectF compactFooter() const;
    // Whether the compact form writes the across axis's name below its values.
    bool nameBelowValues() const;

    // Each cell read as its tooltip says, laid over the cells.
    void describe();

    kit::StabilityGrid grid_;
    core::SearchFitness fitness_;
    AccessibleParts parts_{this};
    std::string xLabel_, yLabel_;
    std::vector<std::vector<QString>> values_;
    // Filled lazily on paint: the values' widths at full size, and the cells' fill and ink for the
    // colour scheme last painted (-1: none yet).
    mutable std::vector<std::vector<double>> widths_;
    mutable double widest_ = 0;
    std::vector<std::vector<std::pair<QColor, QColor>>> fills_;
    int fillsDark_ = -1;
    QString title_;
    bool compact_;
};

}  // namespace qm::app
