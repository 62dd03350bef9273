// What a user sees and does with the design system's widgets: texts, colours by role, copying,
// selecting, dragging the split line, narrowing a path bar, dropping files.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QTest>
#include <QLineEdit>
#include <QMenuBar>
#include <QMainWindow>
#include <algorithm>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "app/Design/AdaptiveColumns.h"
#include "app/Design/Bars.h"
#include "app/Design/Callout.h"
#include "app/Design/DesignStyle.h"
#include "app/Design/FocusRing.h"
#include "app/Design/FolderDrop.h"
#include "app/Design/Fonts.h"
#include "app/Design/Inspector.h"
#include "app/Design/MetricTable.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "support/SpinUntil.h"
#include "app/Design/SelectorBar.h"
#include "app/Design/SignedValue.h"
#include "app/Design/FigureList.h"
#include "app/Design/Tag.h"
#include "app/Design/Unavailable.h"
#include "app/Design/VerticalSplit.h"
#include "app/Design/ViewCommands.h"
#include "support/DrawnText.h"
#include "support/SampleRun.h"

using namespace qm::app;
using qm::kit::MetricRow;
using qm::kit::Tone;

namespace {

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(30, 30, 30));
    p.setColor(QPalette::WindowText, QColor(240, 240, 240));
    return p;
}

// A pointer event at a global position (the pointer's own place on screen, whatever moves under it).
void mouse(QWidget* w, QEvent::Type type, QPointF global, Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent e(type, w->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QAction* actionNamed(QWidget* w, const QString& text) {
    for (QAction* a : w->actions())
        if (a->text() == text) return a;
    return nullptr;
}

}  // namespace

TEST(Palette, ResolvesPairsByAppearance) {
    const QPalette light;  // the default is light
    EXPECT_FALSE(Palette::isDark(light));
    EXPECT_TRUE(Palette::isDark(darkPalette()));
    EXPECT_EQ(Palette::warningInk(light), QColor(0x9A, 0x5B, 0x00));
    EXPECT_EQ(Palette::warningInk(darkPalette()), QColor(0xFF, 0xB3, 0x40));
    EXPECT_EQ(Palette::gainInk(darkPalette()), Palette::accentInk(darkPalette()));
    // The text levels are the window text at 100, 55, 35 and 15 %.
    EXPECT_NEAR(Palette::secondary(light).alphaF(), 0.55, 0.01);
    EXPECT_NEAR(Palette::tertiary(light).alphaF(), 0.35, 0.01);
    EXPECT_NEAR(Palette::quaternary(light).alphaF(), 0.15, 0.01);
    EXPECT_EQ(Palette::accent(light), light.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(Palette::diverging(0, true).second, QColor(Qt::white));
}

// Every style is the desktop's font scaled as 15, 13, 13, 12, 11, 10 and 10 are to 13, and none
// is set under the least legible size: on a small desktop font the small styles stop there while
// the larger ones keep scaling.
TEST(Fonts, StylesScaleTheDesktopFontAndFiguresShareDigitWidths) {
    const QFont desktop = QApplication::font();
    const std::pair<TextStyle, double> styles[] = {{TextStyle::title3, 15},   {TextStyle::headline, 13},
                                                   {TextStyle::body, 13},     {TextStyle::callout, 12},
                                                   {TextStyle::subheadline, 11}, {TextStyle::caption, 10},
                                                   {TextStyle::caption2, 10}};
    for (const double points : {6.0, 9.0, 10.0, 13.0, 16.0}) {
        QFont base = desktop;
        base.setPointSizeF(points);
        QApplication::setFont(base);
        for (const auto& [style, size] : styles)
            EXPECT_NEAR(Fonts::style(style).pointSizeF(), std::max(Fonts::minimumPoints, points * size / 13.0), 1e-6)
                << "desktop " << points << ", style " << int(style);
    }
    QApplication::setFont(desktop);
    EXPECT_EQ(Fonts::sectionTitle().weight(), QFont::Bold);
    EXPECT_EQ(Fonts::pageTitle().weight(), QFont::DemiBold);
    EXPECT_TRUE(Fonts::digitsShareAdvance(Fonts::figures(QApplication::font())));
}

TEST(SignedValue, TonesAndSelection) {
    QWidget host;
    auto* gain = new SignedValue(QStringLiteral("+5.0%"), Tone::gain, &host);
    EXPECT_EQ(gain->ink(), Palette::gainInk(host.palette()));
    gain->setEmphasised(true);
    EXPECT_EQ(gain->ink(), host.palette().color(QPalette::HighlightedText));
    auto* missing = new SignedValue(QStringLiteral("\u2014"), Tone::missing, &host);
    EXPECT_EQ(missing->ink(), Palette::tertiary(host.palette()));
    auto* plain = new SignedValue(QStringLiteral("12"), Tone::neutral, &host);
    EXPECT_EQ(plain->ink(), host.palette().color(QPalette::WindowText));
}

// A value with room beside the longest label stays on one line at the list's right edge, however
// much shorter the other values are: its drawn ink is one band, as tall as a line.
TEST(FigureList, AValueWithRoomStaysOnOneLine) {
    const QString value = QStringLiteral("24 ($684,393 beyond)");
    QWidget page;
    page.setAttribute(Qt::WA_DontShowOnScreen);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* list = new FigureList({{QStringLiteral("Matched"), QStringLiteral("24"), Tone::neutral, std::nullopt},
                                 {QStringLiteral("Larger than ordered"), value, Tone::neutral, std::nullopt},
                                 {QStringLiteral("Sold late"), QStringLiteral("None"), Tone::neutral, std::nullopt}},
                                &page);
    list->setMaximumWidth(440);
    column->addWidget(list);
    column->addStretch(1);
    page.resize(1200, 300);
    page.show();
    QApplication::processEvents();
    QApplication::processEvents();
    const QFontMetrics metrics(list->valueAt(1)->font());
    ASSERT_LT(metrics.horizontalAdvance(value) + metrics.horizontalAdvance(QStringLiteral("Larger than ordered")) + 12,
              list->width());
    const QImage image = list->grab().toImage();
    const QColor ground = image.pixelColor(image.width() - 1, image.height() - 1);
    SignedValue* shown = list->valueAt(1);
    const QRect box(shown->mapTo(list, QPoint(0, 0)), shown->size());
    int bands = 0, top = -1, bottom = -1, right = -1;
    bool inBand = false;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        bool any = false;
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 90) {
                any = true;
                right = std::max(right, x);
            }
        }
        if (any && !inBand) ++bands;
        if (any) {
            if (top < 0) top = y;
            bottom = y;
        }
        inBand = any;
    }
    EXPECT_EQ(bands, 1);
    EXPECT_LE(bottom - top + 1, metrics.height());
    EXPECT_GE(right, list->width() - 3);
}

