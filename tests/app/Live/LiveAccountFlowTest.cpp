// A live account as a user meets it on its page, with the real engine on the sample project: Trade
// Live through its sheet with a first session in the data's last quarter, the Tracking headline, a
// fills file (one fill left out, one at a worse price, one never ordered) brought in through Import
// Broker File… and a statement file through a drop, the import sheet's figures, the Fills rows and
// their price gaps, the Statement's categories and months, the replay on the Your Account tabs, the
// account's Orders tab, and Remove Your Fill with its put-back from "Removed (1)".
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <algorithm>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <fstream>
#include <set>

#include "../../kit/ProjectFlows/ProjectFlowsSupport.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLive.h"
#include "LivePageLoads.h"
#include "app/Live/LiveAccountTab.h"
#include "app/Live/LiveFillsTab.h"
#include "PageModels.h"
#include "app/Live/LivePage.h"
#include "app/Live/LiveSheets.h"
#include "app/Design/MetricTable.h"
#include "app/Live/LiveStatementTab.h"
#include "app/Live/LiveTrackingTab.h"
#include "app/Orders/OrderGrid.h"
#include "app/Orders/OrdersTab.h"
#include "app/Results/ResultsPane.h"
#include "kit/Design/Format.h"
#include "kit/Model/LiveState.h"
#include "kit/Model/ProjectTabs.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

using Status = core::MatchRow::Status;

// A run's fills from `first` on in the system's own fills format: the first left out, the second
// a cent worse, and one share the strategy never ordered.
std::string brokerFills(const core::RunFolder& run, core::Day first) {
    std::string out = "date,ticker,side,qty,price,commission\n";
    int kept = 0;
    for (const auto& f : run.fills) {
        if (f.moment.day < first) continue;
        const auto* s = run.security(f.security);
        if (!s) continue;
        const std::string ticker = s->ticker(f.moment.day).value_or(s->name);
        if (kept++ == 0) continue;
        core::Money price = f.price;
        if (kept == 2) price.micros += f.side == core::Side::buy ? 10'000 : -10'000;
        out += f.moment.day.iso() + "," + ticker + "," + (f.side == core::Side::buy ? "BUY" : "SELL") + "," +
               f.qty.formatted("") + "," + price.description() + "," + f.commission.description() + "\n";
    }
    // Never ordered: a share of a security the run doesn't trade on its last fill's day.
    const core::Day last = run.fills.back().moment.day;
    std::set<int64_t> tradedLast;
    for (const auto& f : run.fills)
        if (f.moment.day == last) tradedLast.insert(f.security.rawValue);
    for (const auto& f : run.fills)
        if (!tradedLast.count(f.security.rawValue))
            if (const auto* s = run.security(f.security)) {
                out += last.iso() + "," + s->ticker(last).value_or(s->name) + ",BUY,1,10,0\n";
                break;
            }
    return out;
}

class LiveAccountFlowTest : public ProjectFlowTest {
protected:
    // Chooses a tab of the page and runs until its content is of type T.
    template <class T>
    static T* showTab(ProjectModel& m, app::LivePage& page, LiveTab tab) {
        m.live().liveState().setTab(tab);
        spinUntil([&] { return qobject_cast<T*>(page.tabContent()) != nullptr; }, 60000);
        return qobject_cast<T*>(page.tabContent());
    }
    static QStringList labels(const QWidget& w) {
        QStringList out;
        for (auto* l : w.findChildren<QLabel*>())
            if (!l->text().isEmpty()) out << l->text();
        return out;
    }
};

}  // namespace

