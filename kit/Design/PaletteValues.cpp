/*
 * Converts colours between packed 24-bit values, sRGB components and Oklab, and picks fills and
 * inks from the palette. Luminance and Oklab both start from decoded, linear components, and the
 * way back from Oklab encodes them again. A diverging fill runs through all of it: unpack two
 * ends, mix them in Oklab, convert back, then choose the ink from the mixed colour.
 */
#include "kit/Design/PaletteValues.h"

#include <algorithm>
#include <cmath>

namespace qm::kit {

namespace {

double paletteDecode(double c) { return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92; }

double paletteEncode(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

}  // namespace

Rgb Rgb::of(uint32_t v) { return Rgb{((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0}; }

uint32_t Rgb::packed() const {
    // Clamping comes before scaling so that a component above 1 can't spill into the neighbouring
    // channel's bits.
    auto byte = [](double c) { return uint32_t(std::lround(std::clamp(c, 0.0, 1.0) * 255.0)); };
    return (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

double Rgb::luminance() const {
    return 0.2126 * paletteDecode(r) + 0.7152 * paletteDecode(g) + 0.0722 * paletteDecode(b);
}

std::array<double, 3> Rgb::oklab() const {
    const double lr = paletteDecode(r), lg = paletteDecode(g), lb = paletteDecode(b);
    const double l = std::cbrt(0.4122214708 * lr + 0.5363325363 * lg + 0.0514459929 * lb);
    const double m = std::cbrt(0.2119034982 * lr + 0.6806995451 * lg + 0.1073969566 * lb);
    const double s = std::cbrt(0.0883024619 * lr + 0.2817188376 * lg + 0.6299787005 * lb);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Rgb Rgb::fromOklab(double L, double a, double b) {
    // Cubing undoes the cube roots taken in `oklab`; the sums below are linear light, which the
    // encoder clamps before its power step.
    auto cube = [](double v) { return v * v * v; };
    const double l = cube(L + 0.3963377774 * a + 0.2158037573 * b);
    const double m = cube(L - 0.1055613458 * a - 0.0638541728 * b);
    const double s = cube(L - 0.0894841775 * a - 1.2914855480 * b);
    return Rgb{paletteEncode(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
               paletteEncode(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
               paletteEncode(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)};
}

bool Rgb::takesWhiteInk() const {
    const double L = luminance() + 0.05;
    // With 0.05 already added to L, the left side is the contrast with black and the right side
    // the contrast with white; they meet at a luminance of about 0.179.
    return L / 0.05 < 1.05 / L;
}

ColorPair PaletteValues::series(int index) {
    // A negative index becomes 0 before the unsigned conversion, which would otherwise wrap it to
    // a huge number; index 9 gives entry 1.
    const size_t i = size_t(index < 0 ? 0 : index) % 8;
    return ColorPair{seriesLight[i], seriesDark[i]};
}

bool PaletteValues::seriesInkIsWhite(int index, bool dark) { return Rgb::of(series(index).in(dark)).takesWhiteInk(); }

PaletteValues::Diverging PaletteValues::diverging(double x, bool dark) {
    const Rgb neutral = Rgb::of(dark ? 0x383835 : 0xF0EFEC);
    const Rgb end = Rgb::of(x >= 0 ? gain.in(dark) : loss.in(dark));
    // The sign has chosen the end colour, so only the size counts here: -0.5 lies halfway from
    // neutral to loss, and 3 is held at full strength.
    const double t = std::fabs(x) <= 1 ? std::fabs(x) : 1.0;
    const auto n = neutral.oklab();
    const auto e = end.oklab();
    Diverging out;
    out.fill = Rgb::fromOklab(n[0] + t * (e[0] - n[0]), n[1] + t * (e[1] - n[1]), n[2] + t * (e[2] - n[2]));
    out.whiteInk = out.fill.takesWhiteInk();
    return out;
}

}  // namespace qm::kit
