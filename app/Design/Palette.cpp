/*
 * Works out colours for widgets from the palette they draw with, so the same call follows a light
 * or dark appearance. A window lightness below 0.5 counts as dark, and that test picks the half of
 * a colour pair and the card style. The text levels, card colours and divider derive from the
 * window and window text colours through `withAlpha` and `over`, while the series and heat-map
 * inks take their black or white from the kit's values.
 */
#include "app/Design/Palette.h"

#include <QGuiApplication>
#include <algorithm>

#include "kit/History/RunListing.h"

namespace qm::app {

QColor Palette::tag(const std::string& name, const QPalette& p) {
    using C = kit::RunListing::TagColor;
    // The name alone decides the colour, so a tag looks the same wherever it is drawn. Gray is the
    // one case that follows the palette; the others are fixed in light and dark.
    switch (kit::RunListing::tagColor(name)) {
        case C::red: return QColor(0xE5, 0x48, 0x4D);
        case C::orange: return QColor(0xF0, 0x8C, 0x2E);
        case C::yellow: return QColor(0xE8, 0xC2, 0x2E);
        case C::green: return QColor(0x3C, 0xB3, 0x71);
        case C::blue: return QColor(0x3A, 0x86, 0xE8);
        case C::purple: return QColor(0x9B, 0x5C, 0xD6);
        case C::gray: return secondary(p);
    }
    // Reached only for a value outside the enumerators, since each case above returns.
    return secondary(p);
}

bool Palette::isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

bool Palette::isDark() { return isDark(QGuiApplication::palette()); }

// Takes 0xRRGGBB and ignores the top byte: 0xE5484D gives 229, 72, 77, fully opaque.
QColor Palette::rgb(uint32_t v) { return QColor::fromRgb(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)); }

QColor Palette::resolve(const kit::ColorPair& pair, const QPalette& palette) { return rgb(pair.in(isDark(palette))); }

// Reads the Active group explicitly, so the accent does not change with the palette's current
// colour group.
QColor Palette::accent(const QPalette& p) { return p.color(QPalette::Active, QPalette::Highlight); }

QColor Palette::withAlpha(QColor c, double opacity) {
    // Scales the opacity the colour already has instead of replacing it: `quaternary` at 0.5 comes
    // out at 0.15 × 0.5 = 0.075 for an opaque window text.
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

QColor Palette::over(const QColor& c, const QColor& ground) {
    const double a = c.alphaF();
    // The result has no alpha of its own. Black at 0.25 over white gives 0 × 0.25 + 1 × 0.75 =
    // 0.75 in each channel.
    return QColor::fromRgbF(float(c.redF() * a + ground.redF() * (1 - a)), float(c.greenF() * a + ground.greenF() * (1 - a)),
                            float(c.blueF() * a + ground.blueF() * (1 - a)));
}

double Palette::contrast(const QColor& a, const QColor& b) {
    const double la = kit::Rgb{a.redF(), a.greenF(), a.blueF()}.luminance();
    const double lb = kit::Rgb{b.redF(), b.greenF(), b.blueF()}.luminance();
    // Larger over smaller, so the order of the arguments does not matter; the 0.05 also keeps the
    // divisor above zero for black. Alpha is not read, so flatten a translucent colour with `over`
    // first.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Palette::primary(const QPalette& p) { return p.color(QPalette::WindowText); }
QColor Palette::secondary(const QPalette& p) { return withAlpha(p.color(QPalette::WindowText), 0.55); }
QColor Palette::tertiary(const QPalette& p) { return withAlpha(p.color(QPalette::WindowText), 0.35); }
QColor Palette::quaternary(const QPalette& p) { return withAlpha(p.color(QPalette::WindowText), 0.15); }

QColor Palette::cardFill(const QPalette& p) {
    const QColor window = p.color(QPalette::Window);
    if (!isDark(p)) return withAlpha(window, 0.92);
    const QColor text = p.color(QPalette::WindowText);
    // Goes a tenth of the way from window to text: a window channel of 0.1 and a text channel of
    // 0.9 give 0.18.
    auto mix = [](double a, double b) { return a + (b - a) * 0.1; };
    return QColor::fromRgbF(float(mix(window.redF(), text.redF())), float(mix(window.greenF(), text.greenF())),
                            float(mix(window.blueF(), text.blueF())), 0.96f);
}

QColor Palette::cardEdge(const QPalette& p) {
    return isDark(p) ? withAlpha(p.color(QPalette::WindowText), 0.3) : p.color(QPalette::Mid);
}

QColor Palette::separator(const QPalette& p) {
    return over(withAlpha(p.color(QPalette::WindowText), 0.25), p.color(QPalette::Window));
}

QColor Palette::seriesInk(int index, bool dark) {
    return kit::PaletteValues::seriesInkIsWhite(index, dark) ? QColor(Qt::white) : QColor(Qt::black);
}

std::pair<QColor, QColor> Palette::diverging(double x, bool dark) {
    const auto d = kit::PaletteValues::diverging(x, dark);
    return {QColor::fromRgbF(float(d.fill.r), float(d.fill.g), float(d.fill.b)),
            d.whiteInk ? QColor(Qt::white) : QColor(Qt::black)};
}

}  // namespace qm::app