TEST_F(LiveAccountFlowTest, TradeLiveImportFillsAndStatementThenRemoveAndPutBackAFill) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    runToEnd(m, "rsi2_pullback");
    ASSERT_EQ(m.runs().size(), 1u);
    const RunEntry run = m.runs()[0];
    m.setSelection(SidebarItem::run(run.id()));
    auto folderRead = m.runFolder(run);
    ASSERT_TRUE(spinUntil([&] { return folderRead.isFinished(); }, 60000));
    const auto runFolder = folderRead.result();
    ASSERT_TRUE(runFolder && m.projectData().openData() && m.projectData().openData()->lastDate);

    // The first session: the run's first fill in the data's last quarter.
    const core::Day quarter =
        core::Day::fromDaysSinceEpoch(m.projectData().openData()->lastDate->daysSinceEpoch() - 91);
    std::optional<core::Day> first;
    for (const auto& f : runFolder->fills)
        if (!(f.moment.day < quarter)) {
            first = f.moment.day;
            break;
        }
    ASSERT_TRUE(first);

    // Trade Live… through its sheet: an earlier first session, the run's cash left as it is.
    m.live().startTradeLive();
    ASSERT_TRUE(m.live().liveState().tradeLive());
    auto* sheet = new app::TradeLiveSheet(m.live(), *m.live().liveState().tradeLive());
    EXPECT_EQ(sheet->nameField()->text(), "rsi2_pullback");
    const int earlier = sheet->sessionPicker()->findData(false);
    ASSERT_GE(earlier, 0);
    sheet->sessionPicker()->setCurrentIndex(earlier);
    sheet->dayPicker()->setDate(QDate(first->year, first->month, first->day));
    ASSERT_TRUE(sheet->startEnabled()) << sheet->problemLabel()->text().toStdString();
    sheet->startButton()->click();
    ASSERT_TRUE(spinUntil([&] { return m.live().liveAccounts().size() == 1 && !m.live().liveState().tradeLive(); }, 300000))
        << sheet->problemLabel()->text().toStdString();
    delete sheet;
    const LiveAccountEntry account = m.live().liveAccounts()[0];
    ASSERT_TRUE(spinUntil([&] { return m.live().liveState().updating().empty(); }, 300000));
    ASSERT_TRUE(account.hasReplay());
    EXPECT_EQ(m.live().liveState().tab(), LiveTab::tracking);

    // The page opens on Tracking, whose headline sets the account against the backtest.
    std::vector<fs::path> chosen;
    const fs::path fills = folder.parent_path() / "broker-fills.csv";
    // The fills of a user who placed the account's orders: its backtest's, sized from the account's cash.
    const core::RunFolder backtest = core::RunFolder::read(account.backtest());
    ASSERT_GT(backtest.fills.size(), 3u);
    std::ofstream(fills) << brokerFills(backtest, *first);
    app::LivePage::Host host;
    host.chooseBrokerFiles = [&] {
        chosen.push_back(fills);
        m.live().importBrokerFiles({fills}, account);
    };
    app::LivePage page(test::livePageModels(m), account, host);
    page.resize(1200, 860);
    ASSERT_TRUE(nextLivePageLoad(page, [&] { page.show(); }));
    ASSERT_FALSE(page.failure()) << *page.failure();
    auto* tracking = qobject_cast<app::LiveTrackingTab*>(page.tabContent());
    ASSERT_TRUE(tracking);
    auto* headline = tracking->findChild<QLabel*>("trackingHeadline");
    ASSERT_TRUE(headline);
    EXPECT_FALSE(headline->text().isEmpty());
    EXPECT_TRUE(tracking->chart());

    // Import Broker File…: the file comes in, the account is replayed, the sheet has its figures.
    const int64_t reloads = m.live().liveState().reloads();
    page.importButton()->click();
    ASSERT_EQ(chosen.size(), 1u);
    ASSERT_TRUE(spinUntil([&] { return m.live().liveState().importOutcome().has_value() && m.live().liveState().updating().empty() &&
                                       m.live().liveState().reloads() >= reloads + 2; },
                          300000));
    {
        const auto outcome = *m.live().liveState().importOutcome();
        ASSERT_TRUE(outcome.report) << outcome.failure.value_or("");
        ASSERT_EQ(outcome.report->files.size(), 1u);
        const auto& file = outcome.report->files[0];
        EXPECT_GT(file.added, 2);
        app::LiveImportSheet shown(outcome);
        QStringList figures;
        for (const auto& item : app::LiveImportSheet::items(file)) figures << item.label + ": " + item.value;
        EXPECT_EQ(figures.value(0), "Fills added: " + QString::number(file.added));
        EXPECT_EQ(figures.value(1), "Already there: 0");
        EXPECT_FALSE(shown.titleLabel()->text().isEmpty());
        m.live().liveState().setImportOutcome(std::nullopt);
    }

    // A statement file dropped on the page comes in the same way.
    const core::Day lastFill = backtest.fills.back().moment.day;
    const fs::path statement = folder.parent_path() / "statement.csv";
    std::ofstream(statement) << "date,category,ticker,amount\n"
                             << lastFill.iso() << ",other_fees,,-10\n"
                             << lastFill.iso() << ",interest,,4.25\n";
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(statement.string()))});
        QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&page, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&page, &drop);
    }
    ASSERT_TRUE(spinUntil([&] { return m.live().liveState().importOutcome().has_value() && m.live().liveState().updating().empty(); },
                          120000))
        << m.live().liveState().importOutcome().has_value() << " " << m.live().liveState().updating().size();
    {
        const auto outcome = *m.live().liveState().importOutcome();
        ASSERT_TRUE(outcome.report) << outcome.failure.value_or("");
        ASSERT_EQ(outcome.report->files.size(), 1u);
        EXPECT_EQ(outcome.report->files[0].statementAdded, 2);
        QStringList figures;
        for (const auto& item : app::LiveImportSheet::items(outcome.report->files[0])) figures << item.label + ": " + item.value;
        EXPECT_TRUE(figures.contains("Statement lines: 2 added, 0 already there")) << figures.join(" | ").toStdString();
        m.live().liveState().setImportOutcome(std::nullopt);
    }
    ASSERT_TRUE(nextLivePageLoad(page, [&] { m.live().liveState().reload(); }));

    // The two tabs' figures say where they start, and agree with what they say. Tracking's start at
    // the cash the account started with: without deposits its time-weighted return is the change of
    // equity from that cash.
    ASSERT_TRUE(page.loaded() && page.loaded()->show && page.loaded()->tracking && page.loaded()->replay);
    const core::Money startCash = page.loaded()->show->account.cash;
    const core::Currency currency = page.loaded()->currency();
    const core::RunFolder& replayed = *page.loaded()->replay;
    ASSERT_FALSE(replayed.daily.empty());
    {
        const auto& t = *page.loaded()->tracking;
        auto* shown = qobject_cast<app::LiveTrackingTab*>(page.tabContent());
        ASSERT_TRUE(shown);
        auto* note = shown->findChild<QLabel*>("trackingFiguresNote");
        ASSERT_TRUE(note && note->isVisible());
        EXPECT_TRUE(note->text().startsWith("From the " + QString::fromStdString(Format::money(startCash, currency, false)) +
                                            " you started with on "))
            << note->text().toStdString();
        EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "the note is drawn whole";
        auto* figures = shown->findChild<app::MetricTable*>("trackingFigures");
        ASSERT_TRUE(figures);
        std::optional<std::string> yourReturn;
        for (const auto& row : figures->metricModel()->rows())
            if (row.label == "Time-weighted return") yourReturn = row.value;
        ASSERT_TRUE(yourReturn);
        EXPECT_EQ(*yourReturn, Format::signedPercent(double(t.headline.equity.micros) / double(startCash.micros) - 1, 2));
    }

    // Fills: matched, missed and not-ordered rows, a price gap on the dearer fill.
    auto* fillsTab = showTab<app::LiveFillsTab>(m, page, LiveTab::fills);
    ASSERT_TRUE(fillsTab);
    std::set<Status> statuses;
    const core::MatchRow* matched = nullptr;
    bool gap = false;
    for (const auto* r : fillsTab->shownRows()) {
        statuses.insert(r->status);
        if (r->status == Status::matched && !matched) matched = r;
        if (r->priceGap.micros != 0) gap = true;
    }
    EXPECT_TRUE(statuses.count(Status::matched));
    EXPECT_TRUE(statuses.count(Status::missed));
    EXPECT_TRUE(statuses.count(Status::extra));
    EXPECT_TRUE(gap);
    QStringList statusWords;
    auto* table = fillsTab->table()->model();
    for (int r = 0; r < table->rowCount(); ++r) statusWords << table->index(r, 3).data().toString();
    EXPECT_TRUE(statusWords.contains("Matched")) << statusWords.join(",").toStdString();
    EXPECT_TRUE(statusWords.contains("Missed"));
    EXPECT_TRUE(statusWords.contains("Not ordered"));
    EXPECT_EQ(fillsTab->removedButton(), nullptr);
    ASSERT_TRUE(matched);

    // Statement: a section per category, each with its month.
    auto* statementTab = showTab<app::LiveStatementTab>(m, page, LiveTab::statement);
    ASSERT_TRUE(statementTab);
    EXPECT_TRUE(statementTab->sectionTitles().contains("Other fees")) << statementTab->sectionTitles().join(",").toStdString();
    EXPECT_TRUE(statementTab->sectionTitles().contains("Interest"));
    const QString month = QLocale().monthName(lastFill.month, QLocale::ShortFormat) + " " + QString::number(lastFill.year);
    bool monthShown = false;
    for (auto* t : statementTab->findChildren<QTableWidget*>())
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, 0) && t->item(r, 0)->text() == month) monthShown = true;
    EXPECT_TRUE(monthShown) << month.toStdString();

    // Your Account: the replay on each of its six result tabs.
    auto* accountTab = showTab<app::LiveAccountTab>(m, page, LiveTab::account);
    ASSERT_TRUE(accountTab);
    // Your Account's figures are the replayed run's, from its first close: the note says that close
    // and, where the first session's fills moved it, the cash Tracking starts from.
    {
        QLabel* note = accountTab->measureNote();
        ASSERT_TRUE(note);
        m.tabs().setRunTab(RunTab::overview);
        ASSERT_TRUE(spinUntil([&] { return !accountTab->pane()->loading(); }, 60000));
        EXPECT_TRUE(note->isVisible());
        const QString close = QString::fromStdString(Format::money(replayed.daily.front().equity, currency, false));
        const QString start = QString::fromStdString(Format::money(startCash, currency, false));
        EXPECT_TRUE(note->text().contains("from its first close, " + close + " on ")) << note->text().toStdString();
        EXPECT_EQ(note->text().contains(start + " you started with"), close != start) << note->text().toStdString();
        // The Summary measures from that very close.
        ASSERT_TRUE(replayed.metrics);
        EXPECT_EQ(replayed.metrics->startEquity, replayed.daily.front().equity);
        EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "the note is drawn whole";
        // A tab that shows a note instead of the run leaves the line out with the run.
        m.tabs().setRunTab(RunTab::robustness);
        EXPECT_FALSE(note->isVisible());
    }
    for (RunTab tab : app::LiveAccountTab::tabs()) {
        m.tabs().setRunTab(tab);
        EXPECT_EQ(accountTab->pane()->tab(), tab);
        EXPECT_TRUE(accountTab->noteTitle().isEmpty());
        EXPECT_EQ(accountTab->pane()->folder(), account.replay());
        EXPECT_TRUE(spinUntil([&] { return !accountTab->pane()->loading(); }, 60000));
        EXPECT_FALSE(accountTab->pane()->failure()) << accountTab->pane()->failure()->toStdString();
        EXPECT_NE(accountTab->pane()->tabWidget(), nullptr) << int(tab);
    }

    // Orders: the engine marks the replay live; no candidates, the live disclaimer.
    auto* orders = showTab<app::OrdersTab>(m, page, LiveTab::orders);
    ASSERT_TRUE(orders);
    ASSERT_TRUE(spinUntil([&] { return orders->orders() || orders->failure(); }, 120000));
    ASSERT_TRUE(orders->orders()) << *orders->failure();
    EXPECT_TRUE(orders->orders()->isLive());
    EXPECT_EQ(orders->candidates(), nullptr);
    EXPECT_TRUE(labels(*orders).contains(QString::fromUtf8(
        "Your fills, replayed with your data and Quillmar\u2019s accounting. Your broker\u2019s statement is the record. "
        "Orders come from your script and your data. Verify before placing.")))
        << labels(*orders).join(" | ").toStdString();
    // Where the account holds other amounts than its strategy, the tab says so, position by position.
    // (The account's fills leave it holding other amounts than the backtest in one position.)
    const auto& differences = orders->orders()->differences;
    ASSERT_TRUE(differences && !differences->empty());
    for (const auto& d : *differences)
        EXPECT_TRUE(labels(*orders).contains(QString::fromStdString(d.sentence))) << d.sentence;
    // Each sentence says what the orders do about its position, so no line under the heading
    // says it again for them all.
    for (const auto& d : *differences) EXPECT_NE(d.sentence.find("order"), std::string::npos) << d.sentence;
    for (const QString& l : labels(*orders)) EXPECT_FALSE(l.contains(QStringLiteral("cover what the account holds"))) << l.toStdString();
    // ... in a list of lines under its heading, not spread a section's gap apart.
    {
        std::vector<QLabel*> list;
        for (auto* l : orders->findChildren<QLabel*>()) {
            if (!l->isVisible()) continue;
            bool sentence = l->text() == QStringLiteral("Where the account and its strategy differ");
            for (const auto& d : *differences) sentence = sentence || l->text() == QString::fromStdString(d.sentence);
            if (sentence) list.push_back(l);
        }
        ASSERT_EQ(list.size(), differences->size() + 1);
        std::sort(list.begin(), list.end(), [&](QLabel* a, QLabel* b) {
            return a->mapTo(orders, QPoint(0, 0)).y() < b->mapTo(orders, QPoint(0, 0)).y();
        });
        for (size_t i = 1; i < list.size(); ++i) {
            const int gap = list[i]->mapTo(orders, QPoint(0, 0)).y() -
                            list[i - 1]->mapTo(orders, QPoint(0, list[i - 1]->height())).y();
            EXPECT_GE(gap, 0) << list[i]->text().toStdString();
            EXPECT_LE(gap, 8) << list[i]->text().toStdString();
        }
    }
    // What the account holds and its strategy doesn't (here the sale of the fill left out, which
    // leaves the account short) is ordered closed in full, and the list says why.
    int closedOut = 0;
    for (const auto& d : *differences) {
        if (d.strategy != 0 || d.account == 0) continue;
        ++closedOut;
        const core::NextOrders::Order* order = nullptr;
        for (const auto& o : orders->orders()->orders)
            if (o.security == d.security) order = &o;
        ASSERT_TRUE(order) << d.sentence;
        EXPECT_EQ(order->action, d.account > 0 ? core::Side::sell : core::Side::cover) << d.sentence;
        EXPECT_EQ(order->steps, d.account > 0 ? d.account : -d.account) << d.sentence;
        EXPECT_EQ(order->reason, "not held by the strategy");
    }
    EXPECT_EQ(closedOut, 1);
    bool shown = false;
    for (auto* grid : orders->findChildren<app::OrderGrid*>())
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->cellTexts(r).contains("not held by the strategy")) shown = true;
    EXPECT_TRUE(shown);

    // Remove Your Fill on the matched row: the account replays, the fill is listed under Removed (1).
    fillsTab = showTab<app::LiveFillsTab>(m, page, LiveTab::fills);
    ASSERT_TRUE(fillsTab);
    const core::MatchRow* row = nullptr;
    for (const auto* r : fillsTab->shownRows())
        if (r->status == Status::matched) {
            row = r;
            break;
        }
    ASSERT_TRUE(row);
    std::unique_ptr<QMenu> menu(fillsTab->menuFor({row->line}));
    QAction* remove = nullptr;
    for (QAction* a : menu->actions())
        if (a->text().startsWith("Remove Your")) remove = a;
    ASSERT_TRUE(remove);
    ASSERT_EQ(remove->text(), "Remove Your Fill");
    remove->trigger();
    menu.reset();
    ASSERT_TRUE(spinUntil([&] {
        auto* f = qobject_cast<app::LiveFillsTab*>(page.tabContent());
        return m.live().liveState().updating().empty() && f && f->removedButton();
    }, 300000));
    fillsTab = qobject_cast<app::LiveFillsTab*>(page.tabContent());
    EXPECT_EQ(fillsTab->removedButton()->text(), "Removed (1)");
    const auto putBack = fillsTab->removedButton()->menu()->actions();
    ASSERT_EQ(putBack.size(), 1);
    EXPECT_TRUE(putBack[0]->text().startsWith("Put Back: ")) << putBack[0]->text().toStdString();

    // Choosing it there puts it back.
    putBack[0]->trigger();
    ASSERT_TRUE(spinUntil([&] {
        auto* f = qobject_cast<app::LiveFillsTab*>(page.tabContent());
        return m.live().liveState().updating().empty() && f && !f->removedButton() && page.loaded() &&
               page.loaded()->show && page.loaded()->show->removed.empty();
    }, 300000));
}

