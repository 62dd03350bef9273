// The project's data entry moved away in a file manager and back while the project window shows
// its Data page: a look-up typed while the folder is gone fails, the page says the data is not in
// the library once the user comes back to the window, and once the folder is back the look-up
// lists the data's securities and finds one typed, as before.
#include <QLineEdit>

#include "app/Data/SecurityLookup.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectData.h"

namespace qm::drive {
namespace {

class DataFolderAway : public DriveTest {
protected:
    // Clicks into the look-up's search field, once it is laid out where it can be seen, and types.
    static bool typeInSearch(const app::SecurityLookup* lookup, const std::string& text) {
        QLineEdit* field = lookup->searchField();
        if (!waitUntil([field] { return field->isVisible() && field->visibleRegion().boundingRect() == field->rect(); }, 10000))
            return false;
        settle(100);
        clickAt(field->mapToGlobal(field->rect().center()));
        if (!waitUntil([field] { return field->hasFocus(); }, 5000)) return false;
        type(QString::fromStdString(text));
        return true;
    }
    static bool lists(const app::SecurityLookup* lookup, const std::string& ticker) {
        for (const auto& f : lookup->found())
            if (f.ticker == ticker) return true;
        return false;
    }
};

TEST_F(DataFolderAway, TheLookUpFindsTheDataAgainOnceItsFolderIsBack) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    ASSERT_TRUE(m.file().data);
    const std::string name = *m.file().data;
    press("Ctrl+Alt+4");
    auto* lookup = waitShown<app::SecurityLookup>();
    ASSERT_NE(lookup, nullptr) << "Ctrl+Alt+4 showed no security look-up";
    ASSERT_TRUE(waitUntil([&] { return !lookup->found().empty(); }, 30000));
    const std::string ticker = lookup->found().back().ticker;

    // The folder goes; a ticker typed before the window hears of it finds nothing to look in.
    const auto folder = app->model().dataLibraryModel().library().entryFolder(name);
    const auto away = scratch / "moved away";
    std::filesystem::rename(folder, away);
    const int sent = lookup->searchesSent();
    ASSERT_TRUE(typeInSearch(lookup, ticker));
    ASSERT_TRUE(waitUntil([&] { return lookup->searchesSent() > sent && m.engine().isIdle(); }, 30000));

    ASSERT_TRUE(awayWhile([] {}));
    ASSERT_TRUE(waitUntil([&] { return !m.projectData().dataEntry() && !m.projectData().openData(); }, 10000))
        << "the data is still taken as open";

    // Back in its place: the data opens again and the look-up answers from it.
    ASSERT_TRUE(awayWhile([&] { std::filesystem::rename(away, folder); }));
    ASSERT_TRUE(waitUntil([&] { return m.projectData().openData().has_value(); }, 30000))
        << "the data did not open again";
    lookup = waitShown<app::SecurityLookup>();
    ASSERT_NE(lookup, nullptr) << "the Data page shows no look-up with its data open";
    EXPECT_TRUE(waitUntil([&] { return !lookup->found().empty(); }, 30000)) << "the look-up lists no security";
    ASSERT_TRUE(typeInSearch(lookup, ticker));
    EXPECT_TRUE(waitUntil([&] { return lookup->query() == ticker && lists(lookup, ticker); }, 30000))
        << ticker << " typed is not found";
}

}  // namespace
}  // namespace qm::drive
