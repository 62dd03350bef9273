// The Trades and Chart tabs of a real project window on the sample project, with the real engine,
// used as a new user would on a run of rsi2_pullback: the trade list's queries and filters, copying
// a trade and showing it on the Chart, the distribution and excursion views, the money by
// security and by sector, the Chart tab's lines, lanes, readout, steps, zoom and Go Back, its
// security picker, a run made from a signals folder, and other data opened in the project and then
// moved to the Trash. The figures the engine sends are checked
// against the run's own trades.csv.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QTableWidget>
#include <QTest>
#include <QLineF>
#include <QElapsedTimer>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <map>

#include "app/Chart/ChartPlot.h"
#include "app/Chart/ChartTab.h"
#include "app/Design/SegmentedChoice.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/ResultsPane.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Shell/ProjectDataView.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowPane.h"
#include "app/Shell/ProjectWindowView.h"
#include "app/Shell/ShellFixture.h"
#include "app/Trades/SecurityResults.h"
#include "app/Trades/TradeChartPane.h"
#include "app/Trades/TradeDistribution.h"
#include "app/Trades/TradeExcursions.h"
#include "app/Trades/TradeTable.h"
#include "app/Trades/TradesHeader.h"
#include "app/Trades/TradesPane.h"
#include "kit/Model/DataLibraryModel.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Results/ChartModel.h"
#include "kit/Trades/TradeItem.h"
#include "support/ImportFolderWriter.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;

namespace {

class TradesChartFlows : public test::TrashingShellTest {
protected:
    // The sample project's window, wide enough for the trade chart beside the table, with a run.
    ProjectWindow* windowWithRun() { return ShellTest::windowWithRun(QSize(1400, 900)); }

    TradesPane* tradesTab(ProjectWindow* w) {
        model(w).tabs().setRunTab(kit::RunTab::trades);
        TradesPane* trades = nullptr;
        EXPECT_TRUE(test::spinUntil([&] {
            trades = paneShows(w) ? qobject_cast<TradesPane*>(pane(w)->tabWidget()) : nullptr;
            return trades && trades->model();
        }, 60000));
        return trades;
    }
    ChartTab* chartTab(ProjectWindow* w) {
        ChartTab* chart = nullptr;
        EXPECT_TRUE(test::spinUntil([&] {
            chart = paneShows(w) ? qobject_cast<ChartTab*>(pane(w)->tabWidget()) : nullptr;
            return chart != nullptr;
        }, 60000));
        return chart;
    }
    static bool charted(ChartTab* tab, int ms = 90000) {
        return test::spinUntil([&] { return !tab->model()->loading() && (tab->model()->chart() || tab->model()->problem()); }, ms);
    }
    // The results pane makes its tab anew whenever the project changes under it (a run listed, a
    // check or a preview done, the open data changed), on a loaded machine well after the step
    // that set it off: a test never holds a tab, or a widget inside one, across a wait, but takes
    // the one the window shows now. These look without running the event loop.
    TradesPane* shownTrades(ProjectWindow* w) { return paneShows(w) ? qobject_cast<TradesPane*>(pane(w)->tabWidget()) : nullptr; }
    ChartTab* shownChart(ProjectWindow* w) { return paneShows(w) ? qobject_cast<ChartTab*>(pane(w)->tabWidget()) : nullptr; }
    // The window's Chart tab has its chart or its problem, whichever tab it shows meanwhile.
    bool charted(ProjectWindow* w, int ms = 90000) {
        return test::spinUntil([&] {
            ChartTab* tab = shownChart(w);
            return tab && !tab->model()->loading() && (tab->model()->chart() || tab->model()->problem());
        }, ms);
    }
};

// The keys of the items a predicate picks, in the run's order.
std::vector<int64_t> keysWhere(const kit::TradesModel& model, const std::function<bool(const core::TradeRow&)>& pick) {
    std::vector<int64_t> out;
    for (const auto& item : model.items())
        if (pick(item.trade)) out.push_back(item.id());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<int64_t> listedKeys(const kit::TradesModel& model) {
    std::vector<int64_t> out;
    for (const auto* row : model.rows()) out.push_back(row->id());
    std::sort(out.begin(), out.end());
    return out;
}

QString countText(size_t n) { return QStringLiteral("%L1 %2").arg(qulonglong(n)).arg(n == 1 ? "trade" : "trades"); }

// The header's figures as read: "6,054 trades  65.7% win  +$287,565.87".
QString figures(TradesPane* trades) {
    return QTextDocumentFragment::fromHtml(trades->figuresText()).toPlainText().replace(QChar(0xA0), ' ').simplified();
}

std::string chartState(ChartTab* tab) {
    const auto& m = *tab->model();
    return "loading " + std::to_string(m.loading()) + " security " +
           (m.security() ? std::to_string(m.security()->rawValue) : std::string("none")) + " chart " +
           std::to_string(m.chart().has_value()) + " problem " + (m.problem() ? m.problem()->text : std::string("none")) +
           " area " + tab->areaState().toStdString();
}

void typeQuery(TradesPane* trades, const QString& text) {
    QLineEdit* field = trades->searchField();
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, text);
}

int columnTitled(const QAbstractItemModel* m, const QString& title) {
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == title) return c;
    return -1;
}

