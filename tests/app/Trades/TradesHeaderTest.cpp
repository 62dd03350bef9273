// The strip over the Trades tab as the window narrows and the user works it: the arrangement that
// fits, the figures full and compact, the strategy picker of a portfolio run, the search field or
// its note, and Esc.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include "app/Design/SegmentedChoice.h"
#include "app/Design/SignedValue.h"
#include "app/Trades/TradeTable.h"
#include "app/Trades/TradesHeader.h"
#include "app/Trades/TradesPane.h"
#include "kit/Trades/TradeRuns.h"

using namespace qm;
using app::TradesHeader;

namespace {

// Builds the run these header tests share. Trade 1 is closed at -20, trade 2 is open at +30 and
// trade 3 is closed at +10, so by default there is one open trade, one win in two closed ones and
// a total of +20. Rows in `extra` are appended after these. Each test passes its own url, because
// asking for the model of a url again reaches the one its header already uses; a shared url could
// carry a query or a view from one test into another.
core::RunFolder headerRun(std::string url, std::vector<core::TradeRow> extra = {}) {
    std::vector<core::TradeRow> trades{
        test::trade({.id = 1, .security = 10, .entry = "2021-03-01", .exit = "2021-03-05", .pnl = -20}),
        test::trade({.id = 2, .security = 20, .entry = "2021-04-01", .pnl = 30}),
        test::trade({.id = 3, .security = 20, .entry = "2021-01-04", .exit = "2021-01-08", .pnl = 10}),
    };
    trades.insert(trades.end(), extra.begin(), extra.end());
    return test::tradeRun(std::move(trades), std::move(url));
}

// A header on screen over the run's model. It is sized before it is shown, and the events are then
// processed so that visibility and geometry can be read as soon as the constructor returns.
struct Shown {
    TradesHeader header;
    explicit Shown(const core::RunFolder& run, int width = 1400) : header(kit::TradesModel::model(run)) {
        header.resize(width, 40);
        header.show();
        QApplication::processEvents();
    }
};

}  // namespace

// Works on the two static functions alone, with made-up widths, so the sums don't depend on fonts
// or style. `ideal[i]` is the width that arrangement `i + 1` needs.
TEST(TradesHeader, TheFirstArrangementThatFitsAndNarrowingOnlyMovesLater) {
    const TradesHeader::Widths w{.viewSegmented = 300, .viewMenu = 120, .figuresFull = 330, .figuresCompact = 260,
                                 .controlsSegmented = 280, .controlsMenus = 90};
    const auto ideal = TradesHeader::idealWidths(w);
    EXPECT_EQ(ideal[0], 300 + 12 + 330 + 36 + 280);  // a flexible space of at least 12 before the controls
    EXPECT_EQ(ideal[1], 300 + 12 + 260 + 36 + 90);
    EXPECT_EQ(ideal[2], 300 + 12 + 260);
    EXPECT_EQ(ideal[4], 300);
    EXPECT_EQ(ideal[5], 120 + 12 + 260);
    // The two menus need 120 + 12 + 90 = 222, less than the 260 of the compact figures under them,
    // so the wider row decides.
    EXPECT_EQ(ideal[6], 260);  // the view's and the filter's menus side by side, the figures under them
    EXPECT_EQ(ideal[7], 260);
    struct Case {
        int offered, arrangement;
    };
    // The first arrangement that fits wins. The first needs 958, so 957 gives the second. 300
    // still fits the fifth, while 299 skips the sixth, which needs 392, and lands on the seventh.
    // At 260 the seventh and eighth need the same and the earlier one is taken. Below that nothing
    // fits and the eighth is the fallback, down to a width of 0.
    for (const Case& c : {Case{5000, 1}, Case{ideal[0], 1}, Case{ideal[0] - 1, 2}, Case{ideal[2], 3}, Case{300, 5},
                          Case{299, 7}, Case{260, 7}, Case{259, 8}, Case{0, 8}}) {
        SCOPED_TRACE(c.offered);
        EXPECT_EQ(TradesHeader::arrangement(w, c.offered), c.arrangement);
    }
    // Sweeps the offered width downwards, so the number may only stay or grow. With these widths
    // the least of the first five is 300; the sweep passes from 306 to 299 there, which is where
    // the view picker may first become a menu.
    int last = 1;
    for (int offered = 2000; offered >= 0; offered -= 7) {
        const int now = TradesHeader::arrangement(w, offered);
        EXPECT_GE(now, last) << offered;
        // The view picker turns into a menu only when none of the first five fits.
        if (now >= 6) { EXPECT_LT(offered, *std::min_element(ideal.begin(), ideal.begin() + 5)); }
        last = now;
    }
}

