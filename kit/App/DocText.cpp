/*
 * Turns Markdown text into styled runs and the runs into plain text or HTML, with helpers for
 * showing code and tables. inlineRuns() refuses broken UTF-16, has DocInlineParser build a tree of
 * DocNode pieces, and lets docFlatten() reduce the tree to runs; when a step refuses, the whole
 * input comes back as one unstyled run. codeSpans() is a separate, simpler path that knows
 * backticks only. The other helpers work on their arguments alone: one drops highlighting tokens
 * that do not fit the source, another finds the table columns with long cells.
 */
#include "kit/App/DocText.h"

#include <QTextBoundaryFinder>
#include <list>
#include <optional>

#include "kit/Editor/ScriptSyntax.h"

namespace qm::kit {

namespace {

// The parsed text: a list of pieces, where emphasis and links hold pieces of their own.
struct DocNode {
    enum class Kind { text, code, delimiter, bracket, italic, bold, strike, link };
    Kind kind = Kind::text;
    QString text{};  // text, code, and the characters a delimiter or bracket still stands for
    QString link{};  // link
    std::list<DocNode> children{};
    // Delimiter runs of *, _ and ~.
    QChar delimiter{};
    // Characters of the run not yet paired. It shrinks together with text as emphasis is resolved,
    // and the node is erased when it reaches zero.
    int count = 0;
    // Length as written, kept apart from count because the multiple-of-three test in
    // resolveEmphasis() must not change as characters are used up.
    int original = 0;
    bool canOpen = false;
    bool canClose = false;
};

using DocNodes = std::list<DocNode>;

// A "[" waiting for its "]". The iterator survives later appends and splices because the nodes
// live in a std::list; a vector could invalidate it.
struct DocBracket {
    DocNodes::iterator node;
    bool active = true;
};

// Bounds the recursion of docFlatten(); text nested deeper is shown raw.
constexpr int docMaxDepth = 64;

// Symbols count too, because Unicode files characters such as +, $, ~ and the backtick under
// symbols, not punctuation.
bool docIsPunctuation(QChar c) { return c.isPunct() || c.isSymbol(); }

// Decides what a backslash can escape: "\*" gives "*", while "\q" keeps its backslash.
bool docIsAsciiPunctuation(QChar c) {
    return c.unicode() < 128 && (c.isPunct() || c.isSymbol());
}

class DocInlineParser {
public:
    // Keeps only a reference, so the text must outlive the parser.
    explicit DocInlineParser(const QString& text) : s_(text) {}

