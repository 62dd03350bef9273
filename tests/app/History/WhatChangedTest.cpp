// What Changed as a user meets it in the Runs pane: two runs the engine made (the second with
// another entry level and one script line changed) selected in the table show the engine's
// headline, the changed line in the diff box, the param in the settings grid and the matched
// trades; a double-click on a trade opens it on the Chart of its run. Then the section's states
// and the trade groups on answers written by hand, and the Check Runs Reproduce sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <fstream>
#include <sstream>

#include "app/History/ComparisonView.h"
#include "app/Support/DifferenceRow.h"
#include "app/History/HistoryPane.h"
#include "app/History/ReproAllSheet.h"
#include "app/History/RunTable.h"
#include "app/History/ScriptDiffs.h"
#include "app/History/TradeGroups.h"
#include "app/History/WhatChangedSection.h"
#include "app/Design/SignedValue.h"
#include "app/Design/TableStyle.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRuns.h"
#include "kit/Design/Format.h"
#include "kit/History/ChangeWords.h"
#include "kit/Model/ProjectRepro.h"
#include "kit/Model/ProjectTabs.h"
#include "support/SampleRun.h"
#include "support/TableLook.h"
#include "support/ScratchDir.h"

using namespace qm;
using app::ChangedTrades;
using app::TradeGroups;
using app::WhatChangedSection;
using kit::TradeGroup;
using core::RunChanges;
namespace fs = std::filesystem;

