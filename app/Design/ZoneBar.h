#pragma once
// A value placed on a bar of named zones (a verdict meter): tinted segments, a marker at the value,
// and the zone names under them, the current zone's emphasised and never crowded out.
#include <QColor>
#include <QPalette>
#include <QWidget>
#include <optional>
#include <vector>

#include "kit/Design/GlanceShapes.h"

namespace qm::app {

class ZoneBar : public QWidget {
    Q_OBJECT
public:
    struct Zone {
        double lower = 0, upper = 0;
        QString name;
        QColor tint;
        QColor ink;
    };
    ZoneBar(std::vector<Zone> zones, std::optional<double> value, std::optional<int> held = {}, QWidget* parent = nullptr);

    // The names shown at the bar's present width.
    std::vector<kit::GlanceShapes::ZoneName> names() const;
    // Where each shown name is drawn, in the order of `names()`: kept inside the bar's width.
    std::vector<QRectF> nameRects() const;
    // The bar, then the names under it as tall as their font is, descenders and all.
    QSize sizeHint() const override { return QSize(200, fullHeight()); }
    QSize minimumSizeHint() const override { return QSize(40, fullHeight()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QFont nameFont(bool current);
    static int fullHeight();
    std::vector<kit::GlanceShapes::Zone> shapes() const;
    std::vector<Zone> zones_;
    std::optional<double> value_;
    std::optional<int> held_;
    QPalette madeIn_;  // the palette its zones' colours were given in
};

}  // namespace qm::app
