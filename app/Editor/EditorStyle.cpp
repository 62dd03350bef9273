/*
 * Supplies the editor's look from fixed colour pairs and two fonts kept after first use. The
 * token, error, warning and caret colours go through one helper that tests the palette for
 * darkness, while the washes behind the current line and occurrences make their own test because
 * they also need an alpha. No colour is kept between calls, so a caller gets the other variant by
 * passing the new palette and drawing again.
 */
#include "app/Editor/EditorStyle.h"

#include <QFontDatabase>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"

namespace qm::app {

namespace {

QColor pick(const QPalette& p, uint32_t light, uint32_t dark) {
    return Palette::rgb(Palette::isDark(p) ? dark : light);
}

struct KindColors {
    uint32_t light, dark;
};

KindColors kindColors(kit::SyntaxKind kind) {
    // There is no default case, so a compiler can warn when a new kind is left out; a value
    // outside the cases falls through to black on light and white on dark.
    switch (kind) {
        case kit::SyntaxKind::keyword: return {0x007469, 0x2CD3C2};
        case kit::SyntaxKind::function: return {0x6B3FD4, 0xB39DFF};
        case kit::SyntaxKind::series: return {0x1F63B8, 0x6CB4FF};
        case kit::SyntaxKind::param: return {0xB14D00, 0xFF9F5A};
        case kit::SyntaxKind::number: return {0x8A6100, 0xE6C35C};
        case kit::SyntaxKind::string: return {0xB4235A, 0xFF8FB1};
        case kit::SyntaxKind::comment: return {0x6B7280, 0x8B93A0};
        case kit::SyntaxKind::operator_: return {0x4B5563, 0xB4BAC4};
    }
    return {0, 0xFFFFFF};
}

}  // namespace

QFont EditorStyle::font() {
    // Built once, on the first call, so a later change of the system's fixed font does not reach
    // the editor while the program runs.
    static const QFont f = [] {
        QFont m = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        m.setPointSizeF(10.5);
        m.setStyleHint(QFont::Monospace);
        return m;
    }();
    return f;
}

QFont EditorStyle::lineNumberFont() {
    static const QFont f = [] {
        QFont m = Fonts::figures(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
        m.setPointSizeF(9);
        return m;
    }();
    return f;
}

QColor EditorStyle::color(kit::SyntaxKind kind, const QPalette& palette) {
    auto c = kindColors(kind);
    return pick(palette, c.light, c.dark);
}

QColor EditorStyle::badgeColor(kit::SyntaxKind kind) { return Palette::rgb(kindColors(kind).light); }

QColor EditorStyle::error(const QPalette& p) { return pick(p, 0xD93D42, 0xE5484F); }
QColor EditorStyle::warning(const QPalette& p) { return pick(p, 0xC27500, 0xFFB340); }
QColor EditorStyle::currentLineNumber(const QPalette& p) { return pick(p, 0x007469, 0x2CD3C2); }
QColor EditorStyle::insertionPoint(const QPalette& p) { return pick(p, 0x008573, 0x2CD3C2); }

QColor EditorStyle::currentLine(const QPalette& p) {
    return Palette::isDark(p) ? QColor::fromRgbF(0, 163 / 255.0, 150 / 255.0, 0.10)
                              : QColor::fromRgbF(0, 133 / 255.0, 115 / 255.0, 0.07);
}

QColor EditorStyle::occurrence(const QPalette& p) {
    return Palette::isDark(p) ? QColor::fromRgbF(1, 1, 1, 0.16) : QColor::fromRgbF(0, 0, 0, 0.09);
}

}  // namespace qm::app
