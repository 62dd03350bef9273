#pragma once
// The language reference's blocks drawn as widgets: headings in the font of their level,
// paragraphs with their inline Markdown, bulleted and numbered lists (nesting), code in a tinted
// box that scrolls sideways (coloured when it is strategy source) and tables whose long columns
// wrap. A link clicked in any of them goes to `linkActivated`.
#include <QFrame>
#include <QLabel>
#include <QMargins>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/assist/ReferenceTopic.h"

namespace qm::app {

// A label showing one text's inline Markdown, wrapping, selectable, its links reported.
class DocLabel : public QLabel {
    Q_OBJECT
public:
    explicit DocLabel(const QString& markdown, QWidget* parent = nullptr);
    // The rich text a reference text becomes in a label.
    static QString richText(const QString& markdown);

    // A page lays its labels out at one width, asking each label's sizes and heights several
    // times, and every time the label is moved into a box or the page into its scroll area the
    // label is told its font changed, even when it stays the same. Each answer costs laying the
    // text out again, so the answers are kept for as long as what they depend on (the text, its
    // font and style, the margins, the wrapping and the width limits) stays the same.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

private:
    // What the sizes of the text depend on.
    struct Measured {
        QString text;
        QString font;
        const void* style = nullptr;
        QMargins margins;
        bool wraps = false;
        int minimumWidth = 0, maximumWidth = 0;
        bool operator==(const Measured&) const = default;
    };
    struct KnownHeight {
        int width = -1;
        int height = 0;
    };
    // Forgets the answers kept when what they depend on has changed.
    void checkMeasured() const;
    mutable Measured measured_;
    mutable bool hintsKnown_ = false;
    mutable QSize sizeHint_, minimumSizeHint_;
    mutable std::array<KnownHeight, 4> heights_{};
    mutable size_t nextHeight_ = 0;
};

// One code block: the text in the monospaced callout font, coloured as strategy source when
// `highlighted`, on a rounded tinted box; long lines scroll sideways.
class CodeBlockView : public QFrame {
    Q_OBJECT
public:
    CodeBlockView(const QString& text, bool highlighted, QWidget* parent = nullptr);
    QLabel* label() const { return label_; }
    // The source as rich text with each token's editor colour.
    static QString highlightedHtml(const QString& source, const QPalette& palette);
    // The source as escaped html, each run of one token kind in its colour, with no wrapper.
    static QString colouredSpans(const QString& source, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
};

// A list of blocks stacked 12 points apart; headings are found by their anchor.
//
// A long section is not made all at once: about a screenful of blocks is made with the view,
// the rest a small batch at a time as the event loop comes round, so a page shows as soon as its
// top is laid out and no turn of the loop makes, lays out and paints more than fits in a frame.
// Asking for a heading makes the blocks up to it, and a screenful after it, at once.
//
// Blocks are measured by what they cost to make and lay out: a heading or a paragraph is one and
// one more for every few lines of its text, a list the blocks in it, a table its cells, a code
// block (coloured rich text) one a line.
class DocBlocksView : public QWidget {
    Q_OBJECT
public:
    // The weight made with the view, and in each later batch.
    static constexpr size_t shownFirst = 16;
    static constexpr size_t batch = 10;
    static constexpr size_t codeLinesPerBlock = 1;
    static constexpr size_t textCharsPerBlock = 240;

    explicit DocBlocksView(std::vector<core::DocBlock> blocks, QWidget* parent = nullptr);
    // The heading widget of an anchor among these blocks (nested lists included), or null.
    QWidget* heading(const std::string& anchor);
    // The headings made so far.
    const std::map<std::string, QWidget*>& headings() const { return headings_; }
    // Whether every block has its widget.
    bool complete() const { return made_ == blocks_.size(); }
    // Makes the blocks still missing now.
    void finish() { makeThrough(blocks_.size()); }
    // The widgets of the blocks made so far, in the section's order.
    std::vector<QWidget*> blockWidgets() const;
    // How many blocks (nested ones counted) the view holds in all.
    static size_t count(const std::vector<core::DocBlock>& blocks);
    // What one block weighs in a batch (see above).
    static size_t weight(const core::DocBlock& block);

signals:
    void linkActivated(const QString& link);
    // Every block has its widget.
    void completed();

private:
    DocBlocksView(std::vector<core::DocBlock> blocks, size_t first, QWidget* parent);
    // Makes the top-level blocks before `end` that are still missing.
    void makeThrough(size_t end);
    void makeBatch();
    QWidget* block(const core::DocBlock& block);
    QWidget* list(const core::DocBlock& block);
    QWidget* table(const core::DocBlock& block);
    DocLabel* label(const QString& markdown, QWidget* parent);

    std::vector<core::DocBlock> blocks_;
    std::vector<size_t> weights_;                // each top-level block's weight
    std::map<std::string, size_t> anchorBlock_;  // anchor -> the top-level block holding its heading
    size_t made_ = 0;
    bool batchDue_ = false;
    std::map<std::string, QWidget*> headings_;
};

namespace DocBlockView {
// The body columns of a table that wrap at the fixed cell width.
inline constexpr int wrapWidth = 420;
// The font of a heading of that level.
QFont headingFont(int64_t level);
// The space above a heading of that level.
int headingSpace(int64_t level);
}  // namespace DocBlockView

}  // namespace qm::app
