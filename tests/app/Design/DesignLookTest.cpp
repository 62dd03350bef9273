// The one table look, the menu button's arrow, the divider and the dark field outline, measured on what is drawn.
#include <gtest/gtest.h>
#include <optional>
#include <set>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QStandardItemModel>
#include <QSpinBox>
#include <QStyleFactory>
#include <QDateEdit>
#include <QTimeEdit>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "app/Design/Callout.h"
#include "app/Design/DesignStyle.h"
#include "app/Design/Fonts.h"
#include "app/Design/HoverReadout.h"
#include "app/Design/Palette.h"
#include "app/Design/Stepper.h"
#include "app/Design/TableStyle.h"
#include "app/Results/CompareMenu.h"
#include "support/DrawnText.h"
#include "support/TableLook.h"
#include "support/SampleRun.h"

using namespace qm::app;

namespace {

// The columns of a picture's rows [top, bottom) holding a pixel far from `ground`.
std::vector<bool> inkColumns(const QImage& image, int top, int bottom, const QColor& ground) {
    std::vector<bool> ink(size_t(image.width()), false);
    for (int x = 0; x < image.width(); ++x)
        for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
            if (std::abs(image.pixelColor(x, y).lightness() - ground.lightness()) > 70) ink[size_t(x)] = true;
    return ink;
}

// The runs of inked columns, as [first, last] pairs from left to right.
std::vector<std::pair<int, int>> inkRuns(const std::vector<bool>& ink) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < int(ink.size()); ++x) {
        if (!ink[size_t(x)]) continue;
        if (!runs.empty() && runs.back().second == x - 1) runs.back().second = x;
        else runs.push_back({x, x});
    }
    return runs;
}

QStandardItemModel* figuresModel(QObject* parent) {
    auto* model = new QStandardItemModel(6, 3, parent);
    model->setHorizontalHeaderLabels({QStringLiteral("Ticker"), QStringLiteral("Exit Reason"), QStringLiteral("P&L")});
    for (int r = 0; r < 6; ++r) {
        model->setItem(r, 0, new QStandardItem(QStringLiteral("ACME")));
        model->setItem(r, 1, new QStandardItem(QStringLiteral("Exit signal")));
        auto* figure = new QStandardItem(QStringLiteral("+$1,234.56"));
        figure->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        model->setItem(r, 2, figure);
    }
    return model;
}

// A table of figures in the design's table look, in `pane`, both drawn in `style`.
QTableView* styledFiguresTable(DesignStyle& style, QWidget& pane) {
    pane.setStyle(&style);
    auto* table = new QTableView(&pane);
    table->setStyle(&style);
    table->horizontalHeader()->setStyle(&style);
    table->setModel(figuresModel(table));
    TableStyle::apply(table);
    return table;
}

// The figures table alone in `pane`'s layout, its first column `firstWidth` wide and its second
// 110, the pane `width` by `height` and shown.
QTableView* shownFiguresTable(DesignStyle& style, QWidget& pane, int firstWidth, int width, int height) {
    auto* table = styledFiguresTable(style, pane);
    table->setColumnWidth(0, firstWidth);
    table->setColumnWidth(1, 110);
    (new QHBoxLayout(&pane))->addWidget(table);
    pane.resize(width, height);
    pane.show();
    return table;
}

}  // namespace

// Every menu button, in both appearances: its arrow stands apart from the text's last letter and
// inside the button.
TEST(DesignStyle, AMenuButtonsArrowStandsAGapAfterItsText) {
    qm::test::inLightAndDark([](bool dark) {
        DesignStyle style(QStyleFactory::create("Fusion"));
        for (const QString& text : {QStringLiteral("Export"), QStringLiteral("Use This Run’s"), QStringLiteral("Group")}) {
            QToolButton button;
            button.setStyle(&style);
            button.setText(text);
            button.setMenu(new QMenu(&button));
            button.setPopupMode(QToolButton::InstantPopup);
            button.resize(button.sizeHint());
            const QImage image = button.grab().toImage();
            const QColor ground = button.palette().color(QPalette::Button);
            const auto runs = inkRuns(inkColumns(image, 4, image.height() - 4, ground));
            ASSERT_GE(runs.size(), 2u) << text.toStdString() << (dark ? " dark" : " light");
            // The arrow is the last inked run; the text's last letter the one before it.
            const auto arrow = runs.back();
            const auto letter = runs[runs.size() - 2];
            EXPECT_GE(arrow.first - letter.second, 4) << text.toStdString() << (dark ? " dark" : " light");
            EXPECT_LE(arrow.second, image.width() - 3) << text.toStdString();
        }
    });
}

namespace {

// A combo box that tells its drawing option, for the field its label is drawn in.
class OpenCombo : public QComboBox {
public:
    QStyleOptionComboBox option() const {
        QStyleOptionComboBox o;
        initStyleOption(&o);
        return o;
    }
};

}  // namespace

// A combo box narrower than its current text ends the text in an ellipsis, drawn as dots on the
// baseline, inside the field and clear of its arrow; a text that fits is drawn whole, its last
// letter standing as tall as a letter.
TEST(DesignStyle, AComboBoxTooNarrowForItsTextEndsItInAnEllipsis) {
    qm::test::inLightAndDark([](bool dark) {
        DesignStyle style(QStyleFactory::create("Fusion"));
        struct Case {
            QString text;
            int width;
            bool cut;
        };
        const Case cases[] = {{QStringLiteral("Every combination of the values"), 140, true},
                              {QStringLiteral("Every combination"), 90, true},
                              {QStringLiteral("Random draws"), 260, false}};
        for (const Case& c : cases) {
            OpenCombo combo;
            combo.setStyle(&style);
            combo.addItem(c.text);
            combo.resize(c.width, combo.sizeHint().height());
            const QImage image = combo.grab().toImage();
            const QStyleOptionComboBox option = combo.option();
            const QRect field = style.subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
            const QColor ground = image.pixelColor(field.left() + 1, field.top() + 1);
            const std::string what = c.text.toStdString() + (dark ? " dark" : " light");
            // The runs of inked columns within the field, and the rows each run covers.
            std::vector<std::pair<int, int>> runs;
            std::vector<int> heights;
            for (int x = field.left(); x <= field.right(); ++x) {
                int top = -1, bottom = -1;
                for (int y = field.top() + 2; y <= field.bottom() - 2; ++y)
                    if (std::abs(image.pixelColor(x, y).lightness() - ground.lightness()) > 60) {
                        if (top < 0) top = y;
                        bottom = y;
                    }
                if (top < 0) continue;
                if (!runs.empty() && runs.back().second == x - 1) {
                    runs.back().second = x;
                    heights.back() = std::max(heights.back(), bottom);
                    continue;
                }
                runs.push_back({x, x});
                heights.push_back(bottom);
            }
            ASSERT_GE(runs.size(), 4u) << what;
            // The letters' full height: the tallest run's extent from its top ink to its foot.
            auto extent = [&](size_t i) {
                int top = image.height();
                for (int x = runs[i].first; x <= runs[i].second; ++x)
                    for (int y = field.top() + 2; y <= field.bottom() - 2; ++y)
                        if (std::abs(image.pixelColor(x, y).lightness() - ground.lightness()) > 60) {
                            top = std::min(top, y);
                            break;
                        }
                return heights[i] - top + 1;
            };
            int tallest = 0;
            for (size_t i = 0; i < runs.size(); ++i) tallest = std::max(tallest, extent(i));
            const size_t n = runs.size();
            if (c.cut) {
                for (size_t i = n - 3; i < n; ++i) {
                    EXPECT_LE(runs[i].second - runs[i].first, 3) << what;
                    EXPECT_LE(extent(i) * 3, tallest) << what;
                }
                EXPECT_LT(runs.back().second, field.right()) << what;
            } else {
                EXPECT_GT(extent(n - 1) * 2, tallest) << what;
            }
        }
    });
}

