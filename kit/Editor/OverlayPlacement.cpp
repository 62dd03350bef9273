/*
 * Computes where a panel goes beside its anchor and how large it may be there. frame keeps the
 * size it is given, so a panel too tall for both sides needs its size from fitted first.
 */
#include "kit/Editor/OverlayPlacement.h"

#include <algorithm>

namespace qm::kit::OverlayPlacement {

QRectF frame(QSizeF size, const QRectF& anchor, const QRectF& bounds, bool above, double gap) {
    const double h = size.height(), w = size.width();
    const double roomAbove = anchor.top() - gap - bounds.top();
    const double roomBelow = bounds.bottom() - anchor.bottom() - gap;
    bool goAbove = above;
    // Only a strictly roomier side wins: height 100 with 50 above and 80 below goes below.
    if (above && h > roomAbove && roomBelow > roomAbove) goAbove = false;
    if (!above && roomBelow < h && roomBelow < roomAbove) goAbove = true;
    const double y = goAbove ? anchor.top() - gap - h : anchor.bottom() + gap;
    double x = anchor.left();
    if (x + w > bounds.right()) x = bounds.right() - w;
    // Checked last, so a panel wider than the area keeps its left edge visible.
    if (x < bounds.left()) x = bounds.left();
    return QRectF(x, y, w, h);
}

QSizeF fitted(QSizeF size, const QRectF& anchor, const QRectF& bounds, double gap) {
    const double roomAbove = anchor.top() - gap - bounds.top();
    const double roomBelow = bounds.bottom() - anchor.bottom() - gap;
    return QSizeF(std::min(size.width(), bounds.width()), std::max(0.0, std::min(size.height(), std::max(roomAbove, roomBelow))));
}

}  // namespace qm::kit::OverlayPlacement
