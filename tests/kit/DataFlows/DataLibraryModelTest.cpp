// The data library window's model against the real engine: drops and their refusals, imports that
// succeed, fail with a report or are retried, conversions that ask for the date order, staged
// updates, moving entries to the trash and saving the Norgate script.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "../Engine/EngineTestSupport.h"
#include "core/io/Files.h"
#include "kit/Model/DataLibraryModel.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
namespace fs = std::filesystem;

namespace {

// Points into the shared fixtures themselves, so a test that edits its input has to work on
// copyOf() instead.
fs::path modelFixture(const char* name) { return fs::path(QM_FIXTURES_DIR) / "data" / name; }

// Each test gets a fresh home, a real engine client and a model whose trash and save dialog are
// replaced by lambdas. The tests steer those lambdas through trashFails_ and destination_, and
// read back what the model did from changed_ and proposed_.
class LibraryModel : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(tmp_.isValid());
        savedTmp_ = qgetenv("TMPDIR");
        // Set before the client and the model exist, so temporary files that follow TMPDIR land in
        // tmp_ and go away with it.
        qputenv("TMPDIR", tmp_.path().toUtf8());
        client_ = realClient();
        model_ = std::make_unique<DataLibraryModel>(DataLibrary::inHome(home()), *client_, std::nullopt);
        // Collects the name passed with each change notice. Tests compare the whole list, so a
        // missing, extra or repeated notice fails them.
        model_->onChanged = [this](const std::string& name) { changed_.push_back(name); };
        DataLibraryModel::Desktop desktop;
        // Throws before touching the disk, so a failed move leaves the entry's folder where it
        // was. The rename works because the trash lies under the same home as the library.
        desktop.moveToTrash = [this](const fs::path& folder) {
            if (trashFails_) throw std::runtime_error("The trash is full.");
            fs::create_directories(home() / "Trash");
            fs::rename(folder, home() / "Trash" / folder.filename());
        };
        // Stands in for the save dialog: it records the file name offered and answers with
        // destination_, where nullopt means the user cancelled.
        desktop.chooseScriptDestination = [this](const std::string& proposed) {
            proposed_ = proposed;
            return destination_;
        };
        model_->setDesktop(desktop);
    }
    // The model was built on *client_, so it is destroyed before the client is stopped. TMPDIR
    // goes back last, for the tests that follow in this process.
    void TearDown() override {
        model_.reset();
        stop(*client_);
        qputenv("TMPDIR", savedTmp_);
    }
    fs::path home() const { return fs::path(home_.path().toStdString()); }
    DataLibraryModel& model() { return *model_; }
    // Waits for a flow to end and checks that it cleared the busy text, whether it succeeded or
    // failed. A failed ASSERT here leaves only this helper, so the calling test goes on to its
    // next line.
    void finish(const QFuture<void>& flow) {
        ASSERT_TRUE(waitFor(flow));
        EXPECT_EQ(model().busy(), std::nullopt);
    }
    // Creates only the parent, so that the copy itself makes `where`. The last part of `where`
    // matters: importing a folder names the entry after it, so a copy at drops/Prices becomes
    // "Prices".
    fs::path copyOf(const char* name, const fs::path& where) const {
        fs::create_directories(where.parent_path());
        fs::copy(modelFixture(name), where, fs::copy_options::recursive);
        return where;
    }
    // Keeps the order of the model's entries, so comparisons with a list check the order too.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : model_->entries()) out.push_back(e.name);
        return out;
    }

    QTemporaryDir tmp_;
    QByteArray savedTmp_;
    std::unique_ptr<EngineClient> client_;
    std::unique_ptr<DataLibraryModel> model_;
    std::vector<std::string> changed_;
    // While true, the trash lambda throws instead of moving the folder.
    bool trashFails_ = false;
    std::optional<fs::path> destination_;
    std::string proposed_;
};

using Names = std::vector<std::string>;

// Importing the same folder twice makes two entries, the second numbered " 2", and selects the
// newest. A selection that names no entry falls back to the first one on reload.
TEST_F(LibraryModel, ReloadRepairsTheSelection) {
    model().reload();
    EXPECT_TRUE(model().entries().empty());
    EXPECT_EQ(model().selection(), std::nullopt);
    finish(model().importFolder(modelFixture("import-good")));
    finish(model().importFolder(modelFixture("import-good")));
    EXPECT_EQ(names(), (Names{"import-good", "import-good 2"}));
    EXPECT_EQ(model().selection(), std::optional<std::string>("import-good 2"));
    model().setSelection("gone");
    model().reload();
    EXPECT_EQ(model().selection(), std::optional<std::string>("import-good"));
}

