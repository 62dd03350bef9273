// The live page of an account made with the real engine on the sample project: a reload of the
// same account keeps the Tracking tab's chart, broker files dropped on the page are imported, and
// the account's menu moves it to the Trash after asking.
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QToolButton>
#include <QUrl>

#include "../../kit/ProjectFlows/ProjectFlowsSupport.h"
#include "kit/Model/ProjectLive.h"
#include "LivePageLoads.h"
#include "app/Design/Bars.h"
#include "app/Design/SegmentedChoice.h"
#include "app/Live/LiveMenu.h"
#include "PageModels.h"
#include "app/Live/LivePage.h"
#include "app/Live/LiveSheets.h"
#include "app/Live/LiveTrackingTab.h"
#include "app/Results/EquityPanel.h"
#include "support/EmptyStateLook.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

class LivePageTest : public ProjectFlowTest {
protected:
    // An account on an rsi2_pullback run of the sample, starting on `first`.
    LiveAccountEntry makeAccount(ProjectModel& m, core::Day first) {
        if (m.runs().empty()) runToEnd(m, "rsi2_pullback");
        m.setSelection(SidebarItem::run(m.runs().at(0).id()));
        m.live().startTradeLive();
        TradeLiveModel* sheet = m.live().liveState().tradeLive();
        EXPECT_TRUE(sheet);
        if (!sheet) return {};
        sheet->setFirstSession(first);
        await(m.live().createLiveAccount(sheet), 300000);
        EXPECT_EQ(m.live().liveAccounts().size(), 1u);
        return m.live().liveAccounts().empty() ? LiveAccountEntry{} : m.live().liveAccounts().at(0);
    }
    static QStringList items(QMenu& menu) {
        QStringList out;
        for (QAction* a : menu.actions())
            if (!a->isSeparator()) out << a->text();
        return out;
    }
};

}  // namespace

TEST_F(LivePageTest, AReloadKeepsTheChartAndADroppedFileIsImported) {
    ProjectModel& m = openSample(freshFolder());
    const LiveAccountEntry account = makeAccount(m, core::Day{2024, 3, 4});
    ASSERT_TRUE(account.hasReplay());
    m.live().liveState().setTab(LiveTab::tracking);
    app::LivePage page(test::livePageModels(m), account);
    page.resize(1100, 800);
    ASSERT_TRUE(nextLivePageLoad(page, [&] { page.show(); }));
    ASSERT_FALSE(page.failure()) << *page.failure();
    auto* tracking = qobject_cast<app::LiveTrackingTab*>(page.tabContent());
    ASSERT_TRUE(tracking);
    ASSERT_TRUE(tracking->chart());
    app::EquityPanel* chart = tracking->chart();
    EXPECT_EQ(tracking->chartBuilds(), 1);

    // On a narrow page the header's line wraps beside its buttons, never under them.
    page.resize(660, 800);
    QApplication::processEvents();
    QLabel* line = page.subtitleLabel();
    EXPECT_LE(line->mapTo(&page, QPoint(line->width(), 0)).x(), page.importButton()->mapTo(&page, QPoint(0, 0)).x());
    EXPECT_GE(line->height(), line->heightForWidth(line->width())) << line->text().toStdString();
    page.resize(1100, 800);
    QApplication::processEvents();

    // The live state asks for a reload: the engine and the folders answer the same, the chart stays.
    ASSERT_TRUE(nextLivePageLoad(page, [&] { m.live().liveState().reload(); }));
    EXPECT_EQ(page.tabContent(), tracking);
    EXPECT_EQ(tracking->chart(), chart);
    EXPECT_EQ(tracking->chartBuilds(), 1);

    // Files dragged over the page ring it; dropping a Flex Query export imports it into the account.
    const fs::path flex = fs::path(QM_FIXTURES_DIR) / "live" / "flex-march.csv";
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(flex.string())), QUrl("https://example.com/not-a-file.csv")});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&page, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(page.dropping());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&page, &drop);
    EXPECT_FALSE(page.dropping());
    ASSERT_TRUE(spinUntil([&] { return m.live().liveState().importOutcome().has_value(); }, 300000));
    const auto& outcome = *m.live().liveState().importOutcome();
    ASSERT_TRUE(outcome.report) << outcome.failure.value_or("");
    ASSERT_EQ(outcome.report->files.size(), 1u);  // the web address was left out
    EXPECT_EQ(outcome.report->files[0].format, "ibkr_flex");
    EXPECT_EQ(outcome.report->files[0].added, 3);
    // The import sheet's figures for it: the fills and lines added, the rows it can't use counted.
    QStringList shown;
    for (const auto& item : app::LiveImportSheet::items(outcome.report->files[0])) shown << item.label + ": " + item.value;
    EXPECT_EQ(shown, (QStringList{"Fills added: 3", "Already there: 0", "Statement lines: 4 added, 0 already there",
                                  "Skipped: not a stock or fund: 1", "Skipped: order or lot summary: 1",
                                  "Skipped: summary row: 1"}));
    // A drop of nothing usable changes nothing: counted once the account's update that follows the
    // import has ended and reloaded the page.
    ASSERT_TRUE(spinUntil([&] { return m.live().liveState().updating().empty(); }, 300000));
    const int64_t reloads = m.live().liveState().reloads();
    page.drop({QUrl("https://example.com/x.csv")});
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(m.live().liveState().reloads(), reloads);
}

