// The help window's pages as a user meets them: reference blocks, the sidebar and its search,
// links, examples added to a project, and the first-session guide with its Show Me buttons.
#include <gtest/gtest.h>

#include <map>

#include <QClipboard>
#include <QImage>
#include <QKeySequence>
#include <QTest>
#include <QLabel>
#include <QMouseEvent>
#include <QLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "../Shell/ShellFixture.h"
#include "app/Design/FocusRing.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Help/DocViews.h"
#include "app/Shell/MenuBar.h"
#include "app/Help/HelpMenuSearch.h"
#include "app/Editor/ExampleFitSheet.h"
#include "app/Help/ExampleDetail.h"
#include "app/Help/FirstSessionPage.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Shell/HelpWindow.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/WelcomeWindow.h"
#include "core/io/Files.h"
#include "kit/App/ProjectLink.h"
#include "kit/Editor/ReferenceModel.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectTabs.h"
#include "support/SampleRun.h"

using namespace qm;
using namespace qm::app;
using core::DocBlock;
using kit::FirstSessionStep;

namespace {

DocBlock listOf(bool ordered, std::vector<std::vector<DocBlock>> items) {
    DocBlock b;
    b.type = DocBlock::Type::list;
    b.ordered = ordered;
    b.items = std::move(items);
    return b;
}

DocBlock tableOf(std::vector<std::string> header, std::vector<std::vector<std::string>> rows) {
    DocBlock b;
    b.type = DocBlock::Type::table;
    b.header = std::move(header);
    b.rows = std::move(rows);
    return b;
}

std::vector<QLabel*> labelsNamed(QWidget& w, const QString& name) {
    std::vector<QLabel*> out;
    for (auto* l : w.findChildren<QLabel*>(name)) out.push_back(l);
    return out;
}

TEST(DocViews, HeadingsTakeTheFontAndSpaceOfTheirLevelAndAreFoundByAnchor) {
    DocBlocksView view({DocBlock::heading(0, "Zero", "zero"), DocBlock::heading(2, "Two", "two"),
                        DocBlock::heading(3, "Three", "three"), DocBlock::heading(7, "Seven", "seven")});
    ASSERT_NE(view.heading("zero"), nullptr);
    EXPECT_EQ(view.heading("zero")->font(), DocBlockView::headingFont(1));
    EXPECT_GT(view.heading("zero")->font().pointSizeF(), view.heading("two")->font().pointSizeF());
    EXPECT_EQ(view.heading("two")->font(), Fonts::pageTitle());
    EXPECT_EQ(view.heading("three")->font(), Fonts::sectionTitle());
    EXPECT_EQ(view.heading("seven")->font(), Fonts::style(TextStyle::headline));
    EXPECT_EQ(view.heading("three")->contentsMargins().top(), 12);
    EXPECT_EQ(view.heading("two")->contentsMargins().top(), 0);
    EXPECT_EQ(view.heading("missing"), nullptr);
}

TEST(DocViews, ParagraphsKeepBlockSyntaxAndLineBreaksAndReportLinks) {
    DocBlocksView view({DocBlock::paragraph("# not a heading\n\nsee [the lockbox](#the-lockbox) and **this**")});
    auto paragraphs = labelsNamed(view, "docParagraph");
    ASSERT_EQ(paragraphs.size(), 1u);
    const QString html = paragraphs[0]->text();
    EXPECT_TRUE(html.contains("# not a heading\n\nsee ")) << html.toStdString();
    EXPECT_TRUE(html.contains("<a href=\"#the-lockbox\">the lockbox</a>"));
    EXPECT_TRUE(html.contains("<b>this</b>"));
    QSignalSpy links(&view, &DocBlocksView::linkActivated);
    emit paragraphs[0]->linkActivated("#the-lockbox");
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links[0][0].toString(), "#the-lockbox");
}

TEST(DocViews, ListsNumberFromOneAndNestWithTheirHeadings) {
    DocBlocksView view({listOf(true, {{DocBlock::paragraph("a")},
                                      {DocBlock::paragraph("b"), listOf(false, {{DocBlock::heading(4, "Inner", "inner")}})},
                                      {DocBlock::paragraph("c")}})});
    QStringList markers;
    for (auto* m : labelsNamed(view, "docMarker")) markers << m->text();
    EXPECT_EQ(markers, (QStringList{"1.", "2.", "\u2022", "3."}));
    EXPECT_NE(view.heading("inner"), nullptr) << "a heading inside a nested list still scrolls into view";
}

TEST(DocViews, OnlyStrategyCodeIsColoured) {
    const std::string source = "param entry_level = 10 in 5..30 step 5";
    DocBlocksView view({DocBlock::code("qlm", source), DocBlock::code("", source), DocBlock::code("python", source)});
    auto blocks = view.findChildren<CodeBlockView*>();
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0]->label()->textFormat(), Qt::RichText);
    EXPECT_TRUE(blocks[0]->label()->text().contains("color:"));
    for (int i : {1, 2}) {
        EXPECT_EQ(blocks[i]->label()->textFormat(), Qt::PlainText);
        EXPECT_EQ(blocks[i]->label()->text().toStdString(), source);
    }
}

TEST(DocViews, AColumnWithALongCellWrapsInEveryRowWithinThePage) {
    // A page with room for the wrapping width lays both body cells of the long column out at it
    // (the long header alone wraps nothing). A narrower page narrows that column to what is left
    // beside the first, its lines wrapping further: no cell reaches past the page's edge, where a
    // table without scroll bars would hide the rest of its text.
    const std::string longCell = "A cell long enough to wrap: it has more than sixty letters in it, and more words.";
    const DocBlock table = tableOf({std::string(100, 'h'), "What it does"}, {{"a", longCell}, {"b", "c"}});
    int start = 0;  // where the long column starts: the first column's width and the gap after it
    std::map<int, int> heights;
    const int leastNarrower = DocBlockView::wrapWidth - DocBlockView::leastWrapWidth;
    for (int narrower : {0, 120, leastNarrower, leastNarrower + 60}) {
        SCOPED_TRACE(narrower);
        DocPageScroll scroll;
        scroll.setFrameShape(QFrame::NoFrame);
        scroll.setAttribute(Qt::WA_DontShowOnScreen);
        scroll.resize(narrower == 0 ? 1400 : start + DocBlockView::wrapWidth - narrower, 400);
        scroll.show();
        auto* view = new DocBlocksView({table});
        scroll.setContent(view);
        test::spinFor(200);
        auto cells = labelsNamed(*view, "docCell");
        ASSERT_EQ(cells.size(), 4u);
        QWidget* page = scroll.viewport();
        if (narrower == 0) start = cells[1]->mapTo(page, QPoint(0, 0)).x();
        ASSERT_GT(start, 0);
        const bool room = narrower <= leastNarrower;
        for (size_t i : {size_t(1), size_t(3)}) {
            QLabel* cell = cells[i];
            EXPECT_TRUE(cell->wordWrap());
            const QRect onPage(cell->mapTo(page, QPoint(0, 0)), cell->size());
            EXPECT_EQ(onPage.left(), start);
            if (room) EXPECT_LE(onPage.right(), page->width()) << "the cell reaches past the page";
            EXPECT_NEAR(cell->width(), DocBlockView::wrapWidth - std::min(narrower, leastNarrower), 3);
            EXPECT_GE(cell->height(), cell->heightForWidth(cell->width())) << "the cell's text is cut at its foot";
        }
        // Past the least width the table scrolls sideways, and its bar shows that it does.
        auto* sideways = qobject_cast<QScrollArea*>(cells[0]->parentWidget()->parentWidget()->parentWidget());
        ASSERT_NE(sideways, nullptr);
        EXPECT_EQ(sideways->horizontalScrollBar()->isVisible(), !room);
        for (size_t i : {size_t(0), size_t(2)}) EXPECT_FALSE(cells[i]->wordWrap()) << "the long header wraps nothing";
        heights[narrower] = cells[1]->height();
    }
    EXPECT_GT(heights.rbegin()->second, heights.begin()->second) << "the narrower column takes more lines";
}

TEST(DocViews, ALabelsKnownHeightsFollowItsFontMarginsAndWrapping) {
    DocLabel label(QString::fromStdString("A sentence long enough to wrap over several lines when it is given "
                                          "a narrow column, with `code` in it."));
    const int narrow = label.heightForWidth(120);
    EXPECT_GT(narrow, label.heightForWidth(2000)) << "narrower wraps to more lines";
    EXPECT_EQ(label.heightForWidth(120), narrow);
    const QSize hint = label.sizeHint(), least = label.minimumSizeHint();
    QFont big = label.font();
    big.setPointSizeF(big.pointSizeF() * 2);
    label.setFont(big);
    const int bigger = label.heightForWidth(120);
    EXPECT_GT(bigger, narrow);
    EXPECT_GT(label.sizeHint().width(), hint.width()) << "the sizes asked for follow the font too";
    EXPECT_GT(label.minimumSizeHint().width(), least.width()) << "its longest word is wider";
    label.setContentsMargins(0, 30, 0, 0);
    EXPECT_EQ(label.heightForWidth(120), bigger + 30);
    label.setWordWrap(false);
    EXPECT_LT(label.heightForWidth(120), bigger + 30) << "one line once it no longer wraps";
}