TEST(TradesHeader, WideShowsOneRowWithFullFiguresNarrowMenusAndCompactFigures) {
    Shown s(headerRun("/runs/header1"), 1600);
    EXPECT_EQ(s.header.arrangement(), 1);
    EXPECT_TRUE(s.header.viewSegments()->isVisible());
    EXPECT_TRUE(s.header.filterSegments()->isVisible());
    EXPECT_FALSE(s.header.viewMenu()->isVisible());
    EXPECT_TRUE(s.header.figuresText().contains(">open<"));
    EXPECT_TRUE(s.header.figuresText().contains("win rate"));
    const int oneRow = s.header.heightForWidth(s.header.width());
    // The search field sits at the right edge, as wide as it is made and its prompt whole.
    QLineEdit* search = s.header.searchField();
    // `QRect::right()` is the last pixel inside the rectangle, hence the extra 1 beside the
    // strip's side margin of 24.
    EXPECT_EQ(search->geometry().right(), s.header.width() - 24 - 1);
    EXPECT_GE(search->width(), TradesHeader::searchWidth);
    EXPECT_GE(search->width(), search->fontMetrics().horizontalAdvance(search->placeholderText()));

    // The same header is resized rather than a new one made, so this also checks that the controls
    // of the wide arrangement are hidden again.
    s.header.resize(300, 40);
    QApplication::processEvents();
    EXPECT_EQ(s.header.arrangement(), 8);
    EXPECT_TRUE(s.header.viewMenu()->isVisible());
    EXPECT_TRUE(s.header.filterMenu()->isVisible());
    EXPECT_FALSE(s.header.viewSegments()->isVisible());
    EXPECT_FALSE(s.header.figuresText().contains(">open<"));  // compact figures never show the open count
    EXPECT_TRUE(s.header.figuresText().contains(">win<"));
    const int threeRows = s.header.heightForWidth(300);
    EXPECT_GT(threeRows, oneRow);
    // Every shown control lies inside the strip's height for its width.
    for (QWidget* w : s.header.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible()) { EXPECT_LE(w->geometry().bottom(), threeRows) << w->metaObject()->className(); }
}

// Where the figures don't fit beside the view's menu but the filter's menu does (the Trades tab of
// the least window beside the inspector), the two menus share the first row and the figures take
// the second, rather than a row each.
TEST(TradesHeader, MenusShareTheFirstRowWhereTheyFit) {
    Shown s(headerRun("/runs/header-menus"), 1400);
    // The widths come from the header itself, so the width chosen below holds whatever the font.
    const TradesHeader::Widths w = s.header.widths();
    const auto ideal = TradesHeader::idealWidths(w);
    ASSERT_LT(ideal[6], ideal[5]) << "the figures fit beside the view's menu wherever the menus do";
    // The strip's width at which the control area is offered just the two menus side by side.
    const int share = TradesHeader::gap + s.header.searchField()->width();
    // Adds back what the control area doesn't get: the search field with its gap, and the margin
    // of 24 on both sides. The area is then offered exactly `ideal[6]`, the least width at which
    // the seventh arrangement fits.
    const int width = ideal[6] + share + 2 * 24;
    s.header.resize(width, 40);
    QApplication::processEvents();
    ASSERT_EQ(s.header.arrangement(), 7);
    const QRect view = s.header.viewMenu()->geometry();
    const QRect filter = s.header.filterMenu()->geometry();
    ASSERT_TRUE(s.header.viewMenu()->isVisible() && s.header.filterMenu()->isVisible());
    EXPECT_EQ(view.center().y(), filter.center().y()) << "the menus sit on one row";
    EXPECT_EQ(filter.left(), view.right() + 1 + TradesHeader::gap);
    EXPECT_LE(filter.right(), s.header.searchField()->geometry().left() - TradesHeader::gap);
    // `true` asks for the compact figures, the ones this arrangement shows; `false` asks for the
    // full ones.
    const QWidget* figures = s.header.figures(true);
    ASSERT_TRUE(figures->isVisible());
    EXPECT_GE(figures->geometry().top(), view.bottom() + 1 + TradesHeader::rowGap) << "the figures take the second row";
    const int twoRows = s.header.heightForWidth(width);
    EXPECT_LE(figures->geometry().bottom(), twoRows);
}

