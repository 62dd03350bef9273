// A live account while the project switches to data that ends before the account's first session,
// in the real window: the replay the engine refuses shows on the account's page with its reason,
// days written as every other day; the Orders tab offers to update the account, not to run the
// script again; and Your Account's Summary says the replay was made on other data and that
// updating the account brings it to the project's; back on the data its replay was made on, the
// refusal is gone.
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "app/Live/LivePage.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLive.h"
#include "app/Orders/OrdersTab.h"
#include "app/Results/SummaryTab.h"
#include "drive/DriveFixture.h"
#include "kit/Model/SampleProject.h"
#include "support/ImportFolderWriter.h"

namespace qm::drive {
namespace {

namespace fs = std::filesystem;

class LiveDataSwitch : public DriveTest {
protected:
    // The visible push buttons under `root` that read `text`.
    static QList<QPushButton*> buttonsReading(QWidget* root, const QString& text) {
        QList<QPushButton*> out;
        for (auto* b : root->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == text) out << b;
        return out;
    }
    // The texts of the visible labels under `root`.
    static QStringList labelTexts(QWidget* root) {
        QStringList out;
        for (auto* l : root->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty()) out << l->text();
        return out;
    }
};

TEST_F(LiveDataSwitch, AnAccountOnDataThatEndsBeforeItSaysWhyAndOffersItsUpdate) {
    ASSERT_TRUE(sampleWithRun());
    kit::ProjectModel& m = project();
    ASSERT_TRUE(m.projectData().openData() && m.projectData().openData()->lastDate);
    const core::Day last = *m.projectData().openData()->lastDate;

    // An account from the run, starting on the sample's last day.
    m.live().startTradeLive();
    kit::TradeLiveModel* sheet = m.live().liveState().tradeLive();
    ASSERT_TRUE(sheet);
    sheet->setFirstSession(last);
    ASSERT_TRUE(waitUntil([f = m.live().createLiveAccount(sheet)] { return f.isFinished(); }, 120000));
    ASSERT_EQ(m.live().liveAccounts().size(), 1u);
    const kit::LiveAccountEntry account = m.live().liveAccounts().front();
    ASSERT_TRUE(account.hasReplay());

    // Data of the first quarter of 2015 only, chosen from the Data page's menu.
    const fs::path early = scratch / "exports" / "Early Prices";
    test::writeImportFolder(early, test::fourStocksFrom(1), QDate(2015, 1, 2), QDate(2015, 3, 31));
    const auto entry = imported(early);
    ASSERT_TRUE(entry);
    openDataFromMenu(window, entry->name, kit::SidebarItem::live(account.id()));
    if (HasFatalFailure()) return;

    // The page says why the account wasn't replayed, its days as the rest of the window writes them.
    auto* page = waitShown<app::LivePage>(60000);
    ASSERT_TRUE(page) << "the account's page never showed";
    ASSERT_TRUE(waitUntil([&] { return page->problemBar() && page->problemBar()->isVisible(); }, 300000))
        << "the refused replay shows no problem on the page";
    const QString problem = labelTexts(page->problemBar()).join(QLatin1Char(' '));
    EXPECT_TRUE(problem.contains(QStringLiteral("nothing to replay"))) << problem.toStdString();
    EXPECT_FALSE(problem.contains(QRegularExpression(QStringLiteral("\\b\\d{4}-\\d{2}-\\d{2}\\b")))) << problem.toStdString();

    // The Orders tab, clicked: its note on the other data offers Update, not Run Again.
    ASSERT_TRUE(click(QStringLiteral("Orders"), QAccessible::NoRole, page)) << "no Orders tab on the page";
    app::OrdersTab* orders = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            orders = shown<app::OrdersTab>();
            return orders && (orders->orders() || orders->failure());
        },
        120000));
    ASSERT_TRUE(orders->orders()) << *orders->failure();
    ASSERT_NE(orders->orders()->status, core::OrdersStatus::current);
    {
        settle(200);
        EXPECT_TRUE(buttonsReading(orders, QStringLiteral("Run Again")).isEmpty());
        const auto update = buttonsReading(orders, QStringLiteral("Update"));
        ASSERT_EQ(update.size(), 1) << labelTexts(orders).join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(update.front()->isEnabled());
        // Pressed, it replays the account again: the engine refuses again, and says so again.
        clickAt(update.front()->mapToGlobal(update.front()->rect().center()));
        ASSERT_TRUE(waitUntil([&] { return m.live().liveState().updating().empty() && page->problemBar(); }, 300000));
        EXPECT_EQ(m.live().liveState().problems().count(account.id()), 1u);
    }

    // Your Account's Summary: the replay was made on the sample, and updating the account is
    // what brings it to the project's data.
    ASSERT_TRUE(click(QStringLiteral("Your Account"), QAccessible::NoRole, page)) << "no Your Account tab";
    settle(300);
    if (!shown<app::SummaryTab>()) ASSERT_TRUE(click(QStringLiteral("Summary"), QAccessible::NoRole, page));
    app::SummaryTab* summary = nullptr;
    QString banner;
    ASSERT_TRUE(waitUntil(
        [&] {
            summary = shown<app::SummaryTab>();
            if (!summary) return false;
            auto* bar = summary->findChild<QWidget*>(QStringLiteral("dataChanged"));
            if (!bar || !bar->isVisible()) return false;
            banner = labelTexts(bar).join(QLatin1Char(' '));
            return !banner.isEmpty();
        },
        60000))
        << "the account's Summary shows no banner about its data";
    EXPECT_TRUE(banner.startsWith(QStringLiteral("This replay used"))) << banner.toStdString();
    EXPECT_TRUE(banner.contains(QStringLiteral("Update the account"))) << banner.toStdString();
    EXPECT_FALSE(banner.contains(QStringLiteral("Re-run"))) << banner.toStdString();

    // Back on the sample, which its replay was made on: the refusal is gone from the page.
    openDataFromMenu(window, kit::SampleProject::dataName, kit::SidebarItem::live(account.id()));
    if (HasFatalFailure()) return;
    page = waitShown<app::LivePage>(60000);
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] { return !page->problemBar() || !page->problemBar()->isVisible(); }, 60000))
        << labelTexts(page->problemBar()).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m.live().liveState().problems().count(account.id()), 0u);
}

}  // namespace
}  // namespace qm::drive
