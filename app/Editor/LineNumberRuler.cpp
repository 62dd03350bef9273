/*
 * Paints the line numbers beside the script text, taking block positions, scroll offset and caret
 * from the text view at each paint, so only the problem marks are kept here. The required width
 * comes from the line count, and new marks ask for a repaint.
 */
#include "app/Editor/LineNumberRuler.h"

#include <QPainter>
#include <QTextBlock>
#include <cmath>

#include "app/Design/Palette.h"
#include "app/Editor/EditorStyle.h"
#include "app/Editor/ScriptTextView.h"

namespace qm::app {

LineNumberRuler::LineNumberRuler(ScriptTextView* view) : QWidget(view), view_(view) {
    setAccessibleName(QStringLiteral("Line numbers"));
}

// Counts digits by dividing by ten: 1000 lines take three divisions and give 4 digits, while 57
// lines give 2 and are raised to 3. The final 10 is the right margin that paintEvent leaves.
int LineNumberRuler::requiredThickness() const {
    int lines = std::max(1, view_->blockCount());
    int digits = 1;
    while (lines >= 10) {
        lines /= 10;
        ++digits;
    }
    digits = std::max(digits, 3);
    const QFontMetricsF m(EditorStyle::lineNumberFont());
    return int(std::ceil(m.horizontalAdvance(QLatin1Char('8')) * digits + 14 + 10));
}

void LineNumberRuler::setMarks(std::map<int64_t, core::Severity> marks) {
    marks_ = std::move(marks);
    update();
}

void LineNumberRuler::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QPalette& pal = view_->palette();
    p.fillRect(event->rect(), pal.color(QPalette::Base));
    // The caret's line is where the selection starts, whichever way it was made.
    const int caretLine = view_->document()->findBlock(view_->textCursor().selectionStart()).blockNumber();
    const QFont plain = EditorStyle::lineNumberFont();
    QFont marked = plain;
    marked.setWeight(QFont::DemiBold);
    const int right = width() - 10;
    const QFontMetrics fm(plain);
    QTextBlock block = view_->firstVisibleBlock();
    const QPointF offset = view_->contentOffset();
    while (block.isValid()) {
        const QRectF geom = view_->blockBoundingGeometry(block).translated(offset);
        // Blocks come in order from top to bottom, so the first one below the painted area ends
        // the loop.
        if (geom.top() > event->rect().bottom()) break;
        if (block.isVisible() && geom.bottom() >= event->rect().top()) {
            const int line = block.blockNumber();
            auto mark = marks_.find(line);
            QColor color;
            // A mark is looked at before the caret, so a problem line keeps its colour when the
            // caret is on it.
            if (mark != marks_.end())
                color = mark->second == core::Severity::error ? EditorStyle::error(pal) : EditorStyle::warning(pal);
            else if (line == caretLine) color = EditorStyle::currentLineNumber(pal);
            else color = Palette::tertiary(pal);
            p.setFont(mark != marks_.end() ? marked : plain);
            p.setPen(color);
            // The number's baseline on the first row's baseline.
            const QTextLayout* layout = block.layout();
            qreal baseline = geom.top() + fm.ascent();
            if (layout && layout->lineCount() > 0) {
                const QTextLine first = layout->lineAt(0);
                baseline = geom.top() + first.y() + first.ascent();
            }
            const QString number = QString::number(line + 1);
            // Measured in the font in use, since the heavier one of marked lines can be wider and
            // the numbers must end at the same right edge.
            const int w = QFontMetrics(p.font()).horizontalAdvance(number);
            p.drawText(QPointF(right - w, baseline), number);
        }
        block = block.next();
    }
}

}  // namespace qm::app
