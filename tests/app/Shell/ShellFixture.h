#pragma once
// The application on a scratch home folder, with the real engine, for widget tests.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/App/QuillmarApp.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/ResultsPane.h"
#include "app/Shell/ProjectDataView.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowPane.h"
#include "app/Shell/ProjectWindowView.h"
#include "core/messages/SynthPreset.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/DataLibraryModel.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectTabs.h"
#include "support/ScratchDir.h"
#include "support/SpinUntil.h"

namespace qm::test {

struct Asked {
    QString message, informative;
    QStringList buttons;
};

class ShellTest : public ::testing::Test {
protected:
    ScratchDir scratch{"shell"};
    QTemporaryDir settingsDir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<app::QuillmarApp> app;
    std::vector<Asked> asked;
    int answer = 1;  // "Cancel"
    int quits = 0;

    std::filesystem::path home() const { return scratch / "home"; }
    // The engine the application launches: the real one unless a test names another.
    virtual QString engineExecutable() { return QString(QM_QLM_PATH); }

    void SetUp() override {
        settings = std::make_unique<QSettings>(settingsDir.filePath("settings.ini"), QSettings::IniFormat);
        app = std::make_unique<app::QuillmarApp>(
            kit::AppModel::Options{{{"QUILLMAR_HOME", home().string()}}, engineExecutable(),
                                   std::filesystem::path(QM_SOURCE_DIR) / "resources" / "examples"},
            *settings);
        app->setQuitAction([this] { ++quits; });
        app::QuillmarApp::askHook() = [this](const QString& m, const QString& i, const QStringList& b) {
            asked.push_back({m, i, b});
            return answer;
        };
    }
    void TearDown() override {
        app::QuillmarApp::askHook() = nullptr;
        app.reset();
        QCoreApplication::processEvents();
    }
    std::filesystem::path project(const std::string& relative) {
        return kit::Project::create(scratch / relative, kit::ProjectFile{}).folder;
    }