TEST(TradesHeader, FiguresCountOpenTradesAndToneThePnl) {
    auto zero = headerRun("/runs/header2");
    for (auto& t : zero.trades) t.pnl = core::Money{0};
    // Keeps only the first trade, which is closed: the noun is then singular, and a total of
    // exactly zero has a neutral tone and no plus sign.
    zero.trades.resize(1);
    Shown one(zero);
    EXPECT_TRUE(one.header.figuresText().contains("<b>1</b>"));
    EXPECT_TRUE(one.header.figuresText().contains(">trade<"));
    const auto* pnl = one.header.figures(false)->pnl();
    EXPECT_EQ(pnl->tone(), kit::Tone::neutral);
    EXPECT_FALSE(pnl->text().startsWith('+'));

    // Two more open trades make three open out of five, so the bold 3 can only be the open count.
    // The total is -20 + 30 + 10 + 5 + 5 = 30, a gain.
    Shown three(headerRun("/runs/header3", {test::trade({.id = 4, .security = 10, .entry = "2021-05-03", .pnl = 5}),
                                             test::trade({.id = 5, .security = 10, .entry = "2021-06-01", .pnl = 5})}));
    EXPECT_TRUE(three.header.figuresText().contains("<b>3</b> <span style=\"color:"));
    EXPECT_TRUE(three.header.figuresText().contains(">open<"));
    EXPECT_EQ(three.header.figures(false)->pnl()->tone(), kit::Tone::gain);
    EXPECT_TRUE(three.header.figures(false)->pnl()->text().startsWith('+'));
    EXPECT_EQ(three.header.figures(false)->pnl()->toolTip(), "Total P&L of the listed trades, open ones at their last mark");
}

TEST(TradesHeader, DistributionHasNoSearchUntilAQueryThenItsNote) {
    Shown s(headerRun("/runs/header4"), 1200);
    // The same url gives the model the header is already showing, so changing the view here drives
    // the strip.
    auto model = kit::TradesModel::model(headerRun("/runs/header4"));
    model->setView(kit::TradesView::distribution);
    QApplication::processEvents();
    EXPECT_FALSE(s.header.searchField()->isVisible());
    EXPECT_FALSE(s.header.note()->isVisible());
    EXPECT_FALSE(s.header.filterMenu()->isVisible());
    EXPECT_FALSE(s.header.filterSegments()->isVisible());
    EXPECT_EQ(s.header.figures(false)->pnl()->toolTip(), "Total P&L of every trade, open ones at their last mark");

    model->setView(kit::TradesView::list);
    // The query is typed in the list view, where the field is shown. It outlives the switch to
    // Distribution, whose figures cover every trade, and the note then says the query isn't
    // applied.
    s.header.searchField()->setText("AB");
    model->setView(kit::TradesView::distribution);
    QApplication::processEvents();
    EXPECT_TRUE(s.header.note()->isVisible());
    EXPECT_EQ(s.header.note()->text(), QString::fromUtf8("Every trade, not just \u201CAB\u201D"));
    EXPECT_LE(s.header.note()->width(), TradesHeader::noteWidth);
    EXPECT_EQ(s.header.note()->geometry().right(), s.header.width() - 24 - 1);

    // Without a controls row, the narrowest Distribution strip is a row shorter than the list's.
    const int distribution = s.header.heightForWidth(200);
    // The height follows the model's view at once: the strip isn't resized and no events are
    // processed between the two measurements.
    model->setView(kit::TradesView::list);
    EXPECT_GT(s.header.heightForWidth(200), distribution);
}

TEST(TradesHeader, EscClearsTheQueryAndDoesNothingOnAnEmptyField) {
    Shown s(headerRun("/runs/header5"));
    auto model = kit::TradesModel::model(headerRun("/runs/header5"));
    s.header.searchField()->setText("exit:stop");
    EXPECT_EQ(model->query(), "exit:stop");
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // `sendEvent` delivers before it returns and doesn't take the event over, so the query can be
    // checked on the next line and the same event sent again below.
    QApplication::sendEvent(s.header.searchField(), &esc);
    EXPECT_EQ(model->query(), "");
    EXPECT_EQ(model->rows().size(), 3u);
    int changes = 0;
    // Connected only after the first Esc, whose own change of rows must not be counted.
    QObject::connect(model.get(), &kit::TradesModel::rowsChanged, [&] { ++changes; });
    QApplication::sendEvent(s.header.searchField(), &esc);
    EXPECT_EQ(changes, 0);
}