    // Walks the text from left to right, gathering plain characters in pending and turning marks
    // into nodes. A branch must call flush() before it adds a node, or the text gathered so far
    // would land after that node.
    DocNodes parse() {
        DocNodes nodes;
        std::vector<DocBracket> brackets;
        QString pending;
        auto flush = [&] {
            if (pending.isEmpty()) return;
            nodes.push_back(DocNode{DocNode::Kind::text, pending});
            pending.clear();
        };
        qsizetype i = 0;
        const qsizetype n = s_.size();
        while (i < n) {
            const QChar c = s_[i];
            if (c == u'\\' && i + 1 < n && docIsAsciiPunctuation(s_[i + 1])) {
                pending += s_[i + 1];
                i += 2;
            } else if (c == u'`') {
                qsizetype run = runLength(i, u'`');
                // The closing run must have the same length as the opening one: in "`a``b`" the
                // double tick is content. Marks between the ticks are never looked at, so they
                // stay literal.
                if (auto close = closingTicks(i + run, run)) {
                    flush();
                    QString content = s_.mid(i + run, *close - i - run);
                    // One space comes off each end so that code can begin or end with a backtick:
                    // "`` ` ``" gives a lone backtick. Content made only of spaces is kept whole.
                    if (content.size() >= 2 && content.front() == u' ' && content.back() == u' ' &&
                        !content.trimmed().isEmpty())
                        content = content.mid(1, content.size() - 2);
                    nodes.push_back(DocNode{DocNode::Kind::code, content});
                    i = *close + run;
                } else {
                    // The unmatched run is taken whole; going on by one tick would let its tail be
                    // tried as a shorter opener.
                    pending += s_.mid(i, run);
                    i += run;
                }
            } else if (c == u'<') {
                if (auto end = autolinkEnd(i)) {
                    flush();
                    DocNode link{DocNode::Kind::link};
                    link.link = s_.mid(i + 1, *end - i - 1);
                    link.children.push_back(DocNode{DocNode::Kind::text, link.link});
                    nodes.push_back(std::move(link));
                    i = *end + 1;
                } else {
                    pending += c;
                    ++i;
                }
            } else if (c == u'[') {
                flush();
                nodes.push_back(DocNode{DocNode::Kind::bracket, QStringLiteral("[")});
                brackets.push_back({std::prev(nodes.end())});
                ++i;
            } else if (c == u']') {
                flush();
                if (brackets.empty()) {
                    pending += c;
                    ++i;
                    continue;
                }
                // The opener is popped whether or not a link follows, so each "[" is tried with
                // one "]" only.
                DocBracket opener = brackets.back();
                brackets.pop_back();
                std::optional<std::pair<QString, qsizetype>> target;
                if (opener.active) target = linkTarget(i + 1);
                if (!target) {
                    opener.node->kind = DocNode::Kind::text;  // the "[" stays as written
                    pending += c;
                    ++i;
                    continue;
                }
                DocNode link{DocNode::Kind::link};
                link.link = target->first;
                // Moves everything after the "[" into the link. Openers still in brackets stand
                // before this one, so their iterators stay in this list.
                link.children.splice(link.children.end(), nodes, std::next(opener.node), nodes.end());
                nodes.erase(opener.node);
                // Emphasis is settled inside the link first, so a star in its text cannot pair
                // with one outside.
                resolveEmphasis(link.children);
                nodes.push_back(std::move(link));
                // In "[a [b](c) d](e)" the inner part becomes the link, and the outer brackets
                // stay as text.
                for (auto& b : brackets) b.active = false;  // no link inside a link
                i = target->second;
            } else if (c == u'*' || c == u'_' || c == u'~') {
                qsizetype run = runLength(i, c);
                if (c == u'~' && run > 2) {
                    pending += s_.mid(i, run);
                    i += run;
                    continue;
                }
                flush();
                // The ends of the text count as spaces, so a run at the start can open and one at
                // the end can close.
                const QChar before = i > 0 ? s_[i - 1] : QChar(u' ');
                const QChar after = i + run < n ? s_[i + run] : QChar(u' ');
                // A run can open when it touches the text after it, and close when it touches the
                // text before it. In "a *b" the star can open; in "a * b" it can do neither. Next
                // to punctuation, the run's other side must be a space or punctuation too.
                const bool left = !after.isSpace() &&
                                  (!docIsPunctuation(after) || before.isSpace() || docIsPunctuation(before));
                const bool right = !before.isSpace() &&
                                   (!docIsPunctuation(before) || after.isSpace() || docIsPunctuation(after));
                DocNode d{DocNode::Kind::delimiter, s_.mid(i, run)};
                d.delimiter = c;
                d.count = d.original = int(run);
                // Underscores inside a word do nothing: in "snake_case_name" both touch letters on
                // either side, so they can neither open nor close.
                if (c == u'_') {
                    d.canOpen = left && (!right || docIsPunctuation(before));
                    d.canClose = right && (!left || docIsPunctuation(after));
                } else {
                    d.canOpen = left;
                    d.canClose = right;
                }
                nodes.push_back(std::move(d));
                i += run;
            } else {
                pending += c;
                ++i;
            }
        }
        flush();
        for (auto& b : brackets) b.node->kind = DocNode::Kind::text;
        // Runs last, when the links have already taken their own pieces out of this list.
        resolveEmphasis(nodes);
        return nodes;
    }

private:
    qsizetype runLength(qsizetype at, QChar c) const {
        qsizetype end = at;
        while (end < s_.size() && s_[end] == c) ++end;
        return end - at;
    }