TEST(DocViews, ALabelMeasuresItsTextAsQLabelLaysItOut) {
    // The sizes a label answers from its own layout of the text are those QLabel gives the same
    // text, format, font, margins and wrapping: plain and marked-up text, short and long, at a
    // narrow, a middling and a wide width, wrapping or on one line.
    const QString sentence = QStringLiteral("A sentence long enough to wrap over several lines when it is given a narrow column.");
    const struct {
        QString markdown;
        QMargins margins;
        bool wraps;
    } cases[] = {
        {QStringLiteral("Short."), {}, true},
        {sentence, {}, true},
        {sentence + QStringLiteral(" With `code`, **bold** and a [link](#the-lockbox) in it."), {}, true},
        {sentence + sentence + sentence, {0, 12, 0, 0}, true},
        {sentence, {4, 6, 8, 10}, false},
        {QStringLiteral("`a_long_identifier` and *emphasis*"), {}, false},
    };
    for (const auto& c : cases) {
        DocLabel label(c.markdown);
        label.setContentsMargins(c.margins);
        label.setWordWrap(c.wraps);
        QLabel reference;
        reference.setTextFormat(label.textFormat());
        reference.setText(label.text());
        reference.setWordWrap(c.wraps);
        reference.setContentsMargins(c.margins);
        reference.setTextInteractionFlags(label.textInteractionFlags());
        reference.setFont(label.font());
        for (int width : {120, 400, 2000})
            EXPECT_EQ(label.heightForWidth(width), reference.heightForWidth(width)) << c.markdown.toStdString() << " at " << width;
        if (!c.wraps) {
            EXPECT_EQ(label.sizeHint(), reference.sizeHint()) << c.markdown.toStdString();
            EXPECT_EQ(label.minimumSizeHint(), reference.minimumSizeHint()) << c.markdown.toStdString();
        } else {
            EXPECT_EQ(label.minimumSizeHint().height(), reference.minimumSizeHint().height()) << c.markdown.toStdString();
        }
    }
}

// The label drawn at that size.
QImage drawnAt(QLabel& label, QSize size) {
    label.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A QLabel given the label's text, format, font, palette, margins, wrapping and interaction.
void likeLabel(QLabel& reference, const DocLabel& label) {
    reference.setTextFormat(label.textFormat());
    reference.setText(label.text());
    reference.setWordWrap(label.wordWrap());
    reference.setContentsMargins(label.contentsMargins());
    reference.setTextInteractionFlags(label.textInteractionFlags());
    reference.setFont(label.font());
    reference.setPalette(label.palette());
}

TEST(DocViews, ALabelDrawsItsTextAsQLabelDrawsIt) {
    // Drawn from the layout it was measured with, a label's pixels are those of QLabel: plain and
    // marked-up text, a heading's font and space, a line that does not wrap, code (tabs too),
    // text that cannot be selected, strategy code and a secondary colour; each at a narrow, a
    // middling and a wide width and in more height than the text needs (QLabel centres it).
    const QString sentence = QStringLiteral("A sentence long enough to wrap over several lines when it is given a narrow column.");
    QPalette secondary;
    secondary.setColor(QPalette::WindowText, QColor(120, 40, 200));
    const struct {
        QString text;
        Qt::TextFormat format;  // AutoText: the text is a reference text's Markdown
        QFont font;
        QMargins margins;
        bool wraps;
        std::optional<QPalette> palette;
        Qt::TextInteractionFlags flags = Qt::TextSelectableByMouse;  // as code is; the Markdown's are its own
    } cases[] = {
        {sentence, Qt::AutoText, QFont(), {}, true, {}},
        {sentence + QStringLiteral(" With `code`, **bold**, *emphasis* and a [link](#the-lockbox) in it."), Qt::AutoText, QFont(), {}, true, {}},
        {QStringLiteral("A Heading of the Page"), Qt::AutoText, DocBlockView::headingFont(3), {0, 12, 0, 0}, true, {}},
        {QStringLiteral("`a_long_identifier` and *emphasis*"), Qt::AutoText, QFont(), {}, false, {}},
        {QStringLiteral("when close < open:\n    buy 10"), Qt::PlainText, QFont(), {12, 12, 12, 12}, false, {}},
        {QStringLiteral("when close < open:\n    buy 10\twith a tab"), Qt::PlainText, QFont(), {12, 12, 12, 12}, false, {}},
        {QStringLiteral("a tab\tin a text that wraps at a narrow width"), Qt::PlainText, QFont(), {}, true, {}},
        {QStringLiteral("plain text that cannot be selected"), Qt::PlainText, QFont(), {}, true, {}, Qt::NoTextInteraction},
        {CodeBlockView::highlightedHtml(QStringLiteral("when close < open:\n    buy 10 # a comment"), QPalette()), Qt::RichText, QFont(),
         {12, 12, 12, 12}, false, {}},
        {sentence, Qt::AutoText, QFont(), {}, true, secondary},
    };
    for (const auto& c : cases) {
        std::unique_ptr<DocLabel> label = c.format == Qt::AutoText ? std::make_unique<DocLabel>(c.text)
                                                                   : std::make_unique<DocLabel>(c.text, c.format);
        label->setFont(c.font);
        label->setContentsMargins(c.margins);
        label->setWordWrap(c.wraps);
        if (c.palette) label->setPalette(*c.palette);
        if (c.format != Qt::AutoText) label->setTextInteractionFlags(c.flags);
        QLabel reference;
        likeLabel(reference, *label);
        for (int width : {120, 400, 700}) {
            const QSize size(width, label->heightForWidth(width) + 9);
            const QImage drawn = drawnAt(*label, size);
            EXPECT_EQ(drawn, drawnAt(reference, size)) << c.text.toStdString() << " at " << width;
            // Something is drawn at all: some pixels are not the background's.
            bool inked = false;
            for (int y = 0; y < drawn.height() && !inked; ++y)
                for (int x = 0; x < drawn.width() && !inked; ++x) inked = drawn.pixel(x, y) != QColor(Qt::white).rgb();
            EXPECT_TRUE(inked) << c.text.toStdString() << " at " << width;
        }
    }
}

TEST(DocViews, CodeMeasuresAndDrawsAsQLabelDoesItsText) {
    // A code block's text is laid out a line at a time and coloured as it is drawn: it takes the
    // size QLabel gives its text and draws the same pixels, whole and by parts (a block partly in
    // view draws only the lines being painted, each where it belongs).
    const QString sources[] = {
        QStringLiteral("param entry_level = 10 in 5..30 step 5"),
        QStringLiteral("strategy \"Dip Buyer\" {\n    universe all\n\n    // buy the dip\n    when close < sma(close, 20) * 0.97:\n        buy 10 # a comment\n    exit after 5 bars\n}"),
        QStringLiteral("when rsi(close, 2) \u2264 10 \u2192 buy \u00e9t\u00e9 \"\u00fcber\"\nexit when close > sma(close, 5)"),
        QStringLiteral("when close < open:\n\tbuy 10\twith a tab"),
        QStringLiteral("a\n\n\nb"),
    };
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    for (const QString& source : sources)
        for (bool highlighted : {true, false})
            for (const QPalette& palette : {QPalette(), dark}) {
                SCOPED_TRACE(source.toStdString() + (highlighted ? " highlighted" : " plain"));
                QWidget holder;
                holder.setPalette(palette);
                auto* block = new CodeBlockView(source, highlighted, &holder);
                auto* label = static_cast<DocLabel*>(block->label());
                label->setParent(nullptr);
                std::unique_ptr<DocLabel> owned(label);
                label->setPalette(palette);
                QLabel reference;
                likeLabel(reference, *label);
                EXPECT_EQ(label->sizeHint(), reference.sizeHint());
                EXPECT_EQ(label->minimumSizeHint(), reference.minimumSizeHint());
                const QSize size = label->sizeHint() + QSize(30, 0);
                const QImage whole = drawnAt(*label, size);
                EXPECT_EQ(whole, drawnAt(reference, size));
                // The lower part alone, as a block scrolled half out of view is painted.
                const QRegion lower(QRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2));
                auto drawnIn = [&](QLabel& l) {
                    QImage image(size, QImage::Format_ARGB32_Premultiplied);
                    image.fill(Qt::white);
                    l.render(&image, lower.boundingRect().topLeft(), lower, QWidget::DrawChildren);
                    return image;
                };
                const QImage part = drawnIn(*label);
                EXPECT_EQ(part, drawnIn(reference));
                EXPECT_EQ(part.copy(lower.boundingRect()), whole.copy(lower.boundingRect())) << "the lines in view are all drawn";
            }
}

TEST(DocViews, ALabelWithTextSelectedShowsTheSelection) {
    // Once text is selected, or the label is clicked, QLabel draws it, the selection included.
    DocLabel label(QStringLiteral("Select the first words of this sentence, then copy them."));
    QLabel reference;
    likeLabel(reference, label);
    const QSize size(400, label.heightForWidth(400));
    const QImage before = drawnAt(label, size);
    label.setSelection(0, 10);
    reference.setSelection(0, 10);
    ASSERT_TRUE(label.hasSelectedText());
    const QImage selected = drawnAt(label, size);
    EXPECT_NE(selected, before) << "the selection shows";
    EXPECT_EQ(selected, drawnAt(reference, size));
    DocLabel clicked(label.text());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&clicked, &press);
    EXPECT_EQ(drawnAt(clicked, size), before) << "a label QLabel draws looks the same";
}