// A figure list in a column narrower than a value's text: the value goes on over as many lines as
// it takes, every line drawn whole inside the list and ending at its right edge, the short values
// beside it still on one line at that edge, each row's value clear of its label.
TEST(FigureList, AValueLongerThanItsRoomWrapsInsteadOfLosingItsStart) {
    const QString sentence = QStringLiteral("25 trials, 24 in this search and 1 tried before (about 3 independent)");
    for (int width : {340, 260}) {
        SCOPED_TRACE(width);
        QWidget page;
        page.setAttribute(Qt::WA_DontShowOnScreen);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(0, 0, 0, 0);
        auto* list = new FigureList({{QStringLiteral("Trials"), sentence, Tone::neutral, std::nullopt},
                                      {QStringLiteral("Effective trials"), QStringLiteral("3.4"), Tone::neutral, std::nullopt}},
                                     &page);
        column->addWidget(list);
        column->addStretch(1);
        page.resize(width, 300);
        page.show();
        QApplication::processEvents();
        ASSERT_LE(list->width(), width);
        const QImage image = list->grab().toImage();
        const QColor ground = image.pixelColor(image.width() - 1, image.height() - 1);
        auto inked = [&](int x, int y) {
            const QColor c = image.pixelColor(x, y);
            return std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 90;
        };
        SignedValue* value = list->valueAt(0);
        const QRect box(value->mapTo(list, QPoint(0, 0)), value->size());
        ASSERT_LE(box.right(), list->width() - 1);
        // The lines the sentence takes at its box's width, and the bands of ink drawn in the box.
        const QFontMetrics metrics(value->font());
        const QRect wrapped = metrics.boundingRect(QRect(0, 0, box.width(), 0), Qt::TextWordWrap, sentence);
        EXPECT_LE(wrapped.width(), box.width());
        const int lines = wrapped.height() / metrics.lineSpacing();
        EXPECT_GE(lines, 2);
        int bands = 0, left = box.right() + 1, right = -1;
        bool inBand = false;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            bool any = false;
            for (int x = box.left(); x <= box.right(); ++x)
                if (inked(x, y)) {
                    any = true;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            if (any && !inBand) ++bands;
            inBand = any;
        }
        EXPECT_EQ(bands, lines);
        // Nothing cut at the box's left edge, the last character at the list's right edge.
        EXPECT_GT(left, box.left());
        EXPECT_GE(right, list->width() - 4);
        // The row's label is drawn in full before the value begins.
        auto* label = list->findChildren<QLabel*>().first();
        for (auto* l : list->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("Trials")) label = l;
        EXPECT_GE(label->width(), label->sizeHint().width());
        EXPECT_LT(label->geometry().right(), left);
        // ... on the line of the value's first: their first rows of ink level, within a pixel.
        auto firstInk = [&](const QRect& r) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (inked(x, y)) return y;
            return -1;
        };
        const int labelTop = firstInk(label->geometry()), valueTop = firstInk(box);
        ASSERT_GE(labelTop, 0);
        EXPECT_NEAR(labelTop, valueTop, 1);
        // The short value keeps one line at the same right edge.
        SignedValue* shortValue = list->valueAt(1);
        EXPECT_LE(shortValue->height(), metrics.lineSpacing() + 2);
        EXPECT_GE(shortValue->geometry().right(), list->width() - 2);
    }
}

// Beside free room (a list set at the leading edge of a wide page), a phrase that fits the list's
// widest width stays on one line instead of wrapping at a guessed quarter of a line.
TEST(FigureList, BesideFreeRoomAShortPhraseKeepsOneLine) {
    QWidget page;
    page.setAttribute(Qt::WA_DontShowOnScreen);
    auto* row = new QHBoxLayout(&page);
    row->setContentsMargins(0, 0, 0, 0);
    auto* list = new FigureList({{QStringLiteral("Trades"), QStringLiteral("6,054 here, 6,096 at random"), Tone::neutral, std::nullopt},
                                 {QStringLiteral("Exposure"), QStringLiteral("91.8% here, 98.7% at random"), Tone::neutral, std::nullopt},
                                 {QStringLiteral("Runs"), QStringLiteral("500"), Tone::neutral, std::nullopt}},
                                &page);
    list->setMaximumWidth(480);
    row->addWidget(list);
    row->addStretch(1);
    page.resize(1100, 300);
    page.show();
    QApplication::processEvents();
    for (int i = 0; i < 3; ++i) {
        SignedValue* value = list->valueAt(i);
        SCOPED_TRACE(value->text().toStdString());
        const QFontMetrics metrics(value->font());
        EXPECT_GE(value->width(), metrics.horizontalAdvance(value->text()));
        EXPECT_LE(value->height(), metrics.lineSpacing() + 2);
    }
    EXPECT_LE(list->width(), 480);
}

TEST(Callout, TitleContentAndTint) {
    Callout titled(Callout::Severity::warning, QStringLiteral("Few trades"), QStringLiteral("Under 30 closed trades."));
    ASSERT_NE(titled.titleLabel(), nullptr);
    EXPECT_EQ(titled.titleLabel()->text(), QStringLiteral("Few trades"));
    EXPECT_EQ(titled.titleLabel()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(static_cast<QLabel*>(titled.content())->text(), QStringLiteral("Under 30 closed trades."));
    EXPECT_EQ(titled.accessibleName(), QStringLiteral("Warning"));
    EXPECT_NEAR(titled.tint().alphaF(), 0.12, 0.01);
    EXPECT_EQ(titled.iconColor(), Palette::warning(titled.palette()));

    Callout note(Callout::Severity::info, {}, QStringLiteral("A note."));
    EXPECT_EQ(note.titleLabel(), nullptr);
    EXPECT_EQ(note.accessibleName(), QStringLiteral("Note"));
    EXPECT_NEAR(note.tint().alphaF(), 0.15 * 0.5, 0.01);

    // A long sentence wraps and the box grows.
    Callout longOne(Callout::Severity::error, {}, QString(QStringLiteral("word ")).repeated(80));
    longOne.resize(300, longOne.heightForWidth(300));
    EXPECT_GT(longOne.heightForWidth(300), note.sizeHint().height() * 2);
}

TEST(Tag, FingerprintTagCopiesTheWholeFingerprint) {
    QWidget host;
    const QString print = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    Tag* tag = Tag::fingerprint(print, true, &host);
    EXPECT_EQ(tag->text(), QStringLiteral("01234567"));
    EXPECT_EQ(tag->style(), Tag::Style::warning);
    EXPECT_EQ(tag->toolTip(), QStringLiteral("Made with other data than the project\u2019s open data (%1)").arg(print));
    EXPECT_EQ(tag->foreground(), Palette::warningInk(host.palette()));
    QAction* copy = actionNamed(tag, QStringLiteral("Copy Fingerprint"));
    ASSERT_NE(copy, nullptr);
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), print);

    Tag* plain = Tag::fingerprint(QStringLiteral("abcde"), false, &host);
    EXPECT_EQ(plain->text(), QStringLiteral("abcde"));
    EXPECT_EQ(plain->accessibleName(), QStringLiteral("Data fingerprint abcde"));
    // Accent looks like neutral; on an emphasised selection every style takes the selected text colour.
    Tag accent(QStringLiteral("x"), {}, Tag::Style::accent);
    Tag neutral(QStringLiteral("x"), {}, Tag::Style::neutral);
    EXPECT_EQ(accent.foreground(), neutral.foreground());
    Tag loss(QStringLiteral("x"), {}, Tag::Style::loss, false, &host);
    loss.setEmphasised(true);
    EXPECT_EQ(loss.foreground(), host.palette().color(QPalette::HighlightedText));
}

