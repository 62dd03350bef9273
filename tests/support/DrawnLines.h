#pragma once
// How many lines of text an area of a picture draws, read from its pixels: a line is a band of
// pixel rows holding ink (pixels far from the background at the area's right edge on that row).
// Also whether any ink touches the area's first or last pixel row: a line cut by the area's edge.
#include <QImage>
#include <QRect>
#include <cstdlib>

namespace qm::test {

struct DrawnLines {
    int lines = 0;
    bool touchesEdge = false;
};

inline DrawnLines drawnLines(const QImage& picture, const QRect& area) {
    DrawnLines out;
    bool inText = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb bg = picture.pixel(area.right(), y);
        bool ink = false;
        for (int x = area.left(); x < area.right() && !ink; ++x) {
            const QRgb p = picture.pixel(x, y);
            ink = std::abs(qRed(p) - qRed(bg)) + std::abs(qGreen(p) - qGreen(bg)) + std::abs(qBlue(p) - qBlue(bg)) > 60;
        }
        if (ink && !inText) ++out.lines;
        if (ink && (y == area.top() || y == area.bottom())) out.touchesEdge = true;
        inText = ink;
    }
    return out;
}

}  // namespace qm::test