// The holding bin of a trade held n bars, as the distribution labels them.
QString holdingLabel(int64_t n) {
    if (n < 1) return QStringLiteral("below");
    if (n <= 5) return QString::number(n);
    if (n <= 10) return QString::fromUtf8("6\u201310");
    if (n <= 20) return QString::fromUtf8("11\u201320");
    if (n <= 50) return QString::fromUtf8("21\u201350");
    if (n <= 100) return QString::fromUtf8("51\u2013100");
    if (n <= 250) return QString::fromUtf8("101\u2013250");
    return QStringLiteral("251+");
}

// A double-click as the platform delivers it: press, release, double-click, release.
void doubleClick(QWidget* w, QPoint at) {
    const QPointF global = w->mapToGlobal(QPointF(at));
    for (auto [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::LeftButton}, {QEvent::MouseButtonRelease, Qt::NoButton},
                                 {QEvent::MouseButtonDblClick, Qt::LeftButton}, {QEvent::MouseButtonRelease, Qt::NoButton}}) {
        QMouseEvent e(type, QPointF(at), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}

void sendKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST_F(TradesChartFlows, TheTradeListItsViewsAndTheMoneyBySecurity) {
    ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    TradesPane* trades = tradesTab(w);
    ASSERT_NE(trades, nullptr);
    auto model = trades->model();
    const size_t all = model->items().size();
    ASSERT_GT(all, 20u);
    EXPECT_TRUE(figures(trades).startsWith(countText(all))) << figures(trades).toStdString();

    // The first trade is selected and charted beside the table; ↓ and ↑ move the selection and the
    // chart follows, at once for a security whose prices were fetched.
    EXPECT_EQ(trades->chartBeside(), trades->width() >= 1080) << trades->width();
    const int64_t first = model->items().front().id();
    EXPECT_EQ(model->selection(), first);
    ASSERT_TRUE(test::spinUntil([&] { return model->chart() && model->chart()->tradeID == first; }, 60000));
    ASSERT_NE(trades = tradesTab(w), nullptr);
    EXPECT_TRUE(trades->chartPane()->factsText().startsWith("Bought ")) << trades->chartPane()->factsText().toStdString();
    TradeTable* list = trades->table();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    const int64_t second = model->rows()[1]->id();
    EXPECT_EQ(model->selection(), second);
    ASSERT_TRUE(test::spinUntil([&] { return model->chart() && model->chart()->tradeID == second; }, 60000));
    ASSERT_NE(trades = tradesTab(w), nullptr);
    list = trades->table();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(model->selection(), first);
    ASSERT_TRUE(model->chart());
    EXPECT_EQ(model->chart()->tradeID, first);  // from the cache, with no wait
    EXPECT_FALSE(model->loading());

    // Queries narrow the rows and the figures to what the trades.csv rows say.
    struct Case {
        const char* query;
        std::function<bool(const core::TradeRow&)> pick;
    };
    const std::vector<Case> cases{
        {"2021 pnl<0", [](const core::TradeRow& t) { return t.entry.day.year == 2021 && t.pnl.micros < 0; }},
        {"exit:stop", [](const core::TradeRow& t) {
             return t.exitReason && (*t.exitReason == core::FillReason::stop || *t.exitReason == core::FillReason::trailingStop);
         }},
        {"held>5", [](const core::TradeRow& t) { return t.barsHeld > 5; }},
        {"open", [](const core::TradeRow& t) { return t.isOpen(); }},
    };
    for (const auto& c : cases) {
        typeQuery(trades, c.query);
        const auto expected = keysWhere(*model, c.pick);
        EXPECT_EQ(listedKeys(*model), expected) << c.query;
        EXPECT_TRUE(figures(trades).startsWith(countText(expected.size()))) << c.query << ": " << figures(trades).toStdString();
        if (expected.empty()) {
            EXPECT_EQ(trades->table()->noticeTitle(), QStringLiteral("No Results for \u201C%1\u201D").arg(c.query));
        }
    }
    // Once the engine's doubtful trades are in, "doubtful" lists exactly the trades its analysis
    // of the open data names (none, on clean data: then the search notice).
    typeQuery(trades, "doubtful");
    auto analysis =
        kit::TradesModel::engineAnalyze(m.engine(), m.selectedRun()->url.string())(m.projectData().openData()->store);
    ASSERT_TRUE(test::spinUntil([&] { return analysis.isFinished(); }, 120000));
    ASSERT_TRUE(analysis.result().doubtful.has_value() || analysis.result().doubtfulSkipped.has_value());
    std::vector<int64_t> doubtful;
    if (analysis.result().doubtful)
        for (const auto& [key, findings] : analysis.result().doubtful->findingsByTrade())
            doubtful.push_back(key.tradeID | (key.strategy << 48));
    std::sort(doubtful.begin(), doubtful.end());
    EXPECT_TRUE(test::spinUntil([&] { return listedKeys(*model) == doubtful && model->doubtful().size() == doubtful.size(); }, 60000))
        << model->doubtful().size() << " doubtful in the model, " << doubtful.size() << " from the engine";
    ASSERT_NE(trades = tradesTab(w), nullptr);
    if (doubtful.empty()) { EXPECT_EQ(trades->table()->noticeTitle(), QString::fromUtf8("No Results for \u201Cdoubtful\u201D")); }

    // Esc clears the query.
    QTest::keyClick(trades->searchField(), Qt::Key_Escape);
    EXPECT_TRUE(trades->searchField()->text().isEmpty());
    EXPECT_EQ(model->rows().size(), all);
    EXPECT_TRUE(figures(trades).startsWith(countText(all))) << figures(trades).toStdString();

    // The script trades long only: the Short filter lists nothing and says so.
    auto* header = trades->header();
    if (header->filterSegments() && header->filterSegments()->isVisible()) header->filterSegments()->click(2);
    else header->filterMenu()->setCurrentIndex(2);
    EXPECT_EQ(model->filter(), kit::TradeFilter::short_);
    EXPECT_TRUE(model->rows().empty());
    EXPECT_EQ(trades->table()->noticeTitle(), "No Short Trades");
    if (header->filterSegments() && header->filterSegments()->isVisible()) header->filterSegments()->click(0);
    else header->filterMenu()->setCurrentIndex(0);
    typeQuery(trades, "nosuchticker");
    EXPECT_EQ(trades->table()->noticeTitle(), QString::fromUtf8("No Results for \u201Cnosuchticker\u201D"));
    EXPECT_EQ(trades->table()->noticeDescription(), "Check the spelling or try a new search.");
    QTest::keyClick(trades->searchField(), Qt::Key_Escape);

    // Sorting by Exit puts open trades last.
    TradeTable* table = trades->table();
    const int exitColumn = columnTitled(table->model(), "Exit");
    ASSERT_GE(exitColumn, 0);
    table->horizontalHeader()->setSortIndicator(exitColumn, Qt::AscendingOrder);
    const auto& rows = model->rows();
    const auto firstOpen = std::find_if(rows.begin(), rows.end(), [](const kit::TradeItem* t) { return t->trade.isOpen(); });
    EXPECT_TRUE(std::all_of(firstOpen, rows.end(), [](const kit::TradeItem* t) { return t->trade.isOpen(); }));
    for (size_t i = 1; i < size_t(firstOpen - rows.begin()); ++i)
        EXPECT_LE(*rows[i - 1]->trade.exit, *rows[i]->trade.exit);

    // Ctrl+C on a row copies its 11 fields.
    const kit::TradeItem* closed = rows.front();
    model->setSelection(closed->id());
    table->setFocus();
    QApplication::clipboard()->clear();
    sendKey(table, Qt::Key_C, Qt::ControlModifier);
    const QStringList fields = QApplication::clipboard()->text().split('\t');
    ASSERT_EQ(fields.size(), 11) << QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(fields[0].toStdString(), closed->ticker);

    // Distribution: the engine's histograms and exits hold every closed trade of the run.
    model->setView(kit::TradesView::distribution);
    ASSERT_TRUE(test::spinUntil([&] {
        TradesPane* shown = shownTrades(w);
        return shown && shown->distribution() && !shown->distribution()->waiting();
    }, 120000)) << (shownTrades(w) && shownTrades(w)->distribution() ? shownTrades(w)->distribution()->waitingText().toStdString() : "");
    ASSERT_NE(trades = tradesTab(w), nullptr);
    auto* distribution = trades->distribution();
    int64_t closedCount = 0;
    std::map<QString, int64_t> held, exits;
    for (const auto& item : model->items()) {
        if (item.trade.isOpen()) continue;
        ++closedCount;
        held[holdingLabel(item.trade.barsHeld)] += 1;
        exits[QString::fromStdString(std::string(kit::exitWords(*item.trade.exitReason)))] += 1;
    }
    int64_t spanned = 0;
    for (const auto& s : distribution->spans()) spanned += s.count;
    EXPECT_EQ(spanned, closedCount);
    const auto& bars = distribution->bars();
    ASSERT_EQ(bars.size(), 11u);
    EXPECT_EQ(bars.front().label, "1");
    EXPECT_EQ(bars.back().label, "251+");
    for (const auto& b : bars) EXPECT_EQ(b.count, held[QString::fromStdString(b.label)]) << b.label;
    // Trades closed on the bar they entered are the engine's "below" of the holding histogram,
    // which the chart (bins "1" up) does not draw.
    EXPECT_EQ(model->breakdown()->trades.holding.below, held["below"]);
    const QStringList exitLines = distribution->exitText();
    ASSERT_GE(exitLines.size(), 3);
    EXPECT_EQ(exitLines[0], "By exit");
    EXPECT_EQ(exitLines[1], QStringLiteral("%L1 closed trades").arg(closedCount));
    for (int i = 2; i < exitLines.size(); ++i) {
        const QString label = exitLines[i].section('\t', 0, 0);
        const QString value = exitLines[i].section('\t', 1);
        EXPECT_TRUE(value.startsWith(QStringLiteral("%L1 \u00B7 ").arg(exits[label]))) << exitLines[i].toStdString();
    }

    // MAE/MFE: a click on a trade's point selects it, in both panels.
    model->setView(kit::TradesView::excursions);
    ASSERT_TRUE(test::spinUntil([&] {
        TradesPane* shown = shownTrades(w);
        return shown && shown->excursions() && shown->excursions()->points().size() >= 2u;
    }, 60000));
    ASSERT_NE(trades = tradesTab(w), nullptr);
    auto* excursions = trades->excursions();
    for (int panel : {0, 1}) {
        const auto& points = excursions->points();
        const int64_t pick = points[points.size() / 2 + size_t(panel)].id;
        ASSERT_NE(model->selection(), pick);
        const QPointF at = excursions->pointAt(panel, pick);
        QTest::mouseClick(excursions->panel(panel), Qt::LeftButton, {}, at.toPoint());
        // The trade drawn nearest the click: this one, or one drawn at the same spot before it.
        ASSERT_TRUE(model->selection());
        const QPointF got = excursions->pointAt(panel, *model->selection());
        EXPECT_LE(QLineF(got, QPointF(at.toPoint())).length(), QLineF(at, QPointF(at.toPoint())).length() + 1e-9) << "panel " << panel;
    }

    // By Security: the engine's rows by P&L; each security's trades and P&L add up to its rows of
    // trades.csv; a double-click opens the Chart over the security's traded days.
    model->setView(kit::TradesView::bySecurity);
    SecurityResults* bySecurity = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        TradesPane* shown = shownTrades(w);
        return shown && (bySecurity = shown->securityResults()) && !bySecurity->waiting();
    }, 120000));
    const auto& engineRows = *model->breakdown()->bySecurity;
    ASSERT_FALSE(engineRows.empty());
    QTableWidget* t = bySecurity->table();
    ASSERT_EQ(t->rowCount(), int(engineRows.size()));
    std::map<int64_t, std::pair<int64_t, double>> fromTrades;  // security: trades, P&L
    for (const auto& item : model->items()) {
        auto& [count, pnl] = fromTrades[item.trade.security.rawValue];
        ++count;
        pnl += double(item.trade.pnl.micros) / 1e6;
    }
    for (const auto& r : engineRows) {
        EXPECT_EQ(r.closed + r.open, fromTrades[r.id.rawValue].first) << r.ticker;
        EXPECT_NEAR(r.pnl, fromTrades[r.id.rawValue].second, 0.01) << r.ticker;
    }
    const int pnlColumn = 4;
    std::map<int64_t, double> enginePnl;
    for (const auto& e : engineRows) enginePnl[e.id.rawValue] = e.pnl;
    for (int r = 1; r < t->rowCount(); ++r) {
        const auto pnlOf = [&](int row) { return enginePnl.at(t->item(row, 0)->data(Qt::UserRole).toLongLong()); };
        EXPECT_GE(pnlOf(r - 1), pnlOf(r)) << "row " << r;
    }
    EXPECT_EQ(t->horizontalHeaderItem(pnlColumn)->text(), "P&L");
    EXPECT_TRUE(bySecurity->footerText().startsWith("From ")) << bySecurity->footerText().toStdString();
    EXPECT_TRUE(bySecurity->footerText().contains("the trades made ")) << bySecurity->footerText().toStdString();

    // Group ▸ Sector: the engine's sectors, with the classification note.
    ASSERT_TRUE(model->breakdown()->bySector);
    model->setMoneyGroup(kit::MoneyGroup::sector);
    t = bySecurity->table();
    ASSERT_EQ(t->rowCount(), int(model->breakdown()->bySector->size()));
    for (int r = 0; r < t->rowCount(); ++r) {
        bool known = false;
        for (const auto& g : *model->breakdown()->bySector) known = known || QString::fromStdString(g.name) == t->item(r, 0)->text();
        EXPECT_TRUE(known) << t->item(r, 0)->text().toStdString();
    }
    EXPECT_TRUE(bySecurity->footerText().contains(QString::fromUtf8("Sectors and industries are your data\u2019s classification now, not as it was then.")));
    model->setMoneyGroup(kit::MoneyGroup::security);
    t = bySecurity->table();
    const QString ticker = t->item(0, 0)->text();
    const auto top = std::find_if(engineRows.begin(), engineRows.end(),
                                  [&](const auto& e) { return QString::fromStdString(e.ticker) == ticker; });
    ASSERT_NE(top, engineRows.end());
    doubleClick(t->viewport(), t->visualItemRect(t->item(0, 0)).center());
    EXPECT_EQ(m.tabs().runTab(), kit::RunTab::chart);
    ASSERT_TRUE(charted(w)) << (shownChart(w) ? chartState(shownChart(w)) : "no Chart tab");
    ChartTab* chart = chartTab(w);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->model()->security(), std::optional<core::SecurityID>(top->id));
    ASSERT_TRUE(chart->model()->chart());
    const auto& days = chart->model()->chart()->days;
    const auto window = chart->model()->window();
    EXPECT_LE(days[size_t(window.lower)], top->firstEntry);
    EXPECT_GE(days[size_t(window.upper)], top->lastExit.value_or(top->firstEntry));
    w->close();
}