TEST(DocViews, APageIsAsWideAsItsViewAndAsTallAsItsBlocks) {
    // A few paragraphs fit the view: the page takes all of it. Many do not: the scroll bar shows
    // and the page takes the width beside it and the height its blocks need at that width.
    for (int paragraphs : {2, 80}) {
        DocPageScroll scroll;
        scroll.setAttribute(Qt::WA_DontShowOnScreen);
        scroll.resize(500, 400);
        scroll.show();
        std::vector<DocBlock> blocks;
        for (int i = 0; i < paragraphs; ++i)
            blocks.push_back(DocBlock::paragraph("Paragraph " + std::to_string(i) + " with words enough to wrap once or twice "
                                                 "when the page is no wider than five hundred points."));
        auto* view = new DocBlocksView(blocks, nullptr);
        scroll.setContent(view);
        ASSERT_TRUE(test::spinUntil([&] { return view->complete(); }, 10000));
        test::spinUntil([&] { return view->size() == QSize(scroll.viewport()->width(), std::max(view->heightForWidth(scroll.viewport()->width()), scroll.viewport()->height())); }, 5000);
        const int width = scroll.viewport()->width();
        const bool tall = paragraphs > 2;
        EXPECT_EQ(scroll.verticalScrollBar()->isVisible(), tall) << paragraphs;
        EXPECT_EQ(width, tall ? scroll.maximumViewportSize().width() - scroll.verticalScrollBar()->sizeHint().width()
                              : scroll.maximumViewportSize().width());
        EXPECT_EQ(view->width(), width) << paragraphs;
        EXPECT_EQ(view->height(), tall ? view->heightForWidth(width) : scroll.viewport()->height()) << paragraphs;
        if (tall) {
            // The last paragraph ends inside the page, where the scroll reaches.
            QWidget* last = view->blockWidgets().back();
            EXPECT_LE(last->mapTo(view, QPoint(0, last->height())).y(), view->height());
            EXPECT_EQ(scroll.verticalScrollBar()->maximum(), view->height() - scroll.viewport()->height());
        }
    }
}

TEST(DocViews, ALongSectionIsLaidOutBesideItsScrollBarFromItsFirstBlocks) {
    // Two hundred lines: the first blocks made fit the view, all of them do not. The page takes
    // the width beside the scroll bar from the first, so no block is laid out at the full width
    // and then again when the rest arrives.
    DocPageScroll scroll;
    scroll.setAttribute(Qt::WA_DontShowOnScreen);
    scroll.resize(500, 800);
    scroll.show();
    std::vector<DocBlock> blocks;
    for (int i = 0; i < 200; ++i) blocks.push_back(DocBlock::paragraph("p" + std::to_string(i)));
    auto* view = new DocBlocksView(blocks, nullptr);
    scroll.setContent(view);
    ASSERT_FALSE(view->complete());
    ASSERT_LT(view->heightForWidth(scroll.maximumViewportSize().width()), scroll.maximumViewportSize().height())
        << "the first blocks alone fit the view";
    const int beside = scroll.maximumViewportSize().width() - scroll.verticalScrollBar()->sizeHint().width();
    std::set<int> widths{view->width()};
    for (int turn = 0; turn < 2000 && !view->complete(); ++turn) {
        QCoreApplication::processEvents();
        widths.insert(view->width());
    }
    ASSERT_TRUE(view->complete());
    EXPECT_EQ(widths, std::set<int>{beside});
    EXPECT_TRUE(test::spinUntil([&] { return scroll.verticalScrollBar()->isVisible(); }, 5000));
    EXPECT_EQ(scroll.viewport()->width(), beside);
}

TEST(DocViews, ASectionsLeastHeightIsReachedAtEveryWidth) {
    // The height a section is sure to reach is never more than it takes once made, at a narrow or a
    // wide page, and not so little that it tells nothing (at least half the height at the widest).
    std::string code;
    for (int i = 0; i < 12; ++i) code += "let x" + std::to_string(i) + " = close\n";
    const std::vector<std::vector<DocBlock>> sections = {
        {DocBlock::paragraph("one line")},
        {DocBlock::heading(1, "Title", "t"), DocBlock::heading(2, "Part", "p"), DocBlock::heading(3, "Sub", "s"),
         DocBlock::heading(4, "Small", "m"), DocBlock::paragraph("text")},
        {DocBlock::code("qlm", code), DocBlock::code("text", "plain\nlines")},
        {tableOf({"a", "b"}, {{"1", "2"}, {"3", "4"}, {"5"}}), tableOf({}, {{"x"}})},
        {listOf(true, {{DocBlock::paragraph("a")}, {DocBlock::paragraph("b"), listOf(false, {{DocBlock::paragraph("c")}, {}})}, {}})},
        {DocBlock::paragraph(std::string(600, 'w') + " and a paragraph long enough to wrap at any page width we try here, "
                             "and then some more words so that it takes several lines"),
         DocBlock::paragraph("")},
    };
    for (size_t i = 0; i < sections.size(); ++i) {
        DocBlocksView view(sections[i]);
        view.finish();
        view.ensurePolished();
        // As a page measures it: blocks with no text to wrap have one height at every width.
        const auto heightAt = [&](int width) { return view.hasHeightForWidth() ? view.heightForWidth(width) : view.sizeHint().height(); };
        const int least = view.leastHeight();
        for (int width : {160, 500, 2000}) EXPECT_LE(least, heightAt(width)) << "section " << i << " at " << width;
        EXPECT_GE(2 * least, heightAt(2000)) << "section " << i;
    }
}

TEST(DocViews, ALongSectionShowsItsTopFirstAndTheRestInOrderAfter) {
    // 300 paragraphs, a list of 10 items after the 100th, and a heading after the 150th.
    std::vector<DocBlock> blocks;
    for (int i = 0; i < 300; ++i) {
        blocks.push_back(DocBlock::paragraph("p" + std::to_string(i)));
        if (i == 100) {
            std::vector<std::vector<DocBlock>> items;
            for (int k = 0; k < 10; ++k) items.push_back({DocBlock::paragraph("item" + std::to_string(k))});
            blocks.push_back(listOf(false, std::move(items)));
        }
        if (i == 150) blocks.push_back(DocBlock::heading(3, "Late", "late"));
    }
    const auto paragraphTexts = [](QWidget& w) {
        QStringList out;
        for (auto* l : w.findChildren<QLabel*>("docParagraph")) out << l->accessibleName();
        return out;
    };
    DocBlocksView view(blocks);
    EXPECT_EQ(DocBlocksView::count(blocks), 312u);
    EXPECT_FALSE(view.complete());
    const qsizetype first = paragraphTexts(view).size();
    EXPECT_EQ(first, qsizetype(DocBlocksView::shownFirst)) << "a screenful and a margin at once";
    QSignalSpy done(&view, &DocBlocksView::completed);

    // A heading beyond what is made comes at once, with a screenful after it.
    QWidget* late = view.heading("late");
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(static_cast<QLabel*>(late)->text(), "Late");
    EXPECT_FALSE(view.complete()) << "the rest still comes later";
    EXPECT_LT(paragraphTexts(view).size(), 310);
    EXPECT_EQ(view.heading("nowhere"), nullptr);

    ASSERT_TRUE(test::spinUntil([&] { return view.complete(); }, 5000));
    EXPECT_EQ(done.count(), 1);
    // Every block once, in the section's order, the list in its place.
    const QStringList texts = paragraphTexts(view);
    QStringList expected;
    for (int i = 0; i < 300; ++i) {
        expected << QString("p%1").arg(i);
        if (i == 100)
            for (int k = 0; k < 10; ++k) expected << QString("item%1").arg(k);
    }
    EXPECT_EQ(texts, expected);
    const std::vector<QWidget*> made = view.blockWidgets();
    ASSERT_EQ(made.size(), 302u);
    EXPECT_EQ(made[101]->objectName(), "docList");
    EXPECT_EQ(made[152], late);
}

TEST(DocViews, BlocksWeighWhatTheyCostToMake) {
    // A long paragraph weighs more; a list its blocks and one an item; a table is a label a cell and
    // a box; a code block one a line.
    const struct {
        DocBlock block;
        size_t weight;
    } cases[] = {
        {DocBlock::paragraph("p"), 1},
        {DocBlock::paragraph(std::string(2 * DocBlocksView::textCharsPerBlock, 'a')), 3},
        {DocBlock::heading(2, "H", "h"), 1},
        {listOf(false, {{DocBlock::paragraph("a")}, {DocBlock::paragraph("b"), DocBlock::paragraph("c")}}), 6},
        {listOf(false, {{tableOf({"x", "y"}, {{"1", "2"}})}}), 7},
        {tableOf({"a", "b"}, {{"1", "2"}, {"3", "4"}, {"5"}}), 8},
        {DocBlock::code("qlm", "one line"), 1},
        {DocBlock::code("qlm", std::string(16, '\n')), 1 + 16 / DocBlocksView::codeLinesPerBlock},
    };
    for (const auto& c : cases) EXPECT_EQ(DocBlocksView::weight(c.block), c.weight) << int(c.block.type);
}

