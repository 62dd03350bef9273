// An edit typed into a script whose run shows, previewed, then undone with Ctrl+Z: once the text is
// back to the text the run was made from, the run shows again in place of the preview, and the
// file holds the text it held before.
#include <QFile>

#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

using PreviewUndo = DriveTest;

TEST_F(PreviewUndo, UndoingAnEditBackToTheRunsTextShowsTheRunAgain) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    const std::string made = runThroughModel("rsi2_pullback.qlm");
    ASSERT_FALSE(made.empty());
    // The script's page, as a click on its row shows it (the run made is selected now).
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("ma_trend")));
    ASSERT_TRUE(waitUntil([&] { return m.selection() == kit::SidebarItem::script("ma_trend.qlm"); }, 10000));
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
    auto showsTheRun = [&] {
        auto run = m.selectedRun();
        return m.selection() == kit::SidebarItem::script("rsi2_pullback.qlm") && run && run->id() == made &&
               !m.isPreview(*run) && paneShows(window);
    };
    ASSERT_TRUE(waitUntil(showsTheRun, 60000)) << "the script's run never showed";
    const std::filesystem::path file = m.selectedScript()->url;
    const auto saved = [&] {
        QFile f(QString::fromStdString(file.string()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QString original = saved();
    ASSERT_FALSE(original.isEmpty());

    // A comment added at the end: the preview takes the run's place, and the edit is saved.
    ASSERT_TRUE(click(QStringLiteral("Script"), QAccessible::NoRole, window)) << "no editor named Script";
    press("Ctrl+End");
    type(QStringLiteral("// a second look\n"));
    ASSERT_TRUE(waitUntil(
        [&] {
            auto run = m.selectedRun();
            return run && m.isPreview(*run) && paneShows(window);
        },
        120000))
        << "the edit made no preview";
    ASSERT_TRUE(waitUntil([&] { return saved() != original; }, 15000)) << "the edit was not saved";

    // Undone back to the run's text: the run shows again, the preview steps aside, the file is as before.
    const auto backToOriginal = [&] { return m.unsaved().unsavedText().count("rsi2_pullback.qlm") == 0 && saved() == original; };
    for (int presses = 0; !backToOriginal(); ++presses) {
        ASSERT_LT(presses, 40) << "Ctrl+Z never brought the text back";
        press("Ctrl+z");
        waitUntil(backToOriginal, 3000);
    }
    EXPECT_TRUE(waitUntil(showsTheRun, 30000)) << "the preview stayed in the run's place";
    EXPECT_FALSE(m.previews().latest()) << "the preview of a text no longer there was kept";
    settle(2000);
    EXPECT_TRUE(showsTheRun()) << "a preview came back for the run's own text";
    EXPECT_EQ(saved(), original);
}

}  // namespace
}  // namespace qm::drive
