// The data library's flows against the real engine: imports, conversions, synthetic data, staged
// updates, commits and discards, and what each leaves behind when a step fails.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "../Engine/EngineTestSupport.h"
#include "core/io/Files.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/ProjectError.h"
#include "tests/kit/DataFlows/DataFlowsTestSupport.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
namespace fs = std::filesystem;

using dataflowstest::namesIn;

namespace {

fs::path fixture(const char* name) { return fs::path(QM_FIXTURES_DIR) / "data" / name; }

// The future's value; fails the test (and throws) when it holds an error or ends cancelled.
template <class T>
T valueOf(QFuture<T> f) {
    EXPECT_TRUE(waitFor(f));
    f.waitForFinished();  // rethrows
    if (f.resultCount() == 0) throw std::runtime_error("cancelled");
    return f.result();
}

// The message of the future's failure; empty when it succeeded.
template <class T>
std::string failureOf(QFuture<T> f) {
    EXPECT_TRUE(waitFor(f));
    try {
        f.waitForFinished();
    } catch (const std::exception& e) {
        return e.what();
    }
    return f.resultCount() == 0 ? "cancelled" : "";
}

class DataFlows : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(tmp_.isValid());
        savedTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp_.path().toUtf8());
        client_ = realClient();
    }
    void TearDown() override {
        stop(*client_);
        qputenv("TMPDIR", savedTmp_);
    }
    fs::path home() const { return fs::path(home_.path().toStdString()); }
    DataLibrary library() const { return DataLibrary::inHome(home()); }
    fs::path tmp() const { return fs::path(tmp_.path().toStdString()); }
    // A copy of a fixture folder at `where`.
    fs::path copyOf(const char* name, const fs::path& where) const {
        fs::create_directories(where.parent_path());
        fs::copy(fixture(name), where, fs::copy_options::recursive);
        return where;
    }
    // The import-format fixture with one more trading day for two securities.
    fs::path newerData() const {
        fs::path folder = copyOf("import-good", home() / "newer");
        std::ofstream bars(folder / "bars.csv", std::ios::app);
        bars << "10,2024-01-16,105,106,104,105.5,100000\n40,2024-01-16,21,21.5,20.5,21,120000\n";
        return folder;
    }
    DataEntry imported(const std::string& name) {
        return valueOf(library().importFolder(fixture("import-good"), name, *client_, false)).entry;
    }

    QTemporaryDir tmp_;
    QByteArray savedTmp_;
    std::unique_ptr<EngineClient> client_;
};

}  // namespace

TEST_F(DataFlows, ImportsAFolderIntoANewEntry) {
    fs::path source = copyOf("import-good", home() / "my data ü" / "set one");
    auto before = std::chrono::system_clock::now();
    auto [entry, report] = valueOf(library().importFolder(source, "Set", *client_, true));
    EXPECT_EQ(entry.name, "Set");
    EXPECT_EQ(entry.source, DataSource::csv(source.string()));
    EXPECT_EQ(entry.securities, 4);
    EXPECT_EQ(entry.bars, report.bars);
    EXPECT_EQ(entry.actions, 3);
    EXPECT_EQ(entry.warnings, int64_t(report.warnings().size()));
    EXPECT_EQ(entry.firstDate, core::Day::fromIso("2024-01-02"));
    EXPECT_FALSE(entry.notes);
    EXPECT_FALSE(entry.updated);
    EXPECT_EQ(entry.created.time_since_epoch() % std::chrono::seconds(1), TimePoint::duration::zero());
    EXPECT_GE(entry.created, std::chrono::floor<std::chrono::seconds>(before));
    // Written last, and what the library lists; the client has the new store open.
    EXPECT_EQ(namesIn(library().entryFolder("Set")), (std::vector<std::string>{"library.json", "store"}));
    EXPECT_EQ(core::readFile(library().entryFolder("Set") / "library.json"), DataLibrary::encode(entry));
    EXPECT_EQ(library().entry("Set"), entry);
    ASSERT_TRUE(client_->openStore());
    EXPECT_EQ(client_->openStore()->store, library().store("Set").string());
    EXPECT_EQ(client_->openStore()->fingerprint, entry.fingerprint);
}