// An Interactive Brokers Flex Query export brought in through the page's Import Broker File…: its
// fills and statement lines are added and the rows it can't use counted under "Skipped"; the same
// export again adds nothing and counts everything as already there.
TEST_F(LiveAccountFlowTest, AFlexQueryExportComesInOnceThroughThePage) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    runToEnd(m, "rsi2_pullback");
    const RunEntry run = m.runs().at(0);
    m.setSelection(SidebarItem::run(run.id()));
    m.live().startTradeLive();
    ASSERT_TRUE(m.live().liveState().tradeLive());
    auto* sheet = new app::TradeLiveSheet(m.live(), *m.live().liveState().tradeLive());
    const int earlier = sheet->sessionPicker()->findData(false);
    ASSERT_GE(earlier, 0);
    sheet->sessionPicker()->setCurrentIndex(earlier);
    sheet->dayPicker()->setDate(QDate(2024, 3, 4));
    ASSERT_TRUE(sheet->startEnabled()) << sheet->problemLabel()->text().toStdString();
    sheet->startButton()->click();
    ASSERT_TRUE(spinUntil([&] { return m.live().liveAccounts().size() == 1 && !m.live().liveState().tradeLive(); }, 300000))
        << sheet->problemLabel()->text().toStdString();
    delete sheet;
    const LiveAccountEntry account = m.live().liveAccounts()[0];
    ASSERT_TRUE(spinUntil([&] { return m.live().liveState().updating().empty(); }, 300000));

    const fs::path flex = fs::path(QM_FIXTURES_DIR) / "live" / "flex-march.csv";
    app::LivePage::Host host;
    host.chooseBrokerFiles = [&] { m.live().importBrokerFiles({flex}, account); };
    app::LivePage page(test::livePageModels(m), account, host);
    page.resize(1200, 860);
    ASSERT_TRUE(nextLivePageLoad(page, [&] { page.show(); }));
    auto importOnce = [&]() -> std::optional<core::LiveImportReport::FileReport> {
        m.live().liveState().setImportOutcome(std::nullopt);
        page.importButton()->click();
        EXPECT_TRUE(spinUntil([&] { return m.live().liveState().importOutcome().has_value() && m.live().liveState().updating().empty(); },
                              300000));
        if (!m.live().liveState().importOutcome()) return std::nullopt;
        const auto outcome = *m.live().liveState().importOutcome();
        EXPECT_TRUE(outcome.report) << outcome.failure.value_or("");
        if (!outcome.report || outcome.report->files.size() != 1) return std::nullopt;
        return outcome.report->files[0];
    };
    auto figuresOf = [](const core::LiveImportReport::FileReport& file) {
        QStringList figures;
        for (const auto& item : app::LiveImportSheet::items(file)) figures << item.label + ": " + item.value;
        return figures;
    };

    const auto first = importOnce();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->format, "ibkr_flex");
    QStringList figures = figuresOf(*first);
    EXPECT_EQ(figures.value(0), "Fills added: 3") << figures.join(" | ").toStdString();
    EXPECT_EQ(figures.value(1), "Already there: 0");
    EXPECT_TRUE(figures.contains("Statement lines: 4 added, 0 already there")) << figures.join(" | ").toStdString();
    EXPECT_TRUE(figures.contains("Skipped: not a stock or fund: 1")) << figures.join(" | ").toStdString();
    EXPECT_TRUE(figures.contains("Skipped: order or lot summary: 1"));
    EXPECT_TRUE(figures.contains("Skipped: summary row: 1"));

    const auto again = importOnce();
    ASSERT_TRUE(again);
    figures = figuresOf(*again);
    EXPECT_EQ(figures.value(0), "Fills added: 0") << figures.join(" | ").toStdString();
    EXPECT_EQ(figures.value(1), "Already there: 3");
    EXPECT_TRUE(figures.contains("Statement lines: 0 added, 4 already there")) << figures.join(" | ").toStdString();
    m.live().liveState().setImportOutcome(std::nullopt);
}