TEST(NoticeBar, MessageColumnAndKinds) {
    NoticeBar bar(qm::kit::NoticeKind::error, QStringLiteral("The update did not finish."));
    bar.addAction(new QToolButton);
    EXPECT_EQ(bar.messageLabel()->minimumWidth(), 120);
    EXPECT_TRUE(bar.accessibleName().startsWith(QStringLiteral("Error")));
    EXPECT_NEAR(bar.band().alphaF(), 0.12, 0.01);
    bar.resize(150, 40);
    bar.show();
    QApplication::processEvents();
    EXPECT_GE(bar.messageLabel()->width(), 120);
}

// A notice at the top of a pane of that width, shown and laid out; `action` (optional) is its button.
static NoticeBar* noticeAtTop(QWidget& pane, qm::kit::NoticeKind kind, const QString& message, QWidget* action, int width) {
    auto* column = new QVBoxLayout(&pane);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new NoticeBar(kind, message);
    if (action) bar->addAction(action);
    column->addWidget(bar);
    column->addStretch(1);
    pane.resize(width, 400);
    pane.show();
    QApplication::processEvents();
    return bar;
}

TEST(NoticeBar, ALongMessageWrapsAndTheBandGrowsToShowEveryLine) {
    const QString message = QStringLiteral(
        "The data changed since this run: 14 securities gained days and the script was edited after the run "
        "finished. Run it again to see the results for what is on disk now.");
    for (int width : {320, 640}) {
        SCOPED_TRACE(width);
        QWidget pane;
        NoticeBar* bar = noticeAtTop(pane, qm::kit::NoticeKind::warning, message, new QPushButton(QStringLiteral("Run Again")), width);
        QLabel* label = bar->messageLabel();
        const int lineHeight = QFontMetrics(label->font()).lineSpacing();
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        EXPECT_GE(label->height(), 2 * lineHeight);
        EXPECT_LE(label->geometry().bottom(), bar->height() - 1 - 6) << "inside the band, above its padding";
        EXPECT_EQ(bar->width(), width);
    }
}

// A one-line notice, with or without its small button, is one line's height plus the band's
// 6 points of padding at top and bottom and its divider; its symbol stands centred on the line,
// and the button's label is no taller than the button. At a common width and at the least.
TEST(NoticeBar, AOneLineNoticeIsOneLineTall) {
    for (int width : {1280, 560})
        for (bool button : {false, true}) {
            SCOPED_TRACE(std::to_string(width) + (button ? " with a button" : ""));
            QWidget pane;
            QPushButton* undo = button ? new QPushButton(QStringLiteral("Undo")) : nullptr;
            NoticeBar* bar = noticeAtTop(pane, qm::kit::NoticeKind::info, QStringLiteral("Moved 2 runs to the Trash."), undo, width);
            QLabel* label = bar->messageLabel();
            const int line = QFontMetrics(label->font()).height();
            EXPECT_EQ(bar->height(), line + 6 + 6 + 1);
            EXPECT_EQ(label->height(), line);
            EXPECT_EQ(label->geometry().top(), 6);
            QWidget* symbol = nullptr;
            for (auto* l : bar->findChildren<QLabel*>())
                if (l != label && !l->pixmap().isNull()) symbol = l;
            ASSERT_TRUE(symbol);
            EXPECT_NEAR(symbol->geometry().center().y(), label->geometry().center().y(), 1);
            if (undo) {
                EXPECT_GE(undo->height(), QFontMetrics(undo->font()).height());
                EXPECT_LE(undo->geometry().bottom(), bar->height() - 1 - 1) << "the button stays inside the band";
                EXPECT_GE(undo->width(), QFontMetrics(undo->font()).horizontalAdvance(undo->text()));
            }
        }
}

// The divider under the band reads against the pane below it, light and dark, also on a dark
// desktop whose frame colour lies a step from its window.
TEST(NoticeBar, ItsDividerReadsInLightAndDark) {
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Mid, QColor(0xb8, 0xb8, 0xb8));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x34));
    for (const auto& [name, palette] : {std::pair{"light", light}, std::pair{"dark", dark}}) {
        SCOPED_TRACE(name);
        QWidget pane;
        pane.setPalette(palette);
        pane.setAutoFillBackground(true);
        NoticeBar* bar = noticeAtTop(pane, qm::kit::NoticeKind::info, QStringLiteral("Moved 2 runs to the Trash."), nullptr, 600);
        const QImage image = pane.grab().toImage();
        const QColor line = image.pixelColor(300, bar->geometry().bottom());
        const QColor below = image.pixelColor(300, bar->geometry().bottom() + 4);
        EXPECT_GE(Palette::contrast(line, below), 1.5);
    }
}