TEST_F(TradesChartFlows, TheChartTabItsPickerAndASignalsRun) {
    ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    const fs::path runDir = m.selectedRun()->url;

    // "Show on Chart" from a trade's menu opens the Chart tab on its security with its days in view.
    TradesPane* trades = tradesTab(w);
    ASSERT_NE(trades, nullptr);
    auto tmodel = trades->model();
    const kit::TradeItem* shown = nullptr;
    for (const auto* row : tmodel->rows())
        if (!row->trade.isOpen()) shown = row;
    ASSERT_NE(shown, nullptr);
    tmodel->setSelection(shown->id());
    const int row = trades->table()->tableModel()->rowOf(shown->id());
    QMenu* menu = trades->table()->rowMenu(trades->table()->visualRect(trades->table()->model()->index(row, 0)).center());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().value(0)->text(), "Show on Chart");
    menu->actions()[0]->trigger();
    delete menu;
    EXPECT_EQ(m.tabs().runTab(), kit::RunTab::chart);
    ASSERT_TRUE(charted(w)) << (shownChart(w) ? chartState(shownChart(w)) : "no Chart tab");
    ChartTab* tab = chartTab(w);
    ASSERT_NE(tab, nullptr);
    auto chart = tab->model();
    EXPECT_EQ(chart->security(), shown->trade.security);
    ASSERT_TRUE(chart->chart());
    {
        const auto& days = chart->chart()->days;
        const auto window = chart->window();
        EXPECT_LE(days[size_t(window.lower)], shown->trade.entry.day);
        EXPECT_GE(days[size_t(window.upper)], shown->trade.exit->day);
    }

    // The whole run on the most-traded security: the script's lines as chips and its lanes.
    chart->setZoom(std::nullopt);
    const auto mostTraded = chart->traded().front().security;
    while (chart->canStepSecurity(-1)) chart->stepSecurity(-1);
    ASSERT_TRUE(charted(w));
    ASSERT_NE(tab = chartTab(w), nullptr);
    EXPECT_EQ(chart->security(), mostTraded);
    EXPECT_EQ(tab->securityPlace(), QStringLiteral("1 of %1 traded").arg(chart->traded().size()));
    EXPECT_EQ(tab->chipTexts(), (QStringList{"trend (on prices)", "rsi2 (below)"}));
    QStringList lanes;
    for (const auto& l : chart->chart()->lanes) lanes << QString::fromStdString(l.title);
    EXPECT_EQ(lanes.value(0), "In the universe");
    EXPECT_TRUE(lanes.contains("Entry possible, long")) << lanes.join(", ").toStdString();

    // Hovering a trade's entry day reads its prices, lines, lane states and the choice sentence.
    const auto trades0 = chart->securityTrades();
    ASSERT_FALSE(trades0.empty());
    ASSERT_TRUE(tab->flip(ChartTab::Flip::trade, 1));
    ASSERT_TRUE(chart->shownTrade());
    EXPECT_EQ(tab->tradePlace(), QStringLiteral("trade %1 of %2").arg(*chart->shownTrade() + 1).arg(trades0.size()));
    const auto& days = chart->chart()->days;
    const auto entry = trades0[size_t(*chart->shownTrade())].entry.day;
    const int64_t entryIndex = std::lower_bound(days.begin(), days.end(), entry) - days.begin();
    test::spinFor(50);
    ASSERT_NE(tab = chartTab(w), nullptr);
    ChartPlot* plot = tab->plot();
    const auto window = chart->window();
    const double x = ChartPanes::gutter + (plot->width() - ChartPanes::gutter) * (double(entryIndex - window.lower) + 0.5) /
                                              double(window.upper - window.lower + 1);
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 40), plot->mapToGlobal(QPointF(x, 40)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
    ASSERT_EQ(chart->hover(), entryIndex);
    plot->grab();
    EXPECT_FALSE(plot->readoutRect().isEmpty());
    // The entry came from the close before it: that close's choices are the day's sentences.
    ASSERT_TRUE(test::spinUntil([&] { return !chart->choices(entryIndex).empty() || !chart->choices(entryIndex - 1).empty(); }, 30000));
    const QStringList readout = ChartPanes::readoutRows(*chart->chart(), entryIndex, chart->choices(entryIndex));
    EXPECT_TRUE(readout.value(1).startsWith("O ")) << readout.join(" | ").toStdString();
    EXPECT_TRUE(readout.filter(QRegularExpression("^trend \\S")).size() == 1) << readout.join(" | ").toStdString();
    EXPECT_TRUE(readout.filter(QRegularExpression("^rsi2 \\S")).size() == 1) << readout.join(" | ").toStdString();
    EXPECT_TRUE(readout.filter(QRegularExpression("^In the universe: (true|false)")).size() == 1) << readout.join(" | ").toStdString();
    QEvent leave(QEvent::Leave);
    ASSERT_NE(tab = chartTab(w), nullptr);
    QApplication::sendEvent(tab->plot(), &leave);
    EXPECT_FALSE(chart->hover());

    // ↓ steps to the next traded security and Go Back returns to the one left.
    tab->setFocus();
    const auto before = chart->security();
    sendKey(tab, Qt::Key_Down);
    ASSERT_NE(chart->security(), before);
    ASSERT_TRUE(charted(w));
    ASSERT_NE(tab = chartTab(w), nullptr);
    EXPECT_EQ(tab->securityPlace(), QStringLiteral("2 of %1 traded").arg(chart->traded().size()));
    ASSERT_TRUE(m.navigation().canGoBack());
    m.navigation().goBack();
    ASSERT_TRUE(test::spinUntil([&] { return chart->security() == before; }, 30000));
    ASSERT_TRUE(charted(w));
    ASSERT_NE(tab = chartTab(w), nullptr);

    // Zoom: in, out and All; dragging the overview moves the window and keeps its width.
    chart->setZoom(std::nullopt);
    QApplication::setActiveWindow(w);
    tab->setFocus();
    QTest::keyClick(tab, Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_TRUE(chart->zoom());
    const int64_t width = chart->zoom()->upper - chart->zoom()->lower;
    QTest::keyClick(tab, Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_TRUE(chart->zoom());
    EXPECT_LT(chart->zoom()->upper - chart->zoom()->lower, width);
    QTest::keyClick(tab, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(chart->zoom()->upper - chart->zoom()->lower, width);
    auto* overview = tab->overview();
    QTest::mousePress(overview, Qt::LeftButton, {}, QPoint(2, overview->height() / 2));
    EXPECT_EQ(chart->zoom()->lower, 0);
    EXPECT_EQ(chart->zoom()->upper - chart->zoom()->lower, width);
    QTest::mouseRelease(overview, Qt::LeftButton, {}, QPoint(2, overview->height() / 2));
    ASSERT_TRUE(tab->allButton()->isEnabled());
    tab->allButton()->click();
    EXPECT_FALSE(chart->zoom());

    // The picker: the run's traded securities, then a search of the open data after a pause.
    std::optional<core::SecurityID> spy;
    auto looked = m.engine().find("SYNSPY", 5);
    ASSERT_TRUE(test::spinUntil([&] { return looked.isFinished(); }, 30000));
    for (const auto& f : looked.result().results)
        if (f.ticker == "SYNSPY") spy = f.id;
    ASSERT_TRUE(spy);
    ASSERT_NE(tab = chartTab(w), nullptr);
    QPointer<SecurityPicker> picker = tab->openPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->rows().value(0), "Traded in this run");
    QTest::keyClicks(picker->field(), "SYN");
    // The picker goes with its tab, were the tab made anew meanwhile.
    ASSERT_TRUE(test::spinUntil([&] { return !picker || picker->rows().contains("Found"); }, 30000))
        << (picker ? picker->rows().join(" | ").toStdString() : "");
    ASSERT_TRUE(picker) << "the Chart tab was made anew while its picker searched";
    const QStringList found = picker->rows();
    for (const char* t : {"SYN500", "SYNBND", "SYNSPY"})
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const QString& r) { return r.startsWith(QString(t) + "\t"); }))
            << t << ": " << found.join(" | ").toStdString();
    ASSERT_TRUE(picker->choose(*spy));
    EXPECT_EQ(chart->security(), spy);
    ASSERT_TRUE(charted(w));
    ASSERT_NE(tab = chartTab(w), nullptr);
    EXPECT_FALSE(chart->problem());
    EXPECT_EQ(tab->securityTitle(), "SYNSPY");
    EXPECT_EQ(tab->areaState(), "chart");

    // A run made from a signals folder: candles and fills only, and why there are no lines.
    const std::string store = m.projectData().openData()->store;
    const QString script = QString::fromStdString((m.folder() / "rsi2_pullback.qlm").string());
    const QString signalsDir = QString::fromStdString((scratch / "signals").string());
    const QString signalsRun = QString::fromStdString((runDir.parent_path() / "from-signals").string());
    for (const QStringList& args : {QStringList{"signals", script, "--store", QString::fromStdString(store), "--out", signalsDir},
                                    QStringList{"run", "--signals", signalsDir, "--store", QString::fromStdString(store), "--out", signalsRun}}) {
        QProcess qlm;
        qlm.start(QString(QM_QLM_PATH), args);
        ASSERT_TRUE(qlm.waitForFinished(180000));
        ASSERT_EQ(qlm.exitCode(), 0) << qlm.readAllStandardError().toStdString();
    }
    const core::RunFolder fromSignals = core::RunFolder::read(signalsRun.toStdString());
    ChartTab signalsTab(fromSignals, ChartTab::Models{m.projectData(), m.navigation(), m.engine()});
    signalsTab.resize(1200, 700);
    signalsTab.show();
    ASSERT_TRUE(charted(&signalsTab));
    EXPECT_EQ(signalsTab.areaState(), "chart");
    ASSERT_TRUE(signalsTab.model()->chart());
    EXPECT_TRUE(signalsTab.model()->chart()->lines.empty());
    EXPECT_FALSE(signalsTab.model()->chart()->marks.empty());
    EXPECT_EQ(signalsTab.chipTexts(), QStringList{"No lines"});
    EXPECT_EQ(signalsTab.footnote(), "This run was made from a signals folder, so it has no script to trace.");

    // With no data open, the Chart tab and the trade chart both say so.
    m.projectData().setOpenData(std::nullopt);
    ASSERT_TRUE(test::spinUntil([&] { return shownChart(w) && shownChart(w)->areaState() == "No Data Open"; }, 30000))
        << (shownChart(w) ? chartState(shownChart(w)) : "no Chart tab");
    ASSERT_NE(tradesTab(w), nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return shownTrades(w) && shownTrades(w)->chartPane()->stateText() == "No Data Open"; }, 30000))
        << (shownTrades(w) ? shownTrades(w)->chartPane()->stateText().toStdString() : "no Trades tab");
    w->close();
}