namespace {

bool spinFor(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Two rsi2_pullback runs: as the example is, and with entry_level 25 and "max bars 6". Made once.
struct TwoEngineRuns {
    test::ScratchDir dir{"what-changed-runs"};
    fs::path store = dir / "store", older = dir / "older", newer = dir / "newer";
    bool made = false;
    TwoEngineRuns() {
        std::string text = readAll(fs::path(QM_SOURCE_DIR) / "resources/examples/rsi2_pullback.qlm");
        const size_t at = text.find("max bars   10");
        if (at == std::string::npos) return;
        text.replace(at, 13, "max bars   6");
        fs::create_directories(dir / "edited");
        const fs::path edited = dir / "edited" / "rsi2_pullback.qlm";
        std::ofstream(edited, std::ios::binary) << text;
        made = test::synthSmallStore(store) && test::runRsi2Pullback(store, older) &&
               test::runQlm("run '" + edited.string() + "' --store '" + store.string() + "' --out '" + newer.string() +
                            "' --param entry_level=25");
    }
};

TwoEngineRuns& twoRuns() {
    static TwoEngineRuns runs;
    return runs;
}

const std::string olderName = "20240101-090000-rsi2_pullback-0001";
const std::string newerName = "20240102-090000-rsi2_pullback-0001";

struct ChangesProject {
    test::ScratchDir dir{"what-changed"};
    fs::path root = dir / "P";
    kit::EngineClient client{QString(QM_QLM_PATH), QString::fromStdString((dir / "engine.log").string())};
    std::unique_ptr<kit::ProjectModel> model;
    std::unique_ptr<app::HistoryPane> pane;

    ChangesProject() {
        kit::Project::create(root, kit::ProjectFile{});
        fs::create_directories(root / "runs");
        fs::copy(twoRuns().older, root / "runs" / olderName, fs::copy_options::recursive);
        fs::copy(twoRuns().newer, root / "runs" / newerName, fs::copy_options::recursive);
        model = std::make_unique<kit::ProjectModel>(kit::Project::load(root), kit::DataLibrary::inHome(dir / "home"), client);
        model->setSelection(kit::SidebarItem::history());
        pane = std::make_unique<app::HistoryPane>(app::HistoryPaneModels::of(*model));
        pane->resize(1100, 900);
        pane->show();
        spinFor([&] { return pane->model().digests().size() == 2 && !pane->model().isLoading(); });
    }
    ~ChangesProject() {
        pane.reset();
        model.reset();
    }
    void selectBoth() {
        auto* table = pane->table();
        for (const auto& name : {newerName, olderName})
            table->selectionModel()->select(table->indexOf(name), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

template <class T>
std::vector<T*> visibleChildren(QWidget* root) {
    std::vector<T*> out;
    for (auto* w : root->findChildren<T*>())
        if (w->isVisibleTo(root)) out.push_back(w);
    return out;
}

QStringList labelTexts(QWidget* root) {
    QStringList out;
    for (auto* l : visibleChildren<QLabel>(root)) out << l->text();
    return out;
}

// A compared run for answers written by hand.
kit::ComparedRun handRun(const std::string& name, int slot, const std::string& header) {
    kit::ComparedRun r;
    r.entry.url = fs::path("/nowhere/runs") / name;
    r.entry.script = "alpha";
    r.slot = slot;
    r.header = header;
    r.label = "alpha " + header;
    return r;
}

RunChanges::Trade handTrade(const std::string& ticker, std::optional<RunChanges::Side> a, std::optional<RunChanges::Side> b,
                            std::vector<RunChanges::Trade::Change> changed = {}) {
    RunChanges::Trade t;
    t.ticker = ticker;
    t.security = core::SecurityID{7};
    t.entry = *core::Day::fromIso("2024-02-05");
    t.a = std::move(a);
    t.b = std::move(b);
    t.changed = std::move(changed);
    return t;
}

RunChanges::Side handSide(int64_t trade, int64_t pnl, std::optional<std::string> exit = "2024-02-09") {
    RunChanges::Side s;
    s.trade = trade;
    s.pnl = core::Money{pnl};
    s.quantity = 100;
    if (exit) s.exit = core::Moment::fromIso(*exit);
    return s;
}

}  // namespace

TEST(WhatChanged, TwoEngineRunsShowTheirDifferencesAndOpenATradeOnTheChart) {
    ASSERT_TRUE(twoRuns().made);
    ChangesProject p;
    p.selectBoth();
    auto& model = p.pane->model();
    ASSERT_TRUE(spinFor([&] { return model.changes() && !model.changes()->loading() && !model.isComparing(); }));
    ASSERT_TRUE(model.changes()->changes) << model.changes()->failure.value_or("");
    QApplication::processEvents();
    WhatChangedSection* section = p.pane->comparisonView()->whatChanged();
    ASSERT_TRUE(section->isVisible());
    EXPECT_EQ(section->shown(), WhatChangedSection::Shown::loaded);
    // The older run follows "From" whatever the table's order.
    EXPECT_EQ(section->fromTo()->header(0)->toolTip().toStdString(), model.changes()->first.label);
    EXPECT_EQ(model.changes()->first.entry.id(), olderName);
    ASSERT_TRUE(section->headline());
    EXPECT_EQ(section->headline()->text().toStdString(), kit::ChangeWords::headline(*model.changes()->changes));

    // The diff box shows the changed line both ways, with the rest folded.
    auto boxes = visibleChildren<app::DiffLines>(section);
    ASSERT_EQ(boxes.size(), 1u);
    const QStringList rows = boxes[0]->rowTexts();
    EXPECT_TRUE(rows.front().endsWith("unchanged lines"));
    EXPECT_EQ(rows.filter("\u2212 \u00b7 ").filter("max bars   10").size(), 1);
    EXPECT_EQ(rows.filter("+ \u00b7 ").filter("max bars   6").size(), 1);
    // The box runs the section's width, ending where the headline over it ends.
    const auto rightOf = [&](QWidget* w) { return w->mapTo(section, QPoint(w->width(), 0)).x(); };
    EXPECT_GT(section->width(), 1000);
    EXPECT_NEAR(rightOf(boxes[0]), rightOf(section->headline()), 2);
    // The settings grid: the param with both values.
    const QStringList texts = labelTexts(section);
    EXPECT_TRUE(texts.contains("entry_level"));
    EXPECT_TRUE(texts.contains("First"));
    EXPECT_TRUE(texts.contains("25"));

    // Trades: three groups, all open; the detail counts each group's trades.
    TradeGroups* trades = section->trades();
    ASSERT_TRUE(trades);
    EXPECT_EQ(trades->expanded().size(), 3u);
    const auto& answer = *model.changes()->changes;
    EXPECT_TRUE(trades->detail(TradeGroup::both)->text().startsWith(
        answer.trades.both.trades == 1 ? QString("1 trade") : QLocale().toString(qlonglong(answer.trades.both.trades)) + " trades"));
    // Closing a group hides its table.
    trades->header(TradeGroup::both)->click();
    EXPECT_FALSE(trades->content(TradeGroup::both)->isVisible());
    EXPECT_EQ(trades->expanded().count(TradeGroup::both), 0u);
    trades->header(TradeGroup::both)->click();
    EXPECT_TRUE(trades->content(TradeGroup::both)->isVisible());

    // A double-click on a listed trade opens its run's Chart tab.
    ChangedTrades* table = nullptr;
    for (TradeGroup g : {TradeGroup::onlySecond, TradeGroup::both, TradeGroup::onlyFirst})
        if (!table && trades->table(g)) table = trades->table(g);
    ASSERT_TRUE(table) << "the two runs share no listed trade";
    table->selectRow(0);
    table->itemDoubleClicked(table->item(0, 0));
    const std::string expected = table->which() == TradeGroup::onlyFirst ? olderName : newerName;
    ASSERT_TRUE(spinFor([&] { return p.model->tabs().runTab() == kit::RunTab::chart; }, 20000));
    ASSERT_TRUE(p.model->selection());
    EXPECT_EQ(p.model->selection()->payload, expected);
}

TEST(WhatChanged, LoadingFailedAndNotes) {
    ASSERT_TRUE(twoRuns().made);
    ChangesProject p;  // for the run marks
    const auto first = handRun(olderName, 0, "Jan 1, 9:00:00 AM");
    const auto second = handRun(newerName, 3, std::string(200, 'x') + " end");
    WhatChangedSection section(app::WhatChangedModels{p.model->runsView(), p.model->figureLinks()});
    section.resize(700, 400);
    section.show();
    section.setState(kit::ComparedChanges{first, second, std::nullopt, std::nullopt});
    QApplication::processEvents();
    EXPECT_EQ(section.shown(), WhatChangedSection::Shown::loading);
    EXPECT_TRUE(labelTexts(&section).contains(QString::fromUtf8("Matching the trades\u2026")));
    EXPECT_FALSE(visibleChildren<QProgressBar>(&section).empty());
    EXPECT_TRUE(section.notes().isEmpty());  // neither run has a note
    // A long header is cut in the middle on one line; its tooltip holds the full label.
    QLabel* long_ = section.fromTo()->header(1);
    EXPECT_LT(long_->width(), 700);
    EXPECT_TRUE(long_->text().contains(QString::fromUtf8("\u2026")));
    EXPECT_TRUE(long_->text().endsWith("end"));
    EXPECT_EQ(long_->toolTip().toStdString(), second.label);

    // A note on the second run shows at once, with that run's key.
    p.model->runsView().mark([&](kit::RunLibrary& l) { l.setNote("Tighter stop.", newerName); });
    QApplication::processEvents();
    EXPECT_EQ(section.notes(), QStringList{"Tighter stop."});

    section.setState(kit::ComparedChanges{first, second, std::nullopt, std::string("The run folder can\u2019t be read.")});
    QApplication::processEvents();
    EXPECT_EQ(section.shown(), WhatChangedSection::Shown::failed);
    ASSERT_TRUE(section.failureLabel());
    EXPECT_EQ(section.failureLabel()->text(), QString::fromUtf8("The run folder can\u2019t be read."));
    EXPECT_FALSE(labelTexts(&section).contains(QString::fromUtf8("Matching the trades\u2026")));
    EXPECT_EQ(section.notes(), QStringList{"Tighter stop."});
}

// The shared trades in a pane narrower than their columns, down to the least window's: the table
// never scrolls sideways, and every column it shows has its cells whole (a side, a date, a figure:
// none cut); where they don't all fit, the quantities, then the side, then the exit step aside
// before the change they are listed by, never the ticker, entry or P&L; with room, every column
// shows.
TEST(WhatChanged, ChangedTradesShareANarrowPaneAndKeepTheirFiguresWhole) {
    test::InTheApplicationsStyle style;
    RunChanges c;
    c.b.currency = core::Currency::usd();
    for (int i = 0; i < 12; ++i) {
        auto a = handSide(2 * i, 7'089'170'000 + i), b = handSide(2 * i + 1, 6'067'430'000 - i);
        a.quantity = 3179;
        b.quantity = 2721;
        c.trades.both.rows.push_back(handTrade("T" + std::to_string(i), a, b,
                                               {RunChanges::Trade::Change::pnl, RunChanges::Trade::Change::quantity}));
    }
    c.trades.both.trades = 12;
    const kit::ComparedChanges state{handRun("a", 0, "first"), handRun("b", 1, "second"), c, std::nullopt};
    TradeGroups groups(state, c, {});
    groups.show();
    ChangedTrades* table = groups.table(TradeGroup::both);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->item(0, table->column("P&L"))->text(), QString::fromUtf8("+$7,089.17 \u2192 +$6,067.43"));
    for (const int width : {1600, 1000, 760, 690, 560, 446}) {
        groups.resize(width, 700);
        QApplication::processEvents();
        const std::string what = "at " + std::to_string(width);
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << what;
        EXPECT_LE(table->width(), width) << what;
        // The table ends where the section ends; its columns reach the table's edge while some
        // give way, and stand together within the width a table of trades takes.
        EXPECT_GE(table->mapTo(&groups, QPoint(table->width(), 0)).x(), width - 2) << what;
        bool givesWay = false;
        for (int col = 0; col < table->columnCount(); ++col) givesWay = givesWay || table->isColumnHidden(col);
        if (givesWay)
            EXPECT_GE(test::columnsEnd(*table), std::min(table->viewport()->width(), ChangedTrades::widestRows) - 1) << what;
        EXPECT_LE(test::columnsEnd(*table), std::min(table->viewport()->width(), ChangedTrades::widestRows)) << what;
        EXPECT_TRUE(test::rowsReachThePanesEdge(*table)) << what;
        for (const char* title : {"Ticker", "Entry", "P&L"}) EXPECT_FALSE(table->isColumnHidden(table->column(title))) << what << " " << title;
        for (int col = 0; col < table->columnCount(); ++col) {
            if (table->isColumnHidden(col)) continue;
            const QTableWidgetItem* head = table->horizontalHeaderItem(col);
            EXPECT_GE(table->columnWidth(col), app::TableStyle::widestCell(table, col)) << what << " " << head->text().toStdString();
            EXPECT_GE(table->columnWidth(col), app::TableStyle::titleWidth(table->horizontalHeader(), col))
                << what << " " << head->text().toStdString();
        }
        // The quantities step aside before the side, the side before the exit, the exit before
        // the change.
        if (table->isColumnHidden(table->column("Side"))) EXPECT_TRUE(table->isColumnHidden(table->column("Qty"))) << what;
        if (table->isColumnHidden(table->column("Exit"))) EXPECT_TRUE(table->isColumnHidden(table->column("Side"))) << what;
        if (table->isColumnHidden(table->column("Change"))) EXPECT_TRUE(table->isColumnHidden(table->column("Exit"))) << what;
        if (width >= 1000)
            for (int col = 0; col < table->columnCount(); ++col) EXPECT_FALSE(table->isColumnHidden(col)) << what;
        // At the least window's width the change, by which the shared trades are listed, stays.
        if (width >= 690) EXPECT_FALSE(table->isColumnHidden(table->column("Change"))) << what;
        // A date a narrow pane cuts is whole in its tooltip.
        for (const char* title : {"Ticker", "Side", "Entry", "Exit"}) {
            const QTableWidgetItem* cell = table->item(0, table->column(title));
            EXPECT_EQ(cell->data(Qt::ToolTipRole).toString(), cell->text()) << what << " " << title;
        }
        if (width == 1000)
            for (int col = 0; col < table->columnCount(); ++col)
                EXPECT_GE(table->columnWidth(col), app::TableStyle::widestCell(table, col))
                    << what << " " << table->horizontalHeaderItem(col)->text().toStdString();
    }
}

// The gaps between the inked runs of a row as drawn: the widest run of blank between one
// cell's text and the next, and where the rightmost ink ends.
struct RowInk {
    int widestGap = 0, end = -1;
};
RowInk rowInk(ChangedTrades& table, int row) {
    const QImage cells = table.viewport()->grab().toImage();
    const QColor ground = cells.pixelColor(cells.width() - 2, table.rowViewportPosition(row) + table.rowHeight(row) / 2);
    RowInk out;
    int lastInk = -1;
    for (int x = 0; x < cells.width(); ++x) {
        bool ink = false;
        for (int y = table.rowViewportPosition(row) + 2; y < table.rowViewportPosition(row) + table.rowHeight(row) - 2 && !ink; ++y)
            ink = std::abs(cells.pixelColor(x, y).lightness() - ground.lightness()) > 70;
        if (!ink) continue;
        if (lastInk >= 0) out.widestGap = std::max(out.widestGap, x - lastInk - 1);
        lastInk = x;
    }
    out.end = lastInk;
    return out;
}

// In a pane far wider than a table of trades, each table's columns keep their ideal widths (their
// text whole, no wider than the ideal or the text asks) and stand together at the leading edge;
// the rows' shade runs on to the pane's edge, and a row's figures stay beside its dates instead of
// spreading over the width a table of trades may take.
TEST(WhatChanged, ChangedTradesStandTogetherInAWidePane) {
    test::InTheApplicationsStyle style;
    RunChanges c;
    c.b.currency = core::Currency::usd();
    for (int i = 0; i < 4; ++i) {
        c.trades.both.rows.push_back(handTrade("B" + std::to_string(i), handSide(2 * i, 3'132'800'000 + i),
                                               handSide(2 * i + 1, -160'600'000 - i), {RunChanges::Trade::Change::pnl}));
        c.trades.onlyA.rows.push_back(handTrade("A" + std::to_string(i), handSide(10 + i, -40'840'000), std::nullopt));
    }
    c.trades.both.trades = 4;
    c.trades.onlyA.trades = 4;
    const kit::ComparedChanges state{handRun("a", 0, "first"), handRun("b", 1, "second"), c, std::nullopt};
    TradeGroups groups(state, c, {});
    groups.resize(1860, 900);
    groups.show();
    QApplication::processEvents();
    // The ideal width of each column, in the shared trades' table and in the others.
    const std::map<QString, int> idealBoth{{"Ticker", 70}, {"Side", 46}, {"Entry", 98}, {"Exit", 196},
                                           {"Qty", 110},   {"P&L", 170}, {"Change", 92}};
    const std::map<QString, int> idealOnly{{"Ticker", 70}, {"Side", 46}, {"Entry", 98}, {"Exit", 98}, {"Qty", 64}, {"P&L", 92}};
    for (const TradeGroup g : {TradeGroup::both, TradeGroup::onlyFirst}) {
        ChangedTrades* table = groups.table(g);
        ASSERT_TRUE(table);
        const std::string what = kit::ChangeWords::groupTitle(g);
        ASSERT_GT(table->viewport()->width(), 1700) << what;
        int sum = 0;
        for (int col = 0; col < table->columnCount(); ++col) {
            const QString title = table->horizontalHeaderItem(col)->text();
            const int ideal = (g == TradeGroup::both ? idealBoth : idealOnly).at(title);
            const int text = std::max(app::TableStyle::widestCell(table, col), app::TableStyle::titleWidth(table->horizontalHeader(), col));
            EXPECT_LE(table->columnWidth(col), std::max(ideal, text)) << what << " " << title.toStdString();
            EXPECT_GE(table->columnWidth(col), app::TableStyle::widestCell(table, col)) << what << " " << title.toStdString();
            sum += table->columnWidth(col);
        }
        EXPECT_EQ(test::columnsEnd(*table), sum) << what;
        EXPECT_LE(test::columnsEnd(*table), ChangedTrades::widestRows) << what;
        EXPECT_TRUE(test::rowsReachThePanesEdge(*table)) << what;
        // As drawn: the last figure ends at its column's edge, within the columns' width, and no
        // blank in the row is wider than two columns leave between their texts.
        const auto last = test::lastColumnInk(*table);
        EXPECT_GE(last.figures, last.columnEnd - app::TableStyle::cellMargin - 4) << what;
        const RowInk ink = rowInk(*table, 0);
        EXPECT_LE(ink.end, ChangedTrades::widestRows) << what;
        EXPECT_GE(ink.end, last.figures) << what;
        // (The shared trades' exit and quantity keep the room a change "a → b" takes.)
        EXPECT_LT(ink.widestGap, g == TradeGroup::both ? 220 : 120) << what;
    }
}

TEST(WhatChanged, HandWrittenAnswerBlocks) {
    RunChanges c;
    c.headline = "The second run made 3 fewer trades.";
    c.b.currency = *core::Currency::fromRaw("JPY");
    c.b.strategies = std::vector<std::string>{"momentum", "carry"};
    RunChanges::Script same;
    same.strategy = 0;
    same.a = same.b = "momentum";
    RunChanges::Script changed;
    changed.strategy = 1;
    changed.a = "carry";
    changed.b = "carry2";
    changed.same = false;
    for (int i = 1; i <= 9; ++i) {
        RunChanges::Script::Line l;
        l.text = "line " + std::to_string(i);
        l.a = i;
        l.b = i;
        if (i == 5) {
            l.kind = RunChanges::Script::Line::Kind::added;
            l.a.reset();
        }
        changed.lines.push_back(l);
    }
    c.scripts = {same, changed};
    c.settings = {{"run.benchmark", core::Json::parse("[1,2,3]"), true}};
    auto pnlChanged = handTrade("AAA", handSide(1, 2'000'000), handSide(2, 1'000'000), {RunChanges::Trade::Change::pnl});
    pnlChanged.strategy = 1;
    auto even = handTrade("BBB", handSide(3, 1'000'000), handSide(4, 1'000'000), {});
    even.strategy = 4;
    c.trades.both.trades = 5;
    c.trades.both.unchanged = 3;
    c.trades.both.rows = {pnlChanged, even};
    c.trades.onlyA.trades = 1;
    c.trades.onlyA.a = RunChanges::Tally{1, core::Money{5'000'000}, 0, {}};
    c.trades.onlyA.rows = {handTrade("CCC", handSide(9, 5'000'000), std::nullopt)};
    c.trades.onlyB.truncated = true;

    std::vector<std::pair<RunChanges::Trade, kit::RunEntry>> shown;
    const auto first = handRun("a", 0, "first"), second = handRun("b", 1, "second");
    const kit::ComparedChanges state{first, second, c, std::nullopt};
    TradeGroups groups(state, c, [&](const RunChanges::Trade& t, const RunChanges::Side& s, const kit::RunEntry& e) {
        EXPECT_EQ(s.trade, (e.id() == "a" ? t.a : t.b)->trade);
        shown.emplace_back(t, e);
    });
    groups.resize(1000, 700);
    groups.show();

    // Strategy names come from the second run; an index beyond them reads "Strategy 5".
    ChangedTrades* both = groups.table(TradeGroup::both);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->height(), TradeGroups::tableHeight(2));
    EXPECT_EQ(TradeGroups::tableHeight(1), 56);
    EXPECT_EQ(TradeGroups::tableHeight(50), 272);
    const int strategy = both->column("Strategy"), pnl = both->column("P&L"), change = both->column("Change");
    ASSERT_GE(strategy, 0);
    EXPECT_EQ(both->item(0, strategy)->text(), "carry");
    EXPECT_EQ(both->item(1, strategy)->text(), "Strategy 5");
    EXPECT_EQ(both->item(0, pnl)->text(), QString::fromUtf8("+\u00a52 \u2192 +\u00a51"));
    EXPECT_EQ(both->item(1, pnl)->text(), QString::fromUtf8("+\u00a51"));
    EXPECT_EQ(both->item(0, change)->data(app::ToneRole).toInt(), int(kit::Tone::loss));
    EXPECT_EQ(both->item(1, change)->data(app::ToneRole).toInt(), int(kit::Tone::neutral));
    ASSERT_TRUE(groups.table(TradeGroup::onlyFirst));
    EXPECT_EQ(groups.table(TradeGroup::onlyFirst)->column("Change"), -1);
    // An empty group says so; a truncated one says how many are listed.
    EXPECT_FALSE(groups.table(TradeGroup::onlySecond));
    const QStringList empty = labelTexts(groups.content(TradeGroup::onlySecond));
    EXPECT_TRUE(empty.contains("None."));
    EXPECT_TRUE(empty.contains("The 0 that moved most are listed."));

    // No selection: no menu. A row of the first-run group opens in the first run, others in the second.
    EXPECT_EQ(both->menuForSelection(), nullptr);
    ChangedTrades* onlyFirst = groups.table(TradeGroup::onlyFirst);
    onlyFirst->selectRow(0);
    onlyFirst->itemDoubleClicked(onlyFirst->item(0, 0));
    both->selectRow(0);
    QMenu* menu = both->menuForSelection();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Show on Chart");
    menu->actions()[0]->trigger();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first.ticker, "CCC");
    EXPECT_EQ(shown[0].second.id(), "a");
    EXPECT_EQ(shown[1].first.ticker, "AAA");
    EXPECT_EQ(shown[1].second.id(), "b");

    // The Script block: the unchanged strategy in words, the changed one in a box.
    app::ScriptDiffs scripts(c.scripts);
    const QStringList words = labelTexts(&scripts);
    EXPECT_TRUE(words.contains("Strategy 1: momentum"));
    EXPECT_TRUE(words.contains("The same script in both."));
    EXPECT_TRUE(words.contains("Strategy 2: carry, then carry2"));
    auto boxes = scripts.findChildren<app::DiffLines*>();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->rowTexts().size(), 7);  // a fold of 2, two lines, the change, two lines, a fold of 2
    EXPECT_EQ(boxes[0]->rowTexts().front(), "2 unchanged lines");
    EXPECT_TRUE(boxes[0]->rowTexts()[3].startsWith(" \u00b7 5 \u00b7 + \u00b7 line 5"));
    app::ScriptDiffs signals_({});
    EXPECT_TRUE(labelTexts(&signals_).contains("Signals runs have no script to compare."));

    // The Settings block: a list setting as compact JSON, cut to two lines with the whole in its tooltip.
    app::SettingDiffs settings(c.params, c.settings);
    auto values = settings.findChildren<app::TwoLineText*>();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0]->text(), "[1,2,3]");
    EXPECT_EQ(values[1]->text(), "true");
    app::TwoLineText longValue(QString(400, 'a'));
    EXPECT_EQ(longValue.shownLines(100).size(), 2);
    EXPECT_TRUE(longValue.shownLines(100).back().endsWith(QString::fromUtf8("\u2026")));
    EXPECT_EQ(longValue.toolTip().size(), 400);
    app::SettingDiffs none({}, {});
    EXPECT_TRUE(labelTexts(&none).contains("The same settings and params."));
}