    // Where a run of exactly `run` backticks starts after `from`.
    std::optional<qsizetype> closingTicks(qsizetype from, qsizetype run) const {
        for (qsizetype i = from; i < s_.size();) {
            if (s_[i] != u'`') {
                ++i;
                continue;
            }
            qsizetype len = runLength(i, u'`');
            if (len == run) return i;
            i += len;
        }
        return std::nullopt;
    }

    // "<scheme:address>": the position of ">".
    std::optional<qsizetype> autolinkEnd(qsizetype at) const {
        qsizetype i = at + 1;
        qsizetype schemeStart = i;
        while (i < s_.size() && (s_[i].isLetterOrNumber() || s_[i] == u'+' || s_[i] == u'.' || s_[i] == u'-') &&
               s_[i].unicode() < 128)
            ++i;
        const qsizetype schemeLength = i - schemeStart;
        // "<b>" and "<a:x>" stay text because a scheme needs at least two characters. The length
        // is tested first, so s_[schemeStart] is not read when "<" ends the text.
        if (schemeLength < 2 || schemeLength > 32 || !s_[schemeStart].isLetter() || i >= s_.size() || s_[i] != u':')
            return std::nullopt;
        for (++i; i < s_.size(); ++i) {
            if (s_[i] == u'>') return i;
            if (s_[i] == u'<' || s_[i].isSpace() || s_[i].category() == QChar::Other_Control) return std::nullopt;
        }
        return std::nullopt;
    }

    // Passes at most one line break, so a blank line inside the parentheses stops the text from
    // being a link.
    qsizetype skipSpace(qsizetype i) const {
        bool newline = false;
        while (i < s_.size() && (s_[i] == u' ' || s_[i] == u'\t' || (s_[i] == u'\n' && !newline))) {
            if (s_[i] == u'\n') newline = true;
            ++i;
        }
        return i;
    }

    // "(destination "title")" right after "]": the destination and the position after ")".
    std::optional<std::pair<QString, qsizetype>> linkTarget(qsizetype i) const {
        if (i >= s_.size() || s_[i] != u'(') return std::nullopt;
        i = skipSpace(i + 1);
        QString destination;
        if (i < s_.size() && s_[i] == u'<') {
            // Between angle brackets the destination may hold spaces: "(<a b>)" gives "a b".
            for (++i;; ++i) {
                if (i >= s_.size() || s_[i] == u'\n' || s_[i] == u'<') return std::nullopt;
                if (s_[i] == u'>') break;
                destination += s_[i];
            }
            ++i;
        } else {
            // Counts nested parentheses so that "(f(x))" gives "f(x)". The ")" met at depth zero
            // belongs to the link itself and is left for the check at the end.
            int depth = 0;
            for (; i < s_.size(); ++i) {
                const QChar c = s_[i];
                if (c.isSpace() || c.category() == QChar::Other_Control) break;
                if (c == u'\\' && i + 1 < s_.size() && docIsAsciiPunctuation(s_[i + 1])) {
                    destination += s_[++i];
                    continue;
                }
                if (c == u'(') ++depth;
                if (c == u')') {
                    if (depth == 0) break;
                    --depth;
                }
                destination += c;
            }
            if (depth != 0) return std::nullopt;
        }
        qsizetype afterDestination = i;
        i = skipSpace(i);
        // A title needs white space before it. It must be closed for the link to count, but its
        // text is dropped.
        if (i < s_.size() && i > afterDestination && (s_[i] == u'"' || s_[i] == u'\'' || s_[i] == u'(')) {
            const QChar close = s_[i] == u'(' ? QChar(u')') : s_[i];
            for (++i;; ++i) {
                if (i >= s_.size()) return std::nullopt;
                if (s_[i] == u'\\' && i + 1 < s_.size()) {
                    ++i;
                    continue;
                }
                if (s_[i] == close) break;
            }
            i = skipSpace(i + 1);
        }
        if (i >= s_.size() || s_[i] != u')') return std::nullopt;
        // An empty destination is accepted: "[a]()" gives "a" with an empty link, which html()
        // writes without an anchor.
        return std::pair{destination, i + 1};
    }