// Other data opened from the Data menu reloads both charts from it: the trade chart of a security
// the data holds draws that data's prices under the note that they are not the run's; a security it
// lacks has no prices; the Chart tab shows the same. Moving the entry to the Trash from the data
// library leaves both charts saying no data is open.
TEST_F(TradesChartFlows, OtherDataReloadsBothChartsAndItsRemovalLeavesNoDataOpen) {
    ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    ASSERT_TRUE(m.selection());
    const kit::SidebarItem runItem = *m.selection();
    const std::string runFingerprint = m.projectData().openData()->fingerprint;

    TradesPane* trades = tradesTab(w);
    ASSERT_NE(trades, nullptr);
    auto tmodel = trades->model();
    ASSERT_TRUE(test::spinUntil([&] { return tmodel->chart().has_value(); }, 60000));
    trades = tradesTab(w);  // the pane may have been made anew meanwhile
    ASSERT_NE(trades, nullptr);
    EXPECT_EQ(trades->chartPane()->mismatchText(), QString());
    // The selected trade's security is kept in the other data, another traded security left out.
    const kit::TradeItem* kept = tmodel->item(tmodel->selection());
    ASSERT_NE(kept, nullptr);
    const kit::TradeItem* left = nullptr;
    core::Day first = kept->trade.entry.day, last = first;
    for (const auto& item : tmodel->items()) {
        if (!left && item.trade.security != kept->trade.security) left = &item;
        first = std::min(first, item.trade.entry.day);
        last = std::max(last, item.trade.exit ? item.trade.exit->day : item.trade.entry.day);
    }
    ASSERT_NE(left, nullptr);
    const int64_t keptID = kept->id(), leftID = left->id();
    const core::SecurityID keptSecurity = kept->trade.security;
    const QString keptTicker = QString::fromStdString(kept->ticker), leftTicker = QString::fromStdString(left->ticker);

    const fs::path folder = scratch / "exports" / "Other prices";
    const double base = 1000;
    test::writeImportFolder(folder, {{int64_t(keptSecurity.rawValue), kept->ticker, base}},
                            QDate(first.year, first.month, first.day).addDays(-400), QDate(last.year, last.month, last.day).addDays(60));
    const auto entry = imported(folder);
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->name, "Other prices");
    ASSERT_NE(entry->fingerprint, runFingerprint);
    openDataFromMenu(w, entry->name, runItem);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(test::spinUntil([&] { return paneShows(w); }, 60000));

    // The trade chart: the other data's prices, with the note naming both fingerprints.
    trades = tradesTab(w);
    ASSERT_NE(trades, nullptr);
    tmodel = trades->model();
    tmodel->setSelection(keptID);
    ASSERT_TRUE(test::spinUntil([&] { return tmodel->chart() && tmodel->chart()->tradeID == keptID && !tmodel->loading(); }, 60000))
        << tradesTab(w)->chartPane()->stateText().toStdString();
    trades = tradesTab(w);
    ASSERT_NE(trades, nullptr);
    ASSERT_FALSE(tmodel->chart()->candles.empty());
    for (const auto& c : tmodel->chart()->candles) {
        ASSERT_GE(c.close, test::lowestClose(base));
        ASSERT_LE(c.close, test::highestClose(base));
    }
    const QString note = trades->chartPane()->mismatchText();
    // The open data is named by its entry, never by its fingerprint.
    EXPECT_TRUE(note.startsWith(QStringLiteral("Prices come from other data than this run used (open: \u201cOther prices\u201d")))
        << note.toStdString();
    EXPECT_FALSE(note.contains(QString::fromStdString(entry->fingerprint.substr(0, 8)))) << note.toStdString();
    // A trade of the security the other data lacks.
    tmodel->setSelection(leftID);
    ASSERT_TRUE(test::spinUntil([&] { return tradesTab(w)->chartPane()->stateText() == QStringLiteral("No Prices for ") + leftTicker; }, 60000))
        << tradesTab(w)->chartPane()->stateText().toStdString() << ": " << tradesTab(w)->chartPane()->stateDescription().toStdString();
    EXPECT_FALSE(tmodel->chart() && tmodel->chart()->tradeID == leftID);

    // The Chart tab, from the same data.
    m.tabs().setRunTab(kit::RunTab::chart);
    ChartTab* tab = chartTab(w);
    ASSERT_NE(tab, nullptr);
    QPointer<SecurityPicker> picker = tab->openPicker();
    ASSERT_NE(picker, nullptr);
    QTest::keyClicks(picker->field(), keptTicker);
    // The picker goes with its tab, were the tab made anew meanwhile.
    ASSERT_TRUE(test::spinUntil([&] { return !picker || picker->rows().contains("Found"); }, 30000))
        << (picker ? picker->rows().join(" | ").toStdString() : "");
    ASSERT_TRUE(picker) << "the Chart tab was made anew while its picker searched";
    ASSERT_TRUE(picker->choose(keptSecurity)) << picker->rows().join(" | ").toStdString();
    ASSERT_TRUE(charted(w)) << (shownChart(w) ? chartState(shownChart(w)) : "no Chart tab");
    ASSERT_NE(tab = chartTab(w), nullptr);
    ASSERT_EQ(tab->areaState(), "chart") << chartState(tab);
    EXPECT_EQ(tab->securityTitle(), keptTicker);
    size_t priced = 0;
    for (const auto& c : tab->model()->chart()->candles) {
        if (!c) continue;
        ++priced;
        ASSERT_GE(c->close, test::lowestClose(base));
        ASSERT_LE(c->close, test::highestClose(base));
    }
    EXPECT_GT(priced, 0u);
    // The next traded security is not in the other data.
    tab->setFocus();
    sendKey(tab, tab->model()->canStepSecurity(1) ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_NE(tab->model()->security(), keptSecurity);
    ASSERT_TRUE(charted(w)) << (shownChart(w) ? chartState(shownChart(w)) : "no Chart tab");
    ASSERT_NE(tab = chartTab(w), nullptr);
    EXPECT_FALSE(tab->securityTitle().startsWith('#'));
    EXPECT_EQ(tab->areaState(), QStringLiteral("No Prices for ") + tab->securityTitle()) << chartState(tab);

    // The entry moved to the Trash from the data library: no data is open, and both charts say so.
    DataLibraryWindow* library = app->showDataLibrary();
    ASSERT_NE(library, nullptr);
    auto& libraryModel = app->model().dataLibraryModel();
    libraryModel.setSelection(entry->name);
    library->confirmDelete(libraryModel.selectedEntry());
    QMessageBox* question = library->deleteQuestion();
    ASSERT_NE(question, nullptr);
    QAbstractButton* move = nullptr;
    for (auto* b : question->buttons())
        if (b->text() == "Move to Trash") move = b;
    ASSERT_NE(move, nullptr);
    move->click();
    ASSERT_TRUE(test::spinUntil([&] { return !m.projectData().openData() && m.projectData().dataProblem(); }, 30000));
    EXPECT_TRUE(fs::exists(trashFiles() / entry->name));
    ASSERT_TRUE(test::spinUntil([&] { return shownChart(w) && shownChart(w)->areaState() == "No Data Open"; }, 30000))
        << (shownChart(w) ? chartState(shownChart(w)) : "no Chart tab");
    TradesPane* again = tradesTab(w);
    ASSERT_NE(again, nullptr);
    again->model()->setSelection(keptID);
    ASSERT_TRUE(test::spinUntil([&] { return tradesTab(w)->chartPane()->stateText() == "No Data Open"; }, 30000))
        << tradesTab(w)->chartPane()->stateText().toStdString();
    library->close();
    w->close();
}