TEST(ReproAll, TheSheetListsTheEditedRunFirstAndShowsItInRuns) {
    ASSERT_TRUE(twoRuns().made);
    ChangesProject p;
    // One cell of the newer run's trades changed by hand.
    const fs::path trades = p.root / "runs" / newerName / "trades.csv";
    std::string text = readAll(trades);
    const size_t comma = text.find(',', text.find('\n') + 1);
    text.insert(comma, "9");
    std::ofstream(trades, std::ios::binary | std::ios::trunc) << text;

    // Without open data the command does nothing.
    p.model->reproChecks().checkRunsReproduce();
    EXPECT_FALSE(p.model->reproChecks().reproAll());
    QFuture<core::OpenInfo> opened = p.client.open(QString::fromStdString(twoRuns().store.string()));
    ASSERT_TRUE(spinFor([&] { return opened.isFinished(); }));
    p.model->projectData().setOpenData(opened.result());
    ASSERT_TRUE(p.model->reproChecks().canCheckReproduces());

    QWidget window;
    app::ReproAllSheet::follow(p.model->reproChecks(), p.model->contents(), p.model->runLibrary(), &window);
    auto menu = p.pane->runMenu({});
    QAction* check = nullptr;
    for (auto* a : menu->actions())
        if (a->text() == QString::fromUtf8("Check Runs Reproduce\u2026")) check = a;
    ASSERT_TRUE(check);
    ASSERT_TRUE(check->isEnabled());
    check->trigger();
    ASSERT_TRUE(p.model->reproChecks().reproAll());
    auto* sheet = window.findChild<app::ReproAllSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->button()->text(), "Stop");
    ASSERT_TRUE(sheet->progressBar());
    ASSERT_TRUE(spinFor([&] { return !p.model->reproChecks().reproAll()->running(); }, 180000));
    ASSERT_TRUE(p.model->reproChecks().reproAll()->result()) << p.model->reproChecks().reproAll()->problem().value_or("");
    EXPECT_EQ(sheet->button()->text(), "Done");
    ASSERT_TRUE(sheet->list());
    EXPECT_EQ(sheet->list()->findChild<QLabel*>("reproAllTitle")->text(), QString::fromUtf8("1 run doesn\u2019t reproduce"));
    EXPECT_EQ(sheet->list()->rowNames(), (QStringList{"rsi2_pullback", "rsi2_pullback"}));
    EXPECT_EQ(p.model->reproChecks().reproChecked(), (std::set<std::string>{olderName, newerName}));
    // Every row shows: the list takes its rows' height once the differing file's row has loaded.
    spinFor([&] {
        for (auto* row : sheet->findChildren<app::DifferenceRow*>())
            if (!row->loaded()) return false;
        return true;
    }, 5000);
    spinFor([] { return false; }, 100);
    auto* rowsArea = sheet->list()->findChild<QScrollArea*>("reproAllRows");
    ASSERT_TRUE(rowsArea);
    EXPECT_EQ(rowsArea->verticalScrollBar()->maximum(), 0);
    // Only the differing run offers "Show in Runs"; it shows the run and closes the sheet.
    auto buttons = sheet->list()->findChildren<QPushButton*>("showInRuns");
    ASSERT_EQ(buttons.size(), 1u);
    buttons[0]->click();
    ASSERT_TRUE(spinFor([&] { return !p.model->reproChecks().reproAll(); }, 5000));
    EXPECT_EQ(p.model->runLibrary().selectedRunIDs(), std::set<std::string>{newerName});
}

