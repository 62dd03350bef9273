#include "app/Design/ZoneBar.h"

#include <QPainter>
#include <QPainterPath>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"

namespace qm::app {

ZoneBar::ZoneBar(std::vector<Zone> zones, std::optional<double> value, std::optional<int> held, QWidget* parent)
    : QWidget(parent), zones_(std::move(zones)), value_(value), held_(held) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setAccessibleName(QString());  // the caller says the figure in words beside it
}

std::vector<kit::GlanceShapes::Zone> ZoneBar::shapes() const {
    std::vector<kit::GlanceShapes::Zone> out;
    for (const auto& z : zones_) out.push_back({{z.lower, z.upper}, z.name.toStdString()});
    return out;
}

std::vector<kit::GlanceShapes::ZoneName> ZoneBar::names() const {
    return kit::GlanceShapes::zoneNames(shapes(), value_, held_, width());
}

void ZoneBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width();
    const auto z = shapes();
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(0, 0, W, 14), 7, 7);
    p.save();
    p.setClipPath(capsule);
    double x = 0;
    for (size_t i = 0; i < zones_.size(); ++i) {
        const double w = std::max(0.0, W * (kit::GlanceShapes::zoneFraction(z, zones_[i].upper) -
                                              kit::GlanceShapes::zoneFraction(z, zones_[i].lower)) - 1);
        p.fillRect(QRectF(x, 0, w, 14), Palette::withAlpha(zones_[i].tint, 0.32));
        x += w + 1;
    }
    p.restore();
    if (value_) {
        const double left = W * kit::GlanceShapes::zoneFraction(z, *value_) - 1.5;
        p.setPen(QPen(palette().color(QPalette::Window), 1.5));
        p.setBrush(Palette::primary(palette()));
        p.drawRoundedRect(QRectF(left, 0, 3, 14), 1.5, 1.5);
    }
    QFont f = Fonts::style(TextStyle::caption2);
    for (const auto& n : names()) {
        QFont nf = f;
        if (n.on) nf.setWeight(QFont::DemiBold);
        p.setFont(nf);
        p.setPen(n.on ? zones_[size_t(n.index)].ink : Palette::secondary(palette()));
        p.drawText(QPointF(n.x, 18 + QFontMetricsF(nf).ascent()), zones_[size_t(n.index)].name);
    }
}

}  // namespace qm::app