// The account's replay starting shows the spinner and "Updating…" and loads the page again, from
// what the account's folder holds then; its end hides them and loads once more.
TEST_F(LivePageTest, AReplayLoadsThePageWhenItStartsAndWhenItEnds) {
    ProjectModel& m = openSample(freshFolder());
    const LiveAccountEntry account = makeAccount(m, core::Day{2024, 3, 4});
    ASSERT_TRUE(account.hasReplay());
    app::LivePage page(test::livePageModels(m), account);
    page.resize(1100, 800);
    ASSERT_TRUE(nextLivePageLoad(page, [&] { page.show(); }));
    ASSERT_TRUE(page.loaded());
    EXPECT_FALSE(page.updatingMark()->isVisible());
    int loads = 0, begun = 0;
    QObject::connect(&page, &app::LivePage::loadShown, [&] { ++loads; });
    QObject::connect(&page, &app::LivePage::loadBegun, [&] { ++begun; });
    auto shownText = [&](const QString& text) {
        for (auto* label : page.updatingMark()->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text) return true;
        return false;
    };

    // The account's folder changed since the page loaded (its backtest is away): the page reads it
    // as it is now.
    ASSERT_TRUE(page.loaded()->backtest);
    const fs::path away = account.url.parent_path() / "backtest-away";
    fs::rename(account.backtest(), away);
    m.live().liveState().setUpdating({account.id()});
    EXPECT_TRUE(page.updatingMark()->isVisible());
    auto* spinner = page.updatingMark()->findChild<QProgressBar*>();
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(spinner->minimum(), spinner->maximum()) << "a spinner, not a bar of progress";
    EXPECT_TRUE(shownText(QString::fromUtf8("Updating\u2026")));
    ASSERT_TRUE(spinUntil([&] { return loads == 1; }, 60000)) << "the replay's start loaded nothing";
    ASSERT_FALSE(page.failure()) << *page.failure();
    EXPECT_FALSE(page.loaded()->backtest) << "the page shows the account as it was before the replay";

    // The replay ends as an update ends: the account leaves the set, then the reload counter rises.
    fs::rename(away, account.backtest());
    m.live().liveState().setUpdating({});
    m.live().liveState().reload();
    EXPECT_FALSE(page.updatingMark()->isVisible());
    ASSERT_TRUE(spinUntil([&] { return loads == 2; }, 60000)) << "the replay's end loaded nothing";
    ASSERT_FALSE(page.failure()) << *page.failure();
    EXPECT_TRUE(page.loaded()->backtest);
    EXPECT_EQ(begun, 2) << "the replay's end asked the engine more than once";
}

// An account made on the Trade Live sheet's first choice, the session after the data's last day,
// has nothing to replay yet: its page shows no error bar, and its Orders and Your Account tabs say
// it is not replayed yet, and why Update replays nothing until the data reaches its first session.
TEST_F(LivePageTest, AnAccountOnTheNextSessionIsNotReplayedYetWithoutAnErrorBar) {
    ProjectModel& m = openSample(freshFolder());
    runToEnd(m, "rsi2_pullback");
    m.setSelection(SidebarItem::run(m.runs().at(0).id()));
    m.live().startTradeLive();
    TradeLiveModel* sheet = m.live().liveState().tradeLive();
    ASSERT_TRUE(sheet);
    await(m.live().createLiveAccount(sheet), 300000);
    ASSERT_EQ(m.live().liveAccounts().size(), 1u);
    const LiveAccountEntry account = m.live().liveAccounts().at(0);
    ASSERT_FALSE(account.hasReplay());
    for (LiveTab tab : {LiveTab::tracking, LiveTab::orders, LiveTab::account}) {
        SCOPED_TRACE(int(tab));
        m.live().liveState().setTab(tab);
        app::LivePage page(test::livePageModels(m), account);
        page.resize(1100, 800);
        ASSERT_TRUE(nextLivePageLoad(page, [&] { page.show(); }));
        ASSERT_FALSE(page.failure()) << *page.failure();
        ASSERT_TRUE(page.loaded());
        EXPECT_FALSE(page.loaded()->replay);
        EXPECT_TRUE(!page.problemBar() || !page.problemBar()->isVisible());
        EXPECT_TRUE(!page.waitingBar() || !page.waitingBar()->isVisible());
        bool notReplayed = false, why = false;
        for (auto* label : page.findChildren<QLabel*>()) {
            notReplayed |= label->isVisible() && label->text() == QStringLiteral("Not Replayed Yet");
            const bool says = label->isVisible() && label->text().contains(QString::fromUtf8("comes after your data\u2019s last day")) &&
                              label->text().endsWith(QStringLiteral("Once the data reaches that day, press Update."));
            why |= says;
            // A few lines in the middle of the page, not one the page's width, each line whole: the
            // label is as tall as its text wrapped at the width it was given.
            if (says) {
                EXPECT_LE(label->width(), app::LivePage::placeholderTextWidth);
                EXPECT_NEAR(label->mapTo(&page, label->rect().center()).x(), page.width() / 2, 2);
                const QRect drawn = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000),
                                                                      Qt::TextWordWrap | Qt::AlignHCenter, label->text());
                EXPECT_GE(label->height(), drawn.height()) << label->width() << " px wide";
            }
        }
        EXPECT_EQ(notReplayed, tab != LiveTab::tracking);
        if (tab != LiveTab::tracking) EXPECT_EQ(test::shownSymbol(&page, "Not Replayed Yet"), "dot.radiowaves.left.and.right");
        // The header padded 12 above and below; the tabs centred in a pane bar under the bars.
        auto* header = page.findChild<QWidget*>(QStringLiteral("liveHeader"));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->layout()->contentsMargins(), QMargins(16, 12, 16, 12));
        auto* bar = page.findChild<app::PaneBar*>(QStringLiteral("liveTabBar"));
        ASSERT_NE(bar, nullptr);
        auto* tabs = bar->findChild<app::SegmentedChoice*>();
        ASSERT_NE(tabs, nullptr);
        EXPECT_NEAR(tabs->mapTo(&page, tabs->rect().center()).x(), page.width() / 2, 2);
        EXPECT_EQ(why, tab != LiveTab::tracking);
    }
}

