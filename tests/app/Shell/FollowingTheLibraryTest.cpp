// The welcome window and the data library window follow the application's library and engine as
// they change under them, against the real engine: a recent project's data mark turns when its
// entry is made; an entry imported while the window waited is drawn enabled; an engine killed three
// times is offered a Restart in the library, and the welcome window's engine line says the same.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <csignal>
#include <set>

#include "ShellFixture.h"
#include "app/Data/DataEntryDetail.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "app/History/ComparisonView.h"
#include "app/History/HistoryPane.h"
#include "app/History/RunTable.h"
#include "app/Results/AssumptionsTab.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Shell/WelcomeWindow.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRuns.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectTabs.h"

using namespace qm;
using namespace qm::app;

namespace {

class FollowingTheLibrary : public test::ShellTest {
protected:
    std::filesystem::path fixture(const char* name) const { return std::filesystem::path(QM_FIXTURES_DIR) / "data" / name; }
};

TEST_F(FollowingTheLibrary, ARecentProjectsDataMarkTurnsWhenItsEntryIsMade) {
    kit::ProjectFile file;
    file.data = "import-good";
    const auto folder = kit::Project::create(scratch / "Alpha", file).folder;
    app->model().noteOpened(folder);
    auto* welcome = app->showWelcome();
    ASSERT_EQ(welcome->recentList()->count(), 1);
    auto row = [&] { return welcome->recentList()->item(0); };
    EXPECT_TRUE(row()->text().contains(QStringLiteral("\u26a0 import-good")));
    EXPECT_EQ(row()->toolTip(), QStringLiteral("\u201cimport-good\u201d is not in the data library"));

    // The entry is made while the window shows: the mark turns without the window shown again.
    ASSERT_TRUE(imported(fixture("import-good")));
    EXPECT_FALSE(row()->text().contains(QStringLiteral("\u26a0"))) << row()->text().toStdString();
    EXPECT_TRUE(row()->text().endsWith(QStringLiteral("\nimport-good")));
    EXPECT_NE(row()->toolTip(), QStringLiteral("\u201cimport-good\u201d is not in the data library"));
}

// The welcome window's recent projects name each project's data: a project window switching to
// other data shows there while both windows stay open.
TEST_F(FollowingTheLibrary, ARecentProjectsDataFollowsASwitchInItsWindow) {
    ProjectWindow* w = openStarted(sample());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(test::spinUntil([w] { return model(w).projectData().openData().has_value(); }, 120000));
    auto* welcome = app->showWelcome();
    ASSERT_GE(welcome->recentList()->count(), 1);
    auto row = [&] { return welcome->recentList()->item(0)->text().toStdString(); };
    ASSERT_TRUE(row().ends_with("\n" + *model(w).file().data)) << row();

    ASSERT_TRUE(imported(fixture("import-good")));
    openDataFromMenu(w, "import-good", kit::SidebarItem::history());
    EXPECT_TRUE(test::spinUntil([&] { return row().ends_with("\nimport-good"); }, 5000)) << row();
}

TEST_F(FollowingTheLibrary, AnEntryImportedWhileTheWindowWaitedIsNotDrawnDisabled) {
    auto* window = app->showDataLibrary();
    ASSERT_TRUE(imported(fixture("import-good")));
    ASSERT_TRUE(window->detailColumn()->isEnabled());
    ASSERT_EQ(window->detailColumn()->currentWidget(), window->detail());
    // The facts' labels were made while the flow held the column disabled.
    QPalette enabled = window->detail()->palette();
    enabled.setCurrentColorGroup(QPalette::Active);
    QPalette disabled = window->detail()->palette();
    disabled.setCurrentColorGroup(QPalette::Disabled);
    ASSERT_NE(Palette::secondary(enabled), Palette::secondary(disabled)) << "the style draws disabled text alike";
    int facts = 0;
    for (auto* label : window->detail()->findChildren<QLabel*>()) {
        if (!label->objectName().startsWith(QStringLiteral("fact:"))) continue;
        ++facts;
        EXPECT_TRUE(label->isEnabled());
        EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText), Palette::secondary(enabled))
            << label->objectName().toStdString();
        EXPECT_EQ(label->palette().color(QPalette::Disabled, QPalette::WindowText), Palette::secondary(disabled))
            << label->objectName().toStdString();
    }
    EXPECT_GT(facts, 3);
}