TEST_F(LibraryModel, ADropStartsAtOnceAndRefusesTheNextUntilItEnds) {
    fs::path folder = copyOf("import-good", home() / "drops" / "Prices");
    model().reload();
    // take() returns the refusal sentence, or nullopt when the drop is accepted. It doesn't return
    // the flow, which is why lastFlow() is used below to wait for it.
    EXPECT_EQ(model().take(folder, DroppedFolder::importFormat), std::nullopt);
    // Busy before the flow's first wait, so a second drop is already refused.
    EXPECT_EQ(model().busy(), std::optional<std::string>("Importing \u201CPrices\u201D\u2026"));
    EXPECT_EQ(model().take(modelFixture("futures"), DroppedFolder::futures),
              std::optional<std::string>("Finish the import under way first, then drop \u201Cfutures\u201D again."));
    // The refused futures drop must not have opened the convert sheet either.
    EXPECT_EQ(model().conversion(), std::nullopt);
    finish(model().lastFlow());
    EXPECT_EQ(names(), Names{"Prices"});
    EXPECT_EQ(model().selection(), std::optional<std::string>("Prices"));
    EXPECT_EQ(model().failure(), std::nullopt);

    // An open convert sheet refuses drops too; a name already taken is proposed with a number.
    EXPECT_EQ(model().take(folder, DroppedFolder::perSymbol), std::nullopt);
    ASSERT_TRUE(model().conversion());
    EXPECT_EQ(model().conversion()->name, "Prices 2");
    EXPECT_FALSE(model().conversion()->futures);
    // Nothing is running at this point, as the next check shows, so it is the open sheet alone
    // that causes the refusal.
    EXPECT_TRUE(model().take(folder, DroppedFolder::importFormat).has_value());
    EXPECT_EQ(model().busy(), std::nullopt);
}

// Skipped rows are not a failure: the entry is made and selected, and the report lists the issues.
// With nothing to try again, the outcome carries no retry.
TEST_F(LibraryModel, AnImportWithSkippedRowsShowsItsReport) {
    model().reload();
    finish(model().importFolder(modelFixture("import-bad")));
    EXPECT_EQ(names(), Names{"import-bad"});
    EXPECT_EQ(model().selection(), std::optional<std::string>("import-bad"));
    ASSERT_TRUE(model().outcome());
    EXPECT_FALSE(model().outcome()->failed);
    ASSERT_TRUE(model().outcome()->report);
    EXPECT_FALSE(model().outcome()->report->issues.empty());
    EXPECT_EQ(model().outcome()->retry, std::nullopt);
}

TEST_F(LibraryModel, ARefusedImportShowsItsReportAndCanBeTriedAgain) {
    model().reload();
    // Bars of a security securities.csv doesn't list: the engine refuses the folder.
    fs::path folder = copyOf("import-good", home() / "refused" / "Broken");
    // Leaves only the header line, so every id used in the copy's bars is unknown.
    core::writeFileAtomically(folder / "securities.csv", "id,name\n");
    finish(model().importFolder(folder));
    ASSERT_TRUE(model().outcome()) << model().failure().value_or("");
    // A copy, because trying again clears the model's outcome and the old one is still needed for
    // comparison.
    const ImportOutcome first = *model().outcome();
    EXPECT_TRUE(first.failed);
    EXPECT_EQ(first.name, "Broken");
    EXPECT_EQ(first.source, folder);
    ASSERT_TRUE(first.report);
    EXPECT_FALSE(first.report->errors().empty());
    EXPECT_EQ(first.retry, ImportRetry::importFolder(folder));
    EXPECT_TRUE(model().entries().empty());
    EXPECT_EQ(model().selection(), std::nullopt);
    EXPECT_EQ(model().failure(), std::nullopt);

    int outcomes = 0;
    QObject::connect(&model(), &DataLibraryModel::outcomeChanged, [&] { ++outcomes; });
    // The old outcome is cleared inside the call itself, before the flow is waited for, so exactly
    // one signal has been counted by the next line.
    auto again = model().importAgain(*first.retry);
    EXPECT_EQ(outcomes, 1);  // cleared first
    EXPECT_EQ(model().outcome(), std::nullopt);
    finish(again);
    ASSERT_TRUE(model().outcome());
    // The folder is unchanged, so the report is equal to the first; only the new id shows that
    // this is a second outcome and not the old one put back.
    EXPECT_NE(model().outcome()->id, first.id);
    EXPECT_EQ(model().outcome()->report, first.report);
}