// The ring follows the keyboard, not Qt's own moves of the focus: a window given its first focus
// as it opens, or a focused widget that hides, moves the focus with the Tab reason though no key
// was pressed, and that rings nothing; a Tab pressed does.
TEST(FocusRingTest, OnlyATabPressedRingsTheFocus) {
    FocusRing::install();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    auto* third = new QLineEdit;
    for (QLineEdit* e : {first, second, third}) column->addWidget(e);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(qm::test::spinUntil([&] { return window.isActiveWindow(); }));
    // A click first, so that no earlier test's keys count.
    QTest::mouseClick(third, Qt::LeftButton);
    first->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    const auto ringShows = [&] {
        QApplication::processEvents();
        const FocusRing* ring = FocusRing::of(&window);
        return ring && ring->isVisible();
    };
    ASSERT_FALSE(ringShows());
    // The focused widget hides: Qt moves the focus on with the Tab reason.
    first->hide();
    QApplication::processEvents();
    EXPECT_TRUE(second->hasFocus() || third->hasFocus());
    EXPECT_FALSE(ringShows()) << "a ring though no key was pressed";
    // A Tab pressed moves the focus and rings it.
    QWidget* before = QApplication::focusWidget();
    ASSERT_NE(before, nullptr);
    QTest::keyClick(before, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_NE(QApplication::focusWidget(), before);
    EXPECT_TRUE(ringShows()) << "no ring after a Tab";
}

// Alt hands the keys to the menu bar, which marks the menu they stand on: the ring round the field
// the keys left goes, and no ring is drawn round the whole bar.
TEST(FocusRingTest, TheMenuBarWalkedByKeysIsNotRinged) {
    FocusRing::install();
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("Item"));
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    column->addWidget(first);
    column->addWidget(second);
    window.setCentralWidget(box);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(qm::test::spinUntil([&] { return window.isActiveWindow(); }));
    QTest::mouseClick(first, Qt::LeftButton);
    first->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(first, Qt::Key_Tab);
    const auto ring = [&] {
        QApplication::processEvents();
        const FocusRing* r = FocusRing::of(&window);
        return r && r->isVisible() ? r->target() : nullptr;
    };
    ASSERT_EQ(ring(), second) << "a Tab rings the field";
    QTest::keyClick(second, Qt::Key_Alt, Qt::AltModifier);
    ASSERT_TRUE(qm::test::spinUntil([&] { return window.menuBar()->hasFocus(); }));
    EXPECT_EQ(ring(), nullptr);
}

class MetricTableTest : public ::testing::Test {
protected:
    std::vector<MetricRow> rows = {
        {"CAGR", "12.3%", Tone::gain, std::nullopt, Tone::neutral, std::nullopt, std::string("Growth a year")},
        {"Sharpe", "1.10", Tone::neutral, std::nullopt, Tone::neutral, std::string("0.80"), std::nullopt},
        {"Max drawdown", "-20.0%", Tone::loss, std::nullopt, Tone::neutral, std::nullopt, std::nullopt},
    };
};

TEST_F(MetricTableTest, CopiesSelectedRowsInTableOrder) {
    MetricTable table(rows, QStringLiteral("Run"), QStringLiteral("Change"), QStringLiteral("Benchmark"));
    table.resize(400, 200);
    table.show();
    EXPECT_EQ(table.model()->columnCount(), 4);
    EXPECT_EQ(table.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Metric"));
    EXPECT_EQ(table.model()->index(0, 3).data().toString(), QStringLiteral("\u2014"));
    EXPECT_EQ(table.model()->index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Growth a year"));
    EXPECT_EQ(Tone(table.model()->index(2, 1).data(ToneRole).toInt()), Tone::loss);

    QAction* copy = actionNamed(&table, QStringLiteral("Copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->shortcut(), QKeySequence(QKeySequence::Copy));
    // Nothing selected: the clipboard keeps what it held.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    // Max drawdown, then CAGR: copied in table order.
    table.selectRow(2);
    table.selectionModel()->select(table.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("CAGR\t12.3%\t\t\nMax drawdown\t-20.0%\t\t"));
}

TEST_F(MetricTableTest, ContextMenuCopiesTheClickedRowOrTheSelection) {
    MetricTable table(rows, QStringLiteral("Run"));
    table.resize(400, 300);
    table.show();
    QApplication::processEvents();
    EXPECT_EQ(table.model()->columnCount(), 2);
    table.selectRow(0);
    const QPoint sharpe = table.visualRect(table.model()->index(1, 0)).center();
    std::unique_ptr<QMenu> menu(table.contextMenuAt(sharpe));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Copy"));
    menu->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Sharpe\t1.10\t\t0.80"));
    // On a selected row it copies the whole selection.
    table.selectionModel()->select(table.model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    std::unique_ptr<QMenu> onSelection(table.contextMenuAt(sharpe));
    onSelection->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("CAGR\t12.3%\t\t\nSharpe\t1.10\t\t0.80"));
    // Below the last row the item is disabled.
    std::unique_ptr<QMenu> below(table.contextMenuAt(QPoint(10, 280)));
    EXPECT_FALSE(below->actions()[0]->isEnabled());
    EXPECT_EQ(MetricTable::width(false, true), 305);
}

TEST(ViewCommands, EscapeRunsTheCloseAction) {
    QWidget sheet;
    int closed = 0;
    QAction* close = closesOnEscape(&sheet, [&] { ++closed; });
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    EXPECT_EQ(close->shortcut(), QKeySequence(QKeySequence::Cancel));
    close->trigger();
    EXPECT_EQ(closed, 1);
}

TEST(SelectorBar, ClicksSelectAndShareTheWidth) {
    SelectorBar bar({{QStringLiteral("folder"), QStringLiteral("Project")},
                     {QStringLiteral("list.bullet"), QStringLiteral("Runs")},
                     {QStringLiteral("cylinder"), QStringLiteral("Data")}});
    bar.resize(300, SelectorBar::barHeight + 1);
    bar.show();
    QApplication::processEvents();
    std::vector<int> chosen;
    QObject::connect(&bar, &SelectorBar::selectionChanged, [&](int i) { chosen.push_back(i); });
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(bar.button(i)->width(), 100, 1);
    EXPECT_EQ(bar.button(1)->toolTip(), QStringLiteral("Runs"));
    // A click near the edge of a third, not on the symbol, selects its item.
    bar.button(2)->click();
    EXPECT_EQ(bar.selection(), 2);
    bar.button(2)->click();
    EXPECT_EQ(bar.selection(), 2);
    EXPECT_TRUE(bar.button(2)->isChecked());
    EXPECT_FALSE(bar.button(0)->isChecked());
    EXPECT_EQ(chosen, std::vector<int>{2});
}

TEST(VerticalSplit, DragsTheLineAndClampsForDisplay) {
    auto* top = new QWidget;
    auto* bottom = new QWidget;
    VerticalSplit split(top, bottom, 300, qm::kit::SplitRule{120, 200});
    std::vector<double> written;
    QObject::connect(&split, &VerticalSplit::bottomHeightChanged, [&](double h) { written.push_back(h); });
    split.resize(400, 600);
    split.show();
    QApplication::processEvents();
    EXPECT_EQ(bottom->height(), 300);
    EXPECT_EQ(top->height(), 600 - 1 - 300);
    // A click without movement changes nothing.
    QWidget* handle = split.handle();
    const QPointF mid = handle->mapToGlobal(QPointF(handle->rect().center()));
    mouse(handle, QEvent::MouseButtonPress, mid);
    mouse(handle, QEvent::MouseButtonRelease, mid, Qt::NoButton);
    EXPECT_TRUE(written.empty());
    // Dragging 40 up grows the lower pane by 40.
    mouse(handle, QEvent::MouseButtonPress, mid);
    mouse(handle, QEvent::MouseMove, mid + QPointF(0, -20));
    mouse(handle, QEvent::MouseMove, mid + QPointF(0, -40));
    mouse(handle, QEvent::MouseButtonRelease, mid + QPointF(0, -40), Qt::NoButton);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), 340);
    EXPECT_EQ(bottom->height(), 340);
    // A window too small shows less without writing the stored height.
    written.clear();
    split.resize(400, 250);
    QApplication::processEvents();
    EXPECT_EQ(bottom->height(), 200);
    EXPECT_EQ(top->height(), 49);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(split.bottomHeight(), 340);
}

// An upper pane that asks for a minimum height of its own keeps it, from the lower pane's stored
// height, as far as the lower pane's least height leaves room; when it asks for less again, the
// stored height is shown once more. The stored height is never written.
TEST(VerticalSplit, TheUpperPaneKeepsAMinimumHeightOfItsOwn) {
    auto* top = new QWidget;
    auto* bottom = new QWidget;
    VerticalSplit split(top, bottom, 340, qm::kit::SplitRule{120, 200});
    std::vector<double> written;
    QObject::connect(&split, &VerticalSplit::bottomHeightChanged, [&](double h) { written.push_back(h); });
    split.resize(400, 450);
    split.show();
    QApplication::processEvents();
    EXPECT_EQ(top->height(), 120);
    EXPECT_EQ(bottom->height(), 450 - 1 - 120);
    struct Case {
        int minimum, top, bottom;
    };
    for (const Case c : {Case{170, 170, 279}, Case{300, 249, 200}, Case{60, 120, 329}, Case{0, 120, 329}}) {
        SCOPED_TRACE(c.minimum);
        top->setMinimumHeight(c.minimum);
        QApplication::processEvents();
        EXPECT_EQ(bottom->height(), c.bottom);
        EXPECT_EQ(bottom->y(), 450 - c.bottom);
        if (c.minimum <= 450 - 1 - 200) { EXPECT_EQ(top->height(), c.top); }
    }
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(split.bottomHeight(), 340);
}

TEST(PathBar, TitlesDropFromTheOutermostCrumbAsTheBarNarrows) {
    std::vector<PathCrumb> three = {{QStringLiteral("Sample Project"), QStringLiteral("folder"), std::nullopt},
                                    {QStringLiteral("Runs"), QStringLiteral("list.bullet"), std::nullopt},
                                    {QStringLiteral("rsi2 pullback 2024"), QStringLiteral("chart.xyaxis.line"), std::nullopt}};
    PathBar bar(three);
    bar.resize(1000, PathBar::barHeight + 1);
    bar.show();
    QApplication::processEvents();
    EXPECT_EQ(bar.titledCount(), 4);
    std::vector<int> seen;
    for (int w = 1000; w >= 40; w -= 5) {
        bar.resize(w, PathBar::barHeight + 1);
        QApplication::processEvents();
        if (seen.empty() || seen.back() != std::min(bar.titledCount(), 3)) seen.push_back(std::min(bar.titledCount(), 3));
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 2, 1, 0}));
    // Five crumbs: the first never shows its title.
    std::vector<PathCrumb> five = three;
    five.insert(five.begin(), {PathCrumb{QStringLiteral("Home"), QStringLiteral("folder"), std::nullopt},
                               PathCrumb{QStringLiteral("Projects"), QStringLiteral("folder"), std::nullopt}});
    PathBar wide(five);
    wide.resize(3000, PathBar::barHeight + 1);
    wide.show();
    QApplication::processEvents();
    EXPECT_EQ(wide.titledCount(), 4);
    EXPECT_LT(wide.crumbRowWidth(4), wide.crumbRowWidth(5));
}

