#pragma once
// The named text styles, scaled from the desktop's font as 15, 13, 13, 12, 11, 10 and 10 are to 13
// and never below the least legible size, the named fonts of figures and titles, and a font whose digits all take one advance.
#include <QFont>

namespace qm::app {

enum class TextStyle { title3, headline, body, callout, subheadline, caption, caption2 };

class Fonts {
public:
    static QFont style(TextStyle style);
    static QFont figure();        // Title 3, medium
    static QFont pageTitle();     // Title 3, semibold
    static QFont sectionTitle();  // Headline
    static QFont note();          // Subheadline
    // The least size any text is set in, in points: smaller text reads as a smudge on an ordinary
    // screen. The named styles never go below it.
    static constexpr double minimumPoints = 8.0;
    // `font` at its own size, or at the least size when it is set smaller.
    static QFont legible(QFont font);
    // The font with monospaced digits: itself when its digits share one advance, else DejaVu Sans at
    // its size and weight.
    static QFont figures(const QFont& font);
    static bool digitsShareAdvance(const QFont& font);
};

}  // namespace qm::app
