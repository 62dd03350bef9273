#pragma once
// The language reference's blocks drawn as widgets: headings in the font of their level,
// paragraphs with their inline Markdown, bulleted and numbered lists (nesting), code in a tinted
// box that scrolls sideways (coloured when it is strategy source) and tables whose long columns
// wrap. A link clicked in any of them goes to `linkActivated`.
#include <QFrame>
#include <QLabel>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QTextDocument>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/assist/ReferenceTopic.h"

namespace qm::app {

// Has every block of the document keep its text shaped once laid out: a block's layout otherwise
// lets its glyphs go as soon as its lines are broken, and drawing the block shapes the text again,
// which costs about as much as laying it out did.
void keepShaped(QTextDocument& document);

// A label showing one text's inline Markdown, wrapping, selectable, its links reported.
class DocLabel : public QLabel {
    Q_OBJECT
public:
    explicit DocLabel(const QString& markdown, QWidget* parent = nullptr);
    // A label of that text as it stands, in that format, on one line; neither wrapping nor
    // selectable until told.
    DocLabel(const QString& text, Qt::TextFormat format, QWidget* parent = nullptr);
    // The rich text a reference text becomes in a label.
    static QString richText(const QString& markdown);
    // Shows a sentence from the engine in a label: its `code` spans in the reference's code face,
    // without their backticks, and no other Markdown read; plain text when it holds no code. The
    // label's accessible name is the sentence as shown.
    static void showSentence(QLabel& label, const QString& sentence);
    // A label of code on one line a line: coloured as strategy source when `highlighted`, in the
    // colours of that palette (its text then `CodeBlockView::highlightedHtml`), else plain text.
    // It measures and draws as a label of that text would, but each line is laid out by itself,
    // as one run of text, when it is first measured or drawn, and takes its colours as it is drawn.
    static DocLabel* code(const QString& source, bool highlighted, const QPalette& palette);

