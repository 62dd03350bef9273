// The open data of a project window on its own, against recorded asks: why data that can't be
// opened isn't, choosing other data, the library's changes that open it again, and what a job
// takes of the data that is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "ModelTestSupport.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectData.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// A project's file and library as the open data reads them, and what it asked of the project.
struct OpenData {
    test::ScratchDir dir{"project-data"};
    // Never launched: every case below ends before a request is sent.
    EngineClient engine{QString::fromStdString((dir / "no-engine").string()), QString::fromStdString((dir / "engine.log").string())};
    ProjectFile file;
    DataLibrary library{dir / "Data"};
    LockboxLog log;

    std::vector<std::optional<std::string>> refusals;
    int opened = 0;
    std::vector<ProjectFile> written;
    std::optional<std::string> unwritable;  // the error writing the project file throws

    ProjectData data{engine, ProjectData::Reads{file, library}, asks()};
    // The members the part announced, in order.
    std::vector<std::string> changes;

    OpenData() {
        QObject::connect(&data, &ProjectData::changed, [this](const QString& member) { changes.push_back(member.toStdString()); });
    }

    ProjectData::Asks asks() {
        ProjectData::Asks a;
        a.lockboxLog = [this]() -> const LockboxLog& { return log; };
        a.setLockboxRefused = [this](std::optional<std::string> refusal) { refusals.push_back(std::move(refusal)); };
        a.dataOpened = [this] { ++opened; };
        a.writeProjectFile = [this](const ProjectFile& copy) {
            if (unwritable) throw std::runtime_error(*unwritable);
            written.push_back(copy);
            file = copy;
        };
        return a;
    }

    bool announced(const std::string& name) const {
        return std::find(changes.begin(), changes.end(), name) != changes.end();
    }
};

core::OpenInfo openInfo(const std::string& store, const std::string& fingerprint) {
    core::OpenInfo info;
    info.store = store;
    info.fingerprint = fingerprint;
    return info;
}

}  // namespace

