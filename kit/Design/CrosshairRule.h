#pragma once
// Where a chart overlay puts its parts: the pointer's point (clamped to the plot), the floating
// readout beside the hover line, and the label over a measured span.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <algorithm>
#include <functional>
#include <optional>

namespace qm::kit {

struct CrosshairRule {
    static constexpr double gap = 12;  // between the hover line and the readout
    static constexpr double top = 6;   // between the plot's top and the readout's

    // The index under a pointer: its x clamped into the plot, turned into a value (distance from the
    // plot's left edge) and then into the nearest index.
    template <typename X>
    static std::optional<int64_t> indexAt(double pointerX, const QRectF& plot,
                                          const std::function<std::optional<X>(double)>& valueAt,
                                          const std::function<std::optional<int64_t>(const X&)>& nearest) {
        const double x = std::clamp(pointerX, plot.left(), std::max(plot.left(), plot.right()));
        auto v = valueAt(x - plot.left());
        if (!v) return std::nullopt;
        return nearest(*v);
    }

    // Right of the line when it fits, else left when that fits, else right past the plot.
    static QPointF readoutCenter(double x, const QRectF& plot, const QSizeF& size) {
        const double w = size.width(), h = size.height();
        double cx;
        if (x + gap + w <= plot.right())
            cx = x + gap + w / 2;
        else if (x - gap - w >= plot.left())
            cx = x - gap - w / 2;
        else
            cx = x + gap + w / 2;
        return QPointF(cx, plot.top() + top + h / 2);
    }

    // A readout placed past the plot kept within the overlay's bounds, where it would otherwise be
    // cut: moved back left over the line as far as it must, then right as far as the bounds' left.
    static QRectF keptWithin(QRectF placed, const QRectF& bounds) {
        if (placed.right() > bounds.right()) placed.moveRight(bounds.right());
        if (placed.left() < bounds.left()) placed.moveLeft(bounds.left());
        return placed;
    }

    // Centred over the span, pushed inside the plot; a label wider than the plot starts at its left.
    static QPointF measuredCenter(double xLo, double xHi, const QRectF& plot, const QSizeF& size) {
        const double w = size.width(), h = size.height();
        const double m = (xLo + xHi) / 2;
        const double lowest = plot.left() + w / 2;
        const double cx = std::min(std::max(m, lowest), std::max(plot.right() - w / 2, lowest));
        return QPointF(cx, plot.top() + top + h / 2);
    }
};

}  // namespace qm::kit