// A tail whose text changes once the bar shows (a run's or a study's title read later) takes the
// width its new text needs, so it is neither cut nor left blank, and the crumbs give up titles for it.
TEST(PathBar, ATailRetitledAfterShowingTakesItsNewWidth) {
    std::vector<PathCrumb> crumbs = {{QStringLiteral("Sample"), QStringLiteral("folder"), std::nullopt},
                                     {QStringLiteral("rsi2_pullback.qlm"), QStringLiteral("doc.text"), std::nullopt}};
    auto* tail = new QToolButton;
    tail->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tail->setText(QStringLiteral("Search"));
    auto* trailing = new QToolButton;
    trailing->setText(QStringLiteral("T"));
    PathBar bar(crumbs, tail, trailing);
    bar.resize(360, PathBar::barHeight + 1);
    bar.show();
    QApplication::processEvents();
    EXPECT_EQ(tail->width(), tail->sizeHint().width());
    const int titledBefore = bar.titledCount();

    tail->setText(QStringLiteral("Walk-forward, 7 folds"));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(tail->width(), tail->sizeHint().width()) << "the retitled tail is cut";
    EXPECT_LE(bar.titledCount(), titledBefore);
    EXPECT_LE(tail->geometry().right(), trailing->geometry().left()) << "the tail runs under the trailing view";
    EXPECT_EQ(trailing->geometry().right(), bar.width() - 10 - 1) << "the trailing view left the bar's end";
}

// A pane makes a new bar for each path and hands it the same tail and trailing view; the bar it
// replaced (hidden, not yet deleted, of another width) no longer places them, whatever the trailing
// view does meanwhile (a button of it shown or hidden).
TEST(PathBar, ABarReplacedByAnotherNoLongerPlacesItsTailAndTrailingView) {
    std::vector<PathCrumb> crumbs = {{QStringLiteral("Sample"), QStringLiteral("folder"), std::nullopt},
                                     {QStringLiteral("Scripts"), QStringLiteral("folder.fill"), std::nullopt},
                                     {QStringLiteral("rsi2_pullback.qlm"), QStringLiteral("doc.text"), std::nullopt}};
    QWidget pane;
    auto* column = new QVBoxLayout(&pane);
    auto* tail = new QToolButton;
    tail->setText(QStringLiteral("Run 1 \u00B7 entry_level 10, stop_pct 8"));
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    auto* keep = new QToolButton;
    keep->setText(QStringLiteral("Keep"));
    auto* lines = new QToolButton;
    lines->setText(QStringLiteral("L"));
    row->addWidget(keep);
    row->addWidget(lines);
    auto* old = new PathBar(crumbs, tail, trailing);
    column->addWidget(old);
    pane.resize(400, 200);
    pane.show();
    QApplication::processEvents();

    crumbs.push_back({QStringLiteral("RSI(2) pullback"), QStringLiteral("s.square.fill"), std::nullopt});
    auto* next = new PathBar(crumbs, tail, trailing);
    column->replaceWidget(old, next);
    old->hide();
    pane.resize(1400, 200);
    QApplication::processEvents();
    keep->hide();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(next->titledCount(), 4);
    EXPECT_EQ(trailing->geometry().right(), next->width() - 10 - 1) << "the trailing view sits mid-bar";
    EXPECT_GE(tail->x(), next->crumbRowWidth(4) + 10) << "the tail is drawn over the crumbs";
    delete old;
}

