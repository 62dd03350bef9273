#pragma once
// Where a small floating panel (completion list, call tip, quick help, step note) goes beside the
// text it belongs to: on its preferred side unless only the other side has room, shifted sideways
// to stay within the area. Coordinates are the window's content rectangle, y growing down.
#include <QRectF>
#include <QSizeF>

namespace qm::kit::OverlayPlacement {

QRectF frame(QSizeF size, const QRectF& anchor, const QRectF& bounds, bool above, double gap = 2);

// The most of `size` the area holds beside the anchor: as wide as the area at most, and as tall as
// the larger of the room above and below it. A panel held to less than it asks scrolls.
QSizeF fitted(QSizeF size, const QRectF& anchor, const QRectF& bounds, double gap = 2);

}  // namespace qm::kit::OverlayPlacement