// A push button's icon stands the gap apart from its text, the label whole inside the button, in
// either direction of writing. The icon is a solid box, as a symbol filling its box to the edge.
TEST(DesignStyle, APushButtonsIconStandsAGapBeforeItsText) {
    qm::test::inLightAndDark([](bool dark) {
        DesignStyle style(QStyleFactory::create("Fusion"));
        QPixmap box(16, 16);
        box.fill(QColor(220, 0, 0));
        for (const QString& text : {QStringLiteral("Reveal\u2026"), QStringLiteral("Hold Back More")}) {
            for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                QPushButton button(QIcon(box), text);
                button.setStyle(&style);
                button.setLayoutDirection(direction);
                button.setIconSize(box.size());
                button.resize(button.sizeHint());
                const QImage image = button.grab().toImage();
                const QColor ground = image.pixelColor(image.width() / 2, 3);
                const int y0 = image.height() / 2 - 6, y1 = image.height() / 2 + 6;
                // The icon's columns, and the text's: ink that is not the icon's red.
                int iconLeft = image.width(), iconRight = -1, textLeft = image.width(), textRight = -1;
                for (int x = 0; x < image.width(); ++x)
                    for (int y = y0; y < y1; ++y) {
                        const QColor c = image.pixelColor(x, y);
                        if (c.red() > 150 && c.green() < 80 && c.blue() < 80) {
                            iconLeft = std::min(iconLeft, x);
                            iconRight = std::max(iconRight, x);
                        } else if (std::abs(c.lightness() - ground.lightness()) > 70 && x > 3 && x < image.width() - 4) {
                            textLeft = std::min(textLeft, x);
                            textRight = std::max(textRight, x);
                        }
                    }
                const std::string what = text.toStdString() + (dark ? " dark" : " light") +
                                         (direction == Qt::RightToLeft ? " right to left" : "");
                ASSERT_GE(iconRight, 0) << what;
                ASSERT_GE(textRight, 0) << what;
                const int gap = direction == Qt::LeftToRight ? textLeft - iconRight - 1 : iconLeft - textRight - 1;
                EXPECT_GE(gap, DesignStyle::iconTextGap - 1) << what;
                EXPECT_LE(gap, DesignStyle::iconTextGap + 2) << what;
                EXPECT_GT(std::min(iconLeft, textLeft), 3) << what;
                EXPECT_LT(std::max(iconRight, textRight), image.width() - 4) << what;
            }
        }
    });
}

// A push button at its own size keeps its label clear of its edges by the style's padding, with or
// without an icon, in either direction; the common styles leave the text 4 pixels from the edge.
TEST(DesignStyle, APushButtonsLabelKeepsItsPaddingFromEitherEdge) {
    qm::test::inLightAndDark([](bool dark) {
        DesignStyle style(QStyleFactory::create("Fusion"));
        QPixmap box(16, 16);
        box.fill(QColor(220, 0, 0));
        struct Case {
            QString text;
            bool icon;
        };
        for (const Case& c : {Case{QStringLiteral("Move to Trash"), false}, Case{QStringLiteral("Use Disk Version"), false},
                              Case{QStringLiteral("Compare Latest Two"), false}, Case{QStringLiteral("Reveal\u2026"), true}}) {
            for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                QPushButton button(c.text);
                if (c.icon) {
                    button.setIcon(QIcon(box));
                    button.setIconSize(box.size());
                }
                button.setStyle(&style);
                button.setLayoutDirection(direction);
                button.resize(button.sizeHint());
                const QImage image = button.grab().toImage();
                const QColor ground = image.pixelColor(image.width() / 2, 3);
                const int y0 = image.height() / 2 - 6, y1 = image.height() / 2 + 6;
                // The label's columns: the icon's red or the text's ink, inside the bevel's edge.
                int left = image.width(), right = -1;
                for (int x = 3; x < image.width() - 3; ++x)
                    for (int y = y0; y < y1; ++y) {
                        const QColor p = image.pixelColor(x, y);
                        const bool red = p.red() > 150 && p.green() < 80 && p.blue() < 80;
                        if (red || std::abs(p.lightness() - ground.lightness()) > 70) {
                            left = std::min(left, x);
                            right = std::max(right, x);
                        }
                    }
                const std::string what = c.text.toStdString() + (dark ? " dark" : " light") +
                                         (direction == Qt::RightToLeft ? " right to left" : "");
                ASSERT_GE(right, 0) << what;
                // A letter's side bearing may add a pixel either way.
                EXPECT_GE(left, DesignStyle::pushButtonPadding - 1) << what;
                EXPECT_GE(image.width() - 1 - right, DesignStyle::pushButtonPadding - 1) << what;
                EXPECT_LE(std::abs(left - (image.width() - 1 - right)), 3) << what;
            }
        }
    });
}

// A table in a pane wider than its columns: its shaded rows and its header run to the pane's edge,
// its rows are the look's height, and a figure column's title stands over the figures' edge.
TEST(TableStyle, TheLastColumnTakesThePanesSpareWidthAndFigureTitlesSitOverTheirFigures) {
    qm::test::inLightAndDark([](bool dark) {
        DesignStyle style(QStyleFactory::create("Fusion"));
        QWidget pane;
        auto* table = styledFiguresTable(style, pane);
        // The figures first, then the label column last, as narrow as a caller might set it.
        table->horizontalHeader()->moveSection(2, 0);
        table->setColumnWidth(0, 90);
        table->setColumnWidth(1, 90);
        table->setColumnWidth(2, 90);
        (new QHBoxLayout(&pane))->addWidget(table);
        pane.resize(640, 300);
        pane.show();
        QApplication::processEvents();
        const QImage image = table->grab().toImage();
        const QRect viewport(table->viewport()->mapTo(table, QPoint(0, 0)), table->viewport()->size());
        // The second row is shaded across the whole viewport, up to its right edge.
        const int y = viewport.top() + table->rowViewportPosition(1) + table->rowHeight(1) / 2;
        const QColor shade = table->palette().color(QPalette::AlternateBase);
        EXPECT_EQ(image.pixelColor(viewport.right() - 2, y), shade) << (dark ? "dark" : "light");
        EXPECT_EQ(table->rowHeight(0), TableStyle::rowHeight(table->font()));
        // The P&L title: inked in the section's right half only.
        QHeaderView* header = table->horizontalHeader();
        const int left = header->sectionViewportPosition(2);
        const QImage titles = header->grab().toImage();
        const auto ink = inkColumns(titles, 2, titles.height() - 3, header->palette().color(QPalette::Button));
        bool leftHalf = false, rightHalf = false;
        for (int x = left + 3; x < left + 45; ++x) leftHalf = leftHalf || ink[size_t(x)];
        for (int x = left + 45; x < left + 88; ++x) rightHalf = rightHalf || ink[size_t(x)];
        EXPECT_FALSE(leftHalf) << (dark ? "dark" : "light");
        EXPECT_TRUE(rightHalf) << (dark ? "dark" : "light");
    });
}