// A folder that doesn't exist yields no report to show, so the error goes to failure() and
// outcome() stays empty.
TEST_F(LibraryModel, FailuresWithoutAReportBecomeASentence) {
    model().reload();
    finish(model().importFolder(home() / "no such folder"));
    EXPECT_EQ(model().outcome(), std::nullopt);
    ASSERT_TRUE(model().failure());
    EXPECT_FALSE(model().failure()->empty());
    EXPECT_TRUE(model().entries().empty());
}

TEST_F(LibraryModel, AmbiguousDatesAskForTheOrderThenConvert) {
    model().reload();
    model().beginConversion(modelFixture("ohlcv-ambiguous"), false);
    auto flow = model().convert();
    EXPECT_EQ(model().busy(), std::optional<std::string>("Converting and importing \u201Cohlcv-ambiguous\u201D\u2026"));
    finish(flow);
    // The flow ends without importing: the sheet is still there, now flagged as needing the order,
    // and neither an outcome nor a failure is set. Asking for the order is not an error.
    ASSERT_TRUE(model().conversion());
    EXPECT_TRUE(model().conversion()->needsDateOrder);
    EXPECT_EQ(model().conversion()->dateOrder, core::DateOrder::automatic);
    EXPECT_EQ(model().outcome(), std::nullopt);
    EXPECT_EQ(model().failure(), std::nullopt);
    EXPECT_TRUE(model().entries().empty());

    // Edits a copy and hands it back through setConversion(), as the sheet would after the user
    // picks day, month, year.
    auto setup = *model().conversion();
    setup.dateOrder = core::DateOrder::dmy;
    model().setConversion(setup);
    finish(model().convert());
    EXPECT_EQ(model().conversion(), std::nullopt);
    EXPECT_EQ(names(), Names{"ohlcv-ambiguous"});
    ASSERT_TRUE(model().outcome());  // a conversion always shows its report
    EXPECT_FALSE(model().outcome()->failed);
    ASSERT_TRUE(model().outcome()->conversion);
    EXPECT_FALSE(model().outcome()->conversion->notes.empty());
    // The chosen order is stored with the entry's source, so it is known later without asking
    // again.
    ASSERT_TRUE(model().entries().front().source.options);
    EXPECT_EQ(model().entries().front().source.options->dateOrder, core::DateOrder::dmy);
}

TEST_F(LibraryModel, ARetriedConversionWhoseFilesAreGoneKeepsTheSheetClosed) {
    model().reload();
    // A staged folder of loose files whose original has since gone away unreadably: its source
    // is a folder where a file is expected.
    fs::path staged = home() / "Imported Files" / "XYZ";
    fs::create_directories(staged);
    // Makes a folder, despite the name ending in .csv. The .sources file below lists this path as
    // the original of the staged file.
    fs::create_directories(home() / "orig" / "XYZ.csv");
    core::writeFileAtomically(staged / "XYZ.csv", "Date,Close\n");
    core::writeFileAtomically(staged / ".sources", (home() / "orig" / "XYZ.csv").string() + "\n");
    ConversionSetup setup;
    setup.source = staged;
    setup.name = "XYZ";
    // Checks the premise: copying the files again really throws here, so the failure seen below
    // comes from that step.
    ASSERT_ANY_THROW(LooseFiles::refresh(staged));
    finish(model().importAgain(ImportRetry::conversion(setup)));
    EXPECT_EQ(model().conversion(), std::nullopt);
    ASSERT_TRUE(model().failure());
    EXPECT_TRUE(model().failure()->starts_with(
        "The files of \u201CXYZ\u201D couldn\u2019t be copied again from where they are, so nothing was imported: "));
}

