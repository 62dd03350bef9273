// A live account made from a run in the real window, and the strategy script it follows renamed
// while the account's page shows: the Trade Live sheet answers its keys and shows the row of the
// first day only for an earlier day, the broker's fills come in, the next session's orders list,
// and once the script has its new name the account still updates and lists the same orders;
// last, the account goes to the Trash from its row's menu while its page shows. And a fill shown
// on the account's Chart, after which a script without runs shows its editor.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <fstream>

#include "app/Chart/ChartTab.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLive.h"
#include "app/Editor/EditorPane.h"
#include "app/Live/LiveFillsTab.h"
#include "app/Live/LiveMenu.h"
#include "app/Live/LivePage.h"
#include "app/Live/LiveSheets.h"
#include "app/Orders/OrdersTab.h"
#include "app/Results/SummaryTab.h"
#include "core/run/RunFolder.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectScripts.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::drive {
namespace {

class LiveAccountWalk : public DriveTest {
protected:
    // The labels "Day" on screen in the sheet.
    static int shownDayLabels(const QWidget& sheet) {
        int shown = 0;
        for (auto* label : sheet.findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Day") && label->isVisible()) ++shown;
        return shown;
    }
    static QPoint centreOf(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }
    // The orders the Orders tab lists now, as "SIDE TICKER steps" lines.
    static QStringList orderLines(const app::OrdersTab& tab) {
        QStringList out;
        if (!tab.orders()) return out;
        for (const auto& o : tab.orders()->orders)
            out << QString::fromStdString((o.action == core::Side::buy ? "BUY " : "SELL ") + o.ticker + " " +
                                          std::to_string(o.steps));
        return out;
    }
};

TEST_F(LiveAccountWalk, MadeFromARunFedFillsAndItsScriptRenamed) {
    ASSERT_TRUE(sampleWithRun());
    kit::ProjectModel& m = project();
    ASSERT_TRUE(m.selectedRun());
    const kit::RunEntry run = *m.selectedRun();

    // Run ▸ Trade Live…: the sheet opens on the next session, with no row for a day.
    ASSERT_TRUE(chooseMenu(window, QStringLiteral("Run"), QStringLiteral("Trade Live\u2026")));
    auto* sheet = waitShown<app::TradeLiveSheet>(30000);
    ASSERT_TRUE(sheet) << "Trade Live… showed no sheet";
    ASSERT_TRUE(waitUntil([&] { return sheet->isActiveWindow(); }, 10000));
    EXPECT_EQ(shownDayLabels(*sheet), 0);
    EXPECT_FALSE(sheet->dayPicker()->isVisible());

    // A name typed over the proposed one; "An earlier day" picked from the keyboard shows the day
    // with its label, the last day of the data.
    clickAt(centreOf(sheet->nameField()));
    press("Ctrl+A");
    type(QStringLiteral("IRA rsi2"));
    clickAt(centreOf(sheet->sessionPicker()));
    settle(300);
    press("Down");
    press("Return");
    ASSERT_TRUE(waitUntil([&] { return sheet->dayPicker()->isVisible(); }, 5000)) << "the day's field never showed";
    EXPECT_EQ(shownDayLabels(*sheet), 1);
    EXPECT_GE(sheet->dayPicker()->height(), sheet->dayPicker()->sizeHint().height());
    ASSERT_TRUE(m.projectData().openData() && m.projectData().openData()->lastDate);
    const core::Day last = *m.projectData().openData()->lastDate;
    EXPECT_EQ(sheet->dayPicker()->date(), QDate(int(last.year), int(last.month), int(last.day)));

    // Return starts the account: the sheet goes and the account's page shows.
    press("Return");
    ASSERT_TRUE(waitUntil([&] { return !m.live().liveAccounts().empty(); }, 120000)) << "Start made no account";
    const kit::LiveAccountEntry account = m.live().liveAccounts().front();
    EXPECT_EQ(account.name, "IRA rsi2");
    auto* page = waitShown<app::LivePage>(60000);
    ASSERT_TRUE(page) << "the new account's page never showed";
    ASSERT_TRUE(waitUntil([&] { return page->loaded().has_value() || page->failure().has_value(); }, 120000));
    ASSERT_FALSE(page->failure()) << *page->failure();

    // The broker's fills of the last day: what the run bought then, bought by the account.
    const core::RunFolder folder = core::RunFolder::read(run.url);
    const std::filesystem::path fills = m.folder().parent_path() / "broker-fills.csv";
    {
        std::ofstream out(fills);
        out << "date,ticker,side,qty,price,commission\n";
        int bought = 0;
        for (const auto& f : folder.fills) {
            if (!(f.moment.day == last) || f.side != core::Side::buy) continue;
            const auto ticker = folder.ticker(f.security, last);
            if (!ticker) continue;
            out << last.iso() << "," << *ticker << ",BUY," << f.qty.formatted("") << "," << f.price.description() << ",1\n";
            ++bought;
        }
        ASSERT_GT(bought, 0) << "the run bought nothing on its last day";
    }
    ASSERT_TRUE(waitUntil([f = m.live().importBrokerFiles({fills}, account)] { return f.isFinished(); }, 120000));
    // The import's report, closed with Return.
    auto* report = waitShown<app::LiveImportSheet>(30000);
    ASSERT_TRUE(report) << "the import showed no report";
    ASSERT_TRUE(waitUntil([&] { return report->isActiveWindow(); }, 10000));
    EXPECT_EQ(report->titleLabel()->text(), QStringLiteral("Imported into IRA rsi2"));
    press("Return");
    ASSERT_TRUE(waitUntil([&] { return !shown<app::LiveImportSheet>(); }, 10000)) << "Return left the report open";
    ASSERT_TRUE(waitUntil([&] { return page->subtitle().contains(QStringLiteral(" fills")) &&
                                       !page->subtitle().contains(QStringLiteral("0 fills")); },
                          60000))
        << page->subtitle().toStdString();

    // The Orders tab, clicked: the next session's orders.
    ASSERT_TRUE(click(QStringLiteral("Orders"), QAccessible::NoRole, page)) << "no Orders tab on the page";
    auto* orders = waitShown<app::OrdersTab>(30000);
    ASSERT_TRUE(orders);
    ASSERT_TRUE(waitUntil([&] { return orders->orders() || orders->failure(); }, 120000));
    ASSERT_TRUE(orders->orders()) << *orders->failure();
    const QStringList before = orderLines(*orders);
    ASSERT_FALSE(before.isEmpty());

    // Your Account's Summary: the account's line starts at its first close, the benchmark's at the
    // cash it started with; where the two differ, the benchmark's key says what it starts from.
    ASSERT_TRUE(click(QStringLiteral("Your Account"), QAccessible::NoRole, page)) << "no Your Account tab";
    settle(300);
    if (!shown<app::SummaryTab>()) ASSERT_TRUE(click(QStringLiteral("Summary"), QAccessible::NoRole, page));
    auto* summary = waitShown<app::SummaryTab>(60000);
    ASSERT_TRUE(summary) << "the account's Summary never showed";
    QString title;
    QWidget* legend = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        legend = summary->findChild<QWidget*>(QStringLiteral("equityLegend"));
        for (auto* l : summary->findChildren<QLabel*>())
            if (l->isVisible() && l->text().startsWith(QStringLiteral("Growth of "))) title = l->text();
        return legend && !title.isEmpty();
    }, 60000)) << "no growth chart on the account's Summary";
    const QString start = title.mid(10).section(QStringLiteral(" from "), 0, 0);
    QStringList keys;
    for (auto* l : legend->findChildren<QLabel*>())
        if (!l->text().isEmpty()) keys << l->text();
    ASSERT_EQ(keys.size(), 2) << keys.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(keys[0], QStringLiteral("Strategy"));
    if (start == QStringLiteral("$100,000"))
        EXPECT_FALSE(keys[1].contains(QStringLiteral(" from "))) << keys[1].toStdString();
    else
        EXPECT_TRUE(keys[1].endsWith(QStringLiteral(" from $100,000"))) << title.toStdString() << " / " << keys[1].toStdString();

    // The strategy's script renamed while the page shows: the account follows its pinned copy,
    // updates without a problem and orders the same.
    kit::ScriptFile script;
    for (const auto& s : m.scripts())
        if (s.relativePath == "rsi2_pullback.qlm") script = s;
    ASSERT_EQ(script.relativePath, "rsi2_pullback.qlm");
    m.scriptActions().renameScript(script, "rsi2_dip");
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(m.folder() / "rsi2_dip.qlm"); }, 10000));
    ASSERT_EQ(m.live().liveAccounts().size(), 1u);
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("IRA rsi2")));
    page = waitShown<app::LivePage>(30000);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->updateButton()->isEnabled(); }, 60000));
    clickAt(centreOf(page->updateButton()));
    ASSERT_TRUE(waitUntil([&] { return page->loaded().has_value() || page->failure().has_value(); }, 120000));
    EXPECT_FALSE(page->failure()) << *page->failure();
    EXPECT_FALSE(page->problemBar() && page->problemBar()->isVisible());
    ASSERT_TRUE(click(QStringLiteral("Orders"), QAccessible::NoRole, page));
    orders = waitShown<app::OrdersTab>(30000);
    ASSERT_TRUE(orders);
    // The update may lay the page out anew: the Orders tab looked at is the one shown by then.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (auto* now = shown<app::OrdersTab>()) orders = now;
            return orders->orders() && !orderLines(*orders).isEmpty();
        },
        120000))
        << (orders->failure() ? *orders->failure() : std::string("no orders"));
    EXPECT_EQ(orderLines(*orders), before);

    // Move to Trash… from the account's row while its page shows: the question is asked once, as
    // the box's own text under the application's name; Cancel keeps the account, "Move to Trash"
    // takes it and its page. (The box runs its own event loop: a timer inside it answers.)
    struct Asked {
        QString title, text, informative;
    };
    std::vector<Asked> asked;
    QString answer = QStringLiteral("Cancel");
    QTimer answerer;
    answerer.setInterval(50);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool()) return;
        box->setProperty("answered", true);
        asked.push_back({box->windowTitle(), box->text(), box->informativeText()});
        for (QAbstractButton* b : box->buttons())
            if (b->text() == answer) {
                b->click();
                return;
            }
        box->reject();
    });
    answerer.start();
    ASSERT_TRUE(chooseFromRow(QStringLiteral("IRA rsi2"), QStringLiteral("Move to Trash\u2026")));
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 1 && !QApplication::activeModalWidget(); }, 10000)) << "nothing was asked";
    EXPECT_EQ(asked[0].title, QString());
    EXPECT_EQ(asked[0].text, QStringLiteral("Delete the live account \u201cIRA rsi2\u201d?"));
    EXPECT_EQ(asked[0].informative, QString::fromUtf8(app::LiveMenu::confirmNote));
    settle(300);
    EXPECT_EQ(m.live().liveAccounts().size(), 1u) << "Cancel moved the account";
    EXPECT_TRUE(shown<app::LivePage>()) << "Cancel closed the account's page";

    answer = QStringLiteral("Move to Trash");
    ASSERT_TRUE(chooseFromRow(QStringLiteral("IRA rsi2"), QStringLiteral("Move to Trash\u2026")));
    ASSERT_TRUE(waitUntil([&] { return m.live().liveAccounts().empty() || asked.size() > 2; }, 30000)) << "the account stayed";
    ASSERT_EQ(asked.size(), 2u) << "a failure was shown: " << asked.back().text.toStdString() << " "
                                << asked.back().informative.toStdString();
    EXPECT_TRUE(m.live().liveAccounts().empty());
    EXPECT_FALSE(std::filesystem::exists(account.url));
    EXPECT_TRUE(waitUntil([&] { return !shown<app::LivePage>(); }, 10000)) << "the page of the account gone still shows";
}