namespace {

// Gathers the parts of a widget that are painted from the moment it is reset.
class PaintedParts : public QObject {
public:
    explicit PaintedParts(QWidget* widget) { widget->installEventFilter(this); }
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

}  // namespace

// A row chosen in a table whose columns keep their widths, and one let go, is painted again across
// the spare width past its last column too, so the selection's colour runs on to the pane's edge
// as on the first painting.
TEST(TableStyle, AChosenRowIsRepaintedAcrossTheSpareWidth) {
    DesignStyle style(QStyleFactory::create("Fusion"));
    QWidget pane;
    auto* table = styledFiguresTable(style, pane);
    TableStyle::keepWidths(table);
    for (int c = 0; c < 3; ++c) table->setColumnWidth(c, 90);
    (new QHBoxLayout(&pane))->addWidget(table);
    pane.resize(640, 300);
    pane.show();
    QApplication::processEvents();
    table->viewport()->repaint();
    PaintedParts parts(table->viewport());
    const QPoint spare(table->viewport()->width() - 4, table->rowViewportPosition(1) + table->rowHeight(1) / 2);
    ASSERT_GT(spare.x(), 3 * 90 + 20);
    table->selectRow(1);
    QApplication::processEvents();
    EXPECT_TRUE(parts.painted.contains(spare));
    const QImage chosen = table->viewport()->grab().toImage();
    const QColor at = chosen.pixelColor(spare);
    EXPECT_TRUE(at == table->palette().color(QPalette::Active, QPalette::Highlight) ||
                at == table->palette().color(QPalette::Inactive, QPalette::Highlight))
        << at.name().toStdString();
    parts.painted = QRegion();
    table->clearSelection();
    QApplication::processEvents();
    EXPECT_TRUE(parts.painted.contains(spare));
}

// A column of figures set to the right stands well apart from the text column after it, and a
// cell's text and its title start the same room in from the column's edge.
TEST(TableStyle, AFigureColumnStandsApartFromTheTextColumnBesideIt) {
    qm::test::inLightAndDark([](bool dark) {
        DesignStyle style(QStyleFactory::create("Fusion"));
        QTableView table;
        table.setStyle(&style);
        table.horizontalHeader()->setStyle(&style);
        table.setModel(figuresModel(&table));
        TableStyle::apply(&table);
        // P&L first, its figures filling the column as a fitted column's do, then the ticker.
        table.horizontalHeader()->moveSection(2, 0);
        table.resizeColumnsToContents();
        table.resize(520, 240);
        table.show();
        QApplication::processEvents();
        const QImage image = table.viewport()->grab().toImage();
        const int y = table.rowViewportPosition(0);
        const auto ink = inkColumns(image, y + 2, y + table.rowHeight(0) - 2, table.palette().color(QPalette::Base));
        const int figureEdge = table.columnViewportPosition(2) + table.columnWidth(2);
        int lastFigure = -1, firstTicker = -1;
        for (int x = 0; x < figureEdge; ++x) {
            if (ink[size_t(x)]) lastFigure = x;
        }
        for (int x = figureEdge; x < int(ink.size()) && firstTicker < 0; ++x) {
            if (ink[size_t(x)]) firstTicker = x;
        }
        ASSERT_GE(lastFigure, 0) << (dark ? "dark" : "light");
        ASSERT_GT(firstTicker, 0) << (dark ? "dark" : "light");
        EXPECT_GE(firstTicker - lastFigure, 2 * TableStyle::cellMargin - 2) << (dark ? "dark" : "light");
        // The ticker's title starts where its cells' text starts, give or take a letter's bearing.
        QHeaderView* header = table.horizontalHeader();
        const QImage titles = header->grab().toImage();
        const auto titleInk = inkColumns(titles, 2, titles.height() - 3, header->palette().color(QPalette::Button));
        int firstTitle = -1;
        for (int x = figureEdge; x < int(titleInk.size()) && firstTitle < 0; ++x) {
            if (titleInk[size_t(x)]) firstTitle = x;
        }
        EXPECT_LE(std::abs(firstTitle - firstTicker), 2) << (dark ? "dark" : "light");
    });
}

// A column of figures last in a wide pane keeps its figures beside the columns before it, under its
// title, while the rows' shade and the selection run on to the pane's edge; drawn, light and dark.
TEST(TableStyle, ALastColumnOfFiguresStaysBesideItsTitleAndTheRowsRunToThePanesEdge) {
    qm::test::inLightAndDark([](bool dark) {
        const std::string theme = dark ? "dark" : "light";
        DesignStyle style(QStyleFactory::create("Fusion"));
        QWidget pane;
        auto* table = shownFiguresTable(style, pane, 90, 1100, 300);
        QApplication::processEvents();
        table->selectRow(2);
        QApplication::processEvents();
        const QImage cells = table->viewport()->grab().toImage();
        const int width = cells.width();
        // The figures: inked up to their column's edge less the cell's room, far short of the pane's edge.
        const int y = table->rowViewportPosition(0);
        const auto figureInk = inkColumns(cells, y + 2, y + table->rowHeight(0) - 2, table->palette().color(QPalette::Base));
        int lastFigure = -1;
        for (int x = 0; x < width; ++x)
            if (figureInk[size_t(x)]) lastFigure = x;
        const int edge = table->columnViewportPosition(2) + table->columnWidth(2);
        ASSERT_GT(lastFigure, table->columnViewportPosition(2)) << theme;
        EXPECT_LE(edge - lastFigure, TableStyle::cellMargin + 4) << theme;
        EXPECT_LT(lastFigure, width / 2) << theme;
        // Its title ends where its figures end.
        QHeaderView* header = table->horizontalHeader();
        const QImage titles = header->grab().toImage();
        const auto titleInk = inkColumns(titles, 2, titles.height() - 3, header->palette().color(QPalette::Button));
        int lastTitle = -1;
        for (int x = 0; x < int(titleInk.size()); ++x)
            if (titleInk[size_t(x)]) lastTitle = x;
        EXPECT_LE(std::abs(lastTitle - lastFigure), 3) << theme;
        // Past the last column the second row keeps its shade and the selected row its colour, to
        // the pane's edge; the first row stays the table's ground.
        const auto band = [&](int row) { return table->rowViewportPosition(row) + table->rowHeight(row) / 2; };
        const QPalette::ColorGroup group = table->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
        for (int x : {edge + 20, width - 2}) {
            EXPECT_EQ(cells.pixelColor(x, band(1)), table->palette().color(group, QPalette::AlternateBase)) << theme << " " << x;
            EXPECT_EQ(cells.pixelColor(x, band(2)), table->palette().color(group, QPalette::Highlight)) << theme << " " << x;
            EXPECT_EQ(cells.pixelColor(x, band(0)), table->palette().color(group, QPalette::Base)) << theme << " " << x;
        }
        // Wider figures later widen the column; it still takes none of the spare width.
        auto* model = static_cast<QStandardItemModel*>(table->model());
        auto* wide = new QStandardItem(QStringLiteral("+$123,456,789.00"));
        wide->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        model->insertRow(0, {new QStandardItem(QStringLiteral("ACME")), new QStandardItem(QStringLiteral("Stop")), wide});
        QApplication::processEvents();
        EXPECT_GE(table->columnWidth(2), QFontMetrics(table->font()).horizontalAdvance(wide->text()) + 2 * TableStyle::cellMargin)
            << theme;
        EXPECT_LT(table->columnViewportPosition(2) + table->columnWidth(2), width / 2) << theme;
    });
}

// Moving the chosen row with the keys moves its colour past the last column of figures too: on the
// screen (not a fresh drawing of the table) the spare width of the row left takes back its ground
// and that of the row chosen the selection's colour.
TEST(TableStyle, TheSelectionsColourPastTheLastColumnFollowsTheChosenRow) {
    DesignStyle style(QStyleFactory::create("Fusion"));
    QWidget pane;
    auto* table = shownFiguresTable(style, pane, 90, 900, 300);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.activateWindow();
    QApplication::processEvents();
    QApplication::processEvents();
    const int edge = table->columnViewportPosition(2) + table->columnWidth(2);
    ASSERT_LT(edge + 60, table->viewport()->width());
    ASSERT_GE(table->model()->rowCount(), 3);
    table->setFocus();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(20, table->rowViewportPosition(0) + 4));
    QApplication::processEvents();
    ASSERT_TRUE(table->selectionModel()->isRowSelected(0, {}));
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Down);
    QApplication::processEvents();
    ASSERT_TRUE(table->selectionModel()->isRowSelected(2, {}));
    // What the screen shows, as the window was last painted.
    const QImage shown = pane.screen()->grabWindow(pane.winId()).toImage();
    ASSERT_FALSE(shown.isNull());
    const QPoint origin = table->viewport()->mapTo(&pane, QPoint(0, 0));
    const auto at = [&](int x, int row) {
        return shown.pixelColor(origin.x() + x, origin.y() + table->rowViewportPosition(row) + table->rowHeight(row) / 2);
    };
    const QPalette::ColorGroup group = table->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    const QColor chosen = table->palette().color(group, QPalette::Highlight);
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 6;
    };
    // The chosen row's cells and the spare width after them alike; the row left is no longer chosen.
    EXPECT_TRUE(near(at(20, 2), chosen)) << at(20, 2).name().toStdString();
    for (int x : {edge + 20, table->viewport()->width() - 4}) {
        EXPECT_TRUE(near(at(x, 2), chosen)) << x << " " << at(x, 2).name().toStdString();
        EXPECT_TRUE(near(at(x, 0), table->palette().color(group, QPalette::Base))) << x << " " << at(x, 0).name().toStdString();
    }
}