TEST(TradesHeader, APortfolioRunPicksAStrategyAndTheFilterStaysInStep) {
    auto run = headerRun("/runs/header6");
    run.trades[0].strategy = 0;
    run.trades[1].strategy = 1;
    run.trades[2].strategy = 1;
    run.portfolio = core::RunPortfolio{};
    run.portfolio->strategies.push_back({.index = 0, .name = "Dips"});
    run.portfolio->strategies.push_back({.index = 1, .name = "Trend"});
    Shown s(run);
    QComboBox* strategy = s.header.strategyMenu();
    ASSERT_NE(strategy, nullptr);
    EXPECT_TRUE(strategy->isVisible());
    // Row 0 is "All strategies" and row 1 the separator, so the strategies start at row 2.
    ASSERT_EQ(strategy->count(), 4);  // with a separator after "All strategies"
    EXPECT_EQ(strategy->itemText(0), "All strategies");
    EXPECT_EQ(strategy->itemText(2), "Dips");
    EXPECT_EQ(strategy->itemText(3), "Trend");
    auto model = kit::TradesModel::model(run);
    strategy->setCurrentIndex(3);
    // `setCurrentIndex` doesn't emit `activated`, which Qt keeps for a choice by the user, so the
    // test emits it. Row 3 must reach the model as strategy 1, which made two of the three trades.
    emit strategy->activated(3);
    EXPECT_EQ(model->strategyFilter(), 1);
    EXPECT_EQ(model->rows().size(), 2u);
    strategy->setCurrentIndex(0);
    emit strategy->activated(0);
    EXPECT_FALSE(model->strategyFilter());

    // Segments and menu are two pickers of one filter, and only one is shown at a time. A choice
    // in either must move the other, or narrowing the window would reveal a stale choice.
    s.header.filterSegments()->click(3);  // Winners
    EXPECT_EQ(model->filter(), kit::TradeFilter::winners);
    EXPECT_EQ(s.header.filterMenu()->currentIndex(), 3);
    s.header.filterMenu()->setCurrentIndex(0);
    EXPECT_EQ(model->filter(), kit::TradeFilter::all);
    EXPECT_EQ(s.header.filterSegments()->chosen(), 0);

    // A portfolio without strategies still gets the menu; a run without a portfolio gets none.
    auto bare = headerRun("/runs/header7");
    bare.portfolio = core::RunPortfolio{};
    Shown empty(bare);
    ASSERT_NE(empty.header.strategyMenu(), nullptr);
    EXPECT_EQ(empty.header.strategyMenu()->count(), 2);  // "All strategies" and its separator
    Shown plain(headerRun("/runs/header8"));
    EXPECT_EQ(plain.header.strategyMenu(), nullptr);
}

TEST(TradesPane, ColumnChoicesOfAProjectLiveInTheSettingsUnderItsFolder) {
    QTemporaryDir dir;
    auto settings = std::make_shared<QSettings>(dir.filePath("s.ini"), QSettings::IniFormat);
    const std::filesystem::path project = dir.filePath("My Prøject").toStdString();
    // The project is two levels above the run's folder.
    EXPECT_EQ(app::TradesPane::projectFolderOf(project / "runs" / "2021-01-01 rsi2"), project);
    auto store = app::TradesPane::columnStore(project, false, settings);
    auto other = app::TradesPane::columnStore(project, true, settings);
    EXPECT_TRUE(store.load().isEmpty());
    store.save("state");
    EXPECT_EQ(store.load(), "state");
    EXPECT_TRUE(other.load().isEmpty());  // a table with a Strategy column keeps its own
    settings->sync();
    QSettings again(dir.filePath("s.ini"), QSettings::IniFormat);
    // Reads the file through a second `QSettings` with the public key, so a project path with a
    // space and a non-ASCII letter must survive as a key.
    EXPECT_EQ(again.value(app::TradesPane::columnsKey(project, false)).toByteArray(), "state");
}

TEST(TradesPane, TheHeaderTakesTheHeightOfTheArrangementThatFits) {
    app::TradesPane::Project project;
    project.openData = [] { return std::optional<core::OpenInfo>(); };
    project.bars.openStore = [] { return std::optional<core::OpenInfo>(); };
    project.bars.bars = [](core::SecurityID, std::optional<core::Day>, std::optional<core::Day>) {
        return QtFuture::makeReadyFuture(core::Bars{});
    };
    project.loadColumns = [] { return QByteArray(); };
    project.saveColumns = [](const QByteArray&) {};
    app::TradesPane pane(headerRun("/runs/header9"), project);
    // The trades are made off the GUI thread, and the pane has no model or table until they are
    // in.
    ASSERT_TRUE(pane.waitForTrades());
    pane.resize(1600, 800);
    pane.show();
    QApplication::processEvents();
    TradesHeader* header = pane.header();
    EXPECT_EQ(header->arrangement(), 1);
    const int wide = header->height();
    EXPECT_EQ(wide, header->heightForWidth(1600));
    pane.resize(420, 800);  // as narrow as the table and chart let it be
    // A new height for the header can post further layout requests, so several rounds let them
    // settle.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    // Compared with the pane's real width, since its minimum size may keep it wider than the 420
    // asked for.
    EXPECT_EQ(header->width(), pane.width());
    // From the third arrangement on, the controls leave the first row, which is why the header
    // must now be taller than it was.
    EXPECT_GT(header->arrangement(), 2);
    EXPECT_EQ(header->height(), header->heightForWidth(header->width()));
    EXPECT_GT(header->height(), wide);
}
