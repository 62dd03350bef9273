#pragma once
#include <string>
// The application's colours as Qt colours: the named light/dark pairs resolved against the palette
// a widget draws with (dark when its window colour is dark), the platform's accent and its four
// text levels, the series colours, and the diverging fill of heat-map cells.
#include <QColor>
#include <QPalette>
#include <utility>

#include "kit/Design/PaletteValues.h"

namespace qm::app {

class Palette {
public:
    // Whether a palette is a dark appearance: its window colour is darker than mid grey.
    static bool isDark(const QPalette& palette);
    static bool isDark();  // the application's palette
    // The pair's value for the palette's appearance.
    static QColor resolve(const kit::ColorPair& pair, const QPalette& palette);
    static QColor rgb(uint32_t rgb24);

    static QColor accent(const QPalette& p);
    static QColor accentInk(const QPalette& p) { return resolve(kit::PaletteValues::accentInk, p); }
    static QColor gain(const QPalette& p) { return resolve(kit::PaletteValues::gain, p); }
    static QColor gainInk(const QPalette& p) { return resolve(kit::PaletteValues::gainInk, p); }
    static QColor loss(const QPalette& p) { return resolve(kit::PaletteValues::loss, p); }
    static QColor lossInk(const QPalette& p) { return resolve(kit::PaletteValues::lossInk, p); }
    static QColor warning(const QPalette& p) { return resolve(kit::PaletteValues::warning, p); }
    static QColor warningInk(const QPalette& p) { return resolve(kit::PaletteValues::warningInk, p); }
    static QColor benchmark(const QPalette& p) { return resolve(kit::PaletteValues::benchmark, p); }

    // The text levels: the window text at 100, 55, 35 and 15 % opacity.
    static QColor primary(const QPalette& p);
    static QColor secondary(const QPalette& p);
    static QColor tertiary(const QPalette& p);
    static QColor quaternary(const QPalette& p);
    static QColor withAlpha(QColor c, double opacity);
    // `c` as drawn over the opaque `ground`, by its opacity.
    static QColor over(const QColor& c, const QColor& ground);
    // The contrast of two opaque colours, from their relative luminance: 1 for equal colours, 21 for
    // black on white. Text reads from 4.5, a graphic's marks from 3.
    static double contrast(const QColor& a, const QColor& b);
    // A readout card floating over a chart: its fill and its edge. On a dark window the card is a
    // step lighter than the plot it covers and its edge a visible line, so it never blends in.
    static QColor cardFill(const QPalette& p);
    static QColor cardEdge(const QPalette& p);
    // A divider line: the window text at 25 % over the window, opaque. The style's own frame
    // colour lies a few steps from a dark window and so vanishes there; this one reads on both.
    static QColor separator(const QPalette& p);

    static QColor series(int index, const QPalette& p) { return resolve(kit::PaletteValues::series(index), p); }
    // White or black, whichever reads on series colour `index`.
    static QColor seriesInk(int index, bool dark);
    // The colour a run tag is drawn in, wherever tags are shown (one of seven picked by its name).
    static QColor tag(const std::string& name, const QPalette& p);
    // A heat-map cell's fill and ink for a value scaled to ±1.
    static std::pair<QColor, QColor> diverging(double x, bool dark);
};

}  // namespace qm::app