    // Pairs the delimiter runs of one list into italic, bold and strikethrough pieces; what stays
    // unpaired is text.
    static void resolveEmphasis(DocNodes& nodes) {
        // Takes the runs that can close from left to right and looks back from each for the
        // nearest fitting opener. A closer with characters left is tried again, so one run can end
        // several pieces.
        for (auto closer = nodes.begin(); closer != nodes.end();) {
            if (closer->kind != DocNode::Kind::delimiter || !closer->canClose) {
                ++closer;
                continue;
            }
            auto opener = nodes.end();
            for (auto it = closer; it != nodes.begin();) {
                --it;
                if (it->kind != DocNode::Kind::delimiter || !it->canOpen || it->delimiter != closer->delimiter)
                    continue;
                if (closer->delimiter == u'~') {
                    if (it->count != closer->count) continue;
                } else if ((it->canClose || closer->canOpen) && (it->original + closer->original) % 3 == 0 &&
                           !(it->original % 3 == 0 && closer->original % 3 == 0)) {
                    // In "*a**b*" the "**" can both open and close, and 1 + 2 is a multiple of
                    // three, so it pairs with neither star. The outer stars then make one italic
                    // piece holding "a**b".
                    continue;
                }
                opener = it;
                break;
            }
            if (opener == nodes.end()) {
                ++closer;
                continue;
            }
            // For "***a***" the first round uses two stars on each side for bold; the next uses
            // the remaining one for italic around it.
            int use = closer->delimiter == u'~' ? closer->count : (opener->count >= 2 && closer->count >= 2 ? 2 : 1);
            DocNode::Kind kind = closer->delimiter == u'~' ? DocNode::Kind::strike
                                 : use == 2                ? DocNode::Kind::bold
                                                           : DocNode::Kind::italic;
            DocNode wrap{kind};
            wrap.children.splice(wrap.children.end(), nodes, std::next(opener), closer);
            // Runs still unpaired inside become text, since pairing one with a run outside would
            // make two pieces overlap.
            for (auto& inner : wrap.children)
                if (inner.kind == DocNode::Kind::delimiter) inner.kind = DocNode::Kind::text;
            nodes.insert(closer, std::move(wrap));
            opener->count -= use;
            opener->text.chop(use);
            closer->count -= use;
            closer->text.remove(0, use);
            if (opener->count == 0) nodes.erase(opener);
            if (closer->count == 0) closer = nodes.erase(closer);
        }
        for (auto& node : nodes)
            if (node.kind == DocNode::Kind::delimiter) node.kind = DocNode::Kind::text;
    }