// Where a last column of figures keeps its own width, the header runs on after it as an empty
// section: the strip to the pane's edge has the sections' ground and bottom rule, top to bottom, and
// the last section's edge stands between it and the strip; drawn, light and dark.
TEST(TableStyle, TheHeaderRunsOnPastALastColumnOfFiguresAsAnEmptySection) {
    qm::test::inLightAndDark([](bool dark) {
        const std::string theme = dark ? "dark" : "light";
        DesignStyle style(QStyleFactory::create("Fusion"));
        QWidget pane;
        auto* table = shownFiguresTable(style, pane, 120, 900, 240);
        QApplication::processEvents();
        QApplication::processEvents();
        QHeaderView* header = table->horizontalHeader();
        const int edge = header->sectionViewportPosition(2) + header->sectionSize(2);
        ASSERT_LT(edge + 60, header->width()) << theme;
        const QImage drawn = header->grab().toImage();
        // A column of the first section clear of its title ("Ticker") and of its edge, against
        // columns of the strip near the last section and near the pane's edge.
        const int inSection = header->sectionViewportPosition(0) + header->sectionSize(0) - 12;
        const auto differs = [](const QColor& a, const QColor& b) {
            return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
        };
        for (int x : {edge + 20, drawn.width() - 8})
            for (int y = 0; y < drawn.height(); ++y)
                EXPECT_LE(differs(drawn.pixelColor(x, y), drawn.pixelColor(inSection, y)), 2)
                    << theme << " x " << x << " y " << y;
        // The last section's edge: a line unlike the ground either side of it, as between the sections.
        const int middle = drawn.height() / 2;
        const auto edgeInk = [&](int right) {
            int most = 0;
            for (int x = right - 2; x <= right + 1; ++x) most = std::max(most, differs(drawn.pixelColor(x, middle), drawn.pixelColor(inSection, middle)));
            return most;
        };
        const int between = header->sectionViewportPosition(1) - 1;
        ASSERT_GT(edgeInk(between), 4) << theme;
        EXPECT_GT(edgeInk(edge - 1), 4) << theme;
    });
}

// The sort mark stands in the room above its column's title: a column needs the same width for its
// title whether it is sorted or not, so sorting by another column moves no width, and a column just
// wide enough for its title shows it whole with the mark over it; drawn, light and dark.
TEST(TableStyle, TheSortMarkStandsAboveItsTitleAndTakesNoWidth) {
    qm::test::inLightAndDark([](bool dark) {
        const std::string theme = dark ? "dark" : "light";
        DesignStyle style(QStyleFactory::create("Fusion"));
        QWidget pane;
        auto* table = styledFiguresTable(style, pane);
        table->setSortingEnabled(true);
        QHeaderView* header = table->horizontalHeader();
        header->setSortIndicator(0, Qt::AscendingOrder);
        const QFontMetrics metrics(header->font());
        const auto titleAdvance = [&](int c) { return metrics.horizontalAdvance(table->model()->headerData(c, Qt::Horizontal).toString()); };
        // The header measures a title in bold (as a highlighted section would draw it).
        QFont bold = header->font();
        bold.setBold(true);
        std::vector<int> hints;
        for (int c = 0; c < 3; ++c) {
            hints.push_back(header->sectionSizeHint(c));
            // The title and its margins, no room beside it for a mark.
            const int boldTitle = QFontMetrics(bold).horizontalAdvance(table->model()->headerData(c, Qt::Horizontal).toString());
            EXPECT_LE(hints.back(), boldTitle + 2 * TableStyle::cellMargin + 2) << theme << " column " << c;
        }
        // Each column exactly as wide as its title needs, the last taking the rest.
        for (int c = 0; c < 2; ++c) table->setColumnWidth(c, titleAdvance(c) + 2 * TableStyle::cellMargin);
        (new QHBoxLayout(&pane))->addWidget(table);
        pane.resize(600, 260);
        pane.show();
        QApplication::processEvents();
        for (int sorted : {1, 0}) {
            SCOPED_TRACE(theme + " sorted by " + std::to_string(sorted));
            header->setSortIndicator(sorted, Qt::DescendingOrder);
            QApplication::processEvents();
            for (int c = 0; c < 3; ++c) EXPECT_EQ(header->sectionSizeHint(c), hints[size_t(c)]) << "column " << c;
            EXPECT_EQ(table->columnWidth(0), titleAdvance(0) + 2 * TableStyle::cellMargin);
            EXPECT_EQ(table->columnWidth(1), titleAdvance(1) + 2 * TableStyle::cellMargin);
            // The sorted section as drawn: its title's ink whole (as wide as the title), and the
            // mark's ink in rows above the title's, centred over it.
            const QImage titles = header->grab().toImage();
            const int left = header->sectionViewportPosition(sorted), right = left + header->sectionSize(sorted);
            const QColor ground = header->palette().color(QPalette::Button);
            const auto inked = [&](int x, int y) { return std::abs(titles.pixelColor(x, y).lightness() - ground.lightness()) > 60; };
            std::vector<int> rowInk(size_t(titles.height()), 0);
            for (int y = 0; y < titles.height() - 2; ++y)
                for (int x = left + 2; x < right - 2; ++x) rowInk[size_t(y)] += inked(x, y) ? 1 : 0;
            // Bands of inked rows from the top: the mark, then the title.
            std::vector<std::pair<int, int>> bands;
            for (int y = 0; y < int(rowInk.size()); ++y) {
                if (!rowInk[size_t(y)]) continue;
                if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
                else bands.push_back({y, y});
            }
            ASSERT_EQ(bands.size(), 2u);
            const auto span = [&](std::pair<int, int> band) {
                int first = -1, last = -1;
                for (int x = left; x < right; ++x)
                    for (int y = band.first; y <= band.second; ++y)
                        if (inked(x, y)) {
                            if (first < 0) first = x;
                            last = x;
                        }
                return std::pair{first, last};
            };
            const auto [markFirst, markLast] = span(bands[0]);
            const auto [titleFirst, titleLast] = span(bands[1]);
            EXPECT_LE(bands[0].second - bands[0].first, 8) << "a small mark";
            EXPECT_GE(titleLast - titleFirst + 1, titleAdvance(sorted) - 3) << "the title whole";
            EXPECT_LE(std::abs((markFirst + markLast) - (titleFirst + titleLast)), 4) << "the mark over the title's middle";
            EXPECT_LT(markLast - markFirst, titleLast - titleFirst);
        }
        // In a column with room to spare the mark stands beside its title, after a title set to the
        // leading edge, on the title's rows, apart from its letters; the width still doesn't move.
        table->setColumnWidth(1, titleAdvance(1) + 2 * TableStyle::cellMargin + 60);
        header->setSortIndicator(1, Qt::AscendingOrder);
        QApplication::processEvents();
        EXPECT_EQ(table->columnWidth(1), titleAdvance(1) + 2 * TableStyle::cellMargin + 60);
        const QImage titles = header->grab().toImage();
        const int left = header->sectionViewportPosition(1), right = left + header->sectionSize(1);
        const QColor ground = header->palette().color(QPalette::Button);
        std::vector<bool> ink(size_t(titles.width()), false);
        int inkTop = titles.height(), inkBottom = -1;
        for (int x = left + 2; x < right - 2; ++x)
            for (int y = 0; y < titles.height() - 2; ++y)
                if (std::abs(titles.pixelColor(x, y).lightness() - ground.lightness()) > 60) {
                    ink[size_t(x)] = true;
                    inkTop = std::min(inkTop, y);
                    inkBottom = std::max(inkBottom, y);
                }
        const auto runs = inkRuns(ink);
        ASSERT_GE(runs.size(), 2u) << theme;
        const auto mark = runs.back();
        EXPECT_LE(mark.second - mark.first, DesignStyle::sortMarkWidth + 1) << theme;
        EXPECT_GE(mark.first - runs[runs.size() - 2].second, 3) << theme;
        EXPECT_LE(runs[runs.size() - 2].second - runs.front().first + 1, titleAdvance(1) + 2) << theme;
        EXPECT_GE(runs[runs.size() - 2].second - runs.front().first + 1, titleAdvance(1) - 3) << theme;
        // No taller than the title: the mark sits on its rows.
        EXPECT_LE(inkBottom - inkTop, QFontMetrics(header->font()).height()) << theme;
    });
}

