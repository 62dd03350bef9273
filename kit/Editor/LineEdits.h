#pragma once
// The editor's structural edits as plain values: shifting, commenting and moving lines, the spaces
// a Tab inserts, re-indenting a typed "}" and the opener a closing bracket matches. Nothing here
// changes a text; the editor applies each LineEdit as one undoable change.
#include <QString>
#include <optional>
#include <vector>

#include "kit/Editor/LineEdit.h"

namespace qm::kit::LineEdits {

inline const QString indent = QStringLiteral("  ");

struct TouchedLines {
    TextRange range;               // from the first line's start to the last line's contents end
    std::vector<TextRange> lines;  // each line's contents, without its terminator
};

TouchedLines lines(const QString& text, TextRange selection);
LineEdit shiftRight(const QString& text, TextRange selection);
std::optional<LineEdit> shiftLeft(const QString& text, TextRange selection);
LineEdit toggleComment(const QString& text, TextRange selection);
std::optional<LineEdit> moveLines(const QString& text, TextRange selection, bool up);
QString softTab(const QString& text, qsizetype caret);
std::optional<LineEdit> closingBrace(const QString& text, qsizetype caret);
std::optional<qsizetype> matchingOpener(const QString& text, qsizetype closer);

}  // namespace qm::kit::LineEdits