TEST(DocViews, ASectionOfTablesShowsAsManyAtFirstAsTheirCellsAllow) {
    // Twenty tables of two columns and three rows: 9 each, so the first that reach the weight
    // shown at first are made with the view.
    std::vector<DocBlock> blocks;
    for (int i = 0; i < 20; ++i)
        blocks.push_back(tableOf({"h" + std::to_string(i), "v"}, {{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    DocBlocksView view(blocks);
    const auto headers = [](QWidget& w) {
        QStringList out;
        for (auto* t : w.findChildren<QWidget*>("docTable"))
            out << t->findChildren<QLabel*>().front()->accessibleName();
        return out;
    };
    QStringList first;
    for (size_t i = 0; i * 9 < DocBlocksView::shownFirst; ++i) first << QString("h%1").arg(i);
    EXPECT_EQ(headers(view), first);
    ASSERT_TRUE(test::spinUntil([&] { return view.complete(); }, 5000));
    QStringList all;
    for (int i = 0; i < 20; ++i) all << QString("h%1").arg(i);
    EXPECT_EQ(headers(view), all);
}

// A column of texts answers its size hint from its layout alone: the height its texts take at the
// hint's own width would lay each of them out at a width the page never gives it, and again when
// drawn at the width it has. Its height for a width is still its texts' height at that width.
TEST(DocViews, AColumnsSizeHintLaysNoTextOutAtAWidthItIsNotGiven) {
    struct Text : QWidget {
        mutable std::vector<int> asked;
        Text() {
            QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            policy.setHeightForWidth(true);
            setSizePolicy(policy);
        }
        bool hasHeightForWidth() const override { return true; }
        int heightForWidth(int width) const override {
            asked.push_back(width);
            return 12000 / std::max(width, 1);
        }
        QSize sizeHint() const override { return {200, 60}; }
    };
    DocColumn page;
    auto* pageColumn = new QVBoxLayout(&page);
    pageColumn->setContentsMargins(24, 24, 24, 24);
    auto* blocks = new DocColumn;
    auto* blocksColumn = new QVBoxLayout(blocks);
    blocksColumn->setContentsMargins(0, 0, 0, 0);
    auto* text = new Text;
    blocksColumn->addWidget(text);
    pageColumn->addWidget(blocks);

    EXPECT_EQ(page.sizeHint(), QSize(248, 108));
    EXPECT_TRUE(text->asked.empty()) << "the text was laid out at " << text->asked.front();
    EXPECT_EQ(page.heightForWidth(348), 40 + 48);
    ASSERT_FALSE(text->asked.empty());
    EXPECT_EQ(text->asked.back(), 300);
}

TEST(DocViews, NoBlocksTakeNoSpace) {
    DocBlocksView view({});
    EXPECT_EQ(view.sizeHint().height(), 0);
}

class HelpViews : public test::ShellTest {
protected:
    HelpWindow* loadedHelp() {
        auto* help = app->showHelp();
        EXPECT_TRUE(test::spinUntil([&] { return !help->model().topics().empty() || help->model().problem(); }, 60000));
        return help;
    }
    // The loaded help window shown off screen at 900 × 600.
    HelpWindow* shownHelp() {
        HelpWindow* help = loadedHelp();
        help->resize(900, 600);
        help->setAttribute(Qt::WA_DontShowOnScreen);
        help->show();
        return help;
    }
    // The help window shown at 1080 × 760 and its sidebar once every row has its place (the list
    // lays its rows out in batches between events).
    static QListWidget* laidOutSidebar(HelpWindow* help) {
        help->resize(1080, 760);
        help->show();
        QListWidget* list = help->sidebar();
        EXPECT_TRUE(test::spinUntil([&] { return list->count() > 0 && list->visualItemRect(list->item(list->count() - 1)).height() > 0; }, 10000));
        return list;
    }
    // Whether the page of the chosen section has taken the place of the page before.
    static bool pageInPlace(HelpWindow* help) {
        return help->blocks() && help->pageScroll()->widget()->isAncestorOf(help->blocks());
    }
    static QStringList rowTexts(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->data(Qt::UserRole + 1).toString();
        return out;
    }
    static QListWidgetItem* rowTitled(QListWidget* list, const QString& title) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole + 1).toString().contains(title)) return list->item(i);
        return nullptr;
    }
};

TEST_F(HelpViews, TheSidebarListsTheGuideTheReferenceAndTheExamples) {
    HelpWindow* help = loadedHelp();
    ASSERT_FALSE(help->model().problem());
    const QStringList rows = rowTexts(help->sidebar());
    ASSERT_GE(rows.indexOf("Your First Session"), 1) << "under Getting Started's header";
    EXPECT_EQ(rows.indexOf("Getting Started"), 0);
    EXPECT_GE(rows.indexOf("Examples"), 0);
    ASSERT_NE(rowTitled(help->sidebar(), "RSI(2) pullback"), nullptr);
    // The first section is shown once the reference is in.
    ASSERT_TRUE(help->model().selection());
    EXPECT_NE(help->blocks(), nullptr);

    // Choosing a row shows its page.
    help->sidebar()->itemClicked(rowTitled(help->sidebar(), "RSI(2) pullback"));
    auto* example = qobject_cast<ExampleDetail*>(help->pageContent());
    ASSERT_NE(example, nullptr);
    EXPECT_EQ(example->example().name, "rsi2_pullback");
    EXPECT_EQ(example->addButton(), nullptr);
    EXPECT_NE(example->findChild<QLabel*>("exampleNoProject"), nullptr);
}

TEST_F(HelpViews, AFragmentLinkOpensItsHeadingAndOtherSchemesStayClosed) {
    HelpWindow* help = loadedHelp();
    std::vector<QUrl> opened;
    help->openInBrowser = [&](const QUrl& url) { opened.push_back(url); };
    help->searchField()->setText("lockbox");
    EXPECT_FALSE(help->follow(QUrl("#the-lockbox")));
    EXPECT_EQ(help->model().selection(), kit::HelpItem::section("research", "the-lockbox"));
    EXPECT_TRUE(help->searchField()->text().isEmpty()) << "the search ends";
    ASSERT_NE(help->blocks(), nullptr);
    EXPECT_NE(help->blocks()->heading("the-lockbox"), nullptr);
    // A relative link with a path still leads to its fragment's heading; without one it goes nowhere.
    help->model().setSelection(kit::HelpItem::firstSession());
    EXPECT_FALSE(help->follow(QUrl("research.md#the-lockbox")));
    EXPECT_EQ(help->model().selection(), kit::HelpItem::section("research", "the-lockbox"));
    EXPECT_FALSE(help->follow(QUrl("research.md")));
    EXPECT_EQ(help->model().selection(), kit::HelpItem::section("research", "the-lockbox"));
    EXPECT_FALSE(help->follow(QUrl("file:///etc/passwd")));
    EXPECT_TRUE(help->follow(QUrl("https://example.com/x")));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(HelpViews, AHeadingFurtherDownIsScrolledToTheTop) {
    HelpWindow* help = shownHelp();
    // The last heading inside a section's page (a function of the language, say).
    std::optional<kit::HelpHeading> inside;
    for (const auto& h : kit::HelpHeading::all(help->model().topics()))
        if (h.anchor != h.section) inside = h;
    ASSERT_TRUE(inside);
    help->openAt(*inside);
    EXPECT_EQ(help->model().selection(), kit::HelpItem::section(inside->topic, inside->section));
    ASSERT_NE(help->blocks(), nullptr);
    auto* heading = help->blocks()->heading(inside->anchor);
    ASSERT_NE(heading, nullptr);
    // The page comes into view a few turns later and the scroll follows the heading there.
    QScrollBar* bar = help->pageScroll()->verticalScrollBar();
    auto headingTop = [&] { return heading->mapTo(help->pageScroll()->widget(), QPoint()).y(); };
    ASSERT_TRUE(test::spinUntil([&] {
        return help->pageScroll()->widget()->isAncestorOf(heading) && bar->value() > 0 &&
               bar->value() == std::min(headingTop(), bar->maximum());
    }, 10000));
    test::spinFor(100);  // and it stays there once the blocks below have their heights
    const int top = headingTop();
    EXPECT_GT(top, 600) << "far enough down to need the scroll";
    EXPECT_EQ(bar->value(), std::min(top, bar->maximum()));
    EXPECT_GT(bar->value(), 0);
}

// Watches widgets for being moved or resized.
class GeometryWatch : public QObject {
public:
    explicit GeometryWatch(const std::vector<QWidget*>& widgets) {
        for (QWidget* w : widgets) w->installEventFilter(this);
    }
    QStringList changes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            auto* w = static_cast<QWidget*>(watched);
            changes << QString("%1 %2 at %3,%4 %5x%6")
                           .arg(w->objectName())
                           .arg(event->type() == QEvent::Move ? "moved" : "resized")
                           .arg(w->x())
                           .arg(w->y())
                           .arg(w->width())
                           .arg(w->height());
        }
        return false;
    }
};