    // The sample project made in the home's Projects folder. The engine makes it (and its data in
    // the home's library) for the program's first test that asks; a copy of both is kept, and
    // later tests find theirs copied into their own home, as the engine would have left it. A home
    // that already holds either, or another engine, has the engine make it as the application does.
    std::filesystem::path sample() {
        namespace fs = std::filesystem;
        const fs::path folder = home() / "Projects" / "Sample";
        const bool realEngine = engineExecutable() == QString(QM_QLM_PATH);
        KeptSample& kept = keptSample();
        std::error_code ec;
        if (realEngine && kept.data && !fs::exists(folder, ec) &&
            !fs::exists(home() / "Data" / *kept.data, ec)) {
            copyFolder(kept.folder / "Sample", folder);
            shareData(kept.folder / "Data" / *kept.data, home() / "Data" / *kept.data);
            return folder;
        }
        auto made = app->model().createSampleProject(folder);
        EXPECT_TRUE(spinUntil([&] { return made.isFinished(); }, 300000));
        const fs::path result = made.result();
        if (realEngine && !kept.data && result == folder) {
            if (const auto data = kit::Project::load(result).file.data) {
                copyFolder(result, kept.folder / "Sample");
                copyFolder(home() / "Data" / *data, kept.folder / "Data" / *data);
                kept.data = *data;
            }
        }
        return result;
    }
    // A project of the example scripts on the engine's small synthetic data (20 stocks over two
    // years, made into the home's library), for tests whose engine work needs nothing larger: a
    // search or a robustness check on the sample data runs a hundred times as long.
    std::filesystem::path smallProject(const std::string& relative = "Small") {
        namespace fs = std::filesystem;
        auto made = app->model().library().createSynthetic("Small", core::SynthPreset::small, app->model().engine());
        EXPECT_TRUE(spinUntil([&] { return made.isFinished(); }, 120000));
        EXPECT_EQ(made.resultCount(), 1) << "the engine made no data";
        kit::ProjectFile file;
        file.data = "Small";
        file.run.account = core::Account::regT();
        const fs::path folder = kit::Project::create(scratch / relative, file).folder;
        for (const auto& e : fs::directory_iterator(fs::path(QM_SOURCE_DIR) / "resources" / "examples"))
            if (e.path().extension() == ".qlm") fs::copy_file(e.path(), folder / e.path().filename());
        return folder;
    }
    // The project's window, shown off screen (at the size given, if any) once its data is open.
    app::ProjectWindow* openStarted(const std::filesystem::path& folder, QSize size = QSize()) {
        app::ProjectWindow* w = app->showProject(folder);
        EXPECT_NE(w, nullptr);
        if (!w) return nullptr;
        w->setAttribute(Qt::WA_DontShowOnScreen);
        if (size.isValid()) w->resize(size);
        w->show();
        EXPECT_TRUE(spinUntil([w] { return model(w).projectData().openData().has_value(); }, 120000));
        return w;
    }
    // The sample project's window with a finished rsi2_pullback run shown in the results pane.
    app::ProjectWindow* windowWithRun(QSize size = QSize(1280, 800)) {
        app::ProjectWindow* w = openStarted(sample(), size);
        if (!w) return nullptr;
        kit::ProjectModel& m = model(w);
        m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
        m.running().runCurrent(*m.selectedScript(), m.file().run);
        EXPECT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
        // The script's newest run shows as soon as its folder is listed; the model has taken the
        // run's result (and announced it) once the run itself is the selection.
        EXPECT_TRUE(spinUntil(
            [&] {
                return m.selection() && m.selection()->kind == kit::SidebarItem::Case::run && m.selectedRun().has_value() &&
                       paneShows(w);
            },
            60000));
        return w;
    }
    // Imports `folder` into the data library as the Data Library window does; the entry made.
    std::optional<kit::DataEntry> imported(const std::filesystem::path& folder) {
        auto& library = app->model().dataLibraryModel();
        QFuture<void> flow = library.importFolder(folder);
        EXPECT_TRUE(spinUntil([&] { return flow.isFinished() && !library.busy(); }, 120000));
        EXPECT_FALSE(library.failure()) << *library.failure();
        return library.selectedEntry();
    }
    // Chooses the library entry `name` from the Data menu of the project's Data page, then goes
    // back to the navigator's tab of before and shows `back` again; waits until the data is open.
    void openDataFromMenu(app::ProjectWindow* w, const std::string& name, const kit::SidebarItem& back) {
        kit::ProjectModel& m = model(w);
        const auto tab = m.tabs().navigator();
        m.setSelection(kit::SidebarItem::data());
        auto* dataPage = qobject_cast<app::ProjectDataView*>(w->view()->detail());
        ASSERT_NE(dataPage, nullptr);
        dataPage->fillMenu();
        QAction* item = nullptr;
        for (auto* a : dataPage->dataMenu()->actions())
            if (a->text() == QString::fromStdString(name)) item = a;
        ASSERT_NE(item, nullptr) << name;
        ASSERT_FALSE(item->isChecked());
        item->trigger();
        const auto entry = app->model().dataLibraryModel().library().entry(name);
        ASSERT_TRUE(entry);
        ASSERT_TRUE(spinUntil(
            [&] { return m.projectData().openData() && m.projectData().openData()->fingerprint == entry->fingerprint; },
            120000))
            << m.projectData().dataProblem().value_or("no problem");
        EXPECT_EQ(m.file().data, std::optional(name));
        m.tabs().setNavigator(tab);
        m.setSelection(back);
    }
    static kit::ProjectModel& model(app::ProjectWindow* w) { return *w->session()->model(); }
    static app::ResultsArea* area(app::ProjectWindow* w) { return w->view()->pane()->results(); }
    static app::ResultsPane* pane(app::ProjectWindow* w) { return area(w)->pane(); }
    static bool paneShows(app::ProjectWindow* w) { return !pane(w)->loading() && pane(w)->tabWidget() != nullptr; }
    // Whether the model has taken a finished job's run: the job's end clears the active run, and
    // the job's own callback lists the run and picks it a moment later (a folder watcher may list
    // it in between). Until then the callback can still move the selection under a test's steps.
    static bool runPicked(const kit::ProjectModel& m) {
        return !m.jobs().activeRun() && m.selection() && m.selection()->kind == kit::SidebarItem::Case::run &&
               m.selectedRun().has_value();
    }

private:
    // The sample project and its data entry as the engine first made them, for the whole program.
    struct KeptSample {
        ScratchDir folder{"sample"};
        std::optional<std::string> data;  // the entry's name once kept
    };
    static KeptSample& keptSample() {
        static KeptSample kept;
        return kept;
    }
    // A copy of the library entry `from` whose store columns (most of its 50 MB) are hard links to
    // the kept ones: the engine writes a store's columns once, into a new folder, and only maps
    // them for reading afterwards. Every other file is copied.
    static void shareData(const std::filesystem::path& from, const std::filesystem::path& to) {
        namespace fs = std::filesystem;
        fs::create_directories(to);
        for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path target = to / fs::relative(it->path(), from);
            if (it->is_directory()) {
                fs::create_directories(target);
                continue;
            }
            const std::string ext = it->path().extension().string();
            const bool column = ext == ".i32" || ext == ".i64";
            std::error_code ec;
            if (column) fs::create_hard_link(it->path(), target, ec);
            if (!column || ec) fs::copy_file(it->path(), target);
        }
    }
    static void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy(from, to,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    }
};

// The shell with the desktop's Trash (under the data home) kept in scratch space, and every
// project window closed before the application goes.
class TrashingShellTest : public ShellTest {
protected:
    QTemporaryDir desktopData;
    QByteArray previousData;

    std::filesystem::path trashFiles() const { return std::filesystem::path(desktopData.path().toStdString()) / "Trash" / "files"; }

    void SetUp() override {
        ShellTest::SetUp();
        previousData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", desktopData.path().toUtf8());
    }
    void TearDown() override {
        for (auto* w : app->projectWindows()) w->close();
        ShellTest::TearDown();
        if (previousData.isNull()) qunsetenv("XDG_DATA_HOME");
        else qputenv("XDG_DATA_HOME", previousData);
    }
};

}  // namespace qm::test