// A fill of the account double-clicked on its Fills tab opens Your Account's Chart on it, the
// results filling the pane; a script without runs chosen next shows its editor again, not the
// lone "No Runs Yet" of its results.
TEST_F(LiveAccountWalk, AFillShownOnTheChartThenAScriptWithoutRunsShowsItsEditor) {
    ASSERT_TRUE(sampleWithRun());
    kit::ProjectModel& m = project();
    const kit::RunEntry run = *m.selectedRun();
    const core::RunFolder folder = core::RunFolder::read(run.url);
    ASSERT_GE(folder.fills.size(), 40u);
    ASSERT_TRUE(m.projectData().openData() && m.projectData().openData()->lastDate);
    const core::Day last = *m.projectData().openData()->lastDate;

    // An account whose first session is an earlier day, so that it replays, fed the run's buys of
    // the last day.
    auto* sheet = new kit::TradeLiveModel(run, "IRA rsi2", folder.fills[folder.fills.size() - 40].moment.day,
                                          folder.config.run.initialCash.value_or(core::RunSettings::defaultInitialCash), last);
    ASSERT_TRUE(waitUntil([f = m.live().createLiveAccount(sheet)] { return f.isFinished(); }, 120000));
    sheet->deleteLater();
    ASSERT_EQ(m.live().liveAccounts().size(), 1u);
    const kit::LiveAccountEntry account = m.live().liveAccounts().front();
    const std::filesystem::path fills = m.folder().parent_path() / "broker-fills.csv";
    {
        std::ofstream out(fills);
        out << "date,ticker,side,qty,price,commission\n";
        for (const auto& f : folder.fills) {
            if (!(f.moment.day == last) || f.side != core::Side::buy) continue;
            if (const auto ticker = folder.ticker(f.security, last))
                out << last.iso() << "," << *ticker << ",BUY," << f.qty.formatted("") << "," << f.price.description() << ",1\n";
        }
    }
    ASSERT_TRUE(waitUntil([f = m.live().importBrokerFiles({fills}, account)] { return f.isFinished(); }, 120000));
    if (auto* report = waitShown<app::LiveImportSheet>(10000)) {
        ASSERT_TRUE(waitUntil([&] { return report->isActiveWindow(); }, 10000));
        press("Return");
        ASSERT_TRUE(waitUntil([&] { return !shown<app::LiveImportSheet>(); }, 10000));
    }

    // The account's page, its Fills tab clicked, a fill double-clicked.
    ASSERT_TRUE(waitUntil([&] { return clickNavigatorItem(QStringLiteral("IRA rsi2")); }, 10000));
    auto* page = waitShown<app::LivePage>(30000);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->loaded().has_value() || page->failure().has_value(); }, 120000));
    ASSERT_FALSE(page->failure()) << *page->failure();
    ASSERT_TRUE(click(QStringLiteral("Fills"), QAccessible::NoRole, page)) << "no Fills tab on the page";
    auto* fillsTab = waitShown<app::LiveFillsTab>(30000);
    ASSERT_TRUE(fillsTab);
    QTableView* table = fillsTab->table();
    ASSERT_TRUE(waitUntil([&] { return table->model() && table->model()->rowCount() > 0; }, 60000)) << "no fills listed";
    const QRect row = table->visualRect(table->model()->index(0, 0));
    const QString ticker = table->model()->index(0, 1).data().toString();
    clickAt(table->viewport()->mapToGlobal(row.center()), Qt::NoModifier, true);
    app::ChartTab* chart = nullptr;
    ASSERT_TRUE(waitUntil([&] { return m.tabs().runTab() == kit::RunTab::chart && (chart = shown<app::ChartTab>()); }, 30000))
        << "the double-click opened no Chart";
    EXPECT_EQ(m.live().liveState().tab(), kit::LiveTab::account);
    EXPECT_TRUE(m.tabs().editorHidden()) << "the Chart fills the pane";
    ASSERT_TRUE(waitUntil([&] { return chart->areaState() == QStringLiteral("chart"); }, 60000)) << chart->areaState().toStdString();
    EXPECT_EQ(chart->securityTitle(), ticker) << "the Chart shows the fill's security";

    // A script without runs, clicked in the navigator: its editor shows beside its empty results.
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("ma_trend")));
    ASSERT_TRUE(waitUntil([&] { return m.selectedScript() && m.selectedScript()->relativePath == "ma_trend.qlm"; }, 10000));
    ASSERT_FALSE(m.selectedRun()) << "ma_trend has no runs in the sample";
    auto* editor = waitShown<app::EditorPane>(10000);
    ASSERT_TRUE(editor) << "only the results show; the editor is hidden";
    EXPECT_EQ(editor->script().relativePath, "ma_trend.qlm");
    EXPECT_FALSE(m.tabs().editorHidden());
}

}  // namespace
}  // namespace qm::drive
