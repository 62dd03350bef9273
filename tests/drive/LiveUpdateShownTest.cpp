// A live account updated from its page in the real window: a click on Update shows a spinner and
// "Updating…" beside the buttons and loads the page again as the replay starts; when the replay
// ends they go and the page loads once more.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/Live/LivePage.h"
#include "kit/Model/ProjectLive.h"
#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

class LiveUpdateShown : public DriveTest {};

TEST_F(LiveUpdateShown, UpdateShowsItsSpinnerAndLoadsThePageAtTheReplaysStartAndEnd) {
    ASSERT_TRUE(sampleWithRun());
    kit::ProjectModel& m = project();
    m.live().startTradeLive();
    kit::TradeLiveModel* sheet = m.live().liveState().tradeLive();
    ASSERT_TRUE(sheet);
    sheet->setName("IRA rsi2");
    sheet->setFirstSession(core::Day{2024, 3, 4});
    ASSERT_TRUE(waitUntil([f = m.live().createLiveAccount(sheet)] { return f.isFinished(); }, 120000));
    ASSERT_EQ(m.live().liveAccounts().size(), 1u);
    const kit::LiveAccountEntry account = m.live().liveAccounts().front();
    ASSERT_TRUE(account.hasReplay());
    ASSERT_TRUE(clickNavigatorItem(QString::fromStdString(account.name))) << "the account is not in the navigator";
    auto* page = waitShown<app::LivePage>(60000);
    ASSERT_TRUE(page) << "the account's page never showed";
    ASSERT_TRUE(waitUntil([&] { return page->loaded().has_value() || page->failure().has_value(); }, 120000));
    ASSERT_FALSE(page->failure()) << *page->failure();
    ASSERT_TRUE(waitUntil([&] { return m.live().liveState().updating().empty(); }, 120000));
    EXPECT_FALSE(page->updatingMark()->isVisible());

    // Whether the replay ran when each load began, and when each was shown.
    std::vector<bool> begun, shown;
    auto replaying = [&] { return m.live().liveState().updating().count(account.id()) > 0; };
    QObject::connect(page, &app::LivePage::loadBegun, page, [&] { begun.push_back(replaying()); });
    QObject::connect(page, &app::LivePage::loadShown, page, [&] { shown.push_back(replaying()); });
    auto* spinner = page->updatingMark()->findChild<QProgressBar*>();
    ASSERT_TRUE(spinner);
    auto saysUpdating = [&] {
        for (auto* label : page->updatingMark()->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == QString::fromUtf8("Updating\u2026")) return true;
        return false;
    };

    QPushButton* update = page->updateButton();
    ASSERT_TRUE(update->isEnabled()) << update->toolTip().toStdString();
    bool spinnerSeen = false, wordsSeen = false;
    auto look = [&] {
        if (!replaying()) return;
        spinnerSeen |= spinner->isVisible() && spinner->minimum() == spinner->maximum();
        wordsSeen |= saysUpdating();
    };
    // A short replay can start and end between two looks at the window: the header is also looked
    // at as the replay's start reaches the page (the page's own handler runs first).
    QObject::connect(&m.live().liveState(), &kit::LiveState::changed, page, [&](const QString& member) {
        if (member == QLatin1String("updating")) look();
    });
    clickAt(update->mapToGlobal(update->rect().center()));
    ASSERT_TRUE(waitUntil([&] {
        look();
        return spinnerSeen && wordsSeen;
    }, 30000)) << "no spinner and \"Updating\u2026\" while the replay ran";
    ASSERT_TRUE(waitUntil([&] { return !replaying(); }, 300000)) << "the replay never ended";
    ASSERT_TRUE(waitUntil([&] { return !shown.empty() && !shown.back(); }, 60000))
        << "the page did not load after the replay ended";
    // One load as the replay started, one after it ended.
    EXPECT_EQ(begun, (std::vector<bool>{true, false}));
    EXPECT_FALSE(page->updatingMark()->isVisible());
    EXPECT_FALSE(page->failure()) << *page->failure();
}

}  // namespace
}  // namespace qm::drive
