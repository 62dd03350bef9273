#pragma once
// The script editor's fonts and colours: one colour per kind of token, errors and warnings, the
// caret's line and its number, occurrences and the insertion point, each in a light and a dark
// variant picked from the palette it is drawn with.
#include <QColor>
#include <QFont>
#include <QPalette>

#include "kit/Editor/SyntaxToken.h"

namespace qm::app {

class EditorStyle {
public:
    static QFont font();            // monospaced, 13 points' worth at the desktop's scale
    static QFont lineNumberFont();  // monospaced digits, two sizes smaller

    static QColor color(kit::SyntaxKind kind, const QPalette& palette);
    // The light variant, for badges that look the same in light and dark windows.
    static QColor badgeColor(kit::SyntaxKind kind);
    static QColor error(const QPalette& palette);
    static QColor warning(const QPalette& palette);
    static QColor currentLine(const QPalette& palette);
    static QColor currentLineNumber(const QPalette& palette);
    static QColor occurrence(const QPalette& palette);
    static QColor insertionPoint(const QPalette& palette);
};

}  // namespace qm::app