TEST_F(HelpViews, ALongPageGrowsBelowWithoutMovingOrSqueezingTheBlocksShown) {
    // The longest section is made a batch at a time once its page shows: the blocks already on
    // the page keep their places and heights at every turn, and the page grows to hold them all.
    HelpWindow* help = loadedHelp();
    help->resize(1000, 700);
    help->setAttribute(Qt::WA_DontShowOnScreen);
    help->show();
    const auto& topics = help->model().topics();
    std::optional<kit::HelpItem> longest;
    size_t most = 0;
    for (size_t t = 0; t < topics.size(); ++t)
        for (const auto& s : help->model().sections(t))
            if (const size_t n = DocBlocksView::count(s.blocks); n > most) {
                most = n;
                longest = kit::HelpItem::section(topics[t].id, s.id);
            }
    ASSERT_TRUE(longest);
    ASSERT_GT(most, DocBlocksView::shownFirst * 4) << "a section long enough to come in batches";
    help->model().setSelection(*longest);
    ASSERT_TRUE(test::spinUntil([&] { return help->blocks() && help->pageScroll()->widget()->isAncestorOf(help->blocks()); }, 10000));
    DocBlocksView* view = help->blocks();
    ASSERT_FALSE(view->complete());
    // A few turns more for the page to settle in its place (the page before going, the blocks
    // made meanwhile shown), then every block made so far, with what is inside it, is watched.
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    std::vector<QWidget*> shown;
    for (QWidget* block : view->blockWidgets()) {
        shown.push_back(block);
        for (QWidget* inner : block->findChildren<QWidget*>()) shown.push_back(inner);
    }
    ASSERT_FALSE(shown.empty());
    const size_t madeFirst = view->blockWidgets().size();
    GeometryWatch watch(shown);
    for (int turn = 0; turn < 2000 && !view->complete(); ++turn) {
        QCoreApplication::processEvents();
        ASSERT_TRUE(watch.changes.isEmpty()) << "turn " << turn << ": " << watch.changes.join("; ").toStdString();
    }
    ASSERT_TRUE(view->complete());
    EXPECT_GT(view->blockWidgets().size(), madeFirst);
    ASSERT_TRUE(test::spinUntil([&] { return help->pageScroll()->widget()->height() >= view->height(); }, 5000));
    EXPECT_TRUE(watch.changes.isEmpty()) << watch.changes.join("; ").toStdString();
    // The page holds every block: the last one ends inside it, where the scroll reaches.
    QWidget* last = view->blockWidgets().back();
    EXPECT_EQ(view->height(), view->heightForWidth(view->width()));
    EXPECT_LE(last->mapTo(help->pageScroll()->widget(), QPoint(0, last->height())).y(), help->pageScroll()->widget()->height());
}

TEST_F(HelpViews, EverySectionOfTheReferenceReachesItsLeastHeight) {
    // The page of a section sure to be taller than the view is laid out only beside the scroll bar:
    // that height must hold for every section of the reference the engine serves, at the width of
    // the page and at a narrow one.
    HelpWindow* help = loadedHelp();
    ASSERT_FALSE(help->model().topics().empty());
    size_t checked = 0;
    for (size_t t = 0; t < help->model().topics().size(); ++t)
        for (const auto& top : help->model().sections(t)) {
            std::vector<const kit::DocSection*> all{&top};
            for (const auto& child : top.children) all.push_back(&child);
            for (const auto* section : all) {
                DocBlocksView view(section->blocks);
                view.finish();
                view.ensurePolished();
                for (int width : {300, HelpWindow::pageWidth})
                    EXPECT_LE(view.leastHeight(), view.hasHeightForWidth() ? view.heightForWidth(width) : view.sizeHint().height())
                        << section->id << " at " << width;
                ++checked;
            }
        }
    EXPECT_GT(checked, 20u);
}

TEST_F(HelpViews, ASectionsPageTakesThePlaceOfThePageBeforeOnceItIsLaidOut) {
    HelpWindow* help = shownHelp();
    const auto& topics = help->model().topics();
    ASSERT_GE(topics.size(), 2u);
    auto inPlace = [&] { return pageInPlace(help); };
    help->model().setSelection(kit::HelpItem::section(topics[0].id, help->model().sections(0).front().id));
    ASSERT_TRUE(test::spinUntil(inPlace, 10000));
    QPointer<QWidget> before = help->pageScroll()->widget();
    QPointer<DocBlocksView> first = help->blocks();

    const auto& next = help->model().sections(1).front();
    help->model().setSelection(kit::HelpItem::section(topics[1].id, next.id));
    // The new page is made at once but the page before stays in view until it is laid out.
    ASSERT_NE(help->blocks(), nullptr);
    EXPECT_NE(help->blocks(), first.data());
    EXPECT_EQ(help->pageScroll()->widget(), before.data());
    EXPECT_TRUE(before->isVisible());
    EXPECT_FALSE(help->blocks()->isVisible());
    ASSERT_TRUE(test::spinUntil(inPlace, 10000));
    EXPECT_TRUE(help->blocks()->isVisible());
    EXPECT_EQ(help->pageScroll()->verticalScrollBar()->value(), 0);
    // Its blocks are the section's, in order, and the page before goes.
    ASSERT_TRUE(test::spinUntil([&] { return help->blocks()->complete() && !before; }, 10000));
    EXPECT_EQ(help->blocks()->blockWidgets().size(), next.blocks.size());
    EXPECT_FALSE(first);

    // A page chosen while another is still on its way replaces it: the last one chosen shows.
    help->model().setSelection(kit::HelpItem::section(topics[0].id, help->model().sections(0).front().id));
    help->model().setSelection(kit::HelpItem::section(topics[1].id, next.id));
    ASSERT_TRUE(test::spinUntil(inPlace, 10000));
    EXPECT_EQ(help->pageScroll()->widget()->findChildren<DocBlocksView*>().size(), 1u);
    EXPECT_EQ(help->model().selection(), kit::HelpItem::section(topics[1].id, next.id));
}

TEST_F(HelpViews, APageIsDrawnOnceAndNotAgainWhenThePageBeforeGoes) {
    // The page before is deleted a turn or two after the new one shows: that must not have the
    // window draw the new page all over again.
    HelpWindow* help = shownHelp();
    const auto& topics = help->model().topics();
    ASSERT_GE(topics.size(), 2u);
    auto inPlace = [&] { return pageInPlace(help); };
    help->model().setSelection(kit::HelpItem::section(topics[0].id, help->model().sections(0).front().id));
    ASSERT_TRUE(test::spinUntil([&] { return inPlace() && help->blocks()->complete(); }, 10000));
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    QPointer<QWidget> before = help->pageScroll()->widget();

    help->model().setSelection(kit::HelpItem::section(topics[1].id, help->model().sections(1).front().id));
    ASSERT_NE(help->blocks(), nullptr);
    ASSERT_FALSE(help->blocks()->blockWidgets().empty());
    QWidget* first = help->blocks()->blockWidgets().front();
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    first->installEventFilter(&counter);
    ASSERT_TRUE(test::spinUntil([&] { return inPlace() && counter.paints > 0 && !before; }, 10000));
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
}

TEST_F(HelpViews, ThePageKeysScrollThePageAfterAClickIntoItsText) {
    // A click into a paragraph or a code block gives that text the focus; the page's keys still
    // scroll the page, and the text keeps copying and Tab.
    HelpWindow* help = loadedHelp();
    help->resize(1000, 560);
    help->show();
    help->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    const auto& topics = help->model().topics();
    std::optional<kit::HelpItem> longest;
    size_t most = 0;
    for (size_t t = 0; t < topics.size(); ++t)
        for (const auto& s : help->model().sections(t))
            if (const size_t n = DocBlocksView::count(s.blocks);
                n > most && std::any_of(s.blocks.begin(), s.blocks.end(), [](const DocBlock& b) { return b.type == DocBlock::Type::code; })) {
                most = n;
                longest = kit::HelpItem::section(topics[t].id, s.id);
            }
    ASSERT_TRUE(longest);
    help->model().setSelection(*longest);
    ASSERT_TRUE(test::spinUntil([&] {
        return help->blocks() && help->pageScroll()->widget()->isAncestorOf(help->blocks()) && help->blocks()->complete();
    }, 10000));
    test::spinFor(50);
    QScrollArea* page = help->pageScroll();
    QScrollBar* bar = page->verticalScrollBar();
    ASSERT_GT(bar->maximum(), bar->pageStep()) << "a page more than two screens long";
    const int step = bar->pageStep();
    EXPECT_GT(step, page->viewport()->height() / 2) << "a page step is about the view's height";

    // A paragraph and a code block of the section.
    QWidget* paragraph = nullptr;
    for (auto* l : help->blocks()->findChildren<QLabel*>())
        if (!paragraph && (l->objectName() == "docParagraph" || l->objectName() == "docHeading")) paragraph = l;
    ASSERT_NE(paragraph, nullptr);
    std::vector<QWidget*> texts{paragraph};
    for (auto* code : help->blocks()->findChildren<CodeBlockView*>())
        if (texts.size() == 1) texts.push_back(code->label());
    ASSERT_EQ(texts.size(), 2u) << "a code block in the section";

    for (QWidget* text : texts) {
        SCOPED_TRACE(text->objectName().toStdString());
        bar->setValue(text->mapTo(page->widget(), QPoint()).y());
        QCoreApplication::processEvents();
        const QPoint inside = text->mapTo(page->viewport(), QPoint());
        const QPoint into(10, text->height() / 2);
        ASSERT_TRUE(page->viewport()->rect().contains(inside + into));
        QTest::mouseClick(text, Qt::LeftButton, {}, into);
        ASSERT_TRUE(test::spinUntil([&] { return QApplication::focusWidget() == text; }, 2000));

        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            int by;  // how far it scrolls, within the page's ends
        };
        constexpr int toEnd = std::numeric_limits<int>::max() / 2;
        for (const Key& k : std::vector<Key>{{Qt::Key_PageDown, {}, step},
                                             {Qt::Key_Space, {}, step},
                                             {Qt::Key_PageUp, {}, -step},
                                             {Qt::Key_Space, Qt::ShiftModifier, -step},
                                             {Qt::Key_Down, {}, bar->singleStep()},
                                             {Qt::Key_Up, {}, -bar->singleStep()},
                                             {Qt::Key_End, {}, toEnd},
                                             {Qt::Key_PageUp, {}, -step},
                                             {Qt::Key_Home, {}, -toEnd},
                                             {Qt::Key_End, Qt::ControlModifier, toEnd},
                                             {Qt::Key_Home, Qt::ControlModifier, -toEnd}}) {
            const int expected = std::clamp(bar->value() + k.by, 0, bar->maximum());
            QTest::keyClick(QApplication::focusWidget(), k.key, k.mods);
            EXPECT_EQ(bar->value(), expected) << "key " << QKeySequence(k.key | k.mods).toString().toStdString();
            EXPECT_EQ(QApplication::focusWidget(), text) << "the text keeps the focus";
        }
    }

    // The text still copies what is selected in it, and Tab still leaves it (a text with no link
    // to go to first).
    QLabel* label = nullptr;
    for (auto* l : help->blocks()->findChildren<QLabel*>())
        if (!label && l->objectName().startsWith("doc") && l->textFormat() == Qt::PlainText && (l->textInteractionFlags() & Qt::TextSelectableByMouse)) label = l;
    ASSERT_NE(label, nullptr);
    bar->setValue(std::min(label->mapTo(page->widget(), QPoint()).y(), bar->maximum()));
    QCoreApplication::processEvents();
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(10, label->height() / 2));
    ASSERT_TRUE(test::spinUntil([&] { return QApplication::focusWidget() == label; }, 2000));
    label->setSelection(0, 5);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), label->selectedText());
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), 5);
    const int before = bar->value();
    QTest::keyClick(label, Qt::Key_Tab);
    EXPECT_EQ(bar->value(), before);
    EXPECT_NE(QApplication::focusWidget(), label) << "Tab moves on";
}

