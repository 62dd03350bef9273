// A live account's Statement tab over a tracking record made by hand: the empty state, a section
// per category with its months' table at 24 points a month plus the header, and the paired
// dividends only when there are any.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>
#include <QTableWidget>

#include "app/Design/TableStyle.h"
#include "app/Live/LiveStatementTab.h"
#include "support/EmptyStateLook.h"
#include "support/TableLook.h"

using namespace qm;
using namespace qm::app;
using Statement = core::LiveTracking::Statement;

namespace {

Statement::Month month(const char* m, int64_t model, int64_t statement) {
    return Statement::Month{m, core::Money{model}, core::Money{statement}};
}

kit::LiveLoaded loadedWith(Statement statement) {
    kit::LiveLoaded loaded;
    core::LiveTracking tracking;
    tracking.statement = std::move(statement);
    loaded.tracking = tracking;
    return loaded;
}

bool shows(const QWidget& w, const QString& text) {
    for (auto* label : w.findChildren<QLabel*>())
        if (label->text() == text) return true;
    return false;
}

}  // namespace

TEST(LiveStatementTab, NoLinesReadShowsTheEmptyStateEvenWithCategories) {
    Statement s;
    s.categories = {Statement::Category{"dividends", {month("2024-01", 1, 1)}, {}}};
    LiveStatementTab tab(loadedWith(s));
    EXPECT_TRUE(shows(tab, "No Statement Yet"));
    EXPECT_TRUE(tab.sectionTitles().isEmpty());
    LiveStatementTab none{kit::LiveLoaded{}};
    EXPECT_TRUE(shows(none, "No Statement Yet"));
    EXPECT_EQ(test::shownSymbol(&none, "No Statement Yet"), "doc.text.magnifyingglass");
}

TEST(LiveStatementTab, CategoriesAndPairedDividends) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Statement s;
    s.lines = 12;
    s.categories = {
        Statement::Category{"dividends",
                            {month("2024-01", 10'000'000, 9'000'000), month("2024-02", 0, 0), month("2024-13", 1, 1)},
                            {core::Money{10'000'001}, core::Money{9'000'001}, core::Money{-1'000'000}}},
        Statement::Category{"rebates_and_more", {}, {}},
    };
    s.notes = {"Interest accruals weren\u2019t in the file."};
    {
        LiveStatementTab tab(loadedWith(s));
        EXPECT_EQ(tab.sectionTitles(), (QStringList{"Dividends", "Other"}));
        auto tables = tab.findChildren<QTableWidget*>();
        ASSERT_EQ(tables.size(), 2);
        EXPECT_EQ(tables[0]->height(), 3 * 24 + 28);
        EXPECT_EQ(tables[1]->height(), 28);
        EXPECT_EQ(tables[0]->item(0, 0)->text(), "Jan 2024");
        EXPECT_EQ(tables[0]->item(2, 0)->text(), "2024-13");
        EXPECT_EQ(tables[0]->item(0, 2)->text(), "$9.00");
        EXPECT_TRUE(shows(tab, "Model $10.00 \u00b7 statement $9.00 \u00b7 gap -$1.00"));
        EXPECT_TRUE(shows(tab, "Interest accruals weren\u2019t in the file."));
        EXPECT_EQ(tab.findChild<QTableWidget*>("dividends"), nullptr);
    }
    s.dividends = {Statement::Dividend{std::nullopt, std::string("2024-01-05"), std::nullopt, std::nullopt, core::Money{3'000'000}}};
    LiveStatementTab tab(loadedWith(s));
    EXPECT_EQ(tab.sectionTitles().last(), "Dividends, paired");
    auto* dividends = tab.findChild<QTableWidget*>("dividends");
    ASSERT_NE(dividends, nullptr);
    EXPECT_EQ(dividends->height(), 24 + 28);
    const QStringList want{"\u2014", "Jan 5, 2024", "\u2014", "\u2014", "$3.00"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(dividends->item(0, c)->text(), want[c]) << c;
    QLocale::setDefault(QLocale::c());
}

// Every statement table has the one table look at any width: each column as wide as its title and
// figures (nothing cut), the figures drawn beside their month or ticker however wide the tab (a
// last column of figures keeps its width rather than carrying them to the far edge), the table
// ending where its card ends with its rows shaded on to that edge, and the categories' columns
// lined up.
TEST(LiveStatementTab, EachTableKeepsItsColumnsToTheirFiguresAndItsRowsRunToTheTabsEdge) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Statement s;
    s.lines = 6;
    s.categories = {Statement::Category{"interest", {month("2024-11", 0, 12'400'000), month("2024-12", 0, 3'100'000)}, {}},
                    Statement::Category{"dividends",
                                        {month("2024-11", 1'234'567'890'000, 1'234'567'000'000), month("2024-12", 5, 5)},
                                        {}}};
    s.dividends = {Statement::Dividend{std::string("ABC"), std::string("2024-12-05"), core::Money{1'000'000},
                                       std::string("2024-12-20"), core::Money{1'000'000}},
                   Statement::Dividend{std::string("LONGTICKER"), std::string("2024-09-05"), std::nullopt,
                                       std::string("2024-09-20"), core::Money{2'000'000}}};
    for (const int width : {900, 1600, 1920}) {
        SCOPED_TRACE(width);
        LiveStatementTab tab(loadedWith(s));
        tab.setAttribute(Qt::WA_DontShowOnScreen);
        tab.resize(width, 700);
        tab.show();
        QApplication::processEvents();
        QApplication::processEvents();
        const auto tables = tab.findChildren<QTableWidget*>();
        ASSERT_EQ(tables.size(), 3);
        for (QTableWidget* table : tables) {
            EXPECT_TRUE(test::cutTexts(*table).empty()) << test::joined(test::cutTexts(*table));
            EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
            // The table reaches the tab's right margin, its rows shaded to the edge.
            EXPECT_GE(table->mapTo(&tab, QPoint(table->width(), 0)).x(), width - 20 - 24);
            EXPECT_TRUE(test::rowsReachThePanesEdge(*table));
            // Every column keeps to its title and figures: none takes more than its title and
            // widest text with a cell's room, or the least width the columns have.
            int needed = 0;
            for (int c = 0; c < table->columnCount(); ++c) {
                int widest = app::TableStyle::titleWidth(table->horizontalHeader(), c);
                for (QTableWidget* same : tables)
                    if (same->columnCount() == table->columnCount())
                        widest = std::max(widest, app::TableStyle::widestCell(same, c));
                EXPECT_LE(table->columnWidth(c), std::max(widest, 100)) << "column " << c;
                needed += std::max(widest, 100);
            }
            // The last column's figures are drawn within the columns' own widths of the row's start,
            // not at the far edge of a wide tab.
            const test::LastColumnInk ink = test::lastColumnInk(*table);
            EXPECT_GT(ink.figures, 0);
            EXPECT_LE(ink.figures, needed) << "the figures are drawn " << ink.figures << " px from their row's start";
        }
        // The two categories' columns line up.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(tables[0]->columnWidth(c), tables[1]->columnWidth(c)) << "column " << c;
    }
    QLocale::setDefault(QLocale::c());
}