// A table whose columns sort keeps room beside every title for the mark: a column the table widens
// to its title and cells shows the mark beside its title, clear of its letters, whichever column
// is sorted and in either order; drawn, light and dark.
TEST(TableStyle, EverySortableColumnShowsItsMarkBesideItsTitle) {
    qm::test::inLightAndDark([](bool dark) {
        const std::string theme = dark ? "dark" : "light";
        DesignStyle style(QStyleFactory::create("Fusion"));
        QWidget pane;
        auto* table = styledFiguresTable(style, pane);
        table->setSortingEnabled(true);
        (new QHBoxLayout(&pane))->addWidget(table);
        pane.resize(600, 260);
        pane.show();
        QApplication::processEvents();
        // Each column as wide as the table makes it for its title and cells, the last's too.
        for (int c = 0; c < 3; ++c) table->setColumnWidth(c, 0);
        TableStyle::widenToContents(table);
        table->setColumnWidth(2, TableStyle::titleWidth(table->horizontalHeader(), 2));
        table->horizontalHeader()->setStretchLastSection(false);
        QApplication::processEvents();
        for (int c = 0; c < 3; ++c)
            for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                const auto place = qm::test::sortMarkPlace(*table->horizontalHeader(), c, order);
                EXPECT_TRUE(place.besideTitle()) << theme << " column " << c << " mark " << place.mark.x() << ","
                                                 << place.mark.y() << " " << place.mark.width() << "x" << place.mark.height()
                                                 << " title " << place.title.x() << "," << place.title.y() << " "
                                                 << place.title.width() << "x" << place.title.height();
                EXPECT_LE(place.mark.width(), DesignStyle::sortMarkWidth + 2) << theme << " column " << c;
            }
    });
}

// A title too long for its column breaks at the space nearest its middle, keeping every letter; a
// title with no space stays whole, a name joined by underscores never broken inside.
TEST(TableStyle, ATitleBreaksOntoTwoLinesAtItsMiddlestJoint) {
    struct Case {
        const char* title;
        const char* shown;
    };
    for (const Case c : {Case{"entry_level", "entry_level"}, Case{"Max DD", "Max\nDD"}, Case{"Trades", "Trades"},
                         Case{"a_much_longer_parameter_name", "a_much_longer_parameter_name"},
                         Case{"Weight of a_long_name", "Weight of\na_long_name"}, Case{"lead_ one", "lead_\none"},
                         Case{"Momentum: lookback days", "Momentum:\nlookback days"}, Case{"_lead", "_lead"}, Case{"tail_", "tail_"},
                         Case{"", ""}})
        EXPECT_EQ(TableStyle::titleOnTwoLines(QString::fromUtf8(c.title)).toStdString(), c.shown) << c.title;
}

// Columns step aside in their order, those of one place together, only as many as the room needs,
// never every column, and never one with no place.
TEST(TableStyle, ColumnsStepAsideInTheirOrderOnlyAsFarAsTheRoomNeeds) {
    struct Case {
        std::vector<int> least;
        std::vector<std::optional<int>> order;
        int room;
        std::set<int> aside;
    };
    const std::optional<int> stays;
    for (const Case& c : {Case{{100, 50, 60, 70}, {stays, 1, 0, 2}, 280, {}},
                          Case{{100, 50, 60, 70}, {stays, 1, 0, 2}, 279, {2}},
                          Case{{100, 50, 60, 70}, {stays, 1, 0, 2}, 220, {2}},
                          Case{{100, 50, 60, 70}, {stays, 1, 0, 2}, 219, {1, 2}},
                          Case{{100, 50, 60, 70}, {stays, 1, 0, 2}, 100, {1, 2, 3}},
                          Case{{100, 50, 60, 70}, {stays, 1, 0, 2}, 10, {1, 2, 3}},
                          Case{{100, 50, 60, 70}, {stays, 0, 0, 1}, 219, {1, 2}},
                          Case{{100, 50, 60}, {0, 1, 2}, 10, {0, 1}},
                          Case{{100, 50}, {stays, stays}, 10, {}}}) {
        SCOPED_TRACE(c.room);
        EXPECT_EQ(TableStyle::stepAside(c.least, c.order, c.room), c.aside);
    }
}

// The pane's width shared among columns: every column its ideal where they fit; else the widest
// brought down to one width first, none below its least; where even the least don't fit, the least.
TEST(TableStyle, ShareWidthBringsTheWidestDownFirstAndNoneBelowItsLeast) {
    struct Case {
        std::vector<int> ideal, least;
        int room;
        std::vector<int> widths;
    };
    for (const Case& c : {Case{{50, 100, 80}, {40, 60, 60}, 400, {50, 100, 80}},
                          Case{{50, 100, 80}, {40, 60, 60}, 210, {50, 80, 80}},
                          Case{{50, 100, 80}, {40, 60, 60}, 190, {50, 70, 70}},
                          Case{{50, 100, 80}, {40, 60, 60}, 170, {50, 60, 60}},
                          Case{{50, 100, 80}, {40, 60, 60}, 100, {40, 60, 60}}}) {
        const auto widths = TableStyle::shareWidth(c.ideal, c.least, c.room);
        EXPECT_EQ(widths, c.widths) << c.room;
        int sum = 0;
        for (int w : widths) sum += w;
        int leastSum = 0;
        for (int w : c.least) leastSum += w;
        EXPECT_LE(sum, std::max(c.room, leastSum)) << c.room;
    }
}

