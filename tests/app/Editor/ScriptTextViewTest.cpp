// The script text as drawn and hit in its view: a long line wrapped at a narrow width hangs its
// continuation four figures in, is numbered once, clicks and the caret land on the characters
// drawn, Up and Down keep the caret's place across the indent, and the caret's band and a
// selection of several lines fill their fragments without stripes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <cmath>

#include "app/Editor/EditorStyle.h"
#include "app/Editor/LineNumberRuler.h"
#include "app/Editor/ScriptLayout.h"
#include "app/Editor/ScriptTextView.h"

using namespace qm;
using app::ScriptTextView;

namespace {

// Words of one letter repeated, so both fragments of the wrapped line start with the same glyph.
const QString longLine = QStringLiteral("aaaa bbbb aaaa bbbb aaaa bbbb aaaa bbbb aaaa bbbb aaaa bbbb aaaa");

struct WrappedView {
    ScriptTextView view;
    WrappedView(const QString& text, int width = 260) {
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(width, 300);
        view.show();
        view.load(text);
        QApplication::processEvents();
    }
    QTextBlock block(int n) const { return view.document()->findBlockByNumber(n); }
    QTextLine line(int block, int line) const { return this->block(block).layout()->lineAt(line); }
    // The top of a block in viewport coordinates (its first fragment's), and its height.
    qreal top(int b) const { return view.fragmentRect(block(b).position()).top(); }
    qreal height(int b) const { return view.scriptLayout()->blockBoundingRect(block(b)).height(); }
    // The line's text rectangle in viewport coordinates (the text does not scroll sideways).
    QRectF textRect(int b, int l) const { return line(b, l).naturalTextRect().translated(0, top(b)); }
    qreal advance() const { return QFontMetricsF(view.font()).horizontalAdvance(QLatin1Char('0')); }
};

// The leftmost column in `rows` of the picture holding ink (far from the colour at the right end).
int leftmostInk(const QImage& picture, int top, int bottom) {
    int best = picture.width();
    for (int y = std::max(0, top); y <= std::min(bottom, picture.height() - 1); ++y) {
        const QRgb bg = picture.pixel(picture.width() - 2, y);
        for (int x = 0; x < best; ++x) {
            const QRgb p = picture.pixel(x, y);
            if (std::abs(qRed(p) - qRed(bg)) + std::abs(qGreen(p) - qGreen(bg)) + std::abs(qBlue(p) - qBlue(bg)) > 150) {
                best = x;
                break;
            }
        }
    }
    return best;
}

TEST(ScriptTextView, AWrappedLinesContinuationStandsFourFiguresInAsDrawn) {
    WrappedView w(longLine + QStringLiteral("\naaaa"));
    ASSERT_GE(w.block(0).layout()->lineCount(), 2);
    const QImage picture = w.view.viewport()->grab().toImage();
    const qreal scale = picture.devicePixelRatio();
    const QRectF first = w.textRect(0, 0), second = w.textRect(0, 1);
    const int x0 = leftmostInk(picture, int(first.top() * scale), int(first.bottom() * scale) - 1);
    const int x1 = leftmostInk(picture, int(second.top() * scale), int(second.bottom() * scale) - 1);
    EXPECT_NEAR((x1 - x0) / scale, 4 * w.advance(), 1.0);
    // The next line starts at the margin again.
    const QRectF next = w.textRect(1, 0);
    EXPECT_NEAR(leftmostInk(picture, int(next.top() * scale), int(next.bottom() * scale) - 1), x0, 1);
    // The continuation keeps to the view's width: no fragment reaches past the viewport.
    for (int i = 0; i < w.block(0).layout()->lineCount(); ++i)
        EXPECT_LE(w.textRect(0, i).right(), w.view.viewport()->width()) << "fragment " << i;
}

TEST(ScriptTextView, FragmentsAreALineSpacingAndAFifthTallAndTheirTextCentred) {
    WrappedView w(longLine + QStringLiteral("\naaaa\nbbbb"));
    const qreal spacing = std::round(QFontMetricsF(w.view.font()).lineSpacing() * app::ScriptLayout::lineHeightMultiple);
    const int lines = w.block(0).layout()->lineCount();
    // The first line stands 10 pixels below the top of the text.
    EXPECT_NEAR(w.top(0), app::ScriptLayout::verticalInset, 0.01);
    EXPECT_NEAR(w.height(1), spacing, 0.01);
    EXPECT_NEAR(w.top(1) - w.top(0), lines * spacing, 0.01);
    EXPECT_NEAR(w.top(2) - w.top(1), spacing, 0.01);
    // Scrolled to its end, a long text leaves the same room below its last line.
    {
        QString many;
        for (int i = 0; i < 60; ++i) many += QStringLiteral("aaaa\n");
        WrappedView tall(many + QStringLiteral("bbbb"));
        tall.view.verticalScrollBar()->setValue(tall.view.verticalScrollBar()->maximum());
        QApplication::processEvents();
        const qreal bottom = tall.view.fragmentRect(tall.view.document()->characterCount() - 1).bottom();
        EXPECT_LE(bottom, tall.view.viewport()->height() - app::ScriptLayout::verticalInset + 0.01);
        EXPECT_GT(bottom, tall.view.viewport()->height() - app::ScriptLayout::verticalInset - spacing);
    }
    // The text sits in the middle of its fragment, as much room above as below (to a pixel).
    const QTextLine line = w.line(1, 0);
    const qreal above = line.y(), below = spacing - line.y() - line.height();
    EXPECT_GT(above, 0);
    EXPECT_NEAR(above, below, 1.0);
}

TEST(ScriptTextView, ClicksAndTheCaretLandOnTheContinuationsCharacters) {
    WrappedView w(longLine + QStringLiteral("\naaaa"));
    const QTextLine second = w.line(0, 1);
    const QRectF text = w.textRect(0, 1);
    const QRectF fragment = w.view.fragmentRect(second.textStart() + 3);
    const qreal a = w.advance();
    // A click on the third character of the continuation, in its text and in the space above its
    // text (inside the taller fragment), puts the caret before that character.
    for (qreal y : {text.center().y(), fragment.top() + 1, fragment.bottom() - 1}) {
        const QPoint at(int(text.left() + 2 * a + a / 4), int(y));
        QTest::mouseClick(w.view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(w.view.textCursor().position(), second.textStart() + 2) << "clicked at y " << y;
    }
    // The caret there is drawn where that character is.
    const QRect caret = w.view.cursorRect();
    EXPECT_NEAR(caret.left(), text.left() + 2 * a, 1.5);
    EXPECT_GE(caret.top(), int(fragment.top()));
    EXPECT_LE(caret.bottom(), int(std::ceil(fragment.bottom())));
    // A squiggle under a word of the continuation lies under that word, inside its fragment.
    kit::EditorIssue issue;
    issue.diagnostic.severity = core::Severity::error;
    issue.range = {second.textStart() + 5, 4};
    w.view.showIssues({issue});
    const auto squiggles = w.view.squiggles();
    ASSERT_EQ(squiggles.size(), 1u);
    EXPECT_NEAR(squiggles[0].rect.left(), text.left() + 5 * a, 1.0);
    EXPECT_NEAR(squiggles[0].rect.width(), 4 * a, 1.0);
    EXPECT_GT(squiggles[0].rect.top(), text.center().y());
    EXPECT_LT(squiggles[0].rect.bottom(), fragment.bottom());
}

TEST(ScriptTextView, UpAndDownKeepTheCaretsPlaceAcrossTheIndent) {
    WrappedView w(longLine + QStringLiteral("\naaaa"));
    const QTextLine second = w.line(0, 1);
    w.view.setFocus();
    w.view.select({10, 0});  // the 11th column of the first fragment
    const int x = w.view.cursorRect().left();
    QTest::keyClick(&w.view, Qt::Key_Down);
    // Straight below: six columns into the continuation, which starts four columns in.
    EXPECT_EQ(w.view.textCursor().position(), second.textStart() + 6);
    EXPECT_NEAR(w.view.cursorRect().left(), x, 1);
    QTest::keyClick(&w.view, Qt::Key_Up);
    EXPECT_EQ(w.view.textCursor().position(), 10);
    // Home takes the continuation's start; Shift+Up from there selects up to the place straight
    // above it, four columns into the first fragment.
    QTest::keyClick(&w.view, Qt::Key_Down);
    QTest::keyClick(&w.view, Qt::Key_Home);
    EXPECT_EQ(w.view.textCursor().position(), second.textStart());
    QTest::keyClick(&w.view, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(w.view.textCursor().selectionStart(), 4);
    EXPECT_EQ(w.view.textCursor().selectionEnd(), second.textStart());
}

TEST(ScriptTextView, AWrappedLineIsNumberedOnceAndItsVisibleLineIsItsFirstFragment) {
    WrappedView w(longLine + QStringLiteral("\naaaa"));
    const auto visible = w.view.visibleLines();
    ASSERT_GE(visible.size(), 2u);
    const QRectF first = w.view.fragmentRect(0);
    const QRectF next(0, w.top(1), 10, w.height(1));
    EXPECT_EQ(visible[0].number, 1);
    EXPECT_NEAR(visible[0].top, first.top(), 0.01);
    EXPECT_NEAR(visible[0].height, first.height(), 0.01);
    EXPECT_EQ(visible[1].number, 2);
    EXPECT_NEAR(visible[1].top, next.top(), 0.01);
    // The ruler draws the first number level with the first fragment and nothing beside the
    // continuations; the second number level with the next line.
    const QImage ruler = w.view.ruler()->grab().toImage();
    const qreal scale = ruler.devicePixelRatio();
    auto inkRows = [&](qreal top, qreal bottom) {
        int rows = 0;
        for (int y = int(top * scale); y < int(bottom * scale); ++y)
            if (leftmostInk(ruler, y, y) < ruler.width() - 4) ++rows;
        return rows;
    };
    const int lines = w.block(0).layout()->lineCount();
    EXPECT_GT(inkRows(first.top(), first.bottom()), 3);
    EXPECT_EQ(inkRows(first.bottom(), first.top() + lines * first.height()), 0);
    EXPECT_GT(inkRows(next.top(), next.top() + first.height()), 3);
}

TEST(ScriptTextView, TheRulerNumbersTheLineWhereTheSelectionStartsInTheCaretsColour) {
    WrappedView w(QStringLiteral("aaaa\nbbbb\ncccc\ndddd\n"), 400);
    const QColor caretInk = app::EditorStyle::currentLineNumber(w.view.palette());
    // Whether a line's number is drawn in the caret's colour: some pixel of its row close to it.
    auto inCaretColour = [&](int block) {
        const QImage ruler = w.view.ruler()->grab().toImage();
        const qreal scale = ruler.devicePixelRatio();
        const QRectF row = w.view.fragmentRect(w.block(block).position());
        for (int y = int(row.top() * scale); y < int(row.bottom() * scale); ++y)
            for (int x = 0; x < ruler.width(); ++x) {
                const QColor c = ruler.pixelColor(x, y);
                if (std::abs(c.red() - caretInk.red()) + std::abs(c.green() - caretInk.green()) +
                        std::abs(c.blue() - caretInk.blue()) < 40)
                    return true;
            }
        return false;
    };
    w.view.select({7, 0});  // on the second line
    QApplication::processEvents();
    EXPECT_TRUE(inCaretColour(1));
    EXPECT_FALSE(inCaretColour(0));
    // Selected from the first line down into the third: the first line is the caret's.
    QTextCursor c(w.view.document());
    c.setPosition(2);
    c.setPosition(12, QTextCursor::KeepAnchor);
    w.view.setTextCursor(c);
    QApplication::processEvents();
    EXPECT_TRUE(inCaretColour(0));
    EXPECT_FALSE(inCaretColour(2));
}

TEST(ScriptTextView, TheCaretsBandAndASelectionFillTheirFragmentsWholly) {
    WrappedView w(QStringLiteral("aaaa bbbb aaaa\naaaa bbbb aaaa\naaaa bbbb aaaa\n"), 400);
    w.view.setFocus();
    // The caret's band: the same colour at the fragment's top row as beside its text.
    w.view.select({20, 0});
    QApplication::processEvents();
    QImage picture = w.view.viewport()->grab().toImage();
    const qreal scale = picture.devicePixelRatio();
    const QRectF band = w.view.fragmentRect(20);
    const int beside = int((band.right() + 40) * scale);
    const QRgb middle = picture.pixel(beside, int(band.center().y() * scale));
    EXPECT_EQ(picture.pixel(beside, int(band.top() * scale) + 1), middle);
    EXPECT_EQ(picture.pixel(beside, int(band.bottom() * scale) - 1), middle);
    EXPECT_NE(picture.pixel(beside, int((band.bottom() + 3) * scale)), middle) << "the band stops at its fragment";
    // A selection over three lines: the rows between the first and the second line's text are
    // filled where both are selected.
    w.view.select({2, 30});
    QApplication::processEvents();
    picture = w.view.viewport()->grab().toImage();
    const QColor highlight = w.view.palette().color(QPalette::Active, QPalette::Highlight);
    const QRectF firstText = w.textRect(0, 0), secondText = w.textRect(1, 0);
    const int x = int((firstText.left() + 6 * w.advance()) * scale);
    for (int y = int(std::ceil(firstText.bottom() * scale)); y < int(secondText.top() * scale); ++y)
        EXPECT_EQ(QColor(picture.pixel(x, y)), highlight) << "row " << y;
}

}  // namespace

namespace {

TEST(ScriptTextView, TheInsertionPointIsDrawnInTheEditorsColourAndHidesOverASelection) {
    WrappedView w(QStringLiteral("aaaa bbbb aaaa\naaaa\n"), 400);
    QApplication::setActiveWindow(&w.view);
    w.view.setFocus();
    ASSERT_TRUE(w.view.hasFocus());
    w.view.select({7, 0});
    QApplication::processEvents();
    const QRectF caret = w.view.insertionPoint();
    ASSERT_TRUE(caret.isValid());
    // Where the caret's character starts, over its line's text height.
    EXPECT_NEAR(caret.center().x(), w.textRect(0, 0).left() + 7 * w.advance(), 1.0);
    EXPECT_NEAR(caret.height(), w.line(0, 0).height(), 0.01);
    QImage picture = w.view.viewport()->grab().toImage();
    const qreal scale = picture.devicePixelRatio();
    const QColor ink = app::EditorStyle::insertionPoint(w.view.palette());
    EXPECT_EQ(QColor(picture.pixel(int(caret.center().x() * scale), int(caret.center().y() * scale))), ink);
    // With a range selected no insertion point is drawn.
    w.view.select({2, 6});
    QApplication::processEvents();
    EXPECT_FALSE(w.view.insertionPoint().isValid());
    picture = w.view.viewport()->grab().toImage();
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) inked += QColor(picture.pixel(x, y)) == ink;
    EXPECT_EQ(inked, 0);
}

}  // namespace
