/*
 * Turns "did you mean" messages into text edits. suggestion() takes a message apart, edit() finds
 * the misspelt word inside the diagnostic's range, and edits() combines the results of several
 * diagnostics. All ranges refer to the same unchanged text, so the edits must be applied in the
 * order returned, last place first.
 */
#include "kit/Editor/FixIt.h"

#include <QStringList>
#include <algorithm>

namespace qm::kit::FixIt {

namespace {

// Tells whether the unit at i belongs to a word. Positions outside the text do not, so edit() can
// ask about -1 or the text's size.
bool fixWordUnit(const QString& text, qsizetype i) {
    if (i < 0 || i >= text.size()) return false;
    QChar c = text.at(i);
    if (c.isSurrogate()) {
        // A pair counts by its scalar; a lone half never does.
        char32_t scalar = 0;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            scalar = QChar::surrogateToUcs4(c, text.at(i + 1));
        else if (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
            scalar = QChar::surrogateToUcs4(text.at(i - 1), c);
        else
            return false;
        return QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar);
    }
    return c == u'_' || c.isLetterOrNumber() || c.isMark();
}

}  // namespace

std::optional<FixSuggestion> suggestion(const QString& message) {
    // "unknown name `clse`; did you mean `close`?" splits into five pieces with the two words at 1
    // and 3. Any other wording yields no fix, so a change to the message text must be matched
    // here.
    const QStringList pieces = message.split(u'`');
    if (pieces.size() != 5) return std::nullopt;
    if (pieces[0] != u"unknown name " && pieces[0] != u"unknown function ") return std::nullopt;
    if (pieces[2] != u"; did you mean " || pieces[4] != u"?") return std::nullopt;
    if (pieces[1].isEmpty() || pieces[3].isEmpty()) return std::nullopt;
    return FixSuggestion{pieces[1], pieces[3]};
}

std::optional<LineEdit> edit(const QString& message, TextRange range, const QString& text) {
    auto s = suggestion(message);
    if (!s) return std::nullopt;
    const qsizetype start = std::max<qsizetype>(0, range.location);
    const qsizetype end = std::min<qsizetype>(text.size(), range.end());
    if (end <= start) return std::nullopt;
    QStringView window = QStringView(text).mid(start, end - start);
    qsizetype from = 0;
    while (true) {
        qsizetype at = window.indexOf(s->word, from, Qt::CaseSensitive);
        if (at < 0) return std::nullopt;
        const qsizetype abs = start + at, after = abs + s->word.size();
        // Neighbours are read from the whole text, so a word cut by the range's edge is not taken
        // for a whole one. For "sma" in "sma1 + sma", the match at 0 fails on the 1 and the one at
        // 7 is used.
        if (!fixWordUnit(text, abs - 1) && !fixWordUnit(text, after))
            return LineEdit{{abs, s->word.size()}, s->replacement, {abs + s->replacement.size(), 0}};
        // suggestion() rejects empty words, so the search always moves forward.
        from = at + s->word.size();
    }
}

std::vector<LineEdit> edits(const std::vector<FixableDiagnostic>& diagnostics, const QString& text) {
    std::vector<LineEdit> accepted;
    for (const FixableDiagnostic& d : diagnostics) {
        auto e = edit(d.message, d.range, text);
        if (!e) continue;
        // The earlier diagnostic wins: a later edit sharing even one unit is dropped, which also
        // removes repeats for the same word. Edits that merely touch are both kept.
        bool overlaps = std::any_of(accepted.begin(), accepted.end(),
                                    [&](const LineEdit& a) { return a.range.intersected(e->range).length > 0; });
        if (!overlaps) accepted.push_back(std::move(*e));
    }
    std::stable_sort(accepted.begin(), accepted.end(),
                     [](const LineEdit& a, const LineEdit& b) { return a.range.location > b.range.location; });
    return accepted;
}

}  // namespace qm::kit::FixIt