// Columns of text share a short pane by what their text takes: the blank beside short text goes
// first, each column giving the same share of its blank, so no text is cut while blank is left;
// shorter still, the text columns are cut alike, each the same share of what it holds above its
// least, while a column whose least is its ideal (a figure) keeps it; never under the least.
TEST(TableStyle, ShareWidthGivesTheBlankFirstThenCutsTheTextAlike) {
    struct Case {
        std::vector<int> ideal, least, need;
        int room;
        std::vector<int> widths;
    };
    const std::vector<int> ideal{200, 190, 130, 64}, least{72, 72, 72, 64}, need{180, 140, 80, 64};
    for (const Case& c : {Case{ideal, least, need, 600, {200, 190, 130, 64}},
                          Case{ideal, least, need, 544, {193, 173, 114, 64}},
                          Case{ideal, least, need, 464, {180, 140, 80, 64}},
                          Case{ideal, least, need, 404, {144, 118, 78, 64}},
                          Case{ideal, least, need, 200, {72, 72, 72, 64}},
                          // Text wider than a column the user narrowed: the column's own width is its most.
                          Case{{100, 100}, {50, 50}, {300, 60}, 150, {91, 59}}}) {
        const auto widths = TableStyle::shareWidth(c.ideal, c.least, c.need, c.room);
        EXPECT_EQ(widths, c.widths) << c.room;
        int sum = 0, leastSum = 0;
        for (int w : widths) sum += w;
        for (int w : c.least) leastSum += w;
        EXPECT_LE(sum, std::max(c.room, leastSum)) << c.room;
        for (size_t i = 0; i < widths.size(); ++i) EXPECT_GE(widths[i], std::min(c.least[i], c.ideal[i])) << c.room << " " << i;
    }
}

// Tables made in different ways take one row height.
TEST(TableStyle, EveryKindOfTableTakesOneRowHeight) {
    QTableView view;
    view.setModel(figuresModel(&view));
    TableStyle::apply(&view);
    QTableWidget widget(3, 2);
    TableStyle::apply(&widget);
    EXPECT_EQ(view.rowHeight(0), widget.rowHeight(0));
    EXPECT_EQ(view.rowHeight(0), TableStyle::rowHeight(view.font()));
    EXPECT_TRUE(view.verticalHeader()->isHidden());
    EXPECT_FALSE(view.showGrid());
    EXPECT_TRUE(widget.horizontalHeader()->stretchLastSection());
}

// On a dark window a divider reads as a quiet rule: darker than half way to the text.
TEST(TableStyle, ADividerIsAQuietRuleOnADarkWindow) {
    qm::test::inLightAndDark([](bool dark) {
        QWidget pane;
        auto* line = divider(Qt::Horizontal, &pane);
        (new QHBoxLayout(&pane))->addWidget(line);
        pane.resize(200, 20);
        pane.show();
        QApplication::processEvents();
        const QImage image = line->grab().toImage();
        const QColor drawn = image.pixelColor(image.width() / 2, image.height() / 2);
        const QColor window = pane.palette().color(QPalette::Window);
        const QColor text = pane.palette().color(QPalette::WindowText);
        EXPECT_NE(drawn.lightness(), window.lightness()) << (dark ? "dark" : "light");
        EXPECT_LT(std::abs(drawn.lightness() - window.lightness()), std::abs(text.lightness() - window.lightness()) / 2)
            << (dark ? "dark" : "light");
    });
}

// A text field in a table row on a dark palette: its edge stands out from the row it sits in; on a
// light palette the style draws the field as the platform's own.
TEST(DesignStyle, ATextFieldsEdgeReadsOnDarkAndLightIsTheStylesOwn) {
    std::unique_ptr<QStyle> plain(QStyleFactory::create("Fusion"));
    DesignStyle design(QStyleFactory::create("Fusion"));
    auto draw = [](QStyle* style, const QPalette& palette) {
        QLineEdit field(QStringLiteral("50"));
        field.setStyle(style);
        field.setPalette(palette);
        field.resize(64, 26);
        QImage image(field.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(palette.color(QPalette::Base));
        field.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QPalette dark = qm::test::darkPalette();
    const QImage drawn = draw(&design, dark);
    int best = 0;
    for (int x = 8; x < drawn.width() - 8; ++x)
        best = std::max(best, std::abs(drawn.pixelColor(x, 0).lightness() - dark.color(QPalette::Base).lightness()));
    EXPECT_GE(best, 50);
    const QPalette light = plain->standardPalette();
    EXPECT_EQ(draw(&design, light), draw(plain.get(), light));
}

// Alt in a window with a menu bar hands the keys to the bar: the menu they stand on is marked in
// the selection colour (as it is while open), and the arrows move the mark; a bar merely hovered
// or not walked by keys marks nothing.
TEST(DesignStyle, TheMenuBarsItemTheKeysStandOnIsMarked) {
    DesignStyle design(QStyleFactory::create("Fusion"));
    QMainWindow window;
    window.setStyle(&design);
    auto* bar = window.menuBar();
    bar->setStyle(&design);
    for (const char* title : {"&File", "&Edit", "&View"}) bar->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
    auto* field = new QLineEdit;
    window.setCentralWidget(field);
    window.resize(400, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    const QColor mark = bar->palette().color(QPalette::Highlight);
    auto marked = [&](int index) {
        const QImage image = bar->grab().toImage();
        const QRect item = bar->actionGeometry(bar->actions().at(index)).adjusted(2, 2, -2, -2);
        int n = 0;
        for (int y = item.top(); y <= item.bottom(); ++y)
            for (int x = item.left(); x <= item.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - mark.red()) + std::abs(c.green() - mark.green()) + std::abs(c.blue() - mark.blue()) < 30) ++n;
            }
        return n > item.width() * item.height() / 3;
    };
    EXPECT_FALSE(marked(0));
    QTest::keyClick(field, Qt::Key_Alt, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->hasFocus(); }, 2000)) << "Alt hands the keys to the menu bar";
    EXPECT_TRUE(marked(0));
    EXPECT_FALSE(marked(1));
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_FALSE(marked(0));
    EXPECT_TRUE(marked(1));
    QTest::keyClick(bar, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->hasFocus(); }, 2000));
    EXPECT_FALSE(marked(1));
}

// A dimmed menu item, light and dark, is its text once in the disabled colour: no etched copy in
// the palette's light shade (given a loud red here so that any of it shows) beside its letters.
TEST(DesignStyle, ADisabledMenuItemsTextIsDrawnOnceWithoutAnEtchedCopy) {
    DesignStyle design(QStyleFactory::create("Fusion"));
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QPalette palette = dark ? qm::test::darkPalette() : design.standardPalette();
        palette.setColor(QPalette::Light, QColor(255, 0, 0));
        QMenu menu;
        menu.setStyle(&design);
        menu.setPalette(palette);
        menu.addAction(QStringLiteral("Quillmar Help"));
        QAction* dimmed = menu.addAction(QStringLiteral("Report a Wrong Result\u2026"));
        dimmed->setEnabled(false);
        menu.resize(menu.sizeHint());
        QImage image(menu.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(palette.color(QPalette::Window));
        menu.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect row = menu.actionGeometry(dimmed).adjusted(4, 1, -4, -1);
        const QColor ink = palette.color(QPalette::Disabled, QPalette::Text);
        int inked = 0, reddish = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() - std::max(c.green(), c.blue()) > 40) ++reddish;
                if (std::abs(c.lightness() - ink.lightness()) < 12) ++inked;
            }
        EXPECT_GT(inked, 20) << "the item's text is drawn";
        EXPECT_EQ(reddish, 0);
    }
}