// A run menu's title longer than the room a narrow bar leaves it ends in an ellipsis, with the
// whole title in its tooltip and read to screen readers; with room it shows whole.
TEST(PathBar, ACutTailTitleEndsInAnEllipsisWithTheWholeTitleInItsTooltip) {
    std::vector<PathCrumb> crumbs = {{QStringLiteral("Sample"), QStringLiteral("folder"), std::nullopt},
                                     {QStringLiteral("momentum_rotation.qlm"), QStringLiteral("doc.text"), std::nullopt}};
    auto* tail = new PathMenuButton;
    const QString title = QStringLiteral("Run 12 \u00B7 lookback 252, skip 21, top_n 10, rebalance 21");
    tail->setText(title);
    tail->setToolTip(QStringLiteral("Show another run or search of momentum_rotation.qlm"));
    PathBar bar(crumbs, tail);
    bar.resize(260, PathBar::barHeight + 1);
    bar.show();
    QApplication::processEvents();
    ASSERT_LT(tail->width(), tail->sizeHint().width());
    EXPECT_TRUE(tail->shownText().endsWith(QChar(0x2026))) << tail->shownText().toStdString();
    EXPECT_LT(tail->fontMetrics().horizontalAdvance(tail->shownText()), tail->fontMetrics().horizontalAdvance(title));
    EXPECT_TRUE(tail->shownToolTip().startsWith(title + "\n")) << tail->shownToolTip().toStdString();
    EXPECT_TRUE(tail->shownToolTip().endsWith(tail->toolTip()));
    auto* read = QAccessible::queryAccessibleInterface(tail);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(QAccessible::Name), title);

    bar.resize(1200, PathBar::barHeight + 1);
    QApplication::processEvents();
    EXPECT_EQ(tail->shownText(), title);
    EXPECT_EQ(tail->shownToolTip(), tail->toolTip());
}

TEST(PaneBar, KeepsItsHeightAndNeverWidensThePane) {
    PaneBar bar;
    for (int i = 0; i < 20; ++i) bar.addWidget(new QLabel(QStringLiteral("A long control %1").arg(i)));
    EXPECT_EQ(bar.minimumSizeHint().width(), 0);
    bar.resize(200, PaneBar::barHeight + 1);
    bar.show();
    QApplication::processEvents();
    EXPECT_EQ(bar.height(), PaneBar::barHeight + 1);
    EXPECT_GT(bar.strip()->width(), 200);  // clipped by the bar, not squeezed
}

// A control whose text grows after the bar was placed (a count arriving, a group shown) still
// gets its own width: the strip grows with it instead of squeezing its neighbours.
TEST(PaneBar, AControlThatGrowsAfterwardsIsNotSqueezed) {
    PaneBar bar;
    auto* first = new QLabel(QStringLiteral("Every Member"));
    auto* later = new QLabel;
    bar.addWidget(first);
    bar.addWidget(later);
    bar.resize(200, PaneBar::barHeight + 1);
    bar.show();
    QApplication::processEvents();
    later->setText(QStringLiteral("10 rows of 451 members \u00b7 Dec 31, 2024"));
    QApplication::processEvents();
    EXPECT_GE(first->width(), first->sizeHint().width());
    EXPECT_GE(later->width(), later->sizeHint().width());
    EXPECT_GE(bar.strip()->width(), bar.strip()->sizeHint().width());
}

TEST(Inspector, RowsLineUpAtTheContentColumn) {
    InspectorForm form;
    auto* section = new InspectorSection(QStringLiteral("Costs"), QStringLiteral("Applied to every fill."));
    auto* value = new QLabel(QStringLiteral("5 bps"));
    auto* row = new InspectorRow(QStringLiteral("Slippage"), value);
    section->addWidget(row);
    auto* longRow = new InspectorRow(QStringLiteral("Short positions allowed while a borrow fee applies to them"),
                                     new QLabel(QStringLiteral("Yes")));
    section->addWidget(longRow);
    auto* note = new InspectorNote(QStringLiteral("A note under the rows."));
    section->addWidget(note);
    form.addSection(section);
    form.resize(320, 400);
    form.show();
    QApplication::processEvents();
    const QPoint content = value->mapTo(form.widget(), QPoint(0, 0));
    EXPECT_EQ(content.x(), 12 + 96 + 8);
    EXPECT_EQ(note->content()->mapTo(form.widget(), QPoint(0, 0)).x(), 12 + 96 + 8);
    EXPECT_EQ(row->label()->width(), 96);
    // Two lines at most, the second cut at its end.
    const QStringList lines = longRow->shownLabel().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    // A row wider than a narrow column is reached by scrolling sideways rather than cut.
    EXPECT_EQ(form.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(section->noteLabel()->text(), QStringLiteral("Applied to every fill."));
}

TEST(Inspector, ALabelWordLongerThanItsColumnIsCutAtItsEndInsideTheColumn) {
    InspectorForm form;
    auto* section = new InspectorSection(QStringLiteral("Strategies \u00b7 shared cash"), QString());
    std::vector<InspectorRow*> rows;
    for (const char* label : {"1. down_days_overtuned", "momentum_rotation_weekly_rebalanced", "2. ma_trend"}) {
        rows.push_back(new InspectorRow(QString::fromUtf8(label), new QLabel(QStringLiteral("50%"))));
        section->addWidget(rows.back());
    }
    form.addSection(section);
    form.resize(320, 400);
    form.show();
    QApplication::processEvents();
    for (auto* row : rows) {
        SCOPED_TRACE(row->label()->toolTip().toStdString());
        const QFontMetrics m(row->label()->font());
        const QStringList lines = row->shownLabel().split(QLatin1Char('\n'));
        for (const QString& line : lines) EXPECT_LE(m.horizontalAdvance(line), InspectorRow::labelWidth) << line.toStdString();
    }
    // The short one stands whole; the long word is cut with an ellipsis.
    EXPECT_EQ(rows[2]->shownLabel(), QStringLiteral("2. ma_trend"));
    EXPECT_TRUE(rows[0]->shownLabel().endsWith(QChar(0x2026)));
    EXPECT_TRUE(rows[0]->shownLabel().startsWith(QStringLiteral("1.")));
    EXPECT_TRUE(rows[1]->shownLabel().endsWith(QChar(0x2026)));
}

TEST(Unavailable, ShowsEveryLineOfALongSentenceCentredAtAnyWidth) {
    const QString sentence = QStringLiteral(
        "Import a folder in the Quillmar format, convert a folder with one file per ticker, or generate ten years "
        "of synthetic data to try things out. A folder dropped here is imported too.");
    for (int width : {260, 420, 980}) {
        SCOPED_TRACE(width);
        Unavailable view(QStringLiteral("cylinder.split.1x2"), QStringLiteral("No Data Yet"), sentence);
        view.resize(width, 420);
        view.show();
        QApplication::processEvents();
        QLabel* label = nullptr;
        for (auto* l : view.findChildren<QLabel*>())
            if (l->text() == sentence) label = l;
        ASSERT_NE(label, nullptr);
        const int lineHeight = QFontMetrics(label->font()).lineSpacing();
        // Tall enough for every wrapped line at the width it was given, never wider than the pane.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        EXPECT_GE(label->height(), 2 * lineHeight);
        EXPECT_LE(label->width(), std::min(520, width));
        EXPECT_LE(std::abs(label->x() + label->width() / 2 - width / 2), 1);
        // At the widest the sentence is 520 points wide; narrower panes give it three lines or more.
        if (width == 980) { EXPECT_EQ(label->width(), 520); }
        if (width == 260) { EXPECT_GE(label->height(), 3 * lineHeight); }
    }
}

// A switch of appearance redraws the sentence and the symbol in the new appearance's secondary ink:
// in dark, light grey on the dark ground rather than the light appearance's dark grey.
TEST(Unavailable, TakesTheSecondaryInkOfTheAppearanceItIsDrawnIn) {
    const QString sentence = QStringLiteral("Errors and warnings in the scripts show here.");
    Unavailable view(QStringLiteral("checkmark.circle"), QStringLiteral("No Issues"), sentence);
    view.resize(360, 300);
    view.show();
    QApplication::processEvents();
    QLabel* words = nullptr;
    QLabel* symbol = nullptr;
    for (auto* l : view.findChildren<QLabel*>()) {
        if (l->text() == sentence) words = l;
        if (!l->pixmap().isNull()) symbol = l;
    }
    ASSERT_NE(words, nullptr);
    ASSERT_NE(symbol, nullptr);
    const auto inkOf = [&](QLabel* label) {
        const QImage picture = view.grab(label->geometry()).toImage();
        const QColor ground = qm::test::groundOf(picture, picture.rect());
        QColor ink = ground;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qm::test::contrast(picture.pixelColor(x, y), ground) > qm::test::contrast(ink, ground)) ink = picture.pixelColor(x, y);
        return std::make_pair(ink, ground);
    };
    const QPalette dark = darkPalette();
    view.setPalette(dark);
    QApplication::processEvents();
    for (QLabel* label : {words, symbol}) {
        const auto [ink, ground] = inkOf(label);
        SCOPED_TRACE(label == words ? "sentence" : "symbol");
        EXPECT_EQ(ground, dark.color(QPalette::Window));
        // Lighter than the ground, and fainter than the text colour: the secondary ink.
        EXPECT_GT(qm::test::luminance(ink), qm::test::luminance(ground));
        EXPECT_GE(qm::test::contrast(ink, ground), 3.0) << ink.name().toStdString();
        EXPECT_LT(qm::test::contrast(ink, ground), qm::test::contrast(dark.color(QPalette::WindowText), ground) - 1);
    }
}

