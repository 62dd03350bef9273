#pragma once
// A layout that sets its items in as many equal columns as the width allows (at least `minimum`
// wide each), filling rows left to right, down to one column as the window narrows; balanced, it
// keeps every row full.
#include <QLayout>
#include <QList>

#include "kit/Design/ColumnGrid.h"

namespace qm::app {

class AdaptiveColumns : public QLayout {
    Q_OBJECT
public:
    explicit AdaptiveColumns(kit::ColumnGrid grid, QWidget* parent = nullptr);
    ~AdaptiveColumns() override;

    const kit::ColumnGrid& grid() const { return grid_; }
    int columnCount(int width) const { return grid_.columnCount(count(), width); }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    kit::ColumnGrid::HeightOf heightOf() const;
    kit::ColumnGrid grid_;
    QList<QLayoutItem*> items_;
};

}  // namespace qm::app
