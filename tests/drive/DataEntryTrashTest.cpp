// A data library entry moved to the Trash from the Data Library window and put back from the
// desktop's trash, by hand, while the project window's Runs pane lists runs made on it: the runs
// table names the run's data as the library has it at each step, without the pane shown again.
#include <QListWidget>

#include "app/History/HistoryPane.h"
#include "app/History/RunTable.h"
#include "app/Shell/DataLibraryWindow.h"
#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

class DataEntryTrash : public DriveTest {};

TEST_F(DataEntryTrash, TheRunsTableFollowsTheEntryToTheTrashAndBack) {
    ASSERT_TRUE(sampleWithRun());
    kit::ProjectModel& m = project();
    const std::string run = m.selectedRun()->id();
    ASSERT_TRUE(m.file().data);
    const std::string sample = *m.file().data;
    // The project goes on with other data: its run was made on an entry it doesn't hold open.
    ASSERT_TRUE(imported(std::filesystem::path(QM_FIXTURES_DIR) / "data" / "import-good"));
    openDataFromMenu(window, "import-good", kit::SidebarItem::history());
    ASSERT_TRUE(activate(window));
    press("Ctrl+Alt+2");
    auto* pane = waitShown<app::HistoryPane>();
    ASSERT_NE(pane, nullptr) << "Ctrl+Alt+2 showed no Runs pane";
    auto dataCell = [&] {
        app::RunTable* table = pane->table();
        const QModelIndex at = table->indexOf(run);
        return at.isValid() ? at.siblingAtColumn(table->column("data")).data(Qt::AccessibleTextRole).toString() : QString();
    };
    const QString otherData = QStringLiteral(", not the data open now");
    const QString named = QStringLiteral("Data: ") + QString::fromStdString(sample) + otherData;
    ASSERT_TRUE(waitUntil([&] { return dataCell() == named; }, 30000)) << dataCell().toStdString();

    // In the Data Library window: the entry clicked, Delete, "Move to Trash".
    auto* library = app->showDataLibrary();
    ASSERT_TRUE(activate(library));
    auto& entries = app->model().dataLibraryModel();
    const auto desktopTrash = scratch / "desktop-trash";
    std::filesystem::create_directories(desktopTrash);
    entries.setDesktop({[&](const std::filesystem::path& folder) { std::filesystem::rename(folder, desktopTrash / folder.filename()); },
                        nullptr});
    auto* list = library->findChild<QListWidget*>(QStringLiteral("entries"));
    ASSERT_NE(list, nullptr);
    QListWidgetItem* row = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->text() == QString::fromStdString(sample)) row = list->item(i);
            return row != nullptr;
        },
        10000));
    clickAt(list->viewport()->mapToGlobal(list->visualItemRect(row).center()));
    ASSERT_TRUE(waitUntil([&] { return entries.selection() == std::optional(sample); }, 5000));
    answerWhenAsked(QStringLiteral("Move to Trash"));
    press("Delete");
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(desktopTrash / sample); }, 10000)) << "the entry stayed";
    EXPECT_TRUE(waitUntil([&] { return dataCell() == QStringLiteral("Data: Not in the library") + otherData; }, 10000))
        << "after the Trash: " << dataCell().toStdString();

    // Put back from the desktop's trash while another application has the focus; the run's data is
    // named again once the user comes back to the project window.
    ASSERT_TRUE(awayWhile([&] { std::filesystem::rename(desktopTrash / sample, entries.library().entryFolder(sample)); }));
    EXPECT_TRUE(waitUntil([&] { return dataCell() == named; }, 10000)) << "after the put back: " << dataCell().toStdString();
}

}  // namespace
}  // namespace qm::drive
