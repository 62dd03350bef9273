/*
 * Colours text from a ready token list and skips lines that would look the same. setTokens() walks
 * the blocks and compares the signature stored on each with one hashed from the new tokens; a
 * mismatch sends the block through highlightBlock(), which sets the formats and stores the new
 * signature. The binary searches and the single pass need tokens sorted by position and not
 * overlapping.
 */
#include "app/Editor/ScriptHighlighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#include "app/Editor/EditorStyle.h"

namespace qm::app {

namespace {

// What a line was painted with: the tokens over it, relative to its start.
struct PaintedLine : QTextBlockUserData {
    size_t signature = 0;
};

}  // namespace

ScriptHighlighter::ScriptHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

size_t ScriptHighlighter::signature(int blockStart, int blockLength) const {
    // Finds the first token ending after the block's start: for a block at 10, a token over 4 to
    // 10 is passed over and one over 8 to 14 is kept.
    auto it = std::lower_bound(tokens_.begin(), tokens_.end(), blockStart,
                               [](const kit::SyntaxToken& t, qsizetype at) { return t.range.end() <= at; });
    return signatureFrom(it, blockStart, blockLength);
}

// Hashes kind, offset and length, clipped to the block and counted from its start, so text
// inserted above leaves the result unchanged. For a block at 100, a token over 95 to 105 counts as
// offset 0, length 5.
size_t ScriptHighlighter::signatureFrom(std::vector<kit::SyntaxToken>::const_iterator it, int blockStart,
                                        int blockLength) const {
    const qsizetype end = blockStart + blockLength;
    size_t h = 1469598103934665603ull;
    auto mix = [&h](size_t v) { h = (h ^ v) * 1099511628211ull; };
    for (; it != tokens_.end() && it->range.location < end; ++it) {
        mix(size_t(it->kind));
        mix(size_t(std::max<qsizetype>(it->range.location - blockStart, 0)));
        mix(size_t(std::min(it->range.end(), end) - std::max<qsizetype>(it->range.location, blockStart)));
    }
    return h;
}

void ScriptHighlighter::highlightBlock(const QString& text) {
    const QTextBlock block = currentBlock();
    const int start = block.position();
    const qsizetype end = start + text.size();
    // characterCount() includes the final paragraph separator, which is not part of the text.
    const qsizetype documentLength = document()->characterCount() - 1;
    auto it = std::lower_bound(tokens_.begin(), tokens_.end(), qsizetype(start),
                               [](const kit::SyntaxToken& t, qsizetype at) { return t.range.end() <= at; });
    for (; it != tokens_.end() && it->range.location < end; ++it) {
        if (it->range.end() > documentLength) break;  // tokens of another text
        const qsizetype from = std::max<qsizetype>(it->range.location, start);
        const qsizetype to = std::min(it->range.end(), end);
        setFormat(int(from - start), int(to - from), EditorStyle::color(it->kind, palette_));
    }
    auto* painted = static_cast<PaintedLine*>(currentBlockUserData());
    if (!painted) {
        painted = new PaintedLine;
        // The block takes ownership of this object. The cast above holds only while nothing else
        // stores user data of another type on these blocks.
        setCurrentBlockUserData(painted);
    }
    painted->signature = signature(start, int(text.size()));
}

int ScriptHighlighter::setTokens(std::vector<kit::SyntaxToken> tokens) {
    tokens_ = std::move(tokens);
    // A nested call replaces tokens_ and leaves the iterator below dangling; comparing this copy
    // with generation_ reveals that before the iterator is used again.
    const uint64_t generation = ++generation_;
    int repainted = 0;
    // Blocks and tokens both run in text order: one pass over each.
    auto first = tokens_.cbegin();
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const int start = b.position();
        while (first != tokens_.cend() && first->range.end() <= start) ++first;
        auto* painted = static_cast<PaintedLine*>(b.userData());
        // b.length() counts the block's separator, hence the - 1: the length must equal the
        // text.size() hashed in highlightBlock(), or unchanged lines would never match. A block
        // without user data has not been painted yet.
        if (painted && painted->signature == signatureFrom(first, start, b.length() - 1)) continue;
        rehighlightBlock(b);
        ++repainted;
        // Repainting tells the document's listeners; one that handed over tokens anew has
        // repainted with them already.
        if (generation_ != generation) return repainted;
    }
    return repainted;
}

void ScriptHighlighter::setPalette(const QPalette& palette) {
    palette_ = palette;
    // Signatures do not cover colours, so setTokens() would see no change here; every block is
    // repainted instead.
    rehighlight();
}

}  // namespace qm::app
