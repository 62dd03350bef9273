/*
 * Paints a 14-point capsule of tinted segments, a marker at the value and the zone names beneath.
 * The geometry comes from kit::GlanceShapes, which is given the zones through shapes() and answers
 * with fractions of the bar and the names to show. Painting and nameRects() both ask names() at
 * the present width, so their lists match index by index. Each name's index leads back into zones_
 * for its text and ink.
 */
#include "app/Design/ZoneBar.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "app/Design/Fonts.h"
#include "app/Design/AppearanceInks.h"
#include "app/Design/Palette.h"

namespace qm::app {

namespace {
// The names stand under the 14-point bar, 4 points below it.
constexpr int namesTop = 14 + 4;
}  // namespace

ZoneBar::ZoneBar(std::vector<Zone> zones, std::optional<double> value, std::optional<int> held, QWidget* parent)
    : QWidget(parent), zones_(std::move(zones)), value_(value), held_(held), madeIn_(palette()) {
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
    // Colours given in the appearance the bar was made in, as the appearance shown now resolves them.
    const auto inNow = [this](const QColor& c, QPalette::ColorRole role) {
        // Where follow gives no colour, the zone's own is used as it was given.
        return AppearanceInks::follow(c, role, madeIn_, palette()).value_or(c);
    };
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
        // One point comes off each segment as the gap to the next: a quarter of a 200-point bar is
        // 50 - 1 = 49 wide, and the next starts at 50. A zone narrower than a point gets width 0,
        // not a negative one.
        const double w = std::max(0.0, W * (kit::GlanceShapes::zoneFraction(z, zones_[i].upper) -
                                              kit::GlanceShapes::zoneFraction(z, zones_[i].lower)) - 1);
        p.fillRect(QRectF(x, 0, w, 14), Palette::withAlpha(inNow(zones_[i].tint, QPalette::Window), 0.32));
        x += w + 1;
    }
    // Ends the clip, so the marker is not cut by the capsule's round ends.
    p.restore();
    if (value_) {
        // Centres the 3-point marker: at half of a 200-point bar it runs from 98.5 to 101.5.
        const double left = W * kit::GlanceShapes::zoneFraction(z, *value_) - 1.5;
        p.setPen(QPen(palette().color(QPalette::Window), 1.5));
        p.setBrush(Palette::primary(palette()));
        p.drawRoundedRect(QRectF(left, 0, 3, 14), 1.5, 1.5);
    }
    const auto shown = names();
    const auto rects = nameRects();
    for (size_t k = 0; k < shown.size(); ++k) {
        const auto& n = shown[k];
        p.setFont(nameFont(n.on));
        p.setPen(n.on ? inNow(zones_[size_t(n.index)].ink, QPalette::WindowText) : Palette::secondary(palette()));
        // drawText takes the baseline, hence the ascent added to the top.
        p.drawText(QPointF(rects[k].left(), rects[k].top() + QFontMetricsF(nameFont(n.on)).ascent()), zones_[size_t(n.index)].name);
    }
}

std::vector<QRectF> ZoneBar::nameRects() const {
    std::vector<QRectF> out;
    const double W = width();
    for (const auto& n : names()) {
        // Placed from an estimate of the name's width: the drawn width keeps it inside the bar.
        const QFontMetricsF metrics(nameFont(n.on));
        const double w = metrics.horizontalAdvance(zones_[size_t(n.index)].name);
        // On a 200-point bar, a 50-point name placed at 170 moves back to 150. A name wider than
        // the bar starts at 0, because the lower bound is applied last.
        out.emplace_back(std::max(0.0, std::min(n.x, W - w)), namesTop, w, metrics.height());
    }
    return out;
}

int ZoneBar::fullHeight() {
    // The taller of the two weights counts, so the height does not depend on which name is
    // emphasised.
    return namesTop + int(std::ceil(std::max(QFontMetricsF(nameFont(false)).height(), QFontMetricsF(nameFont(true)).height())));
}

QFont ZoneBar::nameFont(bool current) {
    QFont f = Fonts::style(TextStyle::caption2);
    if (current) f.setWeight(QFont::DemiBold);
    return f;
}

}  // namespace qm::app