    const QString& s_;
};

// Walks the tree depth first, handing each level a copy of the style with its own flag added. On
// false, out may already hold some runs, and the caller must discard them.
bool docFlatten(const DocNodes& nodes, DocRun style, int depth, std::vector<DocRun>& out) {
    if (depth > docMaxDepth) return false;
    auto add = [&](const QString& text, const DocRun& as) {
        if (text.isEmpty()) return;
        DocRun run = as;
        run.text.clear();
        if (!out.empty()) {
            // Compares styles with the text cleared, so neighbours of equal style join: "a[b]" is
            // parsed as several pieces but ends as one run.
            DocRun last = out.back();
            last.text.clear();
            if (last == run) {
                out.back().text += text;
                return;
            }
        }
        run.text = text;
        out.push_back(std::move(run));
    };
    for (const DocNode& node : nodes) {
        DocRun inner = style;
        switch (node.kind) {
        case DocNode::Kind::text:
        case DocNode::Kind::delimiter:
        // Here "continue" goes on to the next node, while the "break" of the cases below leads to
        // the recursion into the children.
        case DocNode::Kind::bracket: add(node.text, style); continue;
        case DocNode::Kind::code: inner.code = true; add(node.text, inner); continue;
        case DocNode::Kind::italic: inner.italic = true; break;
        case DocNode::Kind::bold: inner.bold = true; break;
        case DocNode::Kind::strike: inner.strike = true; break;
        case DocNode::Kind::link: inner.link = node.link; break;
        }
        if (!docFlatten(node.children, inner, depth + 1, out)) return false;
    }
    return true;
}

// Each high surrogate must be followed at once by a low one, and a low one may not stand alone.
bool docIsWellFormed(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate()) return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

QString docEscaped(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

namespace DocText {

std::vector<DocRun> inlineRuns(const QString& text) {
    if (text.isEmpty()) return {};
    std::vector<DocRun> runs;
    if (docIsWellFormed(text)) {
        DocNodes nodes = DocInlineParser(text).parse();
        if (docFlatten(nodes, DocRun{}, 0, runs)) return runs;
    }
    return {DocRun{text}};
}

// Splits at pairs of single backticks, with no escapes, emphasis or links: "a `b` c" gives "a ",
// "b" as code and " c". A backtick without a partner stays in the text.
std::vector<DocRun> codeSpans(const QString& text) {
    std::vector<DocRun> runs;
    auto add = [&runs](const QString& piece, bool code) {
        if (piece.isEmpty()) return;
        if (!runs.empty() && runs.back().code == code) runs.back().text += piece;
        else runs.push_back(DocRun{piece, false, false, false, code});
    };
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('`'), at);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('`'), open + 1);
        if (close < 0) break;
        // An empty pair holds no code, so both ticks are kept as text.
        if (close == open + 1) {
            add(text.mid(at, close + 1 - at), false);
        } else {
            add(text.mid(at, open - at), false);
            add(text.mid(open + 1, close - open - 1), true);
        }
        at = close + 1;
    }
    add(text.mid(at), false);
    return runs;
}

QString plainText(const std::vector<DocRun>& runs) {
    QString out;
    for (const auto& run : runs) out += run.text;
    return out;
}

// Text is escaped before tags go around it, as escaping later would spoil the tags. The outer
// pre-wrap keeps line breaks and repeated spaces.
QString html(const std::vector<DocRun>& runs, const QString& codeFamily) {
    QString out = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    for (const auto& run : runs) {
        QString piece = docEscaped(run.text);
        if (run.code)
            piece = QStringLiteral("<span style=\"font-family:'%1'\">%2</span>").arg(docEscaped(codeFamily), piece);
        if (run.strike) piece = QStringLiteral("<s>") + piece + QStringLiteral("</s>");
        if (run.italic) piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        if (run.bold) piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        // Both values go into a single arg() call, so a "%1" or "%2" inside the link or the text
        // is not filled in again.
        if (!run.link.isEmpty())
            piece = QStringLiteral("<a href=\"%1\">%2</a>").arg(docEscaped(run.link), piece);
        out += piece;
    }
    return out + QStringLiteral("</span>");
}

std::vector<SyntaxToken> highlighted(const QString& source) {
    std::vector<SyntaxToken> out;
    for (const SyntaxToken& token : ScriptSyntax::tokens(source)) {
        const TextRange& r = token.range;
        // Drops empty tokens and those reaching outside the source, which also keeps the index
        // reads below in range.
        if (r.location < 0 || r.length <= 0 || r.end() > source.size()) continue;
        // A range that starts or ends inside a surrogate pair cuts a character in two.
        if (source[r.location].isLowSurrogate()) continue;
        if (r.end() < source.size() && source[r.end()].isLowSurrogate()) continue;
        out.push_back(token);
    }
    return out;
}

// Gives the indexes of columns where at least one cell is longer than wrapAbove. Rows may differ
// in length.
std::set<int> wrappingColumns(const std::vector<std::vector<std::string>>& rows) {
    std::set<int> out;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            const QString cell = QString::fromStdString(row[i]);
            if (cell.size() <= wrapAbove) continue;  // never more characters than code units
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, cell);
            int count = 0;
            while (graphemes.toNextBoundary() != -1) ++count;
            // The count is of graphemes, so a letter with a combining accent is one character
            // although it takes two code units.
            if (count > wrapAbove) out.insert(int(i));
        }
    }
    return out;
}

}  // namespace DocText

}  // namespace qm::kit
