// The note being written on one run: what a save writes into "library.json", what it leaves alone,
// and how the edited text follows the stored note.
#include <gtest/gtest.h>

#include "kit/History/RunNoteDraft.h"
#include "support/ScratchDir.h"

using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// Gives a test a scratch project folder with one empty run folder in it. The run folder is made in
// the constructor body, after view_ has been built, so reload() has to follow it.
class RunNote : public ::testing::Test {
protected:
    RunNote() {
        fs::create_directories(runDir());
        view_.reload();
    }
    fs::path runDir() const { return dir_.path() / "runs" / "2026-03-01 101500 rsi2"; }
    RunEntry run() const { return entryForFolder<RunEntry>(runDir()); }
    std::string name() const { return runDir().filename().string(); }
    // Loads the library from disk again instead of asking view_, so a check sees what was written
    // and not what is held in memory.
    std::optional<std::string> storedNote() const { return RunLibrary::load(dir_.path()).marks(name()).note; }

    // Declared before view_, which is built from its path; swapping the two would read the path of
    // a folder not yet constructed.
    qm::test::ScratchDir dir_{"runnote"};
    RunsViewState view_{dir_.path()};
};

TEST_F(RunNote, SavesTheTrimmedTextAndWritesNothingWhenOnlyEndSpacesDiffer) {
    RunNoteDraft d(run(), view_);
    EXPECT_EQ(d.draft(), "");
    d.setDraft("  Lower entry level.\n");
    EXPECT_TRUE(d.save());
    EXPECT_EQ(storedNote(), "Lower entry level.");
    const auto written = fs::last_write_time(dir_.path() / "library.json");
    // Trims to the text already stored, so save() returns false and the file keeps its write time.
    d.setDraft("Lower entry level.   \n\n");
    EXPECT_FALSE(d.save());
    EXPECT_EQ(fs::last_write_time(dir_.path() / "library.json"), written);
}

TEST_F(RunNote, BlankTextRemovesTheNoteAndAnEntryWithNothingElse) {
    view_.mark([&](RunLibrary& l) {
        l.setNote("old", name());
        // A second run's marks show that removing one note leaves the rest of the library in
        // place.
        l.setNote("kept", "other");
        l.addTag("keep", {"other"});
    });
    RunNoteDraft d(run(), view_);
    EXPECT_EQ(d.draft(), "old");
    d.setDraft(" \n\t ");
    EXPECT_TRUE(d.save());
    const RunLibrary lib = RunLibrary::load(dir_.path());
    EXPECT_EQ(lib.runs.count(name()), 0u);
    EXPECT_EQ(lib.marks("other").note, "kept");

    // A flagged run keeps its entry without the note.
    view_.mark([&](RunLibrary& l) {
        l.setFlag(true, {name()});
        l.setNote("again", name());
    });
    RunNoteDraft d2(run(), view_);
    d2.setDraft("");
    d2.save();
    EXPECT_TRUE(RunLibrary::load(dir_.path()).marks(name()).flagged);
    EXPECT_EQ(storedNote(), std::nullopt);
}

TEST_F(RunNote, WritesNoMarksForARunWhoseFolderIsGone) {
    RunNoteDraft d(run(), view_);
    // The draft was made while the folder existed, so save() itself has to notice that it is gone.
    fs::remove_all(runDir());
    d.setDraft("gone meanwhile");
    EXPECT_FALSE(d.save());
    EXPECT_FALSE(fs::exists(dir_.path() / "library.json"));
    EXPECT_TRUE(view_.library().runs.empty());
}

TEST_F(RunNote, FollowsTheStoredNoteOnlyWhileNotFocused) {
    RunNoteDraft d(run(), view_);
    view_.mark([&](RunLibrary& l) { l.setNote("from the table", name()); });
    EXPECT_TRUE(d.followStored());
    EXPECT_EQ(d.draft(), "from the table");

    d.setFocused(true);
    d.setDraft("typing");
    view_.mark([&](RunLibrary& l) { l.setNote("elsewhere", name()); });
    EXPECT_FALSE(d.followStored());
    EXPECT_EQ(d.draft(), "typing");

    // Leaving the field saves at once; the shown text becomes the stored, trimmed note.
    d.setDraft("typed here   ");
    // Losing focus is what saves here; the test makes no call to save().
    d.setFocused(false);
    EXPECT_EQ(storedNote(), "typed here");
    EXPECT_TRUE(d.followStored());
    EXPECT_EQ(d.draft(), "typed here");
}

TEST_F(RunNote, AFailedWriteKeepsTheEditedTextAndReportsTheProblem) {
    RunNoteDraft d(run(), view_);
    // A folder where the file goes makes the atomic write fail.
    fs::create_directories(dir_.path() / "library.json" / "x");
    d.setDraft("not saved");
    d.save();
    ASSERT_TRUE(view_.problem().has_value());
    // rfind with position 0 tests for a prefix; the reason after the colon is left open.
    EXPECT_EQ(view_.problem()->rfind("library.json can\u2019t be saved: ", 0), 0u) << *view_.problem();
    EXPECT_EQ(d.draft(), "not saved");
    EXPECT_EQ(d.stored(), "");
}

}  // namespace
