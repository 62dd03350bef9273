#pragma once
// The symbols the design system names ("info.circle.fill", "lock.fill" …), drawn in a colour at a
// size. Glyphs are painted here so that they take any tint and show on every desktop; `themed`
// prefers the icon theme's own icon where no tint matters.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QPalette>
#include <QString>

class QPainter;
class QRectF;

namespace qm::app {

class Symbols {
public:
    // The glyph tinted in `color`, `size` logical pixels square.
    static QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
    // The glyph painted into `rect`.
    static void paint(QPainter& p, const QString& name, const QColor& color, const QRectF& rect);
    // An icon of the painted glyph in `color`; after a change of appearance, in the same design
    // colour as the new appearance resolves it.
    static QIcon icon(const QString& name, const QColor& color, int size = 16);
    // An icon for a row of a list or table: the glyph in `color`, and on a selected row in the
    // selection's text colour, as a tag's symbol is, so that it stands out from the selection fill.
    static QIcon rowIcon(const QString& name, const QColor& color, const QPalette& palette, int size = 16);
    // The icon theme's icon for the symbol when the theme has one, else the glyph in `fallback`.
    static QIcon themed(const QString& name, const QColor& fallback, int size = 16);
    // The icon theme's name for a symbol ("dialog-warning"), empty when none stands for it.
    static QString themeName(const QString& name);
    // Whether this symbol has a glyph of its own here (others draw a generic dot).
    static bool known(const QString& name);
};

}  // namespace qm::app