// A spin box and a time field (the evening routine's "Time") on a dark palette: their edge stands out
// from their field as a text field's does, along the text and along the arrows; on a light palette
// the style draws them as the platform's own.
TEST(DesignStyle, ASpinBoxsAndATimeFieldsEdgeReadsOnDarkAndLightIsTheStylesOwn) {
    std::unique_ptr<QStyle> plain(QStyleFactory::create("Fusion"));
    DesignStyle design(QStyleFactory::create("Fusion"));
    auto draw = [](QStyle* style, const QPalette& palette, bool time) {
        std::unique_ptr<QAbstractSpinBox> field;
        if (time)
            field = std::make_unique<QTimeEdit>(QTime(21, 15));
        else
            field = std::make_unique<QSpinBox>();
        field->setStyle(style);
        field->setPalette(palette);
        field->resize(160, 26);
        QImage image(field->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(palette.color(QPalette::Base));
        field->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QPalette dark = qm::test::darkPalette();
    const int base = dark.color(QPalette::Base).lightness();
    for (bool time : {false, true}) {
        const QImage drawn = draw(&design, dark, time);
        // The top edge over the text, and the left edge down its middle.
        int top = 0, left = 0;
        for (int x = 8; x < drawn.width() / 2; ++x) top = std::max(top, std::abs(drawn.pixelColor(x, 0).lightness() - base));
        for (int y = 6; y < drawn.height() - 6; ++y) left = std::max(left, std::abs(drawn.pixelColor(0, y).lightness() - base));
        EXPECT_GE(top, 50) << (time ? "time field" : "spin box");
        EXPECT_GE(left, 50) << (time ? "time field" : "spin box");
        const QPalette light = plain->standardPalette();
        EXPECT_EQ(draw(&design, light, time), draw(plain.get(), light, time)) << (time ? "time field" : "spin box");
    }
}

// A date field that opens a calendar, light and dark: the room of its arrow is the field's own colour
// (no raised button of its own), the arrow stands in it in the text's colour, and on a dark palette
// the field's edge runs on over the arrow's room.
TEST(DesignStyle, ADateFieldsArrowIsDrawnInsideTheFieldLightAndDark) {
    DesignStyle design(QStyleFactory::create("Fusion"));
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette palette = dark ? qm::test::darkPalette() : design.standardPalette();
        QDateEdit field(QDate(2015, 1, 2));
        field.setCalendarPopup(true);
        field.setStyle(&design);
        field.setPalette(palette);
        field.resize(160, 26);
        QImage image(field.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(palette.color(QPalette::Window));
        field.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

        QStyleOptionComboBox option;
        option.initFrom(&field);
        option.editable = true;
        option.frame = true;
        const QRect room = design.subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &field);
        ASSERT_GT(room.width(), 8);
        const int base = palette.color(QPalette::Base).lightness();
        const int text = palette.color(QPalette::Text).lightness();
        int asField = 0, all = 0, arrow = 0;
        for (int x = room.left() + 1; x < room.right() - 2; ++x)
            for (int y = 4; y < image.height() - 4; ++y) {
                const int l = image.pixelColor(x, y).lightness();
                ++all;
                if (std::abs(l - base) <= 6) ++asField;
                if (std::abs(l - text) < std::abs(l - base) && std::abs(l - base) > 60) ++arrow;
            }
        EXPECT_GE(asField * 10, all * 7) << asField << " of " << all << " pixels of the arrow's room are the field's colour";
        EXPECT_GE(arrow, 6) << "the arrow is drawn in the text's colour";
        if (dark) {
            int edge = 0;
            for (int x = room.left() + 2; x < room.right() - 2; ++x)
                edge = std::max(edge, std::abs(image.pixelColor(x, 0).lightness() - base));
            EXPECT_GE(edge, 50) << "the field's edge runs over the arrow's room";
        }
    }
}

// A chart's readout (the trade distribution's, the equity chart's) draws its figures at least as tall
// as the least legible size's, however small the chart's own font, and they read on its card.
TEST(HoverReadout, ItsFiguresAreDrawnAtTheLeastLegibleSizeFromAnySmallerFont) {
    qm::test::inLightAndDark([](bool dark) {
        for (TextStyle style : {TextStyle::caption2, TextStyle::caption, TextStyle::body}) {
            HoverReadout readout;
            readout.title = QStringLiteral("1043");
            const QFont base = Fonts::style(style);
            const QSizeF size = readout.size(base);
            QImage image(size.toSize() + QSize(8, 8), QImage::Format_ARGB32_Premultiplied);
            const QPalette pal = QApplication::palette();
            image.fill(pal.color(QPalette::Window));
            {
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                readout.paint(p, QRectF(QPointF(4, 4), size), base, pal);
            }
            // Inside the card, clear of its edge and rounded corners.
            const QRect inside = QRect(QPoint(4, 4), size.toSize()).adjusted(6, 3, -6, -3);
            const QColor fill = qm::test::groundOf(image, inside);
            EXPECT_GE(qm::test::inkHeight(image, inside, fill), qm::test::leastFigureHeight() - 0.5)
                << int(style) << (dark ? " dark" : " light");
            EXPECT_GE(qm::test::strongestContrast(image, inside, fill), 4.5) << int(style) << (dark ? " dark" : " light");
        }
    });
}

namespace {

// The strongest contrast of a field's drawn placeholder with the field, drawn with `palette`.
double drawnPlaceholderContrast(const QPalette& palette) {
    QLineEdit field;
    field.setPalette(palette);
    field.setPlaceholderText(QStringLiteral("Search Runs"));
    field.resize(200, 28);
    const QImage image = field.grab().toImage();
    const QRect inside = field.rect().adjusted(4, 4, -4, -4);
    return qm::test::strongestContrast(image, inside, qm::test::groundOf(image, inside));
}

}  // namespace

// A dark desktop theme that leaves out the placeholder colour gets the light palette's half-black
// one, about 1.25:1 on a dark field: the style's palette makes it read as text does. A theme's own
// readable placeholder is kept.
TEST(DesignStyle, APlaceholderReadsOnADarkFieldWhateverTheThemeLeftOut) {
    QPalette dark = QApplication::palette();
    const QColor window(43, 43, 46), field(30, 30, 32), text(232, 232, 234);
    for (auto role : {QPalette::Window, QPalette::Button, QPalette::AlternateBase}) dark.setColor(role, window);
    dark.setColor(QPalette::Base, field);
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) dark.setColor(role, text);
    dark.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    EXPECT_LT(drawnPlaceholderContrast(dark), 2.0) << "the fault the style mends";

    DesignStyle style;
    QPalette polished = dark;
    style.polish(polished);
    EXPECT_GE(drawnPlaceholderContrast(polished), 4.5);
    // Still a placeholder: fainter than the text typed in its place.
    EXPECT_LT(Palette::contrast(polished.color(QPalette::PlaceholderText), field), Palette::contrast(text, field));

    QPalette own = dark;
    own.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x90));
    QPalette kept = own;
    style.polish(kept);
    EXPECT_EQ(kept.color(QPalette::PlaceholderText), own.color(QPalette::PlaceholderText));
}

namespace {

// The strongest contrast of the compare menu's title, disabled as it is beside a script's only run,
// with the ground it is drawn on, drawn with `palette`.
double drawnDisabledTitleContrast(const QPalette& palette) {
    qm::kit::CompareMenuModel model;
    model.title = "No comparison";
    model.enabled = false;
    CompareMenu menu(model, {});
    menu.setPalette(palette);
    menu.resize(menu.sizeHint());
    const QImage image = menu.grab().toImage();
    const QRect inside = menu.rect().adjusted(2, 2, -2, -2);
    return qm::test::strongestContrast(image, inside, qm::test::groundOf(image, inside));
}

}  // namespace

