/*
 * Paints five kinds of small graphic with one widget class. A static factory creates the widget,
 * fills only the fields its kind reads and hands it back without a parent; paintEvent() then
 * switches on the kind, takes the geometry from kit::GlanceShapes and adds the colours. Tints are
 * stored as given together with the palette of that moment, and are translated to the present
 * palette at each paint, so a change of appearance needs no new widget.
 */
#include "app/Design/SparkGraphics.h"

#include <QPainter>
#include <algorithm>
#include <QPainterPath>

#include "app/Design/AppearanceInks.h"
#include "app/Design/Palette.h"

namespace qm::app {

using Shapes = kit::GlanceShapes;

// The widget has no parent yet, so palette() here is the one it starts with, not that of the page
// it will be placed in. Whoever calls a factory has to parent or delete the result.
SparkGraphic::SparkGraphic(Kind kind) : kind_(kind), madeIn_(palette()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

SparkGraphic* SparkGraphic::area(std::vector<std::optional<double>> values, std::vector<Span> spans,
                                 std::optional<double> top, std::optional<double> limit, QColor tint) {
    auto* g = new SparkGraphic(Kind::area);
    g->values_ = std::move(values);
    g->spans_ = std::move(spans);
    g->top_ = top;
    g->limit_ = limit;
    g->tint_ = tint;
    return g;
}

SparkGraphic* SparkGraphic::strip(std::vector<std::optional<double>> shares, std::vector<Span> spans, QColor tint) {
    auto* g = new SparkGraphic(Kind::strip);
    g->values_ = std::move(shares);
    g->spans_ = std::move(spans);
    g->tint_ = tint;
    return g;
}

// An empty `tint` function is a valid state: paintEvent() tests it before calling it with a bin's
// number. With a highlight set, neither the function nor its default is used.
SparkGraphic* SparkGraphic::histogram(std::vector<int64_t> bins, std::optional<Span> highlight, std::vector<double> marks,
                                      std::function<QColor(int)> tint) {
    auto* g = new SparkGraphic(Kind::histogram);
    g->bins_ = std::move(bins);
    g->highlight_ = highlight;
    g->marks_ = std::move(marks);
    g->binTint_ = std::move(tint);
    return g;
}

SparkGraphic* SparkGraphic::share(double fraction, QColor tint) {
    auto* g = new SparkGraphic(Kind::share);
    g->fraction_ = fraction;
    g->tint_ = tint;
    return g;
}

SparkGraphic* SparkGraphic::dots(std::vector<double> values, Span domain, QColor tint, double dot) {
    auto* g = new SparkGraphic(Kind::dots);
    g->points_ = std::move(values);
    g->domain_ = domain;
    g->tint_ = tint;
    g->dot_ = dot;
    return g;
}

void SparkGraphic::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width(), H = height();
    const QPalette& pal = palette();
    // Tints given in the appearance the graphic was made in, as the appearance shown now resolves them.
    const auto shown = [&](const QColor& c) { return AppearanceInks::follow(c, QPalette::Window, madeIn_, pal).value_or(c); };
    const QColor tint = shown(tint_);
    switch (kind_) {
    case Kind::area: {
        const auto bars = Shapes::sparkArea(values_, spans_, top_, limit_, W, H);
        // The bars are gathered in one path and filled in one call, so the translucent tint is not
        // laid twice where neighbours share an edge.
        QPainterPath path;
        for (const QRectF& r : bars.bars) path.addRect(r);
        p.fillPath(path, Palette::withAlpha(tint, 0.8));
        if (bars.limitY) {
            QPen pen(Palette::secondary(pal), 1, Qt::CustomDashLine, Qt::FlatCap);
            // Dash lengths are in pen widths; with a pen of 1 that is 2 units drawn and 2 left
            // open.
            pen.setDashPattern({2, 2});
            p.setPen(pen);
            p.drawLine(QPointF(0, *bars.limitY), QPointF(W, *bars.limitY));
        }
        break;
    }
    case Kind::strip: {
        QPainterPath track;
        track.addRoundedRect(QRectF(0, 0, W, H), 2, 2);
        p.fillPath(track, Palette::quaternary(pal));
        for (const auto& cell : Shapes::sparkStrip(values_, spans_, W, H)) {
            // A cell without an opacity is a gap and gets the hatching below instead of a fill.
            if (cell.opacity) {
                p.fillRect(cell.rect, Palette::withAlpha(tint, *cell.opacity));
                continue;
            }
            p.save();
            p.setClipRect(cell.rect);
            p.setPen(QPen(Palette::tertiary(pal), 0.8));
            // The lines lean to the right by H as they rise, so the first starts H left of the
            // cell to reach its top left corner. For a cell from 40 to 60 and H of 20, it runs
            // from (20, 20) to (40, 0); the clip cuts off what lies outside the cell.
            for (double v = cell.rect.left() - H; v < cell.rect.right(); v += 3)
                p.drawLine(QPointF(v, H), QPointF(v + H, 0));
            p.restore();
        }
        break;
    }
    case Kind::histogram: {
        for (const auto& bar : Shapes::histogram(bins_, W, H)) {
            if (!highlight_) {
                p.fillRect(bar.rect, binTint_ ? shown(binTint_(bar.bin)) : Palette::withAlpha(Palette::accent(pal), 0.8));
                continue;
            }
            p.fillRect(bar.rect, Palette::tertiary(pal));
            // The highlight's ends are fractions of the width. With W of 120 and a highlight from
            // 0.25 to 0.5 the lit range is 30 to 60, so a bar from 24 to 36 is accented only from
            // 30 on.
            const QRectF lit = bar.rect.intersected(QRectF(W * highlight_->lower, 0, W * (highlight_->upper - highlight_->lower), H));
            if (lit.width() > 0) p.fillRect(lit, Palette::accent(pal));
        }
        // No bins, or none counted: nothing at all, marks included.
        if (!bins_.empty() && *std::max_element(bins_.begin(), bins_.end()) >= 1) {
            p.setPen(QPen(Palette::primary(pal), 1));
            // Marks are fractions of the width as well, so 0.5 is the middle.
            for (double m : marks_) p.drawLine(QPointF(W * m, 0), QPointF(W * m, H));
        }
        break;
    }
    case Kind::share: {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, W, H), 2, 2);
        p.setClipPath(clip);
        const double filled = Shapes::shareWidth(fraction_, W);
        p.fillRect(QRectF(0, 0, filled, H), tint);
        // One unit stays open between the filled part and the rest: 60 filled of 120 leaves the
        // rest from 61, 59 wide. A full bar would give -1, which the maximum turns into 0.
        p.fillRect(QRectF(filled + 1, 0, std::max(0.0, W - filled - 1), H), Palette::quaternary(pal));
        break;
    }
    case Kind::dots: {
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::withAlpha(tint, 0.7));
        // `dot_` is a diameter, while drawEllipse takes radii.
        for (const QPointF& c : Shapes::dotCloud(points_, domain_, dot_, W, H)) p.drawEllipse(c, dot_ / 2, dot_ / 2);
        break;
    }
    }
}

}  // namespace qm::app
