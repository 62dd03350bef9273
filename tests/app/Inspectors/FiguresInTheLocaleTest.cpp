// The figures of a close's choices, a run's funnel and the next session's orders, read in United
// States English and in German: counts and quantities take the reader's grouping and decimal mark,
// a score its few significant digits, and the close's own heading plain whole numbers.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLocale>
#include <QMenu>

#include "app/Orders/ChoicesCloseView.h"
#include "app/Orders/OrderGrid.h"
#include "core/results/ChoicesFunnel.h"
#include "support/TestLocales.h"

using namespace qm;

namespace {

// Every shown label's text under `root`.
QStringList figuresShown(QWidget* root) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root) && !l->text().isEmpty()) out << l->text();
    return out;
}

// The locale the views read, for the length of a test.
class InLocale {
public:
    explicit InLocale(const QLocale& l) { QLocale::setDefault(l); }
    ~InLocale() { QLocale::setDefault(QLocale::system()); }
};

core::DayChoices::Close rankedClose() {
    core::DayChoices::Close close;
    close.freeSlots = 1;
    close.ranked = 1204;
    const double scores[] = {-8.19, 0.77172, 52.166, 1234.56, 12345.6};
    for (int i = 0; i < 5; ++i) {
        core::DayChoices::Candidate c;
        c.ticker = "T" + std::to_string(i);
        c.position = i + 1;
        c.score = scores[i];
        c.outcome = i == 0 ? core::ChoiceOutcome::ordered : core::ChoiceOutcome::noSlot;
        close.candidates.push_back(c);
    }
    return close;
}

}  // namespace

TEST(FiguresInTheLocale, ChoicesAndOrdersReadInTheReadersLocale) {
    struct Row {
        const QLocale* locale;
        QStringList scores;   // -8.19, 0.77172, 52.166, 1234.56, 12345.6
        QString funnelCount;  // 1,200 candidates
        QString notOrdered;   // 1,204 no free slot
        QStringList quantities;  // 1,234,567 shares, 2.5 coins
        QString copyMany;     // the menu item that copies 1,204 chosen orders
    };
    const Row rows[] = {
        {&qmtest::english, {"-8.19", "0.7717", "52.17", "1,235", "12,350"}, "1,200", "1,204 no free slot",
         {"1,234,567", "2.5"}, "Copy 1,204 Orders"},
        {&qmtest::german, {"-8,19", "0,7717", "52,17", "1.235", "12.350"}, "1.200", "1.204 no free slot",
         {"1.234.567", "2,5"}, "Copy 1.204 Orders"},
    };
    for (const auto& r : rows) {
        InLocale in(*r.locale);
        const std::string name = r.locale->name().toStdString();

        app::ChoicesCloseView full(rankedClose(), 1, false);
        const QStringList shown = figuresShown(&full);
        // The heading's numbers are plain, whatever the locale.
        EXPECT_TRUE(shown.contains(QString::fromUtf8("1 free slot \u00b7 1204 ranked"))) << name;
        for (const QString& score : r.scores) EXPECT_TRUE(shown.contains(score)) << name << ": " << score.toStdString();
        // Not one column's fixed decimals.
        EXPECT_FALSE(shown.contains(r.locale == &qmtest::english ? "-8.190" : "-8,190")) << name;

        core::ChoicesFunnel f;
        f.candidates = 1200;
        f.ranked = 1300;
        f.ordered = 96;
        f.notOrdered = {{core::ChoiceOutcome::noSlot, 1204}};
        app::ChoicesFunnelView funnel(f);
        const QStringList counts = figuresShown(&funnel);
        EXPECT_TRUE(counts.contains(r.funnelCount)) << name;
        EXPECT_TRUE(counts.contains(r.notOrdered)) << name;

        core::NextOrders::Order shares;
        shares.ticker = "AAPL";
        shares.action = core::Side::buy;
        shares.steps = 1234567;
        shares.value = core::Money{1'000'000};
        core::NextOrders::Order coins = shares;
        coins.ticker = "BTC";
        coins.steps = 25;
        coins.decimals = 1;
        coins.coin = true;
        std::vector<core::NextOrders::Order> many(1204, shares);
        many[1] = coins;
        app::OrderGrid grid(many, false);
        EXPECT_EQ(grid.cellTexts(0).value(2), r.quantities[0]) << name;
        EXPECT_EQ(grid.cellTexts(1).value(2), r.quantities[1]) << name;
        grid.selectAll();
        QMenu* menu = grid.contextMenu(0);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->actions().value(0) ? menu->actions().value(0)->text() : QString(), r.copyMany) << name;
        delete menu;
    }
}
