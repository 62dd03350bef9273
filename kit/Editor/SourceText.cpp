/*
 * Converts script positions between UTF-8 byte offsets and UTF-16 unit offsets, and turns offsets
 * into lines, columns and ranges to underline. No index is kept between calls, so each conversion
 * counts through the text again from its start. The diagnostic range builds on the plain one: it
 * clamps the span, converts both ends, and falls back to a grapheme cluster when the result is
 * empty. Callers that look up many lines can compute the line starts once and search them
 * repeatedly.
 */
#include "kit/Editor/SourceText.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace qm::kit::SourceText {

namespace {

int utf8Bytes(char32_t scalar) { return scalar < 0x80 ? 1 : scalar < 0x800 ? 2 : scalar < 0x10000 ? 3 : 4; }

// Walks the text scalar by scalar: calls f(utf16Start, utf16End, utf8Start, utf8End) until it
// returns false. A lone surrogate counts as one scalar of three bytes (its replacement).
template <class F>
void walkScalars(const QString& text, F f) {
    const char16_t* u = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    int64_t b = 0;
    for (qsizetype i = 0; i < n;) {
        char16_t c = u[i];
        qsizetype len = 1;
        int bytes;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
            len = 2;
            bytes = 4;
        } else {
            // Only a surrogate without its partner or an ordinary unit gets here; a surrogate lies
            // between 0x800 and 0xFFFF, so utf8Bytes gives it three bytes.
            bytes = utf8Bytes(c);
        }
        if (!f(i, i + len, b, b + bytes)) return;
        i += len;
        b += bytes;
    }
}

}  // namespace

int64_t utf8Length(const QString& text) { return utf8Offset(text.size(), text); }

// Finds the first scalar whose end lies beyond the byte offset. In "aéb" the bytes of é are 1 and
// 2, so offsets 1 and 2 both give unit 1, and offset 3 gives unit 2. An offset past the last byte
// keeps the initial result, the text's length.
qsizetype utf16Offset(int64_t utf8, const QString& text) {
    if (utf8 <= 0) return 0;
    qsizetype result = text.size();
    walkScalars(text, [&](qsizetype u16s, qsizetype, int64_t b8s, int64_t b8e) {
        if (utf8 < b8e) {
            result = u16s;  // inside or at the start of this scalar
            return false;
        }
        (void)b8s;
        return true;
    });
    return result;
}

int64_t utf8Offset(qsizetype utf16, const QString& text) {
    utf16 = std::clamp<qsizetype>(utf16, 0, text.size());
    const char16_t* u = reinterpret_cast<const char16_t*>(text.utf16());
    // An offset between the halves of a pair steps back, so the pair's four bytes are not counted.
    if (utf16 > 0 && utf16 < text.size() && QChar::isLowSurrogate(u[utf16]) && QChar::isHighSurrogate(u[utf16 - 1]))
        --utf16;
    int64_t b = 0;
    for (qsizetype i = 0; i < utf16; ++i) {
        char16_t c = u[i];
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(u[i + 1])) {
            b += 4;
            ++i;
        } else {
            b += utf8Bytes(c);
        }
    }
    return b;
}

TextRange range(int64_t utf8Start, int64_t utf8End, const QString& text) {
    qsizetype s = utf16Offset(utf8Start, text);
    qsizetype e = utf16Offset(std::max(utf8End, utf8Start), text);
    return {s, std::max<qsizetype>(0, e - s)};
}

TextRange composedCharacter(qsizetype at, const QString& text) {
    const qsizetype n = text.size();
    if (n == 0) return {0, 0};
    // The end of the text is no character, so an offset there selects the last one.
    at = std::clamp<qsizetype>(at, 0, n - 1);
    // A cluster is short: look at a window around the offset rather than the whole script.
    const qsizetype from = std::max<qsizetype>(0, at - 64), to = std::min<qsizetype>(n, at + 64);
    QString window = text.mid(from, to - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(at - from);
    qsizetype start = at - from;
    if (!finder.isAtBoundary()) start = finder.toPreviousBoundary();
    finder.setPosition(at - from);
    qsizetype end = finder.toNextBoundary();
    if (start < 0) start = at - from;
    // Guarantees a length of at least one unit when the finder reports no usable boundary.
    if (end < 0 || end <= start) end = start + 1;
    return {from + start, std::min(n, from + end) - (from + start)};
}

TextRange range(const core::Span& span, const QString& text) {
    const int64_t total = utf8Length(text);
    int64_t start = std::clamp<int64_t>(span.start, 0, total);
    int64_t end = std::clamp<int64_t>(std::max({span.end, span.start, int64_t{0}}), 0, total);
    TextRange r = range(start, end, text);
    if (r.length > 0) return r;
    const qsizetype l = r.location;
    if (l < text.size() && text.at(l) != u'\n') return composedCharacter(l, text);
    // Here the text is empty or starts with a line break, so no earlier character can be
    // underlined.
    if (l == 0) return {0, 0};
    return composedCharacter(l - 1, text);
}

std::vector<qsizetype> lineStarts(const QString& text) {
    std::vector<qsizetype> starts{0};
    const char16_t* u = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i)
        if (u[i] == u'\n') starts.push_back(i + 1);
    return starts;
}

qsizetype line(qsizetype offset, const std::vector<qsizetype>& starts) {
    if (starts.size() < 2) return 0;
    qsizetype lo = 0, hi = static_cast<qsizetype>(starts.size()) - 1;
    while (lo < hi) {
        qsizetype mid = (lo + hi + 1) / 2;
        if (offset < starts[static_cast<size_t>(mid)])
            hi = mid - 1;
        else
            lo = mid;
    }
    return lo;
}

TextPosition position(qsizetype offset, const QString& text) {
    offset = std::clamp<qsizetype>(offset, 0, text.size());
    const char16_t* u = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype lineStart = offset;
    while (lineStart > 0 && u[lineStart - 1] != u'\n') --lineStart;
    int64_t lineIndex = 0;
    for (qsizetype i = 0; i < lineStart; ++i)
        if (u[i] == u'\n') ++lineIndex;
    int64_t scalars = 0;
    for (qsizetype i = lineStart; i < offset; ++i) {
        if (QChar::isHighSurrogate(u[i]) && i + 1 < offset && QChar::isLowSurrogate(u[i + 1])) ++i;
        ++scalars;
    }
    return {lineIndex + 1, scalars + 1};
}

}  // namespace qm::kit::SourceText