// A subsection's row and a group's header are drawn in the secondary level, fainter than a
// section's row: measured on the list as drawn, light and dark.
TEST_F(HelpViews, SubsectionsAndHeadersAreFainterThanSections) {
    HelpWindow* help = loadedHelp();
    ASSERT_FALSE(help->model().problem());
    test::inLightAndDark([&](bool dark) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QListWidget* list = laidOutSidebar(help);
        ASSERT_GT(list->count(), 0);
        QListWidgetItem* section = nullptr;
        QListWidgetItem* child = nullptr;
        QListWidgetItem* header = nullptr;
        for (int i = 0; i < list->count() && !(section && child && header); ++i) {
            QListWidgetItem* row = list->item(i);
            const bool isChild = row->data(Qt::UserRole + 3).toBool();
            const bool isHeader = !(row->flags() & Qt::ItemIsSelectable);
            if (isHeader && !header) header = row;
            else if (isChild && !child) child = row;
            else if (!isHeader && !isChild && !section && i > 0 && !row->isSelected()) section = row;
        }
        ASSERT_TRUE(section && child && header);
        list->scrollToItem(child);
        QApplication::processEvents();
        const QColor base = list->viewport()->palette().color(QPalette::Base);
        auto ink = [&](QListWidgetItem* row) {
            // The list lays its rows out a screenful at a time: until the row's place is known.
            EXPECT_TRUE(test::spinUntil([&] {
                const QRect r = list->visualItemRect(row);
                return r.height() > 0 && list->viewport()->rect().contains(r);
            }, 5000));
            const QRect r = list->visualItemRect(row);
            const QImage image = list->grab().toImage().copy(r.translated(list->viewport()->pos()));
            double most = 1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) most = std::max(most, Palette::contrast(image.pixelColor(x, y), base));
            return most;
        };
        list->scrollToItem(child);
        QApplication::processEvents();
        const double childInk = ink(child);
        list->scrollToItem(section);
        QApplication::processEvents();
        const double sectionInk = ink(section);
        list->scrollToItem(header);
        QApplication::processEvents();
        const double headerInk = ink(header);
        EXPECT_GE(childInk, 3.0) << "still readable";
        EXPECT_LT(childInk, 0.8 * sectionInk);
        EXPECT_LT(headerInk, 0.8 * sectionInk);
    });
}

// The chosen row's title is drawn in the selection's text colour and, once another row is chosen,
// in the text colour again, light and dark: a row laid out once is drawn either way.
TEST_F(HelpViews, TheChosenRowTakesTheSelectionsTextColour) {
    HelpWindow* help = loadedHelp();
    ASSERT_FALSE(help->model().problem());
    test::inLightAndDark([&](bool dark) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QListWidget* list = laidOutSidebar(help);
        ASSERT_GT(list->count(), 0);
        std::vector<QListWidgetItem*> sections;
        for (int i = 0; i < list->count() && sections.size() < 2; ++i) {
            QListWidgetItem* row = list->item(i);
            if ((row->flags() & Qt::ItemIsSelectable) && !row->data(Qt::UserRole + 3).toBool()) sections.push_back(row);
        }
        ASSERT_EQ(sections.size(), 2u);
        // The colour of the row's text as drawn: of its pixels, the one furthest from the row's
        // ground (taken at the row's right end, where no text reaches).
        auto ink = [&](QListWidgetItem* row) {
            list->scrollToItem(row);
            QApplication::processEvents();
            const QRect r = list->visualItemRect(row);
            const QImage image = list->grab().toImage().copy(r.translated(list->viewport()->pos()));
            const QColor ground = image.pixelColor(image.width() - 3, image.height() / 2);
            QColor most = ground;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width() - 8; ++x)
                    if (Palette::contrast(image.pixelColor(x, y), ground) > Palette::contrast(most, ground)) most = image.pixelColor(x, y);
            return most;
        };
        auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) <= 40 && std::abs(a.green() - b.green()) <= 40 && std::abs(a.blue() - b.blue()) <= 40;
        };
        const QPalette palette = list->palette();
        list->setCurrentItem(sections[0]);
        QApplication::processEvents();
        ASSERT_TRUE(sections[0]->isSelected());
        QColor drawn = ink(sections[0]);
        EXPECT_TRUE(near(drawn, palette.color(QPalette::HighlightedText))) << drawn.name().toStdString();
        list->setCurrentItem(sections[1]);
        QApplication::processEvents();
        ASSERT_FALSE(sections[0]->isSelected());
        drawn = ink(sections[0]);
        EXPECT_TRUE(near(drawn, palette.color(QPalette::Text))) << drawn.name().toStdString();
        drawn = ink(sections[1]);
        EXPECT_TRUE(near(drawn, palette.color(QPalette::HighlightedText))) << drawn.name().toStdString();
    });
}

// Placed without its sidebar (as the first-session guide places it) while the search field has
// the focus from a click, the window hands the focus to the page without ringing it: the keyboard
// did not move it there.
TEST_F(HelpViews, HidingTheSidebarWithTheFocusInItRingsNothing) {
    HelpWindow* help = loadedHelp();
    help->model().setDetailOnly(false);
    help->show();
    help->activateWindow();
    ASSERT_TRUE(test::spinUntil([&] { return help->isActiveWindow(); }));
    help->searchField()->clearFocus();
    help->searchField()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(help->searchField()->hasFocus());
    ASSERT_TRUE(!FocusRing::of(help) || !FocusRing::of(help)->isVisible()) << "a click rings nothing";
    help->model().setDetailOnly(true);
    test::spinUntil([] { return false; }, 200);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus->isVisible()) << "the focus is on something shown";
    const FocusRing* ring = FocusRing::of(help);
    EXPECT_TRUE(!ring || !ring->isVisible()) << "a ring around " << focus->metaObject()->className();
    help->model().setDetailOnly(false);
}

// After the first session's guide placed the window without its sidebar, asking for help by name
// (the Help menu's "Quillmar Help", or its search's "Show All Help Topics", whose results live in
// the sidebar) shows the sidebar again.
TEST_F(HelpViews, HelpAskedForFromTheMenuShowsTheSidebarAgain) {
    HelpWindow* help = loadedHelp();
    ASSERT_FALSE(help->model().problem());
    help->show();
    help->model().setDetailOnly(true);
    ASSERT_FALSE(help->sidebarShown());
    app->perform(kit::Command::help, nullptr);
    EXPECT_TRUE(help->sidebarShown());

    help->model().setDetailOnly(true);
    auto* welcome = app->showWelcome();
    QMenu* menu = MenuBar::of(*welcome)->menu("Help");
    ASSERT_NE(menu, nullptr);
    auto* search = menu->findChild<HelpMenuSearch*>();
    ASSERT_NE(search, nullptr);
    search->setText(QStringLiteral("lockbox"));
    search->showAll();
    EXPECT_TRUE(help->sidebarShown());
    EXPECT_TRUE(test::spinUntil([&] { return help->sidebar()->isVisible() && help->sidebar()->count() > 0; }));
}

