#pragma once
// The colour values of the design system, with no GUI: light and dark pairs of 24-bit sRGB
// values, the eight series colours, the ink (black or white) that reads on a colour, and the
// diverging fill of heat-map cells, mixed in the Oklab space.
#include <array>
#include <cstdint>

namespace qm::kit {

// sRGB-encoded components in 0...1.
struct Rgb {
    double r = 0, g = 0, b = 0;

    static Rgb of(uint32_t rgb24);
    // Each component rounded to 8 bits, as 0xRRGGBB.
    uint32_t packed() const;
    // Relative luminance of the linearised components.
    double luminance() const;
    // L, a, b.
    std::array<double, 3> oklab() const;
    // From Oklab; every component clamped into 0...1.
    static Rgb fromOklab(double l, double a, double b);
    // White ink reads better on this colour than black (ties go to black).
    bool takesWhiteInk() const;
};

struct ColorPair {
    uint32_t light = 0;
    uint32_t dark = 0;
    constexpr uint32_t in(bool isDark) const { return isDark ? dark : light; }
    friend bool operator==(const ColorPair&, const ColorPair&) = default;
};

struct PaletteValues {
    static constexpr ColorPair accentInk{0x007469, 0x2CD3C2};
    static constexpr ColorPair gain{0x008573, 0x00A396};
    static constexpr ColorPair gainInk = accentInk;
    static constexpr ColorPair loss{0xD93D42, 0xE5484F};
    static constexpr ColorPair lossInk{0xC42F38, 0xFF7B84};
    static constexpr ColorPair warning{0xC27500, 0xFFB340};
    static constexpr ColorPair warningInk{0x9A5B00, 0xFFB340};
    static constexpr ColorPair benchmark{0x8A8984, 0x827F79};

    static constexpr std::array<uint32_t, 8> seriesLight{0x008573, 0xEB6834, 0x2A78D6, 0xEDA100,
                                                         0xE87BA4, 0x008300, 0x6250D6, 0xE34948};
    static constexpr std::array<uint32_t, 8> seriesDark{0x00A396, 0xD95926, 0x3987E5, 0xC98500,
                                                        0xD55181, 0x008300, 0x9085E9, 0xE66767};

    // The script editor's token colours, made the same way.
    struct Editor {
        static constexpr ColorPair keyword{0x007469, 0x2CD3C2};  // also the current line number
        static constexpr ColorPair function{0x6B3FD4, 0xB39DFF};
        static constexpr ColorPair series{0x1F63B8, 0x6CB4FF};
        static constexpr ColorPair param{0xB14D00, 0xFF9F5A};
        static constexpr ColorPair number{0x8A6100, 0xE6C35C};
        static constexpr ColorPair string{0xB4235A, 0xFF8FB1};
        static constexpr ColorPair comment{0x6B7280, 0x8B93A0};
        static constexpr ColorPair op{0x4B5563, 0xB4BAC4};
        static constexpr ColorPair error{0xD93D42, 0xE5484F};
        static constexpr ColorPair warning{0xC27500, 0xFFB340};
        static constexpr ColorPair insertionPoint{0x008573, 0x2CD3C2};
    };

    // Series colour index mod 8 (the index is zero or positive).
    static ColorPair series(int index);
    // Whether text on series colour index mod 8 takes white ink.
    static bool seriesInkIsWhite(int index, bool dark);

    struct Diverging {
        Rgb fill;
        bool whiteInk = false;
    };
    // The fill of a heat-map cell for a signed value scaled so that ±1 is full strength, and its ink.
    static Diverging diverging(double x, bool dark);
};

}  // namespace qm::kit