TEST_F(LibraryModel, DeletingMovesTheEntryToTheTrash) {
    model().reload();
    finish(model().importFolder(modelFixture("import-good")));
    finish(model().importFolder(modelFixture("import-good")));
    ASSERT_EQ(model().selection(), std::optional<std::string>("import-good 2"));

    // With the trash failing, the exception's own text becomes the failure, both entries stay and
    // no change notice is sent.
    trashFails_ = true;
    model().deleteEntry(model().entries().back());
    EXPECT_EQ(model().failure(), std::optional<std::string>("The trash is full."));
    EXPECT_EQ(names().size(), 2u);
    EXPECT_TRUE(changed_.empty());

    trashFails_ = false;
    // The last entry is "import-good 2", the selected one, so deleting it also has to move the
    // selection to the entry that remains.
    model().deleteEntry(model().entries().back());
    EXPECT_EQ(names(), Names{"import-good"});
    EXPECT_EQ(model().selection(), std::optional<std::string>("import-good"));
    EXPECT_EQ(changed_, Names{"import-good 2"});
    // The whole entry folder was moved, not just dropped from the list.
    EXPECT_TRUE(fs::exists(home() / "Trash" / "import-good 2" / "library.json"));
}

TEST_F(LibraryModel, TheNorgateScriptIsSavedOverAnOldCopyOnlyWhenTheCopyWorks) {
    fs::path script = home() / "resources" / "norgate_export.py";
    fs::create_directories(script.parent_path());
    core::writeFileAtomically(script, "print('export')\n");

    // The script file is on disk already, but the model hasn't been told its path, so saving
    // fails.
    EXPECT_EQ(model().saveNorgateScript(), std::nullopt);
    EXPECT_EQ(model().failure(), std::optional<std::string>("The Norgate export script is missing from the app."));
    // Cleared so that the check after the cancelled dialog shows that cancelling sets no failure
    // of its own.
    model().setFailure(std::nullopt);
    model().setNorgateScript(script);

    EXPECT_EQ(model().saveNorgateScript(), std::nullopt);  // cancelled
    EXPECT_EQ(proposed_, "norgate_export.py");
    EXPECT_EQ(model().failure(), std::nullopt);

    fs::path shared = home() / "shared";
    fs::create_directories(shared);
    destination_ = shared / "export.py";
    core::writeFileAtomically(*destination_, "old");
    EXPECT_EQ(model().saveNorgateScript(), destination_);
    EXPECT_EQ(core::readFile(*destination_), "print('export')\n");

    // A place that can't be replaced (a folder with the user's files in it) stays as it was.
    destination_ = shared / "taken.py";
    // A folder that isn't empty can't be replaced by a file, which forces the save to fail at its
    // destination.
    fs::create_directories(*destination_);
    core::writeFileAtomically(*destination_ / "keep.txt", "mine");
    EXPECT_EQ(model().saveNorgateScript(), std::nullopt);
    ASSERT_TRUE(model().failure());
    EXPECT_TRUE(model().failure()->starts_with("Couldn\u2019t save the script: "));
    EXPECT_EQ(core::readFile(*destination_ / "keep.txt"), "mine");
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(shared)) left.push_back(e.path().filename().string());
    // A directory iterator gives names in no fixed order, so they are sorted before the
    // comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (Names{"export.py", "taken.py"}));  // no temporary copy left behind
}