    // A label's sizes are what a layout asks most often, and QLabel answers each by laying its text
    // out again, at several widths (the least size alone lays it out at three) and then once more
    // to put back the width it paints at. Here the text is laid out once for each width a layout
    // asks about, and the answers are kept for as long as what they depend on (the text, its font
    // and style, the margins, the wrapping and the width limits) stays the same: a wrapping label
    // wants the height its text takes at the width it is given, at least one line, and is as
    // narrow as its longest word.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    // The text is drawn from the layout it was measured with, as QLabel would draw it, until the
    // label is first clicked, focused or typed into or has text selected: from then on QLabel
    // draws it, with the selection and the focused link, laying the text out a second time for
    // that. Most labels of a page are only read, and each is laid out once.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Whether QLabel draws the text (see above).
    bool drawnByLabel() const;
    // What the sizes of the text depend on.
    struct Measured {
        QString text;
        QFont font;
        const void* style = nullptr;
        QMargins margins;
        bool wraps = false;
        int minimumWidth = 0, maximumWidth = 0;
        bool operator==(const Measured&) const = default;
    };
    struct KnownSize {
        int width = -2;  // -1: laid out on one line
        QSize size;
    };
    // Forgets the answers kept when what they depend on has changed.
    void checkMeasured() const;
    // The label's text laid out by itself, made when first asked for.
    QTextDocument& textLayout() const;
    // The text's size laid out at that width of text (on one line when negative), margins left out.
    QSize textSize(int width) const;
    // Code's lines (see `code`); null for other text.
    struct CodeLines;
    std::shared_ptr<CodeLines> code_;
    // Whether the text is laid out and drawn as code's lines.
    bool drawsCode() const;
    void paintCode(QPainter& painter, const QRect& room, const QRect& region, const QPalette& palette);
    mutable Measured measured_;
    mutable std::unique_ptr<QTextDocument> layout_;
    mutable std::array<KnownSize, 4> sizes_{};
    mutable size_t nextSize_ = 0;
    mutable int longestWord_ = -1;
    bool handedOver_ = false;  // QLabel draws the text from now on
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

// A widget whose layout holds texts that wrap (a page, a column of blocks, a list, a table). Its
// size hint is its layout's: a widget's hint otherwise adds the height its layout takes at the
// hint's width, which lays every text inside out again at a width it is never shown at, and the
// text is then laid out a third time when it is drawn at the width it has. Its height for a width
// is its layout's, as before.
class DocColumn : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    QSize sizeHint() const override;
};

// A list of blocks stacked 12 points apart; headings are found by their anchor.
//
// A long section is not made all at once: about a screenful of blocks is made with the view,
// the rest a small batch at a time as the event loop comes round, so a page shows as soon as its
// top is laid out and no turn of the loop makes, lays out and paints more than fits in a frame.
// Asking for a heading makes the blocks up to it, and a screenful after it, at once.
//
// Blocks are measured by what they cost to make and lay out: a heading or a paragraph is one and
// one more for every few lines of its text; a list one, one more for each item (its marker and the
// column of its blocks) and what the blocks in its items weigh; a table one and one a cell; a code
// block one and one a line.
class DocBlocksView : public DocColumn {
    Q_OBJECT
public:
    // The weight made with the view, and in each later batch.
    static constexpr size_t shownFirst = 16;
    static constexpr size_t batch = 5;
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
    // A height the view is sure to reach at any width once every block is made: each text at least
    // a line, each code line and table row a line, with the spaces between blocks and list items.
    // Known before anything is laid out, it tells a page whether its scroll bar will show.
    int leastHeight() const;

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

// A help page that scrolls up and down: its content as wide as the view and as tall as it needs at
// that width. The page's keys (Page Up and Down, Space and Shift+Space, Home and End, Up and Down)
// scroll it whichever text or code block in it has the focus, as a click into the text gives it. A scroll area that resizes its content itself asks for the content's height at every
// width from the full one down to the one beside its scroll bar, one pixel at a time, and each new
// width lays every label of the page out again; this one asks at most at those two widths, and
// only at the one beside the scroll bar when the section it shows is sure to be taller than the
// view once made (see `DocBlocksView::leastHeight`).
class DocPageScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit DocPageScroll(QWidget* parent = nullptr);
    ~DocPageScroll() override;
    // Shows the content now.
    void setContent(QWidget* content);
    // Shows the content over the next turns of the event loop, while the content before stays in
    // view: on the turn after the one that made it, it is laid out off screen at the width it will
    // have (its text laid out then), on the next it takes the place of the content before, which
    // goes on the turn after.
    // `shown` runs once it is in place. Content still waiting is replaced by the next.
    void setContentSoon(QWidget* content, std::function<void()> shown);
    // Whether content is waiting to be shown.
    bool pending() const { return !waiting_.isNull(); }
    // Takes the height of the content shown again now (asked by content that grew).
    void refit() { fit(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Scrolls the page for one of its keys pressed in that widget (the view or what has the focus
    // in it); answers whether the key was the page's.
    bool scrollKey(QWidget* focused, const QKeyEvent& key);
    // Watches the widget inside the page that has the focus for the page's keys.
    void focusChanged(QWidget* now);
    QPointer<QWidget> focused_;
    // The size of that content in this view.
    QSize fitted(QWidget* content) const;
    void fit();
    void measureWaiting();
    void showWaiting();
    // Takes the content shown out of view and deletes it on a later turn.
    void dropShown();
    // Content taken out of view and not yet deleted.
    std::vector<QPointer<QWidget>> dropped_;
    QPointer<QWidget> waiting_;
    std::function<void()> shown_;
};

namespace DocBlockView {
// The body columns of a table that wrap at the fixed cell width.
inline constexpr int wrapWidth = 420;
// How far those columns narrow on a page without room for them before the table scrolls sideways.
inline constexpr int leastWrapWidth = 100;
// The font of a heading of that level.
QFont headingFont(int64_t level);
// The space above a heading of that level.
int headingSpace(int64_t level);
}  // namespace DocBlockView

}  // namespace qm::app
