/*
 * Paints the icon and, when a fraction is given, a progress bar over it. pixmap() draws on a
 * transparent square through draw(), which takes its geometry from barRect() and fillRect(), both
 * relative to the tile's own corner.
 */
#include "app/Support/DockTile.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace qm::app {

QIcon DockTile::appIcon() {
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("quillmar"), QIcon(QStringLiteral(":/icons/quillmar.svg")));
    return icon;
}

QRectF DockTile::barRect(const QSizeF& size) {
    const double w = size.width(), h = size.height();
    // A 256 pixel tile gets a 19.2 pixel bar; below 80 pixels the 6 pixel minimum applies.
    const double barHeight = std::max(0.075 * h, 6.0);
    const double bottom = 0.18 * h;  // from the tile's bottom edge
    return QRectF(0.2 * w, h - bottom - barHeight, 0.6 * w, barHeight);
}

QRectF DockTile::fillRect(const QSizeF& size, double fraction) {
    // Written this way round so that NaN gives an empty rectangle too.
    if (!(fraction > 0)) return {};
    QRectF inset = barRect(size).adjusted(1.5, 1.5, -1.5, -1.5);
    // Never narrower than it is high, so the rounded ends keep their shape at small fractions.
    const double width = std::max(inset.height(), inset.width() * fraction);
    return QRectF(inset.left(), inset.top(), width, inset.height());
}

void DockTile::draw(QPainter& painter, const QRectF& rect, std::optional<double> fraction) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    appIcon().paint(&painter, rect.toAlignedRect());
    if (fraction) {
        // The bar's rectangles are relative to the tile, so the origin moves to its corner;
        // restore() undoes this.
        painter.translate(rect.topLeft());
        QRectF bar = barRect(rect.size());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 153));
        painter.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
        QRectF fill = fillRect(rect.size(), *fraction);
        if (!fill.isEmpty()) {
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(fill, fill.height() / 2, fill.height() / 2);
        }
    }
    painter.restore();
}

QPixmap DockTile::pixmap(int side, std::optional<double> fraction) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    draw(painter, QRectF(0, 0, side, side), fraction);
    return pixmap;
}

}  // namespace qm::app
