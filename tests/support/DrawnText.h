#pragma once
// How text and marks read as drawn, measured on a picture: the height of the ink in a box (a
// digit's drawn height against the least legible size's), and the contrast of two colours as
// WCAG reckons it (4.5:1 for text, 3:1 for graphics).
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "app/Design/Fonts.h"

namespace qm::test {

// The relative luminance of an opaque colour.
inline double luminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

inline double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of `box` in `image` have: the ground text and marks are drawn on.
inline QColor groundOf(const QImage& image, const QRect& box) {
    std::map<QRgb, int> counts;
    const QRect r = box.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (const auto& [rgb, n] : counts)
        if (n > most) {
            most = n;
            best = rgb;
        }
    return QColor::fromRgb(best);
}

// The strongest contrast any pixel of `box` has with `ground`.
inline double strongestContrast(const QImage& image, const QRect& box, const QColor& ground) {
    double best = 1;
    const QRect r = box.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) best = std::max(best, contrast(image.pixelColor(x, y), ground));
    return best;
}

// The number of pixel rows of `box` holding ink: a pixel far from `ground` (a text's glyphs, from
// the top of its tallest to the bottom of its lowest). 0 when the box is blank.
inline int inkHeight(const QImage& image, const QRect& box, const QColor& ground) {
    int first = -1, last = -1;
    const QRect r = box.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) >
                120) {
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    return first < 0 ? 0 : last - first + 1;
}

// How tall digits and a percent sign stand, in pixels, in the application's font at the least
// legible size; drawn text smaller than this (less a pixel of rounding) is too small to read.
inline double leastFigureHeight() {
    QFont f = QApplication::font();
    f.setPointSizeF(app::Fonts::minimumPoints);
    return QFontMetricsF(f).tightBoundingRect(QStringLiteral("0123456789")).height();
}

// The glyphs that begin the lines of left-aligned text in `image`, top to bottom: the size in pixels
// (the larger of height and width) of each lump of ink (pixels touching, corners included) that
// reaches within two columns of the leftmost ink. Ink is a pixel at least a quarter as far from
// `ground` as the farthest. A letter or digit measures four pixels or more; a separator's middle
// dot two or three. (A line starting with "i" or "j" would count its dot apart.)
inline std::vector<int> lineStartHeights(const QImage& image, const QColor& ground) {
    const int w = image.width(), h = image.height();
    auto distance = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue());
    };
    int farthest = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) farthest = std::max(farthest, distance(x, y));
    if (farthest < 60) return {};
    std::vector<char> ink(size_t(w) * size_t(h), 0), seen(size_t(w) * size_t(h), 0);
    int left = w;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (distance(x, y) * 4 >= farthest) {
                ink[size_t(y) * size_t(w) + size_t(x)] = 1;
                left = std::min(left, x);
            }
    std::vector<int> heights;
    for (int y = 0; y < h; ++y)
        for (int x = left; x <= std::min(w - 1, left + 2); ++x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            if (!ink[at] || seen[at]) continue;
            int top = y, bottom = y, first = x, last = x;
            std::vector<std::pair<int, int>> todo{{x, y}};
            seen[at] = 1;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                top = std::min(top, py);
                bottom = std::max(bottom, py);
                first = std::min(first, px);
                last = std::max(last, px);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        const size_t n = size_t(ny) * size_t(w) + size_t(nx);
                        if (ink[n] && !seen[n]) {
                            seen[n] = 1;
                            todo.push_back({nx, ny});
                        }
                    }
            }
            heights.push_back(std::max(bottom - top, last - first) + 1);
        }
    return heights;
}

// The first and last pixel rows of `area` holding ink: pixels whose red, green and blue lie more
// than `far` apart from `ground`'s in sum; -1 and -1 when none does.
inline std::pair<int, int> inkRows(const QImage& image, const QRect& area, const QColor& ground, int far) {
    int first = -1, last = -1;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > far) {
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    return {first, last};
}

// The heights of the bands of inked rows in `area`, top to bottom: one a line of text (figures set
// one above another in a column, the lines of a label). Ink as `inkRows` reckons it.
inline std::vector<int> inkBands(const QImage& image, const QRect& area, const QColor& ground, int far) {
    std::vector<int> bands;
    const QRect r = area.intersected(image.rect());
    int start = -1;
    for (int y = r.top(); y <= r.bottom() + 1; ++y) {
        const bool inked = y <= r.bottom() && inkRows(image, QRect(r.left(), y, r.width(), 1), ground, far).first >= 0;
        if (inked && start < 0) start = y;
        if (!inked && start >= 0) {
            bands.push_back(y - start);
            start = -1;
        }
    }
    return bands;
}

}  // namespace qm::test