// The help window's menus hold what every window's hold: their items come in once the window is
// first drawn, or at once when an item or a menu is asked for before then.
TEST_F(HelpViews, TheWindowsMenusHaveEveryWindowsItems) {
    auto itemsOf = [](QMainWindow& window) {
        std::map<QString, QStringList> items;
        for (QAction* title : window.menuBar()->actions())
            if (QMenu* menu = title->menu())
                for (QAction* item : menu->actions()) items[title->text()] << (item->isSeparator() ? QStringLiteral("—") : item->text());
        return items;
    };
    auto* welcome = app->showWelcome();
    const auto every = itemsOf(*welcome);
    ASSERT_GE(every.size(), 5u);

    HelpWindow* help = app->showHelp();
    EXPECT_EQ(help->menuBar()->actions().size(), welcome->menuBar()->actions().size()) << "every title at once";
    ASSERT_TRUE(test::spinUntil([&] { return itemsOf(*help) == every; }, 5000));
    EXPECT_TRUE(help->isVisible());
    help->close();
    delete help;

    help = app->showHelp();
    QAction* close = MenuBar::of(*help)->action(kit::Command::closeWindow);
    ASSERT_NE(close, nullptr) << "asked for before the window is drawn";
    EXPECT_FALSE(close->shortcuts().isEmpty());
    EXPECT_EQ(itemsOf(*help), every);
}

// On a large screen the sidebar's rows are drawn once the window has settled: the list is not
// left blank above its scroll bar.
TEST_F(HelpViews, OnALargeScreenTheSidebarShowsItsRows) {
    HelpWindow* help = loadedHelp();
    ASSERT_FALSE(help->model().problem());
    for (int height : {1080, 2000}) {
        SCOPED_TRACE(height);
        help->resize(1920, height);
        help->show();
        QListWidget* list = help->sidebar();
        test::spinFor(1500);
        const QImage image = list->grab().toImage();
        const QColor base = list->viewport()->palette().color(QPalette::Base);
        // The top rows' band of the list, inside its frame and left of the scroll bar.
        const QRect band(list->viewport()->pos() + QPoint(4, 2), QSize(120, 200));
        double most = 1;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x) most = std::max(most, Palette::contrast(image.pixelColor(x, y), base));
        EXPECT_GE(most, 4.5) << "no row is drawn";
    }
}

TEST_F(HelpViews, SearchingListsResultsOrSaysThereAreNone) {
    HelpWindow* help = loadedHelp();
    help->searchField()->setText("walk forward");
    EXPECT_GT(help->sidebar()->count(), 0);
    EXPECT_TRUE(help->noResults()->isHidden());
    EXPECT_FALSE(help->sidebar()->item(0)->data(Qt::UserRole + 2).toString().isEmpty()) << "each result says where it is";
    help->searchField()->setText("zzqqxxnothing");
    EXPECT_EQ(help->sidebar()->count(), 0);
    EXPECT_FALSE(help->noResults()->isHidden());
    EXPECT_EQ(help->noResults()->text(), "No Results for \u201czzqqxxnothing\u201d");
    help->searchField()->setText("   ");
    EXPECT_GE(rowTexts(help->sidebar()).indexOf("Your First Session"), 0) << "blank text lists the reference";
}

// A narrow window takes its width from the sidebar before the page, down to the sidebar's least
// width, and gives it back when widened: at the least window the page gains what the sidebar gives.
TEST_F(HelpViews, ANarrowWindowTakesItsWidthFromTheSidebarFirst) {
    HelpWindow* help = shownHelp();
    QWidget* side = help->searchField()->parentWidget();
    std::map<int, std::pair<int, int>> widths;  // window width: sidebar, page
    for (int width : {1080, HelpWindow::sidebarMinimumWidth, 760, 1080}) {
        help->resize(width, 700);
        test::spinFor(100);
        widths[width] = {side->width(), help->pageScroll()->width()};
        EXPECT_NEAR(side->width() + help->pageScroll()->width(), width, 10) << "the two columns fill the window";
    }
    EXPECT_EQ(widths[1080].first, HelpWindow::sidebarWidth) << "widened again, the sidebar has its width back";
    EXPECT_EQ(widths[HelpWindow::sidebarMinimumWidth].first, HelpWindow::sidebarLeastWidth);
    EXPECT_GE(widths[HelpWindow::sidebarMinimumWidth].second, HelpWindow::sidebarMinimumWidth - HelpWindow::sidebarLeastWidth - 8);
    // Between the two the page keeps the least window's width without a sidebar.
    EXPECT_GE(widths[760].second, HelpWindow::detailMinimumWidth - 8);
    EXPECT_GT(widths[760].first, HelpWindow::sidebarLeastWidth);
    EXPECT_LT(widths[760].first, HelpWindow::sidebarWidth);
}

TEST_F(HelpViews, WithoutItsSidebarTheWindowNarrowsFurther) {
    HelpWindow* help = app->showHelp();
    EXPECT_EQ(help->minimumWidth(), HelpWindow::sidebarMinimumWidth);
    help->model().setDetailOnly(true);
    EXPECT_FALSE(help->sidebarShown());
    EXPECT_EQ(help->minimumWidth(), HelpWindow::detailMinimumWidth);
}

// The add button shows the plus symbol in the button's text colour, as the window's other symbols
// are drawn: no coloured picture from the desktop's icon theme.
TEST_F(HelpViews, TheAddButtonShowsAPlainPlus) {
    auto alpha = project("Alpha");
    auto* window = app->showProject(alpha);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return window->project()->hasStarted(); }, 60000));
    HelpWindow* help = loadedHelp();
    help->model().setSelection(kit::HelpItem::example("ma_trend"));
    auto* example = qobject_cast<ExampleDetail*>(help->pageContent());
    ASSERT_NE(example, nullptr);
    QPushButton* add = example->addButton();
    ASSERT_NE(add, nullptr);
    const QImage icon = add->icon().pixmap(16).toImage();
    const QColor text = add->palette().color(QPalette::ButtonText);
    int drawn = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QColor c = icon.pixelColor(x, y);
            if (c.alpha() < 128) continue;
            ++drawn;
            EXPECT_LE(std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) + std::abs(c.blue() - text.blue()), 60)
                << "a pixel of another colour at " << x << "," << y;
        }
    EXPECT_GT(drawn, 4) << "a symbol is drawn";
    // A plus: its strokes cross at the middle, and its corners are empty.
    EXPECT_GE(icon.pixelColor(icon.width() / 2, icon.height() / 2).alpha(), 128);
    EXPECT_LT(icon.pixelColor(1, 1).alpha(), 128);
}

TEST_F(HelpViews, AnExampleIsAddedToTheProjectOpenedLastUnderAFreeName) {
    auto alpha = project("Alpha");
    auto beta = project("Beta");
    ASSERT_NE(app->showProject(alpha), nullptr);
    auto* betaWindow = app->showProject(beta);
    ASSERT_NE(betaWindow, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return betaWindow->project()->hasStarted(); }, 60000));
    HelpWindow* help = loadedHelp();
    help->model().setSelection(kit::HelpItem::example("ma_trend"));
    auto* example = qobject_cast<ExampleDetail*>(help->pageContent());
    ASSERT_NE(example, nullptr);
    ASSERT_NE(example->addButton(), nullptr);
    EXPECT_EQ(example->addButton()->text(), "Add to \u201cBeta\u201d");
    example->addButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return example->added().has_value() || example->failure().has_value(); }));
    EXPECT_FALSE(example->failure()) << example->failure()->toStdString();
    EXPECT_TRUE(std::filesystem::exists(beta / "ma_trend.qlm"));
    example->addButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return std::filesystem::exists(beta / "ma_trend 2.qlm"); }));
    ASSERT_TRUE(test::spinUntil([&] { return example->addedLabel() && example->addedLabel()->text().endsWith("2.qlm"); }));
    EXPECT_EQ(example->addedLabel()->text(), "\u2713 Added as ma_trend 2.qlm");
    EXPECT_FALSE(std::filesystem::exists(alpha / "ma_trend.qlm"));
    // Closing Beta makes Alpha the target.
    betaWindow->close();
    test::spinFor(50);
    ASSERT_NE(example->addButton(), nullptr);
    EXPECT_EQ(example->addButton()->text(), "Add to \u201cAlpha\u201d");
}

