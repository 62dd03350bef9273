// The sample project against the real engine.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "../Engine/EngineTestSupport.h"
#include "core/io/Files.h"
#include "kit/Model/SampleProject.h"
#include "tests/kit/DataFlows/DataFlowsTestSupport.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
namespace fs = std::filesystem;

using dataflowstest::namesIn;

namespace {

fs::path examples() { return fs::path(QM_SOURCE_DIR) / "resources" / "examples"; }

// Waits up to two minutes, then returns the exception's text, "cancelled" when the future ended
// without a value, or an empty string on success. The tests compare against that empty string.
template <class T>
std::string failureAfterSpin(QFuture<T> f) {
    EXPECT_TRUE(spinUntil([&] { return f.isFinished(); }, 120000));
    try {
        f.waitForFinished();
    } catch (const std::exception& e) {
        return e.what();
    }
    return f.resultCount() == 0 ? "cancelled" : "";
}

class Sample : public EngineTest {
protected:
    fs::path home() const { return fs::path(home_.path().toStdString()); }
    DataLibrary library() const { return DataLibrary::inHome(home()); }
    // Uses a client of its own for each project and stops it once the result has been taken out. A
    // failed creation is reported by the check first, and then result() throws.
    Project make(const fs::path& folder, const fs::path& from = examples()) {
        auto client = realClient();
        auto f = SampleProject::create(folder, from, library(), *client);
        EXPECT_EQ(failureAfterSpin(f), "");
        Project p = f.result();
        stop(*client);
        return p;
    }
};

}  // namespace

TEST_F(Sample, MakesTheProjectOnTheSampleDataAndReusesThatData) {
    // An entry named "Sample" that isn't generated sample data is left alone.
    fs::create_directories(library().entryFolder("Sample"));
    // The source is synthetic too, but with the preset small, so the preset is what tells it apart
    // from the sample data. As the name is taken, the generated entry is expected as "Sample 2".
    core::writeFileAtomically(library().entryFolder("Sample") / "library.json",
                              R"({"name":"Sample","created":"2025-01-01T00:00:00Z","source":{"kind":"synthetic","preset":"small"},
                                  "fingerprint":"f","securities":1,"bars":1,"actions":0,"dates":1,"warnings":0})");
    // Project folders and data entries are numbered separately: the folder is still free as
    // "Sample" although the data becomes "Sample 2".
    fs::path folder = SampleProject::availableFolder(home() / "Projects", "Sample");
    Project p = make(folder);
    EXPECT_EQ(p.folder, home() / "Projects" / "Sample");
    // The scan script comes from the scans subfolder but lands beside the other scripts.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"down_days_overtuned.qlm", "ma_trend.qlm", "momentum_rotation.qlm",
                                                         "oversold_above_trend.qlm", "quillmar-project.json",
                                                         "rsi2_pullback.qlm"}));
    EXPECT_EQ(core::readFile(folder / "oversold_above_trend.qlm"),
              core::readFile(examples() / "scans" / "oversold_above_trend.qlm"));
    Project loaded = Project::load(folder);
    EXPECT_EQ(loaded.file.data, "Sample 2");
    ASSERT_TRUE(loaded.file.run.account);
    EXPECT_TRUE(loaded.file.run.account->isRegT());
    // Checks the raw text because loading could not show it: the account must be written with its
    // type and no other key.
    EXPECT_NE(core::readFile(folder / "quillmar-project.json").find("\"account\": {\n      \"type\": \"reg_t\"\n    }"),
              std::string::npos);
    EXPECT_TRUE(loaded.file.run.benchmark.has_value());
    EXPECT_FALSE(loaded.file.lockbox);
    EXPECT_TRUE(loaded.file.scripts.empty());
    auto sample = library().entry("Sample 2");
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->source, DataSource::synthetic(core::SynthPreset::sample));

    // A second sample project uses the same data, whatever its name.
    fs::rename(library().entryFolder("Sample 2"), library().entryFolder("Mine"));
    auto entry = *library().entry("Mine");
    // The folder was moved, so the entry is written again under the new name to keep folder and
    // entry in step.
    entry.name = "Mine";
    library().write(entry);
    fs::path second = SampleProject::availableFolder(home() / "Projects", "Sample");
    EXPECT_EQ(second, home() / "Projects" / "Sample 2");
    // Examples without the scans folder give a project without the scan script.
    fs::path noScans = home() / "examples";
    fs::create_directories(noScans);
    // Copies regular files only, which leaves out the scans subfolder.
    for (auto& e : fs::directory_iterator(examples()))
        if (e.is_regular_file()) fs::copy_file(e.path(), noScans / e.path().filename());
    EXPECT_EQ(make(second, noScans).file.data, "Mine");
    EXPECT_FALSE(fs::exists(second / SampleProject::scan));
    EXPECT_TRUE(fs::exists(second / "rsi2_pullback.qlm"));
    // The handwritten "Sample" and the renamed "Mine"; a third entry would mean that the sample
    // data had been generated again.
    EXPECT_EQ(library().entries().size(), 2u);
    // The lambda waits for the future before stopping its client, so the outcome is already stored
    // when failureAfterSpin reads it.
    EXPECT_NE(failureAfterSpin([&] {
                  auto client = realClient();
                  auto f = SampleProject::create(second, examples(), library(), *client);
                  (void)spinUntil([&] { return f.isFinished(); }, 120000);
                  stop(*client);
                  return f;
              }()),
              "");  // the folder already holds a project
}

TEST_F(Sample, RefusesExamplesWithoutScriptsAndSkipsAMissingScan) {
    fs::path bare = home() / "bare";
    fs::create_directories(bare / "scans");
    // None of these files may count as an example script: the first has its extension in capitals,
    // the second is a text file, and the third lies in the scans subfolder.
    core::writeFileAtomically(bare / "READ.QLM", "x");
    core::writeFileAtomically(bare / "notes.txt", "x");
    core::writeFileAtomically(bare / "scans" / "oversold_above_trend.qlm", "x");
    auto client = realClient();
    EXPECT_EQ(failureAfterSpin(SampleProject::create(home() / "p", bare, library(), *client)),
              "No example scripts in " + bare.string() + ".");
    // The refusal has to come before anything is written, so neither the project folder nor the
    // library folder may exist.
    EXPECT_FALSE(fs::exists(home() / "p"));
    EXPECT_FALSE(fs::exists(library().folder));
    stop(*client);
}

TEST(SampleFolder, AvailableFolder) {
    QTemporaryDir dir;
    fs::path parent(dir.path().toStdString());
    // A taken "Sample 2" does not matter while the plain name is free. Once "Sample" exists too,
    // the search passes over 2 and gives "Sample 3".
    fs::create_directories(parent / "Sample 2");
    EXPECT_EQ(SampleProject::availableFolder(parent, "Sample"), parent / "Sample");
    fs::create_directories(parent / "Sample");
    EXPECT_EQ(SampleProject::availableFolder(parent, "Sample"), parent / "Sample 3");
}