TEST_F(DataFlows, ATakenNameIsRefusedAndLeftAsItWas) {
    fs::create_directories(library().entryFolder("Taken") / "inside");
    EXPECT_EQ(failureOf(library().importFolder(fixture("import-good"), "Taken", *client_, false)),
              "The data library already has an entry named \u201cTaken\u201d.");
    EXPECT_EQ(failureOf(library().createSynthetic("Taken", core::SynthPreset::small, *client_)),
              "The data library already has an entry named \u201cTaken\u201d.");
    // A conversion runs first, then meets the taken name; its folder is gone afterwards.
    EXPECT_EQ(failureOf(library().importPerSymbolFiles(fixture("ohlcv-good"), "Taken", {}, *client_)),
              "The data library already has an entry named \u201cTaken\u201d.");
    EXPECT_EQ(namesIn(library().entryFolder("Taken")), std::vector<std::string>{"inside"});
    EXPECT_TRUE(namesIn(tmp()).empty());
}

TEST_F(DataFlows, AFailedBuildLeavesNoEntryFolder) {
    std::string message = failureOf(library().importFolder(fixture("import-bad"), "Bad", *client_, true));
    EXPECT_FALSE(message.empty());
    EXPECT_FALSE(fs::exists(library().entryFolder("Bad")));
    EXPECT_FALSE(failureOf(library().importFolder(home() / "no such folder", "Gone", *client_, false)).empty());
    EXPECT_FALSE(fs::exists(library().entryFolder("Gone")));
    EXPECT_TRUE(library().entries().empty());
}

TEST_F(DataFlows, ACancelledImportLeavesNothing) {
    // Keep the engine's worker busy so that the import waits in the queue when it is cancelled.
    auto busy = client_->debugSleep(300);
    auto f = library().importFolder(fixture("import-good"), "Never", *client_, false);
    f.cancel();
    EXPECT_EQ(failureOf(f), "cancelled");
    EXPECT_TRUE(waitFor(busy));
    EXPECT_FALSE(fs::exists(library().entryFolder("Never")));
    // The client goes on answering.
    EXPECT_EQ(imported("After").name, "After");
}

TEST_F(DataFlows, ConvertsPerSymbolFilesAndRecordsTheNotes) {
    core::ConversionOptions options;
    options.etfs = {"SPY"};
    auto [entry, conversion, report] =
        valueOf(library().importPerSymbolFiles(fixture("ohlcv-good"), "Files", options, *client_));
    EXPECT_EQ(entry.source, DataSource::converted(fixture("ohlcv-good").string(), options));
    ASSERT_TRUE(entry.notes);
    EXPECT_EQ(*entry.notes, conversion.notes);
    EXPECT_EQ(entry.bars, report.bars);
    EXPECT_GT(entry.securities, 0);
    EXPECT_TRUE(namesIn(tmp()).empty());  // the conversion folder is removed

    auto sharadar = valueOf(library().importSharadar(fixture("sharadar"), "Vendor", *client_));
    EXPECT_EQ(sharadar.entry.source, DataSource::sharadar(fixture("sharadar").string()));
    EXPECT_TRUE(sharadar.entry.notes.has_value());
    EXPECT_TRUE(namesIn(tmp()).empty());
}

// An update committed through an engine that holds the entry behind a project's lockbox, as the
// evening routine's data step does in the project's window: the entry tells the whole updated
// store (its last day, its trading days), not the days the lockbox leaves open, and the engine is
// behind the lockbox again afterwards.
TEST_F(DataFlows, ACommitBehindALockboxDescribesTheWholeStore) {
    imported("E");
    const QString store = QString::fromStdString(library().store("E").string());
    core::LockboxRequest lockbox;
    lockbox.start = *core::Day::fromIso("2024-01-10");
    const core::OpenInfo behind = valueOf(client_->ensureOpen(store, lockbox, std::nullopt));
    ASSERT_TRUE(behind.lockbox && behind.lastDate);
    ASSERT_LT(*behind.lastDate, *core::Day::fromIso("2024-01-10"));

    StagedUpdate staged = valueOf(library().stageUpdate("E", newerData(), std::nullopt, false, false, *client_));
    DataEntry committed = valueOf(library().commit(staged, *client_));
    EXPECT_EQ(committed.lastDate, core::Day::fromIso("2024-01-16"));
    EXPECT_EQ(committed.lastDate, staged.report.diff.fresh.lastDate);
    EXPECT_EQ(library().entry("E"), committed);

    // Behind the lockbox again: the store as the engine holds it for the project stops before it.
    EXPECT_EQ(client_->lockbox(store), std::optional(lockbox));
    const core::OpenInfo again = valueOf(client_->ensureOpen(store, std::nullopt));
    ASSERT_TRUE(again.lockbox && again.lastDate);
    EXPECT_LT(*again.lastDate, *core::Day::fromIso("2024-01-10"));
    EXPECT_EQ(client_->openStore()->lastDate, again.lastDate);

    const core::OpenInfo whole = valueOf(client_->open(store, std::nullopt));
    EXPECT_EQ(committed.dates, whole.dates);
    EXPECT_GT(committed.dates, again.dates);
}

