/*
 * Draws a series as a line in a fixed 30 by 11 frame, stretched between its own lowest and highest
 * value, so lines of different series share no scale. The ink depends only on the first and last
 * values and on the selection flag.
 */
#include "app/Design/Sparkline.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/Design/Palette.h"

namespace qm::app {

Sparkline::Sparkline(std::vector<double> values, QWidget* parent) : QWidget(parent), values_(std::move(values)) {
    setFixedSize(30, 11);
}

void Sparkline::setOnSelection(bool selected) {
    if (selected == onSelection_) return;
    onSelection_ = selected;
    update();
}

void Sparkline::paintEvent(QPaintEvent*) {
    // A line needs two points, and the x step below divides by the count less one.
    if (values_.size() < 2) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto [lo, hi] = std::minmax_element(values_.begin(), values_.end());
    // A flat series would divide by zero; with 1 instead, all its points lie on the bottom at y
    // 10.5.
    const double span = *hi - *lo > 0 ? *hi - *lo : 1;
    QPainterPath path;
    for (size_t i = 0; i < values_.size(); ++i) {
        const double x = double(width() - 1) * double(i) / double(values_.size() - 1) + 0.5;
        // The y axis runs down, so the share is taken off the bottom: the values 2, 4, 3 land at
        // 10.5, 0.5 and 5.5.
        const double y = (height() - 1) - (values_[i] - *lo) / span * (height() - 1) + 0.5;
        if (i == 0) path.moveTo(x, y);
        else path.lineTo(x, y);
    }
    const bool gained = !(values_.front() > values_.back());
    // The gain and loss colours are lost on the selection's colour: there the line takes the
    // selected text's ink, as the row's name does.
    const QColor ink = onSelection_ ? palette().color(QPalette::Active, QPalette::HighlightedText)
                                    : gained ? Palette::gain(palette()) : Palette::loss(palette());
    p.setPen(QPen(ink, 1));
    p.drawPath(path);
}

}  // namespace qm::app