// A script line longer than the diff box wraps inside it: every piece of the line is drawn within
// the box, the pieces together are the line, and the rows under it move down to make room.
TEST(ScriptDiffs, ALongLineWrapsInsideTheBox) {
    using Line = RunChanges::Script::Line;
    using Piece = RunChanges::Script::Piece;
    const std::string longText =
        "// Holds a stock while its fast average is above its slow one, and sizes each position so that "
        "three ATRs of adverse move cost 1% of equity";
    const std::vector<Piece> pieces = {Piece::of(Line{Line::Kind::removed, longText, 1, std::nullopt}),
                                       Piece::of(Line{Line::Kind::added, "language 1", std::nullopt, 1}),
                                       Piece::fold(3)};
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    auto* box = new app::DiffLines(pieces, &holder);
    column->addWidget(box);
    column->addStretch(1);
    holder.resize(420, 400);
    holder.show();
    QApplication::processEvents();
    ASSERT_EQ(box->width(), 420 - column->contentsMargins().left() - column->contentsMargins().right());

    const QStringList lines = box->shownLines(0);
    ASSERT_GE(lines.size(), 3) << "a line of this length wraps at this width";
    EXPECT_EQ(lines.join(""), QString::fromStdString(longText)) << "nothing of the line is left out";
    const QFontMetrics fm(box->font());
    const int textLeft = 8 + 2 * (30 + 8) + fm.horizontalAdvance(QStringLiteral("+")) + 2 + 8;
    for (const QString& line : lines)
        EXPECT_LE(fm.horizontalAdvance(line.trimmed()), box->width() - textLeft - 8) << line.toStdString();
    EXPECT_EQ(box->shownLines(1), QStringList{"language 1"});
    // The box is as tall as its wrapped rows, and what is drawn reaches down through them: the
    // last wrapped piece has ink on its own line.
    EXPECT_EQ(box->height(), box->heightForWidth(box->width()));
    EXPECT_GE(box->height(), fm.lineSpacing() * int(lines.size() + 1));
    const QImage shot = box->grab().toImage();
    const int lastLine = 1 + 1 + fm.lineSpacing() * int(lines.size() - 1);
    const QColor ground = shot.pixelColor(box->width() - 4, lastLine + fm.lineSpacing() / 2);
    bool ink = false;
    for (int y = lastLine; y < lastLine + fm.lineSpacing() && !ink; ++y)
        for (int x = textLeft; x < box->width() - 8 && !ink; ++x) {
            const QColor c = shot.pixelColor(x, y);
            ink = std::abs(c.lightness() - ground.lightness()) > 80;
        }
    EXPECT_TRUE(ink) << "the last piece of the wrapped line is drawn";
}
