#pragma once
// How the script text is laid out in its view: the plain text layout's lines, with two changes.
// Every line fragment is as tall as the editor font's line spacing times 1.18, its text centred in
// it, and the second and later fragments of a wrapped line stand four figure widths in from the
// first, so a continuation reads as part of its line. A block keeps one line per fragment, so the
// view's scrolling by lines, the caret, Up and Down, selections and hit tests all work on it.
// The text stands 10 pixels below the top of the text and ends 10 above its bottom, scrolling with
// it (the document's margin gives the 4 at its sides).
#include <QFont>
#include <QPlainTextDocumentLayout>

namespace qm::app {

class ScriptLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit ScriptLayout(QTextDocument* document);

    static constexpr double lineHeightMultiple = 1.18;
    static constexpr int headIndentFigures = 4;
    static constexpr int verticalInset = 10;

    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // The indent of a wrapped line's continuation fragments, in pixels.
    qreal headIndent() const;
    // The height of the fragment that holds `line` (one of the block's lines), and that fragment's
    // rectangle in the block's coordinates (from x = 0 to the line's right end).
    qreal fragmentHeight(const QTextLine& line) const;
    QRectF fragment(const QTextLine& line) const;

private:
    // The font's measures, taken again when the document's font changes.
    void measure() const;
    qreal spacing() const;
    qreal pad(const QTextLine& line) const;
    // The space above the first line and below the last beyond the document's margin.
    qreal extraInset() const;
    bool laidOutHere(const QTextBlock& block) const;
    void layOut(const QTextBlock& block) const;
    mutable QFont measured_;
    mutable bool hasMeasures_ = false;
    mutable qreal spacing_ = 0, indent_ = 0;
};

}  // namespace qm::app
