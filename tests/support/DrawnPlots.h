#pragma once
// Where a chart's plot is as drawn, read from the pixels of a picture of its window: the left edge
// is where the most long horizontal strokes start (grid lines, the date axis, filled areas all
// start at the plot's left), the right edge the rightmost column inked over most of the chart's
// height (the value axis's line stands at the plot's right).
#include <QChartView>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <map>

namespace qm::test {

struct DrawnSpan {
    int left = -1, right = -1;
};

inline bool inked(QRgb pixel, QRgb background) {
    return std::abs(qRed(pixel) - qRed(background)) + std::abs(qGreen(pixel) - qGreen(background)) +
               std::abs(qBlue(pixel) - qBlue(background)) > 12;
}

// `picture` is the grab of `pictured` (the chart or a widget holding it) at one device pixel per
// point; the span is in `pictured`'s coordinates.
inline DrawnSpan drawnPlot(const QImage& picture, QWidget* pictured, QChartView* view) {
    const QRect r(view == pictured ? QPoint(0, 0) : view->mapTo(pictured, QPoint(0, 0)), view->size());
    const QRgb bg = picture.pixel(r.topLeft() + QPoint(1, 1));
    DrawnSpan out;
    std::map<int, int> starts;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        int run = 0, best = 0, bestStart = -1;
        for (int x = r.left(); x <= r.right(); ++x) {
            if (inked(picture.pixel(x, y), bg)) {
                if (++run > best) {
                    best = run;
                    bestStart = x - run + 1;
                }
            } else {
                run = 0;
            }
        }
        if (best >= r.width() / 2) ++starts[bestStart];
    }
    int most = 0;
    for (auto [x, n] : starts)
        if (n > most) {
            most = n;
            out.left = x - r.left();
        }
    int tallest = 0;
    std::map<int, int> runs;
    for (int x = r.left(); x <= r.right(); ++x) {
        int run = 0, best = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            run = inked(picture.pixel(x, y), bg) ? run + 1 : 0;
            best = std::max(best, run);
        }
        runs[x] = best;
        tallest = std::max(tallest, best);
    }
    for (auto [x, run] : runs)
        if (run >= tallest * 9 / 10) out.right = x - r.left();
    if (out.left >= 0) out.left += r.left();
    if (out.right >= 0) out.right += r.left();
    return out;
}

}  // namespace qm::test
