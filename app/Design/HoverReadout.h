#pragma once
// The standard content of a chart's floating readout: a title, optional column titles, one row per
// series (swatch, name, values), an optional footnote and an optional link-style action; measured
// and painted on a rounded translucent panel.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QPalette;

namespace qm::app {

struct HoverDot {
    QString id;
    double value = 0;
    QColor color;
};

struct HoverReadout {
    struct Row {
        QString name;
        QColor color;
        QStringList values;
    };
    struct Action {
        QString title;
        std::function<void()> run;
    };

    QString title;
    QStringList columns;
    std::vector<Row> rows;
    std::optional<QString> footnote;
    std::optional<Action> action;

    // The panel's size at its ideal width, with the base font given.
    QSizeF size(const QFont& base) const;
    // Paints the panel into `rect` (of `size`).
    void paint(QPainter& p, const QRectF& rect, const QFont& base, const QPalette& palette) const;
    // Where the action's button lies in a panel painted at `rect`; empty without an action.
    QRectF actionRect(const QRectF& rect, const QFont& base) const;
    // Every text of the readout, in reading order, for accessibility and tests.
    QStringList texts() const;
};

}  // namespace qm::app