TEST_F(DataFlows, CreatesSyntheticData) {
    DataEntry e = valueOf(library().createSynthetic("Tiny", core::SynthPreset::small, *client_));
    EXPECT_EQ(e.source, DataSource::synthetic(core::SynthPreset::small));
    EXPECT_GT(e.securities, 0);
    EXPECT_GT(e.bars, 0);
    EXPECT_EQ(library().entries(), std::vector<DataEntry>{e});
}

TEST_F(DataFlows, StagesAndCommitsAnUpdate) {
    DataEntry first = imported("E");
    fs::path newer = newerData();
    StagedUpdate staged = valueOf(library().stageUpdate("E", newer, std::nullopt, false, false, *client_));
    EXPECT_EQ(staged.staged, library().entryFolder("E") / "store.new");
    EXPECT_TRUE(fs::exists(staged.staged));
    EXPECT_EQ(staged.source, DataSource::csv(newer.string()));
    EXPECT_EQ(staged.report.diff.added.days, 1);
    EXPECT_EQ(staged.report.diff.added.firstDay, core::Day::fromIso("2024-01-16"));
    EXPECT_FALSE(staged.report.diff.isUnchanged());
    // Staging leaves the live entry alone.
    EXPECT_EQ(library().entry("E"), first);

    DataEntry committed = valueOf(library().commit(staged, *client_));
    EXPECT_EQ(committed.created, first.created);
    ASSERT_TRUE(committed.updated);
    EXPECT_EQ(committed.updated->time_since_epoch() % std::chrono::seconds(1), TimePoint::duration::zero());
    EXPECT_FALSE(committed.partialUpdates);
    EXPECT_EQ(committed.fingerprint, staged.report.fingerprint);
    EXPECT_NE(committed.fingerprint, first.fingerprint);
    EXPECT_EQ(committed.lastDate, core::Day::fromIso("2024-01-16"));
    EXPECT_EQ(committed.source, DataSource::csv(newer.string()));
    EXPECT_EQ(library().entry("E"), committed);
    EXPECT_EQ(namesIn(library().entryFolder("E")), (std::vector<std::string>{"library.json", "store"}));
    EXPECT_EQ(library().lastUpdate("E"), staged.report);
    EXPECT_EQ(library().lineage("E"), staged.report.lineage);
    EXPECT_EQ(client_->openStore()->fingerprint, committed.fingerprint);

    // Committing or discarding again: the staged store is gone; the entry keeps its store.
    EXPECT_FALSE(failureOf(library().commit(staged, *client_)).empty());
    EXPECT_EQ(namesIn(library().entryFolder("E")), (std::vector<std::string>{"library.json", "store"}));
    library().discard(staged);
    library().discard(staged);
    EXPECT_EQ(library().entry("E"), committed);
}

TEST_F(DataFlows, APartialCommitIsMarkedAndAFullOneClearsTheMark) {
    imported("E");
    fs::path newer = newerData();
    StagedUpdate staged = valueOf(library().stageUpdate("E", newer, std::nullopt, false, false, *client_));
    staged.partial = true;  // changed after staging: the commit takes the value it has then
    EXPECT_EQ(valueOf(library().commit(staged, *client_)).partialUpdates, std::optional<bool>(true));
    StagedUpdate again = valueOf(library().stageUpdate("E", newer, std::nullopt, false, false, *client_));
    EXPECT_TRUE(again.report.diff.isUnchanged());
    DataEntry full = valueOf(library().commit(again, *client_));
    EXPECT_FALSE(full.partialUpdates);
    EXPECT_EQ(core::readFile(library().entryFolder("E") / "library.json").find("partial_updates"), std::string::npos);
}

TEST_F(DataFlows, CommitsAsANewEntry) {
    DataEntry first = imported("E");
    StagedUpdate staged = valueOf(library().stageUpdate("E", newerData(), std::nullopt, false, false, *client_));
    fs::create_directories(library().entryFolder("Taken"));
    EXPECT_EQ(failureOf(library().commitAsNewEntry(staged, "Taken", *client_)),
              "The data library already has an entry named \u201cTaken\u201d.");
    EXPECT_TRUE(fs::exists(staged.staged));
    DataEntry made = valueOf(library().commitAsNewEntry(staged, "E newer", *client_));
    EXPECT_EQ(made.name, "E newer");
    EXPECT_FALSE(made.updated);
    EXPECT_EQ(made.fingerprint, staged.report.fingerprint);
    EXPECT_EQ(library().entry("E"), first);
    EXPECT_EQ(namesIn(library().entryFolder("E")), (std::vector<std::string>{"library.json", "store"}));
    EXPECT_EQ(library().entry("E newer"), made);
}

