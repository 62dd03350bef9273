/*
 * Derives fonts from a base instead of fixing their sizes: style() scales the application's font,
 * and the named title, figure and note fonts start from it and change at most the weight.
 * legible() and figures() work on a font the caller brings.
 */
#include "app/Design/Fonts.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

namespace qm::app {

QFont Fonts::style(TextStyle s) {
    // Indexed by TextStyle's order, so a new style needs its size here at the same place.
    static const double sizes[] = {15, 13, 13, 12, 11, 10, 10};
    QFont f = QGuiApplication::font();
    const double base = f.pointSizeF() > 0 ? f.pointSizeF() : 10;
    // With a 10 point base, title3 gets 10 * 15 / 13 = 11.5 points, and caption's 7.7 is raised to
    // 8.
    f.setPointSizeF(std::max(minimumPoints, base * sizes[int(s)] / 13.0));
    if (s == TextStyle::headline) f.setWeight(QFont::Bold);
    return f;
}

QFont Fonts::legible(QFont font) {
    if (font.pointSizeF() > 0 && font.pointSizeF() < minimumPoints) font.setPointSizeF(minimumPoints);
    else if (font.pointSizeF() <= 0 && font.pixelSize() > 0) {
        // A font set in pixels has no point size; 8 points at 96 dots per inch are 10.67 pixels,
        // rounded up to 11.
        const int least = int(std::ceil(minimumPoints * 96.0 / 72.0));
        if (font.pixelSize() < least) font.setPixelSize(least);
    }
    return font;
}

QFont Fonts::figure() {
    QFont f = style(TextStyle::title3);
    f.setWeight(QFont::Medium);
    return f;
}

QFont Fonts::pageTitle() {
    QFont f = style(TextStyle::title3);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont Fonts::sectionTitle() { return style(TextStyle::headline); }

QFont Fonts::note() { return style(TextStyle::subheadline); }

bool Fonts::digitsShareAdvance(const QFont& font) {
    const QFontMetricsF m(font);
    const double first = m.horizontalAdvance(QLatin1Char('0'));
    for (char c = '1'; c <= '9'; ++c)
        if (m.horizontalAdvance(QLatin1Char(c)) != first) return false;
    return true;
}

QFont Fonts::figures(const QFont& font) {
    if (digitsShareAdvance(font)) return font;
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() : 10);
    f.setWeight(font.weight());
    return f;
}

}  // namespace qm::app
