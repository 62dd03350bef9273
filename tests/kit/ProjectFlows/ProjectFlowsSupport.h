#pragma once
// A project window's model on the sample project, talking to a real `qlm serve`: one home folder
// (with the sample data made once) for the whole suite, a fresh sample project per test (the engine
// makes the suite's first; later ones are copies of it), and the application's callbacks recorded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>

#include "../Engine/EngineTestSupport.h"
#include "core/io/Files.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/SampleProject.h"
#include "kit/Results/ActivityStatus.h"
#include "kit/Run/PanelNotes.h"
#include "support/ProgramScratch.h"

namespace qm::kit::testing {

namespace fs = std::filesystem;

inline fs::path exampleScripts() { return fs::path(QM_SOURCE_DIR) / "resources" / "examples"; }

// What the model told the application.
struct Recorded {
    std::vector<std::string> announcements;
    std::vector<JobNotice> notices;
    std::vector<core::RunProgress> dock;
    int attention = 0;
    int awake = 0, asleep = 0;
    std::vector<FirstSessionStep> steps;
    bool applicationActive = true;
};

class ProjectFlowTest : public ::testing::Test {
protected:
    static inline QTemporaryDir* suiteHome = nullptr;
    static inline int projects = 0;
    // The suite's first sample project as the engine made it, and the library entry it uses.
    static inline QTemporaryDir* keptSample = nullptr;
    static inline std::optional<std::string> keptData;

    static void SetUpTestSuite() {
        keptData.reset();
        keptSample = new QTemporaryDir;
        suiteHome = new QTemporaryDir;
        qputenv("QUILLMAR_HOME", suiteHome->path().toUtf8());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, suiteHome->path() + "/config");
    }
    static void TearDownTestSuite() {
        // Settings written later (a deferred save, the application's end) go to the program's
        // scratch folder rather than bring back the suite's removed home.
        QCoreApplication::sendPostedEvents();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((qm::test::programScratch() / "config").string()));
        delete suiteHome;
        suiteHome = nullptr;
        delete keptSample;
        keptSample = nullptr;
        keptData.reset();
    }
    void SetUp() override { qputenv("QUILLMAR_HOME", suiteHome->path().toUtf8()); }
    void TearDown() override {
        for (auto& m : models_) close(*m);
        models_.clear();
        clients_.clear();
    }

    static fs::path home() { return fs::path(suiteHome->path().toStdString()); }
    static DataLibrary library() { return DataLibrary::inHome(home()); }

    // A new sample project at `folder` (the sample data is made on first use and shared). The
    // project the engine made first is kept; while the library's sample data is still the entry it
    // names, a later one is a copy of it, as the engine would have made it, without starting one.
    static Project makeSample(const fs::path& folder) {
        std::error_code ec;
        const fs::path kept = fs::path(keptSample->path().toStdString()) / "Sample";
        if (keptData && !fs::exists(folder, ec) && sampleDataName() == keptData) {
            fs::create_directories(folder.parent_path());
            fs::copy(kept, folder, fs::copy_options::recursive);
            return Project::load(folder);
        }
        EngineClient client(QString(QM_QLM_PATH), QString::fromStdString((home() / "Logs" / "engine-app.log").string()));
        auto made = SampleProject::create(folder, exampleScripts(), library(), client);
        EXPECT_TRUE(spinUntil([&] { return made.isFinished(); }, 300000));
        made.waitForFinished();
        Project p = made.result();
        EXPECT_TRUE(waitFor(client.shutdown()));
        if (!keptData && p.file.data && sampleDataName() == p.file.data) {
            fs::copy(folder, kept, fs::copy_options::recursive);
            keptData = p.file.data;
        }
        return p;
    }
    // The library entry a new sample project would use: its first synthetic sample data whose store
    // is there.
    static std::optional<std::string> sampleDataName() {
        const DataLibrary lib = library();
        std::error_code ec;
        for (const auto& e : lib.entries())
            if (e.source.kind == DataSource::Kind::synthetic && e.source.preset == core::SynthPreset::sample)
                return fs::exists(lib.store(e.name) / "meta.json", ec) ? std::optional(e.name) : std::nullopt;
        return std::nullopt;
    }
    static fs::path freshFolder(const std::string& name = "Sample") {
        return home() / "Projects" / (std::to_string(++projects)) / name;
    }

    // A model on the project at `folder` with its own engine client, callbacks recorded.
    ProjectModel& open(const fs::path& folder, Recorded* record = nullptr) {
        const std::string log = (home() / "Logs" / ("engine-" + std::to_string(clients_.size()) + ".log")).string();
        clients_.push_back(std::make_unique<EngineClient>(QString(QM_QLM_PATH), QString::fromStdString(log)));
        models_.push_back(
            std::make_unique<ProjectModel>(Project::load(folder), library(), *clients_.back()));
        ProjectModel& m = *models_.back();
        if (record) {
            m.jobs().announcement = [record](const std::string& t) { record->announcements.push_back(t); };
            m.jobs().postNotice = [record](const JobNotice& n) { record->notices.push_back(n); };
            m.jobs().dockProgress = [record](const fs::path&, ProjectModel::Time, const core::RunProgress& p) {
                record->dock.push_back(p);
            };
            m.jobs().requestAttention = [record] { ++record->attention; };
            m.jobs().beginKeepAwake = [record](const std::string&) { ++record->awake; };
            m.jobs().endKeepAwake = [record] { ++record->asleep; };
            m.jobs().isApplicationActive = [record] { return record->applicationActive; };
            m.firstSessionStep = [record](FirstSessionStep s) { record->steps.push_back(s); };
        }
        return m;
    }
    // Starts the model's engine and opens its data.
    static void started(ProjectModel& m) {
        ASSERT_TRUE(spinUntil([f = m.start()] { return f.isFinished(); }, 120000));
    }
    // A new sample project at `folder`, opened with its engine started.
    ProjectModel& openSample(const fs::path& folder, Recorded* record = nullptr) {
        makeSample(folder);
        ProjectModel& m = open(folder, record);
        started(m);
        return m;
    }
    // A new project of the example scripts on the engine's small synthetic data (20 stocks over two
    // years, made into the suite's library on first use), opened with its engine started: for flows
    // whose engine work needs nothing larger, as the data a check exports runs to every bar.
    ProjectModel& openSmall(const fs::path& folder, Recorded* record = nullptr) {
        makeSmallData();
        ProjectFile file;
        file.data = smallDataName;
        file.run.account = core::Account::regT();
        Project::create(folder, file);
        for (const auto& e : fs::directory_iterator(exampleScripts()))
            if (e.path().extension() == ".qlm") fs::copy_file(e.path(), folder / e.path().filename());
        ProjectModel& m = open(folder, record);
        started(m);
        return m;
    }
    static constexpr const char* smallDataName = "Small";
    // The small synthetic entry in the suite's library, made on first use.
    static void makeSmallData() {
        const DataLibrary lib = library();
        if (lib.entry(smallDataName)) return;
        EngineClient client(QString(QM_QLM_PATH), QString::fromStdString((home() / "Logs" / "engine-small.log").string()));
        auto made = lib.createSynthetic(smallDataName, core::SynthPreset::small, client);
        EXPECT_TRUE(spinUntil([&] { return made.isFinished(); }, 120000));
        EXPECT_EQ(made.resultCount(), 1) << "the engine made no data";
        EXPECT_TRUE(waitFor(client.shutdown()));
    }
    static void close(ProjectModel& m) {
        auto f = m.shutdown();
        EXPECT_TRUE(spinUntil([&] { return f.isFinished(); }, 30000));
    }
    static const ScriptFile& script(const ProjectModel& m, const std::string& name) {
        for (const auto& s : m.scripts())
            if (s.name() == name) return s;
        throw std::runtime_error("no script " + name);
    }
    // Runs a script with the project's settings and waits until its job has ended and the model
    // has taken its end: a failure shown, or the run listed and picked.
    static void runToEnd(ProjectModel& m, const std::string& name) {
        const size_t before = m.runs().size();
        m.running().runCurrent(script(m, name), m.file().run);
        const std::string made = m.jobs().activeRun() ? m.jobs().activeRun()->folder.filename().string() : std::string();
        ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
        // The job's end clears the active run first; its own callback then lists the run and picks
        // it a moment later (a folder watcher may list it in between).
        ASSERT_TRUE(spinUntil(
            [&] {
                if (m.jobs().runFailure().has_value()) return true;
                if (m.runs().size() <= before) return false;
                return made.empty() || (m.selection() && m.selection()->kind == SidebarItem::Case::run &&
                                        m.selection()->payload == made);
            },
            60000))
            << name << ": the run neither failed nor joined the list and was picked";
    }
    template <class T>
    static void await(QFuture<T> f, int ms = 120000) {
        ASSERT_TRUE(spinUntil([&] { return f.isFinished(); }, ms));
    }

    std::vector<std::unique_ptr<EngineClient>> clients_;
    std::vector<std::unique_ptr<ProjectModel>> models_;
};