TEST(Inspector, AShortFormScrollsRatherThanSqueezingItsRows) {
    InspectorForm form;
    auto* section = new InspectorSection(QStringLiteral("Run Settings"), QStringLiteral("Used by every run of this project."));
    auto* fill = new QComboBox;
    fill->addItems({QStringLiteral("Next open"), QStringLiteral("Next close")});
    section->addRow(QStringLiteral("Fill"), fill);
    section->addRow(QStringLiteral("Slippage"), new QSpinBox);
    section->addRow(QStringLiteral("Starting equity"), new QLabel(QStringLiteral("$100,000")));
    section->addRow(QStringLiteral("Short positions allowed while a borrow fee applies"), new QCheckBox(QStringLiteral("Allow")));
    section->addWidget(new InspectorNote(QStringLiteral("Costs apply to every fill, entries and exits alike.")));
    form.addSection(section);
    form.resize(340, 170);
    form.show();
    QApplication::processEvents();
    QApplication::processEvents();
    const auto rows = section->findChildren<InspectorRow*>();
    ASSERT_EQ(rows.size(), 5);
    for (auto* row : rows) {
        SCOPED_TRACE(row->shownLabel().toStdString());
        EXPECT_GE(row->height(), row->content()->sizeHint().height());
        // The label's lines sit wholly inside it, under the offset that lines them up with the content.
        const int lines = row->shownLabel().isEmpty() ? 0 : int(row->shownLabel().count(QLatin1Char('\n'))) + 1;
        EXPECT_GE(row->label()->contentsRect().height(), lines * QFontMetrics(row->label()->font()).height());
    }
    for (int i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i]->y(), rows[i - 1]->geometry().bottom()) << "rows never overlap";
    EXPECT_GT(form.widget()->height(), form.viewport()->height()) << "the form scrolls";
}

TEST(AdaptiveColumns, PlacesItemsInColumnsThatFit) {
    QWidget host;
    auto* layout = new AdaptiveColumns(qm::kit::ColumnGrid{220, 12, 12, false}, &host);
    std::vector<QLabel*> items;
    for (int i = 0; i < 5; ++i) {
        auto* l = new QLabel(QStringLiteral("Group %1").arg(i));
        l->setFixedHeight(i == 1 ? 60 : 30);
        layout->addWidget(l);
        items.push_back(l);
    }
    host.resize(700, 200);
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(layout->columnCount(700), 3);
    EXPECT_EQ(items[1]->x(), 237);
    EXPECT_EQ(items[3]->pos(), QPoint(0, 72));
    EXPECT_EQ(layout->heightForWidth(700), 60 + 12 + 30);
    EXPECT_EQ(layout->heightForWidth(100), 30 + 60 + 30 + 30 + 30 + 4 * 12);
}

// The label of a drop target's highlight stays inside its dashed box, on one line where the
// target is wide and wrapped where it is narrow: the text's ink, found in the drawn highlight,
// lies within the box and all of it is there (as wide or tall as the label needs).
TEST(FolderDrop, TheLabelStaysInsideTheBoxOnANarrowTarget) {
    const QString label = QStringLiteral("Open the Project or Import the Data");
    for (int width : {560, 240}) {
        SCOPED_TRACE(width);
        QWidget target;
        QPalette light;
        light.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
        light.setColor(QPalette::WindowText, Qt::black);
        target.setPalette(light);
        target.resize(width, 140);
        FolderDrop drop(&target, label, 18, [](const std::vector<QUrl>&) { return true; });
        target.show();
        drop.setTargeted(true, false);
        QApplication::processEvents();
        const QImage image = drop.highlight()->grab().toImage();
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::max({c.red(), c.green(), c.blue()}) < 90) {  // the label's and symbol's black
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        ASSERT_GE(right, 0) << "the label is drawn";
        EXPECT_GE(left, 8 + 3) << "inside the dashed box";
        EXPECT_LE(right, width - 8 - 3);
        const QFontMetrics m(Fonts::style(TextStyle::headline));
        // Symbol and text: at least as wide as the whole label on one line, or two lines tall.
        const bool oneLine = right - left + 1 >= m.horizontalAdvance(label) - 2;
        const bool wrapped = bottom - top + 1 >= m.height() + m.ascent() / 2;
        EXPECT_TRUE(oneLine || wrapped) << "the whole label shows";
        if (width == 240) {
            EXPECT_TRUE(wrapped);
        }
    }
}

