// A portfolio run's "By strategy" section on panes from the least window's to a full-HD one: the
// section never scrolls sideways; its legend's keys run on to a second line rather than being cut;
// the table's columns step aside (the cash moved, the bar, the win rate, the weight, then the CAGR)
// while the strategy, its P&L and its trades stay, every shown text drawn whole on one line, and
// they come back as the pane widens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>
#include <set>

#include <QTableView>
#include <map>

#include "app/Results/StrategiesSection.h"
#include "core/run/RunFolder.h"
#include "app/Design/Palette.h"
#include "support/SampleRun.h"
#include "support/TableLook.h"

using namespace qm;

namespace {

core::RunFolder portfolioRun() {
    core::RunFolder run;
    core::RunPortfolio pf;
    pf.mode = core::PortfolioMode::sleeves;
    pf.rebalance = core::PortfolioSpec::Rebalance{core::RebalancePeriod::month(), 0, false};
    struct Row {
        const char* name;
        int64_t weight, pnl, trades;
        double won, cagr;
    };
    int64_t index = 0;
    for (const Row& r : {Row{"rsi2_pullback", 400'000, 74'798, 6'054, 0.657, 0.144}, Row{"ma_trend", 300'000, -13'730, 2'432, 0.342, -0.053},
                         Row{"momentum_rotation_long_name", 300'000, 42'433, 193, 0.514, 0.102}}) {
        core::RunPortfolio::Strategy s;
        s.index = index++;
        s.name = r.name;
        s.weight = r.weight;
        s.pnl = core::Money::dollars(r.pnl);
        s.trades = r.trades;
        s.winRate = r.won;
        s.cagr = r.cagr;
        pf.strategies.push_back(s);
    }
    run.portfolio = pf;
    core::EventRow moved;
    moved.kind = core::EventKind::transfer;
    moved.strategy = 0;
    moved.amount = core::Money{-1'234'500'000};
    run.events.push_back(moved);
    return run;
}

// The section as the Summary tab holds it: in a page that scrolls up and down, with its margins.
struct Page {
    QScrollArea scroll;
    app::StrategiesSection* section;
    explicit Page(const core::RunFolder& run) {
        scroll.setWidgetResizable(true);
        scroll.setFrameShape(QFrame::NoFrame);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(20, 16, 20, 20);
        section = new app::StrategiesSection(run);
        column->addWidget(section);
        column->addStretch(1);
        scroll.setWidget(body);
    }
};

// The table's titled columns, by their titles.
std::map<QString, int> titles(const QTableView* view) {
    std::map<QString, int> out;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (const QString t = view->model()->headerData(c, Qt::Horizontal).toString(); !t.isEmpty()) out[t] = c;
    return out;
}

}  // namespace

TEST(StrategiesSection, NeverScrollsSidewaysAndColumnsStepAsideInOrder) {
    Page page(portfolioRun());
    const QStringList headers = page.section->headers();
    ASSERT_EQ(headers, (QStringList{"Strategy", "Weight", "P&L", "", "Trades", "Won", "CAGR", "Moved"}));
    app::StrategyTable* table = page.section->strategyTable();
    QWidget* legend = page.section->findChild<QWidget*>(QStringLiteral("strategyLegend"));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(legend, nullptr);
    QTableView* view = table->view();
    // The order in which the titled columns step aside.
    const QStringList order{"Moved", "Won", "Weight", "CAGR"};
    int shownBefore = 0;
    for (const int width : {470, 731, 1280, 1920}) {
        SCOPED_TRACE(width);
        page.scroll.resize(width, 700);
        page.scroll.show();
        QApplication::processEvents();
        EXPECT_EQ(page.scroll.horizontalScrollBar()->maximum(), 0);
        const int pageRight = page.scroll.viewport()->width();
        // Every shown text of the section drawn whole, on one line, inside the page.
        for (auto* l : page.section->findChildren<QLabel*>()) {
            if (!l->isVisibleTo(page.section) || l->text().isEmpty() || l->wordWrap()) continue;
            SCOPED_TRACE(l->text().toStdString() + " in " + l->parentWidget()->objectName().toStdString() + "/" + (l->parentWidget()->parentWidget() ? l->parentWidget()->parentWidget()->objectName().toStdString() : ""));
            EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text()));
            EXPECT_LE(l->mapTo(page.scroll.viewport(), QPoint(l->width(), 0)).x(), pageRight);
        }
        // The legend's keys and the table inside the page.
        EXPECT_LE(legend->mapTo(page.scroll.viewport(), QPoint(legend->width(), 0)).x(), pageRight);
        EXPECT_LE(table->mapTo(page.scroll.viewport(), QPoint(table->width(), 0)).x(), pageRight);
        EXPECT_LE(test::columnsEnd(*view), view->viewport()->width());
        // Every shown title and figure whole; each name whole after its dot on a wide pane, and on a
        // narrow one at least 120 points of it before a column steps aside.
        const auto cut = test::cutTexts(*view);
        for (const auto& c : cut) EXPECT_EQ(c.rfind("Strategy: ", 0), 0u) << c;
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            const QModelIndex name = view->model()->index(r, 0);
            const int text = QFontMetrics(name.data(Qt::FontRole).value<QFont>()).horizontalAdvance(name.data().toString());
            EXPECT_GE(view->columnWidth(0), 2 * app::TableStyle::cellMargin + 16 + std::min(text, width >= 1280 ? 220 : 120));
        }
        // The strategy, its P&L and its trades always; the others in their order, fewer aside as the
        // pane widens, none on a full-HD pane.
        const auto shown = titles(view);
        const auto isShown = [&](const QString& t) { return !view->isColumnHidden(shown.at(t)); };
        for (const char* kept : {"Strategy", "P&L", "Trades"}) EXPECT_TRUE(isShown(kept)) << kept;
        // The bar's column steps aside after the cash moved's and before the win rate's.
        const bool barShown = !view->isColumnHidden(table->barColumn());
        if (!barShown) EXPECT_FALSE(isShown("Moved"));
        if (isShown("Won")) EXPECT_TRUE(barShown);
        int aside = 0;
        for (const QString& t : order) aside += isShown(t) ? 0 : 1;
        for (int k = 0; k < int(order.size()); ++k)
            EXPECT_EQ(isShown(order[k]), k >= aside) << order[k].toStdString();
        const int shownNow = int(order.size()) - aside;
        EXPECT_GE(shownNow, shownBefore);
        shownBefore = shownNow;
        if (width == 470) EXPECT_GT(aside, 0);
        if (width == 1920) EXPECT_EQ(aside, 0);
        // The columns shown stand in their order, none over another.
        int right = -1;
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            if (view->isColumnHidden(c)) continue;
            EXPECT_GT(view->columnViewportPosition(c), right) << c;
            right = view->columnViewportPosition(c) + view->columnWidth(c) - 1;
        }
    }
}

