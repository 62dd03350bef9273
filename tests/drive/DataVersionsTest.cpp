// Two runs of one script on two versions of the project's data entry, chosen side by side in the
// Runs pane by clicks: the comparison names each version by the last day its data holds, with its
// fingerprint in the tooltip, and its line about the data says the same.
#include <QLabel>

#include "app/History/ComparisonView.h"
#include "app/History/HistoryPane.h"
#include "app/History/RunTable.h"
#include "core/io/Files.h"
#include "core/run/RunFolder.h"
#include "core/run/RunManifest.h"
#include "drive/DriveFixture.h"
#include "kit/Design/DateText.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/ProjectRuns.h"

namespace qm::drive {
namespace {

namespace fs = std::filesystem;

class DataVersions : public DriveTest {};

TEST_F(DataVersions, TheComparisonNamesEachVersionByItsLastDay) {
    ASSERT_TRUE(sampleOnScreen());
    const std::string made = runThroughModel("rsi2_pullback.qlm");
    ASSERT_FALSE(made.empty());
    const auto entryName = project().file().data;
    ASSERT_TRUE(entryName);
    const kit::DataLibrary& library = app->model().library();
    const auto entry = library.entry(*entryName);
    ASSERT_TRUE(entry && entry->lastDate);

    // The same run as it came out on the entry's data before its last update: a store the entry
    // now extends, which held days up to May 16, 2022.
    const std::string earlierPrint = "77be20aa55e1";
    const fs::path runs = project().folder() / "runs";
    const std::string earlier = "20200101-090000" + made.substr(15);
    fs::copy(runs / made, runs / earlier, fs::copy_options::recursive);
    {
        const core::Json json = core::Json::parse(core::readFile(runs / earlier / "manifest.json"));
        auto manifest = core::RunManifest::fromJson(core::JsonIn(json));
        manifest.dataFingerprint = earlierPrint;
        manifest.files = core::RunManifest::stampFolder(runs / earlier);
        core::RunFolder::writeManifest(runs / earlier, manifest);
    }
    core::writeFileAtomically(library.store(*entryName) / "lineage.json",
                              R"({"extends": [{"fingerprint": ")" + earlierPrint + R"(", "through": "2022-05-16"}]})");
    const auto runListed = [&](const std::string& id) {
        for (const auto& r : project().runs())
            if (r.id() == id) return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return runListed(earlier); }, 20000)) << "the copied run was never listed";

    press("Ctrl+Alt+2");
    auto* pane = waitShown<app::HistoryPane>();
    ASSERT_NE(pane, nullptr) << "Ctrl+Alt+2 showed no Runs pane";
    app::RunTable* table = pane->table();
    ASSERT_TRUE(waitUntil([&] { return table->indexOf(made).isValid() && table->indexOf(earlier).isValid(); }, 30000));
    settle(300);
    for (const auto& [id, modifiers] : {std::pair{made, Qt::KeyboardModifiers(Qt::NoModifier)},
                                        std::pair{earlier, Qt::KeyboardModifiers(Qt::ControlModifier)}})
        clickAt(table->viewport()->mapToGlobal(table->visualRect(table->indexOf(id)).center()), modifiers);
    ASSERT_TRUE(waitUntil([&] { return project().runLibrary().selectedRunIDs().size() == 2; }, 5000)) << "Ctrl+click did not add the second run";
    ASSERT_TRUE(waitUntil([&] { return pane->model().comparison() && pane->model().comparison()->runs.size() == 2; }, 30000));
    settle(300);

    app::ComparisonView* view = pane->comparisonView();
    const auto& compared = pane->model().comparison()->runs;
    for (int i = 0; i < 2; ++i) {
        const bool now = compared[size_t(i)].entry.id() == made;
        const QString day = QString::fromStdString(kit::DateText::day(now ? *entry->lastDate : core::Day{2022, 5, 16}));
        EXPECT_EQ(view->cellText("Data", i), QString::fromStdString(*entryName) + " (to " + day + ")");
        EXPECT_TRUE(view->cellToolTip("Data", i).contains(QString::fromStdString(now ? entry->fingerprint : earlierPrint)));
    }
    ASSERT_EQ(view->noticeLines().size(), 1);
    EXPECT_FALSE(view->noticeLines()[0].contains(QString::fromStdString(earlierPrint.substr(0, 8))))
        << view->noticeLines()[0].toStdString();
    EXPECT_TRUE(view->noticeLines()[0].contains("2022")) << view->noticeLines()[0].toStdString();
}

}  // namespace
}  // namespace qm::drive
