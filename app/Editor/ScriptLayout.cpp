#include "app/Editor/ScriptLayout.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace qm::app {

ScriptLayout::ScriptLayout(QTextDocument* document) : QPlainTextDocumentLayout(document) {}

void ScriptLayout::measure() const {
    const QFont font = document()->defaultFont();
    if (hasMeasures_ && font == measured_) return;
    const QFontMetricsF m(font, paintDevice());
    // Whole pixels, so every fragment's text stands on the pixel grid.
    spacing_ = std::round(m.lineSpacing() * lineHeightMultiple);
    indent_ = headIndentFigures * m.horizontalAdvance(QLatin1Char('0'));
    measured_ = font;
    hasMeasures_ = true;
}

qreal ScriptLayout::spacing() const {
    measure();
    return spacing_;
}

qreal ScriptLayout::headIndent() const {
    measure();
    return indent_;
}

qreal ScriptLayout::fragmentHeight(const QTextLine& line) const {
    // A line with a taller glyph (a fallback font's) gets a taller fragment rather than overlap.
    return std::max(spacing(), std::ceil(line.height()));
}

qreal ScriptLayout::extraInset() const { return std::max<qreal>(0, verticalInset - document()->documentMargin()); }

qreal ScriptLayout::pad(const QTextLine& line) const { return std::floor((fragmentHeight(line) - line.height()) / 2); }

QRectF ScriptLayout::fragment(const QTextLine& line) const {
    return QRectF(0, line.y() - pad(line), line.x() + line.naturalTextWidth(), fragmentHeight(line));
}

// The plain layout lays a block out on its own whenever the text changes; a block it laid out has
// its first line at the top and its continuations at the left margin.
bool ScriptLayout::laidOutHere(const QTextBlock& block) const {
    const QTextLayout* tl = block.layout();
    if (!tl || tl->lineCount() == 0) return false;
    const QTextLine first = tl->lineAt(0);
    const qreal above = block.previous().isValid() ? 0 : extraInset();
    if (std::abs(first.y() - above - pad(first)) > 0.01) return false;
    if (tl->lineCount() == 1) return true;
    const qreal indent = std::min(headIndent(), first.width() / 2);
    return std::abs(tl->lineAt(1).x() - (document()->documentMargin() + indent)) < 0.01;
}

void ScriptLayout::layOut(const QTextBlock& block) const {
    QTextLayout* tl = block.layout();
    if (!tl) return;
    // The plain layout's own pass sets the text option and tells the width lines may take.
    if (tl->lineCount() == 0) ensureBlockLayout(block);
    if (tl->lineCount() == 0 || laidOutHere(block)) return;
    const qreal available = tl->lineAt(0).width();
    const qreal margin = document()->documentMargin();
    const qreal indent = std::min(headIndent(), available / 2);
    tl->beginLayout();
    qreal top = block.previous().isValid() ? 0 : extraInset();
    for (int i = 0;; ++i) {
        QTextLine line = tl->createLine();
        if (!line.isValid()) break;
        line.setLeadingIncluded(true);
        const qreal x = i == 0 ? 0 : indent;
        line.setLineWidth(available - x);
        line.setPosition(QPointF(margin + x, top + pad(line)));
        top += fragmentHeight(line);
    }
    tl->endLayout();
    QTextDocument* doc = document();
    const int before = doc->lineCount();
    QTextBlock b = block;
    b.setLineCount(block.isVisible() ? tl->lineCount() : 0);
    if (doc->lineCount() != before) emit const_cast<ScriptLayout*>(this)->documentSizeChanged(documentSize());
}

QRectF ScriptLayout::blockBoundingRect(const QTextBlock& block) const {
    if (!block.isValid()) return {};
    layOut(block);
    if (!block.isVisible()) return {};
    const QTextLayout* tl = block.layout();
    qreal height = block.previous().isValid() ? 0 : extraInset();
    for (int i = 0; i < tl->lineCount(); ++i) height += fragmentHeight(tl->lineAt(i));
    qreal width = tl->boundingRect().right();
    if (tl->lineCount() == 1) width = std::max(width, tl->lineAt(0).naturalTextWidth());
    const qreal margin = document()->documentMargin();
    width += margin;
    if (!block.next().isValid()) height += margin + extraInset();
    return QRectF(0, 0, width, height);
}

}  // namespace qm::app