TEST(ProjectData, DataThatCannotBeOpenedSaysWhyAndOpensNothing) {
    struct Case {
        const char* label;
        std::optional<std::string> data;
        bool damaged;
        std::string problem;  // empty: the damaged entry's own problem and advice
    };
    const std::vector<Case> cases{
        {"no data chosen", std::nullopt, false, "Choose the data this project runs on."},
        {"not in the library", "Gone", false, "The data \u201cGone\u201d is not in the data library."},
        {"damaged description", "Broken", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        OpenData o;
        o.file.data = c.data;
        if (c.damaged) modeltest::write(o.library.entryFolder("Broken") / DataEntry::fileName, "{ not json");
        std::string expected = c.problem;
        if (c.damaged) {
            auto damaged = o.library.damaged("Broken");
            ASSERT_TRUE(damaged);
            expected = damaged->problem + " " + damaged->advice;
        }
        o.data.setOpenData(openInfo("/old/store", "OLD"));

        auto done = o.data.openProjectData();
        EXPECT_TRUE(done.isFinished());
        EXPECT_EQ(o.data.dataProblem(), expected);
        EXPECT_FALSE(o.data.openData());
        EXPECT_FALSE(o.data.dataEntry());
        EXPECT_FALSE(o.data.jobData());
        // The lockbox's refusal of the data before goes; nothing counts as newly opened.
        EXPECT_EQ(o.refusals, (std::vector<std::optional<std::string>>{std::nullopt}));
        EXPECT_EQ(o.opened, 0);
        EXPECT_TRUE(o.announced("openData"));
        EXPECT_TRUE(o.announced("dataProblem"));
    }
}

TEST(ProjectData, UsingDataWritesTheProjectFileFirst) {
    OpenData o;
    o.file.data = "Before";
    auto done = o.data.useData("After");
    EXPECT_TRUE(done.isFinished());
    ASSERT_EQ(o.written.size(), 1u);
    EXPECT_EQ(o.written[0].data, std::optional<std::string>("After"));
    EXPECT_EQ(o.data.dataProblem(), "The data \u201cAfter\u201d is not in the data library.");

    // The same data again writes nothing, and opens it again.
    o.data.useData("After");
    EXPECT_EQ(o.written.size(), 1u);
    EXPECT_EQ(o.refusals.size(), 2u);

    // A file that can't be written: the error comes back and nothing is opened.
    OpenData unwritable;
    unwritable.file.data = "Before";
    unwritable.unwritable = "The disk is full.";
    EXPECT_THROW(unwritable.data.useData("After"), std::runtime_error);
    EXPECT_EQ(unwritable.file.data, std::optional<std::string>("Before"));
    EXPECT_FALSE(unwritable.data.dataProblem());
    EXPECT_TRUE(unwritable.refusals.empty());
}

TEST(ProjectData, OnlyTheProjectsOwnEntryChangingOpensItAgain) {
    OpenData o;
    o.file.data = "Mine";
    o.data.dataChanged("Other");
    EXPECT_TRUE(o.refusals.empty());
    EXPECT_FALSE(o.data.dataProblem());
    o.data.dataChanged("Mine");
    EXPECT_EQ(o.refusals.size(), 1u);
    EXPECT_EQ(o.data.dataProblem(), "The data \u201cMine\u201d is not in the data library.");
}

TEST(ProjectData, TheLibraryChangingAnnouncesTheNamesAndOpensAnEntryThatWent) {
    OpenData o;
    o.file.data = "Mine";
    // Still missing, as the window last saw it: only the names are read again.
    o.data.dataLibraryChanged();
    EXPECT_EQ(o.changes, std::vector<std::string>{"dataNames"});
    EXPECT_TRUE(o.refusals.empty());

    // The entry the window had open went from the library: the data is opened again, and isn't.
    DataEntry entry;
    entry.name = "Mine";
    entry.fingerprint = "F";
    o.data.setDataEntry(entry);
    o.data.setOpenData(openInfo("/data/Mine/store", "F"));
    o.changes.clear();
    o.data.dataLibraryChanged();
    EXPECT_EQ(o.changes.front(), "dataNames");
    EXPECT_EQ(o.refusals.size(), 1u);
    EXPECT_FALSE(o.data.dataEntry());
    EXPECT_FALSE(o.data.openData());
    EXPECT_EQ(o.data.dataProblem(), "The data \u201cMine\u201d is not in the data library.");

    // A project without data opens nothing when the library changes.
    OpenData none;
    none.data.dataLibraryChanged();
    EXPECT_EQ(none.changes, std::vector<std::string>{"dataNames"});
    EXPECT_TRUE(none.refusals.empty());
}

TEST(ProjectData, AJobTakesTheOpenDataAndItsBenchmark) {
    OpenData o;
    o.file.data = "Mine";
    EXPECT_FALSE(o.data.jobData());
    EXPECT_EQ(o.data.jobDataName(), std::optional<std::string>("Mine"));

    o.data.setOpenData(openInfo("/data/Mine/store", "F1"));
    auto job = o.data.jobData();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->store, QStringLiteral("/data/Mine/store"));
    EXPECT_EQ(job->fingerprint, std::optional<std::string>("F1"));
    // Data no opening named is the file's.
    EXPECT_EQ(o.data.jobDataName(), std::optional<std::string>("Mine"));

    // The project's benchmark was chosen by a ticker: without a look-up in the open data a job
    // goes without it; with the look-up it takes that data's security.
    o.file.run.benchmark = core::SecurityID{11};
    o.file.benchmarkTicker = BenchmarkTicker{core::SecurityID{11}, "SPY"};
    EXPECT_FALSE(o.data.jobSettings(o.file.run).benchmark);
    o.data.setBenchmarkInData(BenchmarkInData{"F1", "SPY", BenchmarkName{core::SecurityID{42}, "SPY", "S&P"}});
    EXPECT_EQ(o.data.jobSettings(o.file.run).benchmark, core::SecurityID{42});
    // A look-up made in other data doesn't count.
    o.data.setOpenData(openInfo("/data/Mine/store", "F2"));
    EXPECT_FALSE(o.data.jobSettings(o.file.run).benchmark);
    // Another benchmark than the project's own goes as it is.
    core::RunSettings other = o.file.run;
    other.benchmark = core::SecurityID{7};
    EXPECT_EQ(o.data.jobSettings(other).benchmark, core::SecurityID{7});

    // Already answered for this data and ticker, or nothing to look up: done at once, asking
    // nothing of the engine.
    o.data.setBenchmarkInData(BenchmarkInData{"F2", "SPY", std::nullopt});
    EXPECT_TRUE(o.data.lookUpBenchmarkInData().isFinished());
    o.file.benchmarkTicker.reset();
    EXPECT_TRUE(o.data.lookUpBenchmarkInData().isFinished());
    o.data.setOpenData(std::nullopt);
    o.file.benchmarkTicker = BenchmarkTicker{core::SecurityID{11}, "SPY"};
    EXPECT_TRUE(o.data.lookUpBenchmarkInData().isFinished());
}

TEST(ProjectData, NoDataOpenIsNeverBehind) {
    OpenData o;
    o.file.data = "Mine";
    EXPECT_FALSE(o.data.dataBehind());
}
