#pragma once
// The selectable table of headline metrics: metric, value, and where the caller has them a change
// against a compared run and the benchmark's value. Selected rows copy as tab-separated lines, by
// Ctrl+C or the context menu's "Copy".
#include <QAbstractTableModel>
#include <QTableView>
#include <optional>
#include <set>
#include <vector>

#include "kit/Design/MetricRow.h"

class QMenu;

namespace qm::app {

class MetricTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    MetricTableModel(std::vector<kit::MetricRow> rows, QString valueTitle, std::optional<QString> changeTitle,
                     std::optional<QString> benchmarkTitle, QObject* parent = nullptr);

    enum class Column { metric, value, change, benchmark };
    // The columns shown, in order.
    std::vector<Column> columns() const;
    const std::vector<kit::MetricRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<kit::MetricRow> rows_;
    QString valueTitle_;
    std::optional<QString> changeTitle_, benchmarkTitle_;
};

class MetricTable : public QTableView {
    Q_OBJECT
public:
    MetricTable(std::vector<kit::MetricRow> rows, QString valueTitle, std::optional<QString> changeTitle = {},
                std::optional<QString> benchmarkTitle = {}, QWidget* parent = nullptr);

    static int width(bool change, bool benchmark) { return int(kit::MetricRow::tableWidth(change, benchmark)); }
    MetricTableModel* metricModel() const { return model_; }
    // The labels of the selected rows.
    std::set<std::string> selection() const;
    // The copy text of the selection.
    QString selectionText() const;
    // The context menu for a point in the viewport: "Copy", for the clicked row or, when that row is
    // selected, the whole selection; disabled below the last row.
    QMenu* contextMenuAt(const QPoint& viewportPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    MetricTableModel* model_;
};

}  // namespace qm::app