// A Trash that is the folder `trash` (made here): an item moved there keeps its name, and the
// mover answers where it went.
inline std::function<fs::path(const fs::path&)> trashInto(const fs::path& trash) {
    fs::create_directories(trash);
    return [trash](const fs::path& item) {
        const fs::path to = trash / item.filename();
        fs::rename(item, to);
        return to;
    };
}

// Moves what the window trashes into a "trash" folder beside the project; the Undo step the window
// offers last is kept in the returned function.
inline std::shared_ptr<std::function<void()>> trashBeside(ProjectModel& m, const fs::path& folder) {
    m.moveToTrash = trashInto(folder.parent_path() / "trash");
    auto undo = std::make_shared<std::function<void()>>();
    m.undo().registrar = [undo](const std::string&, std::function<void()> step) { *undo = std::move(step); };
    return undo;
}

// The parts of `m` the Run action's note reads.
inline PanelNotes::RunReads runReads(const ProjectModel& m) {
    return {m.running(), m.selectionState(), m.scriptChecks(), m.projectData(), m.params()};
}

// The parts of `m` the activity strip reads.
inline ActivityModels activityOf(const ProjectModel& m) {
    return {m.jobs(),    m.startup(), m.projectData(),  m.contents(),         m.folders(),   m.selectionState(),
            m.previews(), m.running(), m.scriptChecks(), m.portfolioActions(), m.runPanel()};
}

}  // namespace qm::kit::testing
