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
#include <set>

#include "app/Results/StrategiesSection.h"
#include "core/run/RunFolder.h"
#include <map>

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

// The table's title labels, by their text.
std::map<QString, QLabel*> titles(QWidget* table, const QStringList& headers) {
    std::map<QString, QLabel*> out;
    for (auto* l : table->findChildren<QLabel*>())
        if (headers.contains(l->text()) && !l->text().isEmpty() && !out.count(l->text())) out[l->text()] = l;
    return out;
}

}  // namespace

TEST(StrategiesSection, NeverScrollsSidewaysAndColumnsStepAsideInOrder) {
    Page page(portfolioRun());
    const QStringList headers = page.section->headers();
    ASSERT_EQ(headers, (QStringList{"Strategy", "Weight", "P&L", "", "Trades", "Won", "CAGR", "Moved"}));
    QWidget* table = page.section->findChild<QWidget*>(QStringLiteral("strategyTable"));
    QWidget* legend = page.section->findChild<QWidget*>(QStringLiteral("strategyLegend"));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(legend, nullptr);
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
        EXPECT_LE(table->mapTo(page.scroll.viewport(), QPoint(table->childrenRect().right(), 0)).x(), pageRight);
        // The strategy, its P&L and its trades always; the others in their order, fewer aside as the
        // pane widens, none on a full-HD pane.
        const auto shown = titles(table, headers);
        for (const char* kept : {"Strategy", "P&L", "Trades"}) EXPECT_TRUE(shown.at(kept)->isVisibleTo(table)) << kept;
        int aside = 0;
        for (const QString& t : order) aside += shown.at(t)->isVisibleTo(table) ? 0 : 1;
        for (int k = 0; k < int(order.size()); ++k)
            EXPECT_EQ(shown.at(order[k])->isVisibleTo(table), k >= aside) << order[k].toStdString();
        const int shownNow = int(order.size()) - aside;
        EXPECT_GE(shownNow, shownBefore);
        shownBefore = shownNow;
        if (width == 470) EXPECT_GT(aside, 0);
        if (width == 1920) EXPECT_EQ(aside, 0);
        // The columns shown don't overlap: each title starts right of the one before it.
        int right = -1;
        for (const QString& h : headers) {
            if (h.isEmpty() || !shown.at(h)->isVisibleTo(table)) continue;
            const QRect r = shown.at(h)->geometry();
            EXPECT_GT(r.left(), right) << h.toStdString();
            right = r.right();
        }
    }
}