TEST_F(HelpViews, AnExampleNamingWhatTheDataLacksIsFittedInTheProjectsSheet) {
    const std::filesystem::path folder = home() / "Projects" / "Sample";
    auto made = app->model().createSampleProject(folder);
    ASSERT_TRUE(test::spinUntil([&] { return made.isFinished(); }, 300000));
    ProjectWindow* window = app->showProject(made.result());
    ASSERT_NE(window, nullptr);
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    kit::ProjectModel& m = *window->session()->model();
    ASSERT_TRUE(test::spinUntil([&] { return m.projectData().openData().has_value(); }, 120000));

    // An index and a ticker the sample data doesn't have.
    const kit::ExampleScript lacking("Fitted", "language 1\nstrategy \"Fitted rotation\" {\n"
                                               "  universe   members(\"NOPE100\")\n"
                                               "  up         close(\"ZZQX\") > sma(close(\"ZZQX\"), 50)\n"
                                               "  enter long when up\n  fill       next_open\n}\n");
    ExampleDetail detail(*app, lacking);
    ASSERT_NE(detail.addButton(), nullptr);
    const size_t before = m.scripts().size();
    detail.addButton()->click();
    ExampleFitSheet* sheet = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (sheet = ExampleFitSheet::shown(window)) != nullptr; }, 60000));
    EXPECT_FALSE(detail.failure());
    EXPECT_FALSE(detail.added()) << "nothing is written while the sheet asks";
    EXPECT_EQ(m.scripts().size(), before);
    EXPECT_FALSE(std::filesystem::exists(m.folder() / "Fitted.qlm"));
    ASSERT_NE(sheet->indexPicker("NOPE100"), nullptr);
    ASSERT_NE(sheet->tickerField("ZZQX"), nullptr);

    // Added from the sheet as written: the help page notes the script.
    sheet->addAsWrittenButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return detail.added().has_value(); }));
    EXPECT_EQ(*detail.added(), "Fitted.qlm");
    ASSERT_NE(detail.addedLabel(), nullptr);
    EXPECT_EQ(detail.addedLabel()->text(), "\u2713 Added as Fitted.qlm");
    EXPECT_EQ(core::readFile(m.folder() / "Fitted.qlm"), lacking.source.toStdString());
}

TEST_F(HelpViews, WithoutASampleProjectOnlyOpeningItAndOwnDataCanBeShown) {
    HelpWindow* help = app->showHelp();
    help->model().setSelection(kit::HelpItem::firstSession());
    auto* page = qobject_cast<FirstSessionPage*>(help->pageContent());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->rows().size(), 7u);
    EXPECT_TRUE(page->rows()[0].next);
    for (const auto& row : page->rows()) {
        const bool canShow = row.step == FirstSessionStep::sample || row.step == FirstSessionStep::data;
        QPushButton* button = page->showMeButton(row.step);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->isEnabled(), canShow) << row.number;
        EXPECT_EQ(button->toolTip(), canShow ? "Do this step in the sample project" : "Open the sample project first");
        EXPECT_FALSE(row.done);
    }
    EXPECT_EQ(page->rows()[1].accessibleName(), "Step 2: Run a script");
    EXPECT_FALSE(page->showsFinished());

    // "Bring your own data" opens the data library and the help at importing.
    ASSERT_TRUE(test::spinUntil([&] { return !help->model().topics().empty(); }, 60000));
    EXPECT_EQ(help->pageContent(), page) << "the guide stays as it was when the reference arrives";
    page->showMeButton(FirstSessionStep::data)->click();
    EXPECT_NE(app->dataLibraryWindow(), nullptr);
    EXPECT_EQ(help->model().selection(), kit::HelpItem::section("import", "your-own-data"));
}

TEST_F(HelpViews, NotedStepsAreCheckedAndTheLastOneEndsTheSession) {
    HelpWindow* help = app->showHelp();
    help->model().setSelection(kit::HelpItem::firstSession());
    for (auto step : kit::allFirstSessionSteps)
        if (step != FirstSessionStep::data) app->model().firstSession().note(step);
    test::spinFor(20);
    auto* page = qobject_cast<FirstSessionPage*>(help->pageContent());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->rows()[0].done);
    EXPECT_EQ(page->rows()[0].accessibleName(), "Step 1: Open the sample project, done");
    EXPECT_TRUE(page->rows()[6].next);
    EXPECT_FALSE(page->showsFinished());
    app->model().firstSession().note(FirstSessionStep::data);
    EXPECT_TRUE(test::spinUntil([&] { return page->showsFinished(); }, 5000));
    for (const auto& row : page->rows()) EXPECT_TRUE(row.done && !row.next);
    EXPECT_TRUE(page->showsFinished());
}

TEST_F(HelpViews, TheSampleOpensTheGuideAndShowMeRunsAndShowsATrade) {
    auto* welcome = app->showWelcome();
    app->perform(kit::Command::createSampleProject, welcome);
    ASSERT_TRUE(test::spinUntil([&] { return !app->projectWindows().empty(); }, 180000));
    HelpWindow* help = app->showHelp();
    ASSERT_TRUE(test::spinUntil([&] { return help->model().selection() == kit::HelpItem::firstSession(); }, 60000));
    auto* page = qobject_cast<FirstSessionPage*>(help->pageContent());
    ASSERT_NE(page, nullptr);
    ProjectWindow* window = app->projectWindows().front();
    ASSERT_TRUE(test::spinUntil([&] { return window->project()->hasStarted(); }, 60000));
    EXPECT_TRUE(test::spinUntil([&] { return page->rows()[0].done; }, 5000));
    EXPECT_TRUE(page->rows()[1].next);
    EXPECT_TRUE(page->showMeButton(FirstSessionStep::trade)->isEnabled());

    auto* link = dynamic_cast<kit::ProjectLink*>(window->project());
    ASSERT_NE(link, nullptr);
    kit::ProjectModel& model = link->model();
    model.runPanel().setMode(kit::PanelMode::optimize);
    page->showMeButton(FirstSessionStep::run)->click();
    EXPECT_EQ(model.runPanel().mode(), kit::PanelMode::run);
    ASSERT_TRUE(model.selectedScript());
    EXPECT_EQ(model.selectedScript()->name(), "rsi2_pullback");
    ASSERT_TRUE(test::spinUntil([&] { return !model.runs().empty() && runPicked(model); }, 300000));
    ASSERT_TRUE(test::spinUntil([&] { return page->rows()[1].done; }, 5000));
    EXPECT_TRUE(app->model().firstSession().isNoted(FirstSessionStep::run));
    EXPECT_TRUE(page->rows()[2].next);

    page->showMeButton(FirstSessionStep::trade)->click();
    EXPECT_EQ(model.tabs().runTab(), kit::RunTab::trades);
    EXPECT_TRUE(model.selectedRun());
    // The page marks the step once the project tells it the trade is shown.
    EXPECT_TRUE(test::spinUntil([&] { return page->rows()[2].done; }, 5000));
    EXPECT_FALSE(page->failure());

    // Another project opened later is not the one placed beside the guide.
    auto* other = app->showProject(project("Other"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(FirstSessionPage::sampleWindow(*app), window);
    other->close();
    window->close();
}

TEST_F(HelpViews, TheGuideStandsBesideTheProjectAndDropsItsSidebarWhenNarrow) {
    QWidget project, helpWindow;
    kit::HelpModel& model = app->model().helpModel();
    ASSERT_TRUE(FirstSessionPage::arrange(project, helpWindow, model, QRect(0, 0, 1920, 1080)));
    EXPECT_EQ(helpWindow.geometry(), QRect(1280, 0, 640, 1080));
    EXPECT_EQ(project.geometry(), QRect(0, 0, 1280, 1080));
    EXPECT_FALSE(model.detailOnly()) << "640 points hold the sidebar";
    ASSERT_TRUE(FirstSessionPage::arrange(project, helpWindow, model, QRect(0, 25, 1440, 875)));
    EXPECT_EQ(helpWindow.geometry(), QRect(893, 25, 547, 875));
    EXPECT_TRUE(model.detailOnly());
    model.setDetailOnly(false);
    QWidget small, smallHelp;
    small.setGeometry(5, 5, 300, 200);
    EXPECT_FALSE(FirstSessionPage::arrange(small, smallHelp, model, QRect(0, 0, 900, 700)));
    EXPECT_EQ(small.geometry(), QRect(5, 5, 300, 200)) << "too narrow for both: nothing moves";
    EXPECT_FALSE(model.detailOnly());
}

}  // namespace

// A search result's second line, where the hit lies, is drawn in the caption style but never
// smaller than the least legible size: its capitals stand as tall as that size's.
TEST_F(HelpViews, ASearchResultsPlaceIsDrawnAtALegibleSize) {
    HelpWindow* help = shownHelp();
    ASSERT_FALSE(help->model().problem());
    help->searchField()->setText("walk forward");
    QApplication::processEvents();
    QListWidget* list = help->results();
    QListWidgetItem* row = rowTitled(list, "Walk-forward");
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(row->data(Qt::UserRole + 2).toString().isEmpty()) << "a result with its place under it";
    list->scrollToItem(row);
    QApplication::processEvents();
    const QRect box = list->visualItemRect(row);
    const QImage shot = list->viewport()->grab().toImage();
    const QColor ground = list->palette().color(QPalette::Base);
    // The rows of pixels with ink, gathered into the lines of text they make.
    std::vector<std::pair<int, int>> lines;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        bool ink = false;
        for (int x = box.left(); x <= box.right() && !ink; ++x) {
            const QColor c = shot.pixelColor(x, y);
            ink = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 90;
        }
        if (!ink) continue;
        if (!lines.empty() && lines.back().second == y - 1) lines.back().second = y;
        else lines.push_back({y, y});
    }
    ASSERT_EQ(lines.size(), 2u) << "the title, then its place";
    const int placeInk = lines[1].second - lines[1].first + 1;
    QFont least = Fonts::style(TextStyle::caption);
    least.setPointSizeF(Fonts::minimumPoints);
    EXPECT_GE(placeInk, QFontMetrics(least).capHeight()) << "the place's capitals are smaller than the least legible size's";
}
