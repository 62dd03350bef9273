#pragma once
// Positions in a script: the engine counts UTF-8 bytes, the text view UTF-16 code units. Every
// conversion between the two goes through here; out-of-range offsets are clamped, and an offset
// inside a character moves back to the start of its Unicode scalar.
#include <QString>
#include <cstdint>
#include <vector>

#include "core/messages/Diagnostic.h"
#include "kit/Editor/TextRange.h"

namespace qm::kit {

struct TextPosition {
    int64_t line = 1;    // one-based
    int64_t column = 1;  // one-based, in Unicode scalars
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

namespace SourceText {

qsizetype utf16Offset(int64_t utf8Offset, const QString& text);
int64_t utf8Offset(qsizetype utf16Offset, const QString& text);
int64_t utf8Length(const QString& text);
// The UTF-16 range of a UTF-8 pair; a reversed pair gives an empty range at its start.
TextRange range(int64_t utf8Start, int64_t utf8End, const QString& text);
// A diagnostic's range to underline: an empty one is widened to the character it stands on (or,
// at a line's end, the character before it).
TextRange range(const core::Span& span, const QString& text);
std::vector<qsizetype> lineStarts(const QString& text);
qsizetype line(qsizetype utf16Offset, const std::vector<qsizetype>& lineStarts);  // zero-based
TextPosition position(qsizetype utf16Offset, const QString& text);
// The whole user-perceived character (grapheme cluster) holding the unit at an offset.
TextRange composedCharacter(qsizetype utf16Offset, const QString& text);

}  // namespace SourceText

}  // namespace qm::kit