TEST_F(DataFlows, ACommitWhoseStagedStoreIsGoneKeepsTheLiveStore) {
    DataEntry first = imported("E");
    const fs::path newer = newerData();
    StagedUpdate staged = valueOf(library().stageUpdate("E", newer, std::nullopt, false, false, *client_));
    library().discard(staged);
    EXPECT_FALSE(failureOf(library().commit(staged, *client_)).empty());
    EXPECT_EQ(namesIn(library().entryFolder("E")), (std::vector<std::string>{"library.json", "store"}));
    EXPECT_EQ(valueOf(client_->open(QString::fromStdString(library().store("E").string()))).fingerprint,
              first.fingerprint);
    // After the entry is deleted, a commit finds no entry and moves nothing.
    StagedUpdate again = valueOf(library().stageUpdate("E", newer, std::nullopt, false, false, *client_));
    fs::remove(library().entryFolder("E") / "library.json");
    EXPECT_EQ(failureOf(library().commit(again, *client_)), "The data library has no entry named \u201cE\u201d.");
    EXPECT_TRUE(fs::exists(again.staged));
}

TEST_F(DataFlows, AnInterruptedCommitsOldStoreIsNeverThrownAway) {
    DataEntry first = imported("E");
    StagedUpdate staged = valueOf(library().stageUpdate("E", newerData(), std::nullopt, false, false, *client_));
    // A commit cut off after moving the live store aside: "store.old" is the only copy.
    fs::rename(library().store("E"), library().entryFolder("E") / "store.old");
    library().discard(staged);
    EXPECT_FALSE(failureOf(library().commit(staged, *client_)).empty());
    EXPECT_EQ(valueOf(client_->open(QString::fromStdString(library().store("E").string()))).fingerprint,
              first.fingerprint);
}

TEST_F(DataFlows, AFailedStagingRemovesTheEarlierStagedStore) {
    imported("E");
    StagedUpdate staged = valueOf(library().stageUpdate("E", newerData(), std::nullopt, false, false, *client_));
    EXPECT_FALSE(failureOf(library().stageUpdate("E", home() / "nothing here", std::nullopt, false, false, *client_)).empty());
    EXPECT_FALSE(fs::exists(staged.staged));
    EXPECT_TRUE(fs::exists(library().store("E")));
}

// A name that is no plain entry name stages nothing and removes nothing: with "" or "." the
// library's own "store.new" (here an entry of that name) would be taken for the staged copy.
TEST_F(DataFlows, StagingRefusesNamesThatAreNoEntryNames) {
    imported("store.new");
    const fs::path inside = library().store("store.new");
    fs::create_directories(home() / "store.new");  // beside the library, for ".."
    for (const std::string name : {"", ".", "..", "a/b"}) {
        EXPECT_EQ(failureOf(library().stageUpdate(name, newerData(), std::nullopt, false, false, *client_)),
                  "The data library has no entry named \u201c" + name + "\u201d.")
            << name;
        fs::remove_all(home() / "newer");
    }
    EXPECT_TRUE(fs::exists(inside));
    EXPECT_TRUE(library().entry("store.new"));
    EXPECT_TRUE(fs::exists(home() / "store.new"));
}

TEST_F(DataFlows, StagesConvertedUpdates) {
    core::ConversionOptions options;
    DataEntry first = valueOf(library().importPerSymbolFiles(fixture("ohlcv-good"), "F", options, *client_)).entry;
    core::ConversionOptions other;
    other.etfs = {"SPY"};
    StagedUpdate staged = valueOf(library().stageUpdate("F", fixture("ohlcv-good"), other, false, false, *client_));
    EXPECT_EQ(staged.source, DataSource::converted(fixture("ohlcv-good").string(), other));
    EXPECT_TRUE(staged.notes.has_value());
    EXPECT_TRUE(namesIn(tmp()).empty());
    EXPECT_EQ(library().entry("F"), first);

    // Vendor tables win over conversion options, which are ignored.
    valueOf(library().importSharadar(fixture("sharadar"), "S", *client_));
    StagedUpdate vendor = valueOf(library().stageUpdate("S", fixture("sharadar"), other, true, false, *client_));
    EXPECT_EQ(vendor.source, DataSource::sharadar(fixture("sharadar").string()));
    EXPECT_TRUE(vendor.report.diff.isUnchanged());
    EXPECT_TRUE(namesIn(tmp()).empty());
}