// The table is a table like every other (rows of the style's height, regular titles, alternate
// shades, no grid) reaching the section's right edge, in light and dark. Each row draws its
// strategy's dot in its series colour before the name and its bar in the same colour, the largest
// P&L filling the bar's whole track and a smaller one its share; one row is chosen at a time, its
// colour running on to the pane's edge.
TEST(StrategiesSection, TheTableHasTheTableLookWithDotsAndBarsDrawnInEachStrategysColour) {
    const test::InTheApplicationsStyle style;
    const core::RunFolder run = portfolioRun();
    test::inLightAndDark([&](bool dark) {
        for (const int width : {1280, 1920}) {
            SCOPED_TRACE(std::to_string(width) + (dark ? " dark" : " light"));
            Page page(run);
            page.scroll.resize(width, 800);
            page.scroll.show();
            QApplication::processEvents();
            app::StrategyTable* table = page.section->strategyTable();
            QTableView* view = table->view();
            ASSERT_EQ(view->model()->rowCount(), 3);
            EXPECT_TRUE(test::hasTheTableLook(*view));
            EXPECT_TRUE(test::rowsReachThePanesEdge(*view));
            EXPECT_NEAR(table->mapTo(page.section, QPoint(table->width(), 0)).x(), page.section->width(), 2);
            // Every row shown whole under the titles.
            EXPECT_GE(view->viewport()->height(), view->rowViewportPosition(2) + view->rowHeight(2));
            EXPECT_EQ(view->rowHeight(0), app::TableStyle::rowHeight(view->font()));

            const QImage cells = view->viewport()->grab().toImage();
            const auto near = [](const QColor& a, const QColor& b) {
                return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
            };
            const auto inked = [&](const QColor& ink, int y, int from, int to) {
                int first = -1, last = -1;
                for (int x = from; x < to; ++x)
                    if (near(cells.pixelColor(x, y), ink)) {
                        if (first < 0) first = x;
                        last = x;
                    }
                return std::pair{first, last};
            };
            const int bar = table->barColumn();
            ASSERT_FALSE(view->isColumnHidden(bar));
            const int barLeft = view->columnViewportPosition(bar), barW = view->columnWidth(bar);
            const int track = barW - 2 * (app::TableStyle::cellMargin + 1);
            const auto& pf = *run.portfolio;
            for (int r = 0; r < 3; ++r) {
                SCOPED_TRACE(r);
                const QColor ink = app::Palette::series(int(pf.strategies[size_t(r)].index % 8), view->palette());
                const int y = view->rowViewportPosition(r) + view->rowHeight(r) / 2;
                // The dot: in the name's cell, before the name's first ink.
                const auto [dotFirst, dotLast] = inked(ink, y, 0, view->columnWidth(0));
                ASSERT_GE(dotFirst, 0) << "no dot drawn";
                EXPECT_NEAR(dotLast - dotFirst + 1, 8, 2);
                EXPECT_NEAR(dotFirst, app::TableStyle::cellMargin + 1, 2);
                // The bar: from the track's leading edge, as long as its share of the largest P&L.
                const auto [first, last] = inked(ink, y, barLeft, barLeft + barW);
                ASSERT_GE(first, 0) << "no bar drawn";
                EXPECT_NEAR(first, barLeft + app::TableStyle::cellMargin + 1, 2);
                const double share = std::fabs(pf.strategies[size_t(r)].pnl.asDollars()) / 74'798.0;
                EXPECT_NEAR(last - first + 1, track * share, 3);
            }

            // One row chosen at a time: choosing another leaves the first.
            view->selectRow(0);
            view->selectRow(2);
            QApplication::processEvents();
            EXPECT_EQ(view->selectionModel()->selectedRows().size(), 1);
            EXPECT_TRUE(view->selectionModel()->isRowSelected(2, {}));
            const QImage chosen = view->viewport()->grab().toImage();
            const int y2 = view->rowViewportPosition(2) + view->rowHeight(2) / 2;
            const QColor highlight = view->palette().color(QPalette::Inactive, QPalette::Highlight);
            const QColor highlightActive = view->palette().color(QPalette::Active, QPalette::Highlight);
            const QColor edge = chosen.pixelColor(chosen.width() - 2, y2);
            EXPECT_TRUE(edge == highlight || edge == highlightActive) << edge.name().toStdString();
            const int y0 = view->rowViewportPosition(0) + view->rowHeight(0) / 2;
            EXPECT_NE(chosen.pixelColor(chosen.width() - 2, y0), edge);
            // On the chosen row the dot keeps a ring of the selection's text colour and the bar's
            // track stands apart from the selection, so a strategy of the selection's hue still
            // shows its dot and its bar's length.
            const QColor ringInk = view->palette().color(QPalette::HighlightedText);
            int ring = 0;
            for (int x = app::TableStyle::cellMargin - 1; x < app::TableStyle::cellMargin + 12; ++x)
                for (int y = y2 - 6; y <= y2 + 6; ++y) ring += near(chosen.pixelColor(x, y), ringInk) ? 1 : 0;
            EXPECT_GE(ring, 8);
            const int trackEnd = barLeft + barW - app::TableStyle::cellMargin - 4;
            const QColor trackInk = chosen.pixelColor(trackEnd, y2);
            EXPECT_GE(std::abs(trackInk.lightness() - edge.lightness()), 40) << trackInk.name().toStdString();
        }
    });
}
