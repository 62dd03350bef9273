/*
 * Computes the editor's line commands as edits, from the text and the selection, without changing
 * the text itself. Indenting and commenting find the touched lines, collect small splices in them
 * and let one helper build the new block and carry the selection along; moving lines swaps whole
 * pieces of text instead. The brace functions scan the text from its start and keep a stack of
 * open brackets. Positions are UTF-16 units, and splices have to be in ascending order without
 * overlaps.
 */
#include "kit/Editor/LineEdits.h"

#include <algorithm>

namespace qm::kit::LineEdits {

namespace {

bool editsTerminator(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029; }

struct LineSpan {
    qsizetype start = 0, contentsEnd = 0, end = 0;  // end: after the terminator
};

LineSpan lineAt(const QString& text, qsizetype at) {
    const qsizetype n = text.size();
    // The position after the last unit is valid and gives the last line, which is empty when the
    // text ends in a terminator.
    at = std::clamp<qsizetype>(at, 0, n);
    LineSpan l;
    l.start = at;
    while (l.start > 0 && !editsTerminator(text.at(l.start - 1).unicode())) --l.start;
    // Between the two units of "\r\n": that pair ends the line before.
    if (l.start == at && at > 0 && at < n && text.at(at - 1) == u'\r' && text.at(at) == u'\n') {
        return lineAt(text, at - 1);
    }
    l.contentsEnd = l.start;
    while (l.contentsEnd < n && !editsTerminator(text.at(l.contentsEnd).unicode())) ++l.contentsEnd;
    l.end = l.contentsEnd;
    if (l.end < n) {
        l.end += (text.at(l.end) == u'\r' && l.end + 1 < n && text.at(l.end + 1) == u'\n') ? 2 : 1;
    }
    return l;
}

// One replacement in positions of the old text; length 0 is a pure insertion, empty text a pure
// removal.
struct Splice {
    qsizetype at = 0, length = 0;
    QString text;
};

// Maps an old position to the new text by adding up the length changes of the splices before it. A
// position inside a removed piece falls to the piece's start: after removing 2 units at 10, both
// 11 and 12 become 10. With "// " inserted at 10, position 10 becomes 13 when countInsertionsAt is
// set and stays 10 otherwise.
qsizetype moved(qsizetype p, const std::vector<Splice>& splices, bool countInsertionsAt) {
    qsizetype delta = 0;
    for (const Splice& s : splices) {
        if (s.at > p) break;
        if (s.length == 0 && s.at == p && !countInsertionsAt) break;
        if (s.at <= p && p < s.at + s.length) return s.at + delta;
        delta += s.text.size() - s.length;
    }
    return p + delta;
}

LineEdit apply(const std::vector<Splice>& splices, const QString& text, TextRange block, TextRange selection) {
    QString out;
    qsizetype at = block.location;
    for (const Splice& s : splices) {
        out.append(QStringView(text).mid(at, s.at - at));
        out.append(s.text);
        at = s.at + s.length;
    }
    out.append(QStringView(text).mid(at, block.end() - at));
    TextRange sel;
    // A caret moves behind text inserted at it. The ends of a selection stay in front, so one that
    // starts at the insertion takes in the new text.
    if (selection.length == 0) {
        sel = {moved(selection.location, splices, true), 0};
    } else {
        qsizetype s = moved(selection.location, splices, false);
        qsizetype e = moved(selection.end(), splices, false);
        sel = {s, std::max<qsizetype>(0, e - s)};
    }
    return {block, out, sel};
}

qsizetype leadingBlanks(const QString& text, TextRange line) {
    qsizetype w = 0;
    while (w < line.length && (text.at(line.location + w) == u' ' || text.at(line.location + w) == u'\t')) ++w;
    return w;
}

TextRange clampSelection(const QString& text, TextRange sel) {
    qsizetype s = std::clamp<qsizetype>(sel.location, 0, text.size());
    qsizetype e = std::clamp<qsizetype>(sel.end(), s, text.size());
    return {s, e - s};
}

// The brackets before `limit`, skipping strings and comments: calls f(unit, position) for each of
// "(", ")", "[", "]", "{", "}" met.
template <class F>
void scanBrackets(const QString& text, qsizetype limit, F f) {
    const char16_t* u = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype i = 0;
    while (i < limit) {
        char16_t c = u[i];
        // A string also ends at the line break, so an unclosed quote hides brackets only up to the
        // end of its line.
        if (c == u'"') {
            ++i;
            while (i < limit && u[i] != u'"' && u[i] != u'\n') ++i;
            if (i < limit) ++i;
        } else if (c == u'/' && i + 1 < limit && u[i + 1] == u'/') {
            while (i < limit && u[i] != u'\n') ++i;
        } else {
            if (c == u'(' || c == u')' || c == u'[' || c == u']' || c == u'{' || c == u'}') f(c, i);
            ++i;
        }
    }
}

}  // namespace

TouchedLines lines(const QString& text, TextRange selection) {
    const qsizetype n = text.size();
    qsizetype start = std::clamp<qsizetype>(selection.location, 0, n);
    qsizetype end = std::clamp<qsizetype>(selection.end(), start, n);
    // A selection that ends just after a line break does not touch the next line: in "a\nb" the
    // range from 0 to 2 gives only the first line.
    if (selection.length > 0 && end > start && text.at(end - 1) == u'\n') --end;
    TouchedLines out;
    LineSpan l = lineAt(text, start);
    qsizetype first = l.start;
    while (true) {
        out.lines.push_back({l.start, l.contentsEnd - l.start});
        // Stops at a line without a terminator, which is the last, or once the next line would
        // start behind the selection.
        if (l.end == l.contentsEnd || l.end > end) break;
        l = lineAt(text, l.end);
    }
    // Leaves out the last line's terminator; moveLines counts on that when it steps over the break
    // to the line below.
    out.range = {first, out.lines.back().end() - first};
    return out;
}

LineEdit shiftRight(const QString& text, TextRange selection) {
    selection = clampSelection(text, selection);
    TouchedLines t = lines(text, selection);
    std::vector<Splice> splices;
    // Empty lines are skipped, so they gain no trailing blanks.
    for (const TextRange& l : t.lines)
        if (l.length > 0) splices.push_back({l.location, 0, indent});
    return apply(splices, text, t.range, selection);
}

std::optional<LineEdit> shiftLeft(const QString& text, TextRange selection) {
    selection = clampSelection(text, selection);
    TouchedLines t = lines(text, selection);
    std::vector<Splice> splices;
    for (const TextRange& l : t.lines) {
        if (l.length == 0) continue;
        // One level is a single tab or at most indent.size() spaces; a line with fewer spaces
        // loses those it has.
        if (text.at(l.location) == u'\t') {
            splices.push_back({l.location, 1, {}});
            continue;
        }
        qsizetype k = 0;
        while (k < indent.size() && k < l.length && text.at(l.location + k) == u' ') ++k;
        if (k > 0) splices.push_back({l.location, k, {}});
    }
    if (splices.empty()) return std::nullopt;
    return apply(splices, text, t.range, selection);
}

LineEdit toggleComment(const QString& text, TextRange selection) {
    selection = clampSelection(text, selection);
    TouchedLines t = lines(text, selection);
    struct Content {
        TextRange line;
        qsizetype width;
    };
    std::vector<Content> content;
    for (const TextRange& l : t.lines) {
        qsizetype w = leadingBlanks(text, l);
        // Blank lines neither count in the decision nor get a marker.
        if (w < l.length) content.push_back({l, w});
    }
    std::vector<Splice> splices;
    bool allCommented = !content.empty();
    for (const Content& c : content) {
        QStringView rest = QStringView(text).mid(c.line.location + c.width, c.line.length - c.width);
        // One line without a marker is enough to add markers to all. Lines already commented then
        // get a second one, which the next toggle takes off again.
        allCommented = allCommented && rest.startsWith(u"//");
    }
    if (allCommented) {
        for (const Content& c : content) {
            QStringView rest = QStringView(text).mid(c.line.location + c.width, c.line.length - c.width);
            // The blank after the slashes goes too when there is one, as the command inserts it
            // with them.
            splices.push_back({c.line.location + c.width, rest.startsWith(u"// ") ? 3 : 2, {}});
        }
    } else if (!content.empty()) {
        // Markers line up at the smallest indentation: lines indented by 2 and 4 both get theirs
        // at column 2.
        qsizetype column = content.front().width;
        for (const Content& c : content) column = std::min(column, c.width);
        for (const Content& c : content) splices.push_back({c.line.location + column, 0, QStringLiteral("// ")});
    }
    return apply(splices, text, t.range, selection);
}

std::optional<LineEdit> moveLines(const QString& text, TextRange selection, bool up) {
    selection = clampSelection(text, selection);
    TouchedLines t = lines(text, selection);
    const TextRange block = t.range;
    const QString blockText = text.mid(block.location, block.length);
    if (up) {
        if (block.location == 0) return std::nullopt;
        LineSpan above = lineAt(text, block.location - 1);
        QString aboveContents = text.mid(above.start, block.location - 1 - above.start);
        // The selection moves with its lines, by the other line's length plus the break: in
        // "a\nbb", moving the second line up takes a caret from 2 to 0.
        return LineEdit{{above.start, block.end() - above.start},
                        blockText + u'\n' + aboveContents,
                        {selection.location - (aboveContents.size() + 1), selection.length}};
    }
    // Also true when only an empty last line follows, so a block is not moved past the text's
    // final line break.
    if (block.end() + 1 >= text.size()) return std::nullopt;
    LineSpan below = lineAt(text, block.end() + 1);
    QString belowContents = text.mid(block.end() + 1, below.contentsEnd - (block.end() + 1));
    return LineEdit{{block.location, below.contentsEnd - block.location},
                    belowContents + u'\n' + blockText,
                    {selection.location + belowContents.size() + 1, selection.length}};
}

QString softTab(const QString& text, qsizetype caret) {
    qsizetype c = std::clamp<qsizetype>(caret, 0, text.size());
    qsizetype column = std::max<qsizetype>(0, caret - lineAt(text, c).start);
    // Fills up to the next even column: 2 spaces at column 4, 1 at column 3.
    return QString(2 - column % 2, u' ');
}

std::optional<LineEdit> closingBrace(const QString& text, qsizetype caret) {
    if (caret < 0 || caret > text.size()) return std::nullopt;
    const qsizetype lineStart = lineAt(text, caret).start;
    for (qsizetype i = lineStart; i < caret; ++i)
        if (text.at(i) != u' ' && text.at(i) != u'\t') return std::nullopt;
    std::vector<qsizetype> open;
    // Scanning up to the line's start is enough, as only blanks stand between it and the caret. A
    // closer without an opener is ignored, so the top of the stack is the innermost open brace.
    scanBrackets(text, lineStart, [&](char16_t c, qsizetype at) {
        if (c == u'{') open.push_back(at);
        else if (c == u'}' && !open.empty()) open.pop_back();
    });
    if (open.empty()) return std::nullopt;
    const qsizetype brace = open.back();
    const qsizetype openerStart = lineAt(text, brace).start;
    qsizetype w = 0;
    while (openerStart + w < brace && (text.at(openerStart + w) == u' ' || text.at(openerStart + w) == u'\t')) ++w;
    const QString wanted = text.mid(openerStart, w);
    // No edit when the indentation already equals that of the opener's line; otherwise the blanks
    // are replaced together with adding the brace.
    if (QStringView(text).mid(lineStart, caret - lineStart) == wanted) return std::nullopt;
    return LineEdit{{lineStart, caret - lineStart}, wanted + u'}', {lineStart + wanted.size() + 1, 0}};
}

std::optional<qsizetype> matchingOpener(const QString& text, qsizetype closer) {
    if (closer < 0 || closer >= text.size()) return std::nullopt;
    auto openerOf = [](char16_t c) -> char16_t {
        return c == u')' ? u'(' : c == u']' ? u'[' : c == u'}' ? u'{' : 0;
    };
    const char16_t want = openerOf(text.at(closer).unicode());
    if (!want) return std::nullopt;
    std::vector<std::pair<char16_t, qsizetype>> stack;
    scanBrackets(text, closer, [&](char16_t c, qsizetype at) {
        if (c == u'(' || c == u'[' || c == u'{') stack.push_back({c, at});
        else if (!stack.empty() && stack.back().first == openerOf(c)) stack.pop_back();
    });
    // The innermost open bracket has to be of the wanted kind: in "([)" the "[" is still open at
    // the ")", so there is no match.
    if (!stack.empty() && stack.back().first == want) return stack.back().second;
    return std::nullopt;
}

}  // namespace qm::kit::LineEdits