// A run's data is named by the library entry holding it, in the views that stay open while the
// library changes from the Data Library window: the runs table's Data column, the comparison's Data
// row and the run's Assumptions follow when the entry goes to the Trash and when it is put back,
// without the view being shown again.
TEST_F(FollowingTheLibrary, TheRunsTableAndAssumptionsNameARunsDataAsItsEntryComesAndGoes) {
    ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    ASSERT_TRUE(m.selectedRun());
    const std::string run = m.selectedRun()->id();
    ASSERT_TRUE(m.file().data);
    const std::string sample = *m.file().data;
    auto& library = app->model().dataLibraryModel();
    const auto trash = scratch / "trash";
    std::filesystem::create_directories(trash);
    library.setDesktop({[&](const std::filesystem::path& folder) { std::filesystem::rename(folder, trash / folder.filename()); },
                        nullptr});

    // The project works on other data, so that its runs were made on an entry it doesn't hold open.
    ASSERT_TRUE(imported(fixture("import-good")));
    openDataFromMenu(w, "import-good", kit::SidebarItem::history());
    QPointer<HistoryPane> runsPane = w->findChild<HistoryPane*>();
    ASSERT_NE(runsPane, nullptr);
    auto dataCell = [&] {
        RunTable* table = runsPane->table();
        return table->indexOf(run).siblingAtColumn(table->column("data")).data(Qt::AccessibleTextRole).toString().toStdString();
    };
    const std::string otherData = ", not the data open now";
    ASSERT_TRUE(test::spinUntil([&] { return dataCell() == "Data: " + sample + otherData; }, 30000)) << dataCell();

    // A second run, on the data open now, compared with the first: the comparison names each run's data.
    std::set<std::string> before;
    for (const auto& r : m.runs()) before.insert(r.id());
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    ASSERT_TRUE(m.selectedScript());
    m.running().runCurrent(*m.selectedScript(), m.file().run);
    std::string second;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (const auto& r : m.runs())
                if (!before.count(r.id())) second = r.id();
            return !m.jobs().activeRun() && !second.empty();
        },
        300000))
        << "no run on the open data";
    m.setSelection(kit::SidebarItem::history());
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (auto* p : w->findChildren<HistoryPane*>())
                if (p->isVisible()) runsPane = p;
            return runsPane && runsPane->isVisible();
        },
        10000));
    m.runLibrary().setSelectedRunIDs({run, second});
    auto comparedData = [&] {
        auto* view = runsPane->findChild<ComparisonView*>();
        QStringList cells;
        if (view && view->rowTitles().contains(QStringLiteral("Data")))
            for (int i = 0; i < 2; ++i) cells << view->cellText(QStringLiteral("Data"), i);
        return cells.join(" | ").toStdString();
    };
    ASSERT_TRUE(test::spinUntil([&] { return comparedData() == sample + " | Import-good" || comparedData() == "Import-good | " + sample; }, 60000))
        << comparedData();

    // The entry goes to the Trash while the runs table shows.
    const auto entry = library.library().entry(sample);
    ASSERT_TRUE(entry);
    library.deleteEntry(*entry);
    ASSERT_FALSE(library.failure()) << *library.failure();
    EXPECT_TRUE(test::spinUntil([&] { return dataCell() == "Data: Not in the library" + otherData; }, 10000)) << dataCell();
    EXPECT_TRUE(test::spinUntil([&] { return comparedData().find("Not in the library") != std::string::npos; }, 10000))
        << comparedData();

    // The run's Assumptions say so too; put back, they name the entry again while they show.
    m.setSelection(kit::SidebarItem::run(run));
    m.tabs().setRunTab(kit::RunTab::assumptions);
    auto provenance = [&] {
        auto* tab = qobject_cast<AssumptionsTab*>(pane(w)->tabWidget());
        return tab ? tab->provenanceTexts() : QStringList();
    };
    ASSERT_TRUE(test::spinUntil([&] { return provenance().contains(QStringLiteral("Not in the library")); }, 30000))
        << provenance().join(" | ").toStdString();
    std::filesystem::rename(trash / sample, library.library().entryFolder(sample));
    library.reload();
    EXPECT_TRUE(test::spinUntil([&] { return provenance().contains(QString::fromStdString(sample)); }, 10000))
        << provenance().join(" | ").toStdString();
    EXPECT_FALSE(provenance().contains(QStringLiteral("Not in the library")));
}

