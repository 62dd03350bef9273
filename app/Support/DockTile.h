#pragma once
// The application's icon with a progress bar over it, as the launcher tile and the tray show it.
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <optional>

class QPainter;

namespace qm::app {

struct DockTile {
    // The application's icon: the theme's "quillmar", else the one shipped with the application.
    static QIcon appIcon();
    // The bar's track within a tile of that size (y grows downwards).
    static QRectF barRect(const QSizeF& size);
    // The white fill within the track for a fraction; empty for 0.
    static QRectF fillRect(const QSizeF& size, double fraction);
    // Draws the icon over the whole rectangle and, with a fraction, the bar.
    static void draw(QPainter& painter, const QRectF& rect, std::optional<double> fraction);
    static QPixmap pixmap(int side, std::optional<double> fraction);
};

}  // namespace qm::app