TEST_F(LivePageTest, TheAccountMenuMovesTheAccountToTheTrashAfterAsking) {
    ProjectModel& m = openSample(freshFolder());
    const LiveAccountEntry account = makeAccount(m, core::Day{2024, 9, 3});
    ASSERT_FALSE(account.url.empty());
    m.setSelection(SidebarItem::live(account.id()));
    app::LivePage page(test::livePageModels(m), account);
    QMenu menu;
    std::vector<QString> asked;
    bool agree = false;
    std::vector<fs::path> trashed;
    std::vector<QString> alerts;
    app::LiveMenu::Hooks hooks;
    hooks.confirm = [&](const QString& title, const QString& note) {
        asked.push_back(title + " / " + note);
        return agree;
    };
    hooks.trash = [&](const fs::path& folder) {
        if (!trashed.empty()) throw std::runtime_error("The Trash is full.");
        const fs::path to = home() / ("Trash-" + std::to_string(projects)) / folder.filename();
        fs::create_directories(to.parent_path());
        fs::rename(folder, to);
        trashed.push_back(to);
    };
    hooks.alert = [&](const QString& title, const QString& text) { alerts.push_back(title + " / " + text); };
    int chosen = 0;
    hooks.chooseBrokerFiles = [&] { ++chosen; };
    app::LiveMenu::fill(menu, account, m.live(), m.selectionState(), &page, hooks);
    EXPECT_EQ(items(menu), (QStringList{"Import Broker File\u2026", "Update", "Show in Files", "Move to Trash\u2026"}));

    // Import Broker File… selects the account before its files are chosen.
    m.setSelection(SidebarItem::script(m.scripts().front().relativePath));
    menu.actions().front()->trigger();
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(m.selection(), std::optional(SidebarItem::live(account.id())));
    QAction* trash = menu.actions().back();

    // Cancelled: nothing moves.
    trash->trigger();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(app::LiveMenu::confirmTitle(account),
              QStringLiteral("Delete the live account \u201c") + QString::fromStdString(account.name) + QStringLiteral("\u201d?"));
    EXPECT_EQ(asked[0], app::LiveMenu::confirmTitle(account) + " / " + QString::fromUtf8(app::LiveMenu::confirmNote));
    EXPECT_TRUE(fs::exists(account.url));
    EXPECT_EQ(m.live().liveAccounts().size(), 1u);

    // Agreed: the folder goes to the Trash, the account leaves the list and the first script is selected.
    agree = true;
    trash->trigger();
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_FALSE(fs::exists(account.url));
    EXPECT_TRUE(fs::exists(trashed[0] / "live.json"));
    EXPECT_TRUE(m.live().liveAccounts().empty());
    EXPECT_EQ(*m.selection(), SidebarItem::script(m.scripts().front().relativePath));
    EXPECT_TRUE(alerts.empty());

    // A move that fails is shown and leaves the list as it was.
    const LiveAccountEntry second = makeAccount(m, core::Day{2024, 9, 3});
    ASSERT_FALSE(second.url.empty());
    app::LiveMenu::moveToTrash(second, m.live(), &page, hooks);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].endsWith(" / The Trash is full."));
    EXPECT_TRUE(fs::exists(second.url));
    EXPECT_EQ(m.live().liveAccounts().size(), 1u);
}
