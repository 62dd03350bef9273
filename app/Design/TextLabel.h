#pragma once
// A label in one of the design system's text styles, in the primary or the secondary colour.
#include <QLabel>
#include <vector>

#include "app/Design/Fonts.h"

namespace qm::app {

QLabel* textLabel(const QString& text, TextStyle style, bool secondary = false, bool wrap = false,
                  QWidget* parent = nullptr);

// Gives a label the secondary colour in both text roles: on a page in the text background's colour
// a label draws with Text.
void secondaryInk(QLabel* label);

// The text with each " · " joined to the word before it (a no-break space before the dot), so a
// wrapped line ends with the separator and the next begins with the item after it, never with "·".
QString separatorsKeptWithTextBefore(const QString& text);

// The text wrapped at `width` in `font` to at most `maxLines` lines, the last taking the rest of
// the text cut at its end with an ellipsis; none for an empty text or no width.
std::vector<QString> linesAtMost(const QString& text, const QFont& font, int width, int maxLines);

}  // namespace qm::app