// The common light palette greys a disabled control's text to below 2:1 on the window: the compare
// menu's "No comparison" all but vanished. The style's palette keeps it dimmed, fainter than the
// enabled text, yet readable; a theme's readable disabled colour (the dark one here) is kept.
TEST(DesignStyle, ADisabledControlsTextIsDimmedButReadable) {
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette light = fusion->standardPalette();
    EXPECT_LT(drawnDisabledTitleContrast(light), 2.5) << "the fault the style mends";

    DesignStyle style;
    QPalette dark = qm::test::darkPalette();
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        dark.setColor(QPalette::Disabled, role, QColor(0x8a, 0x8a, 0x90));
    for (const QPalette& theme : {light, dark}) {
        QPalette polished = theme;
        style.polish(polished);
        const double drawn = drawnDisabledTitleContrast(polished);
        EXPECT_GE(drawn, DesignStyle::disabledContrast - 0.1) << Palette::isDark(theme);
        // Still dimmed: fainter than the enabled text on the same ground.
        const QColor window = polished.color(QPalette::Window);
        for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
            const QColor ground = polished.color(QPalette::Disabled, role == QPalette::Text ? QPalette::Base : QPalette::Window);
            EXPECT_GE(Palette::contrast(Palette::over(polished.color(QPalette::Disabled, role), ground), ground),
                      DesignStyle::disabledContrast)
                << role;
            EXPECT_LT(Palette::contrast(Palette::over(polished.color(QPalette::Disabled, role), window), window),
                      Palette::contrast(Palette::over(polished.color(QPalette::Active, role), window), window))
                << role;
        }
    }
    QPalette kept = dark;
    style.polish(kept);
    EXPECT_EQ(kept.color(QPalette::Disabled, QPalette::ButtonText), QColor(0x8a, 0x8a, 0x90));
}

// Text set below the least legible size is raised to it, in points or in pixels; larger text keeps
// its size.
TEST(Fonts, LegibleRaisesOnlyTextBelowTheLeastSize) {
    struct Case {
        double points;
        int pixels;
        double wantPoints;
        int wantPixels;
    };
    const Case cases[] = {{6.0, 0, Fonts::minimumPoints, 0}, {10.0, 0, 10.0, 0}, {Fonts::minimumPoints, 0, Fonts::minimumPoints, 0},
                          {0, 8, 0, 11}, {0, 14, 0, 14}};
    for (const Case& c : cases) {
        QFont font;
        if (c.points > 0) font.setPointSizeF(c.points);
        else font.setPixelSize(c.pixels);
        const QFont shown = Fonts::legible(font);
        if (c.wantPoints > 0) EXPECT_DOUBLE_EQ(shown.pointSizeF(), c.wantPoints) << c.points;
        else EXPECT_EQ(shown.pixelSize(), c.wantPixels) << c.pixels;
    }
}

namespace {

// The first and last rows of `widget`'s picture, within its child `part`, that hold ink.
std::pair<int, int> inkedRows(QWidget& widget, QWidget* part) {
    const QImage image = widget.grab().toImage();
    // The band's own colour, in its right margin halfway down.
    const QColor ground = image.pixelColor(image.width() - 4, image.height() / 2);
    const QRect box(part->mapTo(&widget, QPoint(0, 0)), part->size());
    int first = -1, last = -1;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (std::abs(image.pixelColor(x, y).lightness() - ground.lightness()) > 30) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return {first, last};
}

QLabel* symbolOf(QWidget& w) {
    for (QLabel* l : w.findChildren<QLabel*>())
        if (!l->pixmap().isNull()) return l;
    return nullptr;
}

}  // namespace

// A callout's symbol stands centred on its text's first line: beside a title, beside a wrapped
// sentence, and beside content whose text starts below its top in a larger font.
TEST(Callout, TheSymbolIsCentredOnTheFirstLineOfText) {
    qm::test::inLightAndDark([](bool dark) {
        auto content = [] {
            auto* box = new QWidget;
            auto* column = new QVBoxLayout(box);
            column->setContentsMargins(0, 14, 0, 0);
            auto* label = new QLabel(QStringLiteral("Fewer than 30 closed trades: the figures below are fragile, and the "
                                                    "sentence runs on to a second line."));
            label->setWordWrap(true);
            label->setFont(Fonts::style(TextStyle::title3));
            column->addWidget(label);
            return box;
        };
        const QString sentence = QStringLiteral("The data ends before the run's last day, so its last weeks are "
                                                "shown flat and the sentence wraps.");
        std::vector<std::unique_ptr<Callout>> callouts;
        callouts.push_back(std::make_unique<Callout>(Callout::Severity::warning, QStringLiteral("Few trades"), sentence));
        callouts.push_back(std::make_unique<Callout>(Callout::Severity::error, QString(), sentence));
        callouts.push_back(std::make_unique<Callout>(Callout::Severity::info, QString(), content()));
        for (size_t i = 0; i < callouts.size(); ++i) {
            Callout& c = *callouts[i];
            // Taller than its content, as a callout stretched in a row beside a taller one.
            c.setFixedWidth(300);
            c.setFixedHeight(c.heightForWidth(300) > 0 ? c.heightForWidth(300) + 40 : c.sizeHint().height() + 40);
            c.show();
            QLabel* first = c.titleLabel();
            if (!first) first = qobject_cast<QLabel*>(c.content());
            if (!first) first = c.content()->findChild<QLabel*>();
            ASSERT_NE(first, nullptr);
            QLabel* symbol = symbolOf(c);
            ASSERT_NE(symbol, nullptr);
            // Laid out, and the symbol moved to where the text's first line ended up.
            QElapsedTimer waited;
            waited.start();
            int last = -1;
            while (waited.elapsed() < 5000) {
                QApplication::processEvents();
                if (symbol->contentsMargins().top() == last) break;
                last = symbol->contentsMargins().top();
            }
            const auto [top, bottom] = inkedRows(c, symbol);
            ASSERT_GE(top, 0) << "callout " << i;
            const QFontMetrics fm(first->font());
            const int textHeight = first->wordWrap() ? first->heightForWidth(first->width()) : fm.height();
            const double lineCentre =
                first->mapTo(&c, QPoint(0, 0)).y() + std::max(0, (first->height() - textHeight) / 2) + fm.height() / 2.0;
            EXPECT_NEAR((top + bottom) / 2.0, lineCentre, 2.5) << "callout " << i << (dark ? " dark" : " light");
        }
    });
}

// A stepper beside a field shows only its arrows, focused or not: its own text is hidden, and so
// is the selection focus gives it, which would stand as a bar of the selection colour beside the
// field.
TEST(Stepper, AFocusedStepperShowsItsArrowsAloneLightAndDark) {
    qm::test::inLightAndDark([](bool dark) {
        QWidget row;
        auto* line = new QHBoxLayout(&row);
        auto* field = new QLineEdit(QStringLiteral("15"), &row);
        line->addWidget(field);
        int steps = 0;
        auto* stepper = new Stepper([&steps](int by) { steps += by; }, &row);
        stepper->mirror(field->text(), 15);
        line->addWidget(stepper);
        row.show();
        QApplication::setActiveWindow(&row);
        stepper->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(stepper->hasFocus());
        stepper->selectAll();
        QApplication::processEvents();
        const QRect box(stepper->mapTo(&row, QPoint(0, 0)), stepper->size());
        const QImage picture = row.grab(box).toImage();
        const QColor highlight = row.palette().color(QPalette::Active, QPalette::Highlight);
        int highlighted = 0, inked = 0;
        const QColor ground = picture.pixelColor(0, 0);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (std::abs(c.red() - highlight.red()) + std::abs(c.green() - highlight.green()) + std::abs(c.blue() - highlight.blue()) < 60)
                    ++highlighted;
                if (std::abs(c.lightness() - ground.lightness()) > 40) ++inked;
            }
        EXPECT_EQ(highlighted, 0) << (dark ? "dark" : "light");
        EXPECT_GT(inked, 0) << "no arrows drawn";
        // The arrows step: the upper half up, the lower half down.
        QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(stepper->width() / 2, stepper->height() / 4));
        QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(stepper->width() / 2, stepper->height() / 4));
        QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(stepper->width() / 2, stepper->height() * 3 / 4));
        EXPECT_EQ(steps, 1);
    });
}