TEST(FolderDrop, DropsOnlyFileAddressesInOrder) {
    QWidget target;
    target.resize(300, 200);
    std::vector<QUrl> taken;
    FolderDrop drop(&target, QStringLiteral("Import the Folder"), 12, [&](const std::vector<QUrl>& files) {
        taken = files;
        return !files.empty();
    });
    target.show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b.csv")), QUrl(QStringLiteral("https://example.com/x")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/a"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    EXPECT_TRUE(drop.targeted());
    EXPECT_TRUE(drop.highlight()->isVisible());
    EXPECT_TRUE(drop.highlight()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &dropped);
    EXPECT_FALSE(drop.targeted());
    EXPECT_EQ(taken, (std::vector<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/b.csv")),
                                        QUrl::fromLocalFile(QStringLiteral("/tmp/a"))}));
    EXPECT_TRUE(dropped.isAccepted());
    // Only a web address: the handler gets an empty list.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/x"))});
    QDragEnterEvent webEnter(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &webEnter);
    QDropEvent webDrop(QPointF(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &webDrop);
    EXPECT_TRUE(taken.empty());
    EXPECT_FALSE(webDrop.isAccepted());
    // A drag that leaves hides the highlight.
    QApplication::sendEvent(&target, &enter);
    QDragLeaveEvent leave;
    QApplication::sendEvent(&target, &leave);
    EXPECT_FALSE(drop.targeted());
}

TEST(Appearance, SwitchingToDarkRedrawsInDarkValuesWithoutRebuilding) {
    const QPalette saved = QApplication::palette();
    QWidget host;
    auto* callout = new Callout(Callout::Severity::warning, {}, QStringLiteral("Careful."), &host);
    auto* value = new SignedValue(QStringLiteral("-3.1%"), Tone::loss, &host);
    auto* tag = new Tag(QStringLiteral("Through May 17, 2024"), QStringLiteral("lock.fill"), Tag::Style::warning, false, &host);
    host.show();
    EXPECT_EQ(callout->iconColor(), QColor(0xC2, 0x75, 0x00));
    EXPECT_EQ(value->ink(), QColor(0xC4, 0x2F, 0x38));
    EXPECT_EQ(tag->foreground(), QColor(0x9A, 0x5B, 0x00));
    QApplication::setPalette(darkPalette());
    QApplication::processEvents();
    EXPECT_EQ(callout->iconColor(), QColor(0xFF, 0xB3, 0x40));
    EXPECT_EQ(value->ink(), QColor(0xFF, 0x7B, 0x84));
    EXPECT_EQ(value->palette().color(QPalette::WindowText), QColor(0xFF, 0x7B, 0x84));
    EXPECT_EQ(tag->foreground(), QColor(0xFF, 0xB3, 0x40));
    QApplication::setPalette(saved);
}

// A check box in a group box: on a dark palette its square's outline stands out from the box's
// field; on a light palette the style draws it exactly as the platform's own.
TEST(DesignStyle, ACheckBoxOutlineReadsOnDarkAndLightIsTheStylesOwn) {
    const QPalette dark = qm::test::darkPalette();  // the fields as dark as the window
    std::unique_ptr<QStyle> plain(QStyleFactory::create("Fusion"));
    const QPalette light = plain->standardPalette();
    DesignStyle design(QStyleFactory::create("Fusion"));
    struct Drawn {
        QImage image;
        QRect square;  // the check box's square, in the picture
    };
    auto draw = [](QStyle* style, const QPalette& palette) {
        QGroupBox group(QStringLiteral("Costs"));
        group.setStyle(style);
        group.setPalette(palette);
        auto* box = new QCheckBox(QStringLiteral("Allow"), &group);
        box->setStyle(style);
        (new QVBoxLayout(&group))->addWidget(box);
        group.resize(200, 80);
        group.ensurePolished();
        group.layout()->activate();
        QImage image(group.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(palette.color(QPalette::Window));
        group.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect square = style->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).translated(box->mapTo(&group, QPoint(0, 0)));
        return Drawn{image, square};
    };
    // The outline's most readable pixel along the square's top edge, against the field.
    auto outlineContrast = [](const Drawn& d, const QColor& field) {
        int best = 0;
        for (int x = d.square.left() + 2; x <= d.square.right() - 2; ++x)
            best = std::max(best, std::abs(d.image.pixelColor(x, d.square.top()).lightness() - field.lightness()));
        return best;
    };
    const Drawn darkDesign = draw(&design, dark);
    ASSERT_FALSE(darkDesign.square.isEmpty());
    EXPECT_GE(outlineContrast(darkDesign, dark.color(QPalette::Base)), 60);
    EXPECT_EQ(draw(&design, light).image, draw(plain.get(), light).image);
}

// A form drawn afresh holds the place the old one was scrolled to, even while its range is still
// too short for it (its sections not yet at their height), and lets it go once scrolled elsewhere.
TEST(InspectorForm, AKeptPlaceWaitsForTheFormsHeightAndLetsGoOnceScrolled) {
    InspectorForm form;
    form.resize(300, 200);
    const auto addSections = [&form](int n) {
        for (int i = 0; i < n; ++i) {
            auto* section = new QLabel(QStringLiteral("Section"));
            section->setFixedHeight(40);
            form.addSection(section);
        }
    };
    // The form takes a few turns of the event loop to lay out new sections and widen its range.
    const auto settle = [] {
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
    };
    addSections(10);
    form.show();
    settle();
    QScrollBar* bar = form.verticalScrollBar();
    const int most = bar->maximum();
    ASSERT_GT(most, 0);
    form.keepPlace(most + 200);
    EXPECT_EQ(bar->value(), most);
    EXPECT_EQ(form.place(), most + 200);
    addSections(10);
    settle();
    ASSERT_GE(bar->maximum(), most + 200);
    EXPECT_EQ(bar->value(), most + 200);
    // Scrolled by the user, the form stays where the user put it as it grows again.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    const int moved = bar->value();
    EXPECT_LT(moved, most + 200);
    addSections(10);
    settle();
    EXPECT_EQ(bar->value(), moved);
    EXPECT_EQ(form.place(), moved);
}