TEST_F(LibraryModel, AnUpdateIsStagedThenAppliedOrKeptAsANewEntry) {
    model().reload();
    fs::path source = copyOf("import-good", home() / "src" / "Daily");
    finish(model().importFolder(source));
    // A copy taken before the update, used to prove later that the old entry is untouched and that
    // the new bar counts are larger.
    const DataEntry before = model().entries().front();
    // Adds one newer bar each for ids 10 and 40. The stream is a temporary, so the file is flushed
    // and closed at the end of this statement, before the update reads it.
    std::ofstream(source / "bars.csv", std::ios::app)
        << "10,2024-01-16,105,106,104,105.5,100000\n40,2024-01-16,21,21.5,20.5,21,120000\n";

    // Without a folder given, the update reads the entry's own recorded source, here src/Daily.
    auto flow = model().beginUpdate(before, std::nullopt, std::nullopt);
    EXPECT_EQ(model().busy(), std::optional<std::string>("Reading \u201CDaily\u201D to update \u201CDaily\u201D\u2026"));
    finish(flow);
    ASSERT_TRUE(model().pendingUpdate());
    // A staged update that awaits a decision refuses drops, just as an open convert sheet does.
    EXPECT_EQ(model().refusal("x").has_value(), true);
    auto apply = model().applyUpdateAsNewEntry();
    EXPECT_EQ(model().pendingUpdate(), std::nullopt);  // the sheet goes at once
    finish(apply);
    EXPECT_EQ(names(), (Names{"Daily", "Daily 2"}));
    EXPECT_EQ(model().selection(), std::optional<std::string>("Daily 2"));
    EXPECT_EQ(model().entries().front(), before);  // the old entry is unchanged
    EXPECT_GT(model().entries().back().bars, before.bars);
    // A new entry changes no existing one, so no change notice is sent; applying the update in
    // place below does send one.
    EXPECT_TRUE(changed_.empty());

    finish(model().beginUpdate(before, std::nullopt, std::nullopt));
    ASSERT_TRUE(model().pendingUpdate());
    finish(model().applyUpdate());
    EXPECT_EQ(changed_, Names{"Daily"});
    EXPECT_EQ(model().selection(), std::optional<std::string>("Daily"));
    EXPECT_GT(model().entries().front().bars, before.bars);
    // The staged store sits in the entry's folder as store.new until the update is settled, and
    // must not outlive it.
    EXPECT_FALSE(fs::exists(DataLibrary::inHome(home()).entryFolder("Daily") / "store.new"));

    // Only remembering another folder as the source leaves the data and drops the staged store.
    fs::path other = copyOf("import-good", home() / "src" / "Other");
    finish(model().beginUpdate(model().entries().front(), other, std::nullopt));
    ASSERT_TRUE(model().pendingUpdate());
    const auto bars = model().entries().front().bars;
    // Returns no flow to wait for: the new source is in place when the call returns. The bar count
    // stays, yet a second notice for "Daily" is sent.
    model().useUpdateSource();
    EXPECT_EQ(model().entries().front().source, DataSource::csv(other.string()));
    EXPECT_EQ(model().entries().front().bars, bars);
    EXPECT_EQ(changed_, (Names{"Daily", "Daily"}));
    EXPECT_FALSE(fs::exists(DataLibrary::inHome(home()).entryFolder("Daily") / "store.new"));
}

TEST_F(LibraryModel, UpdatesThatCannotStartSaySo) {
    model().reload();
    // The entries in this test are built by hand and never added to the library; beginUpdate()
    // works from the entry it is given.
    DataEntry synthetic;
    synthetic.name = "Sample";
    synthetic.source = DataSource::synthetic(core::SynthPreset::sample);
    finish(model().beginUpdate(synthetic, std::nullopt, std::nullopt));
    EXPECT_EQ(model().failure(),
              std::optional<std::string>("\u201CSample\u201D is generated sample data, so there is nothing to update it from."));

    DataEntry moved;
    moved.name = "Moved";
    moved.source = DataSource::csv((home() / "gone").string());
    finish(model().beginUpdate(moved, std::nullopt, std::nullopt));
    ASSERT_TRUE(model().failure());
    // Only the start and end are compared, because the sentence has the folder's path in the
    // middle and that differs from run to run.
    EXPECT_TRUE(model().failure()->starts_with("The folder \u201CMoved\u201D came from, "));
    EXPECT_TRUE(model().failure()->ends_with(
        ", isn\u2019t there any more. Choose Update from Folder\u2026 to update it from another."));
    EXPECT_EQ(model().pendingUpdate(), std::nullopt);

    // A converted entry without recorded options brings up the convert sheet for the update.
    DataEntry converted;
    converted.name = "Files";
    converted.source = DataSource::converted(modelFixture("ohlcv-good").string(), std::nullopt);
    finish(model().beginUpdate(converted, std::nullopt, true));
    ASSERT_TRUE(model().conversion());
    // The sheet remembers which entry it updates and keeps that entry's name, instead of proposing
    // a new one as it does for a drop.
    EXPECT_EQ(model().conversion()->updating, std::optional<std::string>("Files"));
    EXPECT_EQ(model().conversion()->name, "Files");
    EXPECT_EQ(model().conversion()->source, modelFixture("ohlcv-good"));
}

}  // namespace
