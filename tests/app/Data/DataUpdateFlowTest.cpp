// An entry's life in the data library window with a project window open on it, against the real
// engine: converted per-symbol files updated from a folder of newer days (the project window opens
// the new data), the same folder again up to date, a folder whose past close changed kept as a new
// entry beside the old one, and the entry deleted to the Trash, which leaves the project saying
// its data is gone.
#include <gtest/gtest.h>

#include <QTest>

#include <QDate>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fstream>

#include "app/Data/ConvertSheet.h"
#include "app/Data/ImportReportSheet.h"
#include "app/Data/UpdateSheet.h"
#include "app/Design/Callout.h"
#include "app/Design/ElidedLabel.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "kit/Design/DateText.h"
#include "kit/Model/DataEntryFacts.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Shell/ProjectDataView.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowView.h"
#include "app/Shell/ShellFixture.h"
#include "kit/Model/DataLibraryModel.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;

namespace {

// Yahoo-style daily files of two tickers over `days` weekdays from 2024-01-01; `bump` raises the
// close of AAA's third day by one dollar.
void writePrices(const fs::path& folder, int days, bool bump = false) {
    fs::create_directories(folder);
    for (const char* ticker : {"AAA", "BBB"}) {
        std::ofstream out(folder / (std::string(ticker) + ".csv"));
        out << "Date,Open,High,Low,Close,Adj Close,Volume\n";
        QDate day(2024, 1, 1);
        for (int i = 0; i < days; day = day.addDays(1)) {
            if (day.dayOfWeek() > 5) continue;
            const double base = (ticker[0] == 'A' ? 50.0 : 80.0) + i * 0.25;
            const double close = base + 0.5 + (bump && ticker[0] == 'A' && i == 2 ? 1.0 : 0.0);
            out << day.toString(Qt::ISODate).toStdString() << ',' << base << ',' << close + 1 << ',' << base - 1 << ','
                << close << ',' << close << ',' << 100000 + i * 100 << '\n';
            ++i;
        }
    }
}

class DataUpdateFlow : public test::TrashingShellTest {};

TEST_F(DataUpdateFlow, UpdatesReopenTheProjectAChangedPastIsKeptApartAndADeletedEntryLeavesItsProblem) {
    auto* window = app->showDataLibrary();
    auto& model = app->model().dataLibraryModel();
    const fs::path first = scratch / "exports" / "Prices";
    writePrices(first, 30);

    // Per-symbol files converted through the convert sheet.
    model.beginConversion(first, false);
    ASSERT_NE(window->convertSheet(), nullptr);
    ASSERT_TRUE(window->convertSheet()->convertButton()->isEnabled());
    window->convertSheet()->convertButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return !model.busy() && model.selectedEntry(); }, 60000))
        << window->failure().toStdString();
    if (window->reportSheet()) window->reportSheet()->accept();
    model.setOutcome(std::nullopt);
    const kit::DataEntry converted = *model.selectedEntry();
    ASSERT_EQ(converted.name, "Prices");

    // A project window on that entry opens its data.
    kit::ProjectFile file;
    file.data = converted.name;
    const fs::path projectFolder = kit::Project::create(scratch / "Projects" / "Uses Prices", file).folder;
    ProjectWindow* w = app->showProject(projectFolder);
    ASSERT_NE(w, nullptr);
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    kit::ProjectModel& project = *w->session()->model();
    ASSERT_TRUE(test::spinUntil([&] { return project.projectData().openData().has_value(); }, 60000));
    EXPECT_EQ(project.projectData().openData()->fingerprint, converted.fingerprint);

    // Update from Folder… with two more days: the sheet says what it adds, Update replaces the
    // entry, and the project window opens the new data.
    const fs::path newer = scratch / "exports" / "Prices newer";
    writePrices(newer, 32);
    fs::path chosen = newer;
    DataLibraryWindow::Panels panels;
    panels.update = [&](const kit::DataEntry&) { return std::optional(std::pair(chosen, false)); };
    window->setPanels(panels);
    window->update(converted, true);
    ASSERT_TRUE(test::spinUntil([&] { return window->updateSheet() != nullptr; }, 60000)) << window->failure().toStdString();
    UpdateSheet* sheet = window->updateSheet();
    // Under the title, the folder it reads in the callout size and the secondary colour, whole in
    // its tip and cut in its middle only when the sheet is narrower than it.
    {
        auto* folder = sheet->findChild<ElidedLabel*>(QStringLiteral("update-folder"));
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->toolTip().toStdString(), kit::DataEntryFacts::shortPath(newer.string()));
        EXPECT_EQ(folder->font().pointSizeF(), Fonts::style(TextStyle::callout).pointSizeF());
        EXPECT_EQ(folder->palette().color(QPalette::WindowText), Palette::secondary(sheet->palette()));
        folder->resize(120, folder->height());
        EXPECT_TRUE(folder->shownText().startsWith(folder->toolTip().left(3))) << folder->shownText().toStdString();
        EXPECT_TRUE(folder->shownText().contains(QChar(0x2026)));
        EXPECT_TRUE(folder->shownText().endsWith(QStringLiteral("newer"))) << folder->shownText().toStdString();
    }
    EXPECT_FALSE(sheet->upToDate());
    EXPECT_TRUE(sheet->added().startsWith("Adds")) << sheet->added().toStdString();
    EXPECT_EQ(sheet->historyCallout(), nullptr);
    EXPECT_EQ(sheet->buttonTitles(), (QStringList{"Cancel", "Import as New Entry", "Update"}));
    // Return takes Update, the default, even with the focus on Cancel.
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->button("Update")->isDefault());
    sheet->button("Cancel")->setFocus();
    QTest::keyClick(sheet->button("Cancel"), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !model.busy() && !model.pendingUpdate(); }, 60000));
    const kit::DataEntry updated = *model.library().entry("Prices");
    EXPECT_NE(updated.fingerprint, converted.fingerprint);
    EXPECT_GT(updated.bars, converted.bars);
    ASSERT_TRUE(test::spinUntil(
        [&] {
            return project.projectData().openData() &&
                   project.projectData().openData()->fingerprint == updated.fingerprint;
        },
        60000))
        << "the project window reopens the updated entry";

    // The same folder again holds nothing new.
    window->update(updated, true);
    ASSERT_TRUE(test::spinUntil([&] { return window->updateSheet() != nullptr; }, 60000)) << window->failure().toStdString();
    EXPECT_TRUE(window->updateSheet()->upToDate());
    EXPECT_EQ(window->updateSheet()->buttonTitles(), QStringList{"Done"});
    window->updateSheet()->button("Done")->click();
    ASSERT_TRUE(test::spinUntil([&] { return window->updateSheet() == nullptr; }));
    EXPECT_FALSE(fs::exists(model.library().entryFolder("Prices") / "store.new"));

    // A folder whose past close changed: the history callout, and Import as New Entry keeps the
    // old entry and the project on it.
    chosen = scratch / "exports" / "Prices revised";
    writePrices(chosen, 32, true);
    window->update(updated, true);
    ASSERT_TRUE(test::spinUntil([&] { return window->updateSheet() != nullptr; }, 60000)) << window->failure().toStdString();
    sheet = window->updateSheet();
    ASSERT_NE(sheet->historyCallout(), nullptr) << sheet->added().toStdString();
    ASSERT_NE(sheet->historyCallout()->titleLabel(), nullptr);
    EXPECT_TRUE(sheet->historyCallout()->titleLabel()->text().startsWith("History changed from "))
        << sheet->historyCallout()->titleLabel()->text().toStdString();
    bool reproduces = false;
    for (auto* l : sheet->historyCallout()->findChildren<QLabel*>())
        reproduces |= l->text().contains(QString::fromUtf8("Runs made on the earlier data won\u2019t reproduce"));
    EXPECT_TRUE(reproduces);
    // The engine's line for the changed close names its day as the title names days, not as
    // "2024-01-03".
    {
        const QString day = QString::fromStdString(kit::DateText::day(*core::Day::fromIso("2024-01-03")));
        QStringList said;
        for (auto* l : sheet->historyCallout()->findChildren<QLabel*>()) said << l->text();
        const QString all = said.join('\n');
        EXPECT_TRUE(all.contains(QStringLiteral("AAA has 1 changed bar from ") + day + QStringLiteral(".")))
            << all.toStdString();
        EXPECT_FALSE(all.contains(QRegularExpression(QStringLiteral("\\d{4}-\\d{2}-\\d{2}")))) << all.toStdString();
    }
    sheet->button("Import as New Entry")->click();
    ASSERT_TRUE(test::spinUntil([&] { return !model.busy() && !model.pendingUpdate(); }, 60000));
    ASSERT_TRUE(model.selectedEntry());
    EXPECT_EQ(model.selectedEntry()->name, "Prices 2");
    EXPECT_EQ(model.library().entry("Prices")->fingerprint, updated.fingerprint);
    EXPECT_NE(model.selectedEntry()->fingerprint, updated.fingerprint);
    test::spinFor(200);
    EXPECT_EQ(project.projectData().openData()->fingerprint, updated.fingerprint);

    // Delete… "Prices": the question, then the entry in the Trash, and the project says why it has
    // no data.
    model.setSelection(std::string("Prices"));
    window->confirmDelete(model.selectedEntry());
    QMessageBox* question = window->deleteQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QString::fromUtf8("Move \u201CPrices\u201D to the Trash?"));
    QAbstractButton* move = nullptr;
    for (auto* b : question->buttons())
        if (b->text() == "Move to Trash") move = b;
    ASSERT_NE(move, nullptr);
    move->click();
    ASSERT_TRUE(test::spinUntil([&] { return !model.library().entry("Prices"); }, 30000)) << window->failure().toStdString();
    EXPECT_TRUE(fs::exists(trashFiles() / "Prices" / "library.json"));
    EXPECT_TRUE(test::spinUntil([&] { return window->entries()->count() == 1; }));
    const std::string gone = "The data \u201CPrices\u201D is not in the data library.";
    ASSERT_TRUE(test::spinUntil([&] { return project.projectData().dataProblem() == std::optional(gone); }, 30000))
        << project.projectData().dataProblem().value_or("no problem");
    project.setSelection(kit::SidebarItem::data());
    auto* page = qobject_cast<ProjectDataView*>(w->view()->detail());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return page->emptyState() && page->emptyState()->isVisible(); }));
    EXPECT_EQ(page->emptyText()->text(), QString::fromStdString(gone));
}

TEST(UpdateSheetWords, WarningsAreCountedWithoutGrouping) {
    EXPECT_EQ(UpdateSheet::warningsText(0), QString());
    EXPECT_EQ(UpdateSheet::warningsText(1), QStringLiteral("1 import warning"));
    EXPECT_EQ(UpdateSheet::warningsText(2), QStringLiteral("2 import warnings"));
    EXPECT_EQ(UpdateSheet::warningsText(1200), QStringLiteral("1200 import warnings"));
}

}  // namespace
