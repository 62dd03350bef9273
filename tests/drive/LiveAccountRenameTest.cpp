// A live account's folder renamed in a file manager while its page shows in the real window: the
// page that follows is the renamed account's, its Update replays it where it now is, and once the
// folder is gone from the project the window leaves the account's page.
#include <QPushButton>

#include "app/Live/LivePage.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLive.h"
#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

namespace fs = std::filesystem;

class LiveAccountRename : public DriveTest {};

TEST_F(LiveAccountRename, ThePageFollowsTheAccountsFolder) {
    ASSERT_TRUE(sampleWithRun());
    kit::ProjectModel& m = project();
    ASSERT_TRUE(m.projectData().openData() && m.projectData().openData()->lastDate);
    m.live().startTradeLive();
    kit::TradeLiveModel* sheet = m.live().liveState().tradeLive();
    ASSERT_TRUE(sheet);
    sheet->setName("Main");
    sheet->setFirstSession(*m.projectData().openData()->lastDate);
    ASSERT_TRUE(waitUntil([f = m.live().createLiveAccount(sheet)] { return f.isFinished(); }, 120000));
    ASSERT_EQ(m.live().liveAccounts().size(), 1u);
    const kit::LiveAccountEntry account = m.live().liveAccounts().front();
    auto* page = waitShown<app::LivePage>(60000);
    ASSERT_TRUE(page) << "the account's page never showed";
    ASSERT_EQ(page->entry().url, account.url);

    // Renamed by hand: the window's watcher finds the new folder, and the page shown is its own.
    const fs::path renamed = account.url.parent_path() / "Main Account";
    fs::rename(account.url, renamed);
    ASSERT_TRUE(waitUntil(
        [&] {
            auto* shown = this->shown<app::LivePage>();
            return shown && shown->entry().url == renamed;
        },
        30000))
        << "the window kept the page of a folder that is no longer there";
    page = shown<app::LivePage>();
    QPushButton* update = nullptr;
    for (auto* b : page->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == QStringLiteral("Update")) update = b;
    ASSERT_TRUE(update) << "no Update on the account's page";
    ASSERT_TRUE(waitUntil([&] { return update->isEnabled(); }, 60000));
    clickAt(update->mapToGlobal(update->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return m.live().liveState().updating().empty(); }, 120000));
    EXPECT_EQ(m.live().liveState().problems().count("Main Account"), 0u) << m.live().liveState().problems().begin()->second;
    EXPECT_FALSE(fs::exists(account.url)) << "the replay wrote the account's old folder again";

    // Gone from the project: no page of it stays.
    fs::rename(renamed, scratch / "Moved Away");
    ASSERT_TRUE(waitUntil([&] { return m.live().liveAccounts().empty() && !shown<app::LivePage>(); }, 30000));
    ASSERT_TRUE(m.selection());
    EXPECT_EQ(m.selection()->kind, kit::SidebarItem::Case::script);
}

}  // namespace
}  // namespace qm::drive