TEST_F(FollowingTheLibrary, AnEngineThatKeptStoppingIsOfferedARestartAndTheWelcomeWindowSaysSo) {
    auto* welcome = app->showWelcome();
    ASSERT_TRUE(test::spinUntil([&] { return app->model().engineStatus().state == kit::EngineStatus::State::ready; }, 60000));
    const QString ready = welcome->engineLine();
    auto* library = app->showDataLibrary();
    EXPECT_EQ(library->engineNotice(), nullptr);

    // Killed three times in a row, each time in the middle of a job that launched it again.
    kit::EngineClient& engine = app->model().engine();
    for (int i = 0; i < kit::EngineClient::maxConsecutiveCrashes; ++i) {
        auto working = engine.debugSleep(600000);
        ASSERT_TRUE(test::spinUntil([&] { return engine.currentJob().has_value() && engine.processIdentifier(); }, 60000));
        ASSERT_EQ(::kill(pid_t(*engine.processIdentifier()), SIGKILL), 0);
        ASSERT_TRUE(test::spinUntil([&] { return working.isFinished() && engine.consecutiveCrashes() == i + 1; }, 60000))
            << "kill " << i + 1;
    }
    ASSERT_TRUE(engine.isUnavailable());

    // The library says so with Restart; an import meanwhile fails at once, as before.
    ASSERT_TRUE(test::spinUntil([&] { return library->engineNotice() != nullptr; }, 5000));
    NoticeBar* notice = library->engineNotice();
    EXPECT_TRUE(notice->isVisibleTo(library));
    EXPECT_TRUE(notice->messageLabel()->text().contains(QStringLiteral("keeps stopping"))) << notice->messageLabel()->text().toStdString();
    EXPECT_TRUE(welcome->engineLine().contains(QStringLiteral("keeps stopping"))) << welcome->engineLine().toStdString();
    auto& model = app->model().dataLibraryModel();
    QFuture<void> failing = model.importFolder(fixture("import-good"));
    ASSERT_TRUE(test::spinUntil([&] { return failing.isFinished() && !model.busy(); }, 60000));
    ASSERT_TRUE(model.failure());
    EXPECT_NE(model.failure()->find("keeps stopping"), std::string::npos) << *model.failure();
    model.setFailure(std::nullopt);

    // The window shown again still offers it.
    library->close();
    library = app->showDataLibrary();
    ASSERT_NE(library->engineNotice(), nullptr);
    QPushButton* restart = nullptr;
    for (auto* b : library->engineNotice()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Restart")) restart = b;
    ASSERT_NE(restart, nullptr);
    ASSERT_TRUE(restart->isEnabled());
    restart->click();
    ASSERT_TRUE(test::spinUntil([&] { return app->model().engineStatus().state == kit::EngineStatus::State::ready; }, 60000));
    EXPECT_EQ(library->engineNotice(), nullptr);
    EXPECT_EQ(welcome->engineLine(), ready);
    EXPECT_FALSE(engine.isUnavailable());
    EXPECT_TRUE(imported(fixture("import-good"))) << "an import after the restart";
}

}  // namespace
