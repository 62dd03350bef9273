// Edits whose file can't be written: one more try before the window goes, a copy kept in the home
// folder, and that copy offered back — and saved — when the project opens again. The project
// folder is made unwritable with the file system's immutable flag, as a read-only disk would be.
#include "EditorFlowsSupport.h"
#include "core/io/Files.h"
#include "kit/Support/UnsavedGuard.h"
#include "support/ImmutableFolder.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

// Types into a script of a sample project whose folder has been locked, so that the editor's own
// save fails, and follows the text from there. The first test takes it through the failed last
// try, a recovery copy, closing and reopening; the second unlocks the folder and tries again with
// two texts pending. Both open the project and attach the editor before locking, and pump the
// event loop until the editor reports its problem. The last test needs no project: it checks the
// words of the question alone.
class UnsavedEditsTest : public ProjectFlowTest {
protected:
    // The surface gets a raw pointer to the editor and the editor is handed one to the surface.
    // Both objects live on the heap, so returning or moving this struct moves only the owners and
    // the pointers stay good.
    struct Opened {
        ProjectModel* model;
        std::unique_ptr<ScriptEditor> editor;
        std::unique_ptr<PlainSurface> surface;
    };
    Opened attach(ProjectModel& m, const std::string& name = "rsi2_pullback") {
        Opened o{&m, std::make_unique<ScriptEditor>(script(m, name), editorModels(m)), std::make_unique<PlainSurface>()};
        // Cut to a tenth of a second because the tests wait at most 5 s for a save to go through
        // or fail.
        o.editor->saveDelay = std::chrono::milliseconds(100);
        o.surface->editor = o.editor.get();
        o.editor->attach(o.surface.get());
        return o;
    }
};

TEST_F(UnsavedEditsTest, EditsThatCantBeWrittenAreKeptAndComeBackWhenTheProjectOpensAgain) {
    const fs::path folder = freshFolder();
    ProjectModel& first = openSample(folder);
    Opened o = attach(first);
    const std::string before = core::readFile(o.editor->script().url);

    // Locked only now, after the project was opened and the old text read. Without a lock that
    // holds, the save would succeed and the wait for a save problem would run out, hence the skip.
    qmtest::ImmutableFolder locked(folder);
    if (!locked.holds()) GTEST_SKIP() << "the file system can't make a folder unwritable";
    o.surface->type(0, "// typed before quitting\n");
    const std::string typed = o.surface->content.toStdString();
    ASSERT_TRUE(spinUntil([&] { return o.editor->saveProblem().has_value(); }, 5000));
    EXPECT_EQ(*o.editor->saveProblem(),
              "The file \u201crsi2_pullback.qlm\u201d couldn\u2019t be saved: Operation not permitted.");

    // The last try fails too, and says why; a copy is kept in the home folder.
    const auto failed = first.unsaved().saveUnsavedText();
    // The result lists the scripts that still could not be written, so an empty one means that all
    // went well.
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0], (UnsavedScript{"rsi2_pullback.qlm", "Operation not permitted"}));
    // The copy goes to the home folder, outside the locked one, which is why it can be written
    // while the script itself can't.
    const fs::path copy = first.unsaved().keepRecoveryCopy("rsi2_pullback.qlm");
    EXPECT_EQ(copy, ScriptRecovery::folder(home(), folder) / "rsi2_pullback.qlm");
    EXPECT_EQ(core::readFile(copy), typed);
    const auto q = UnsavedGuard::question(failed[0].relativePath, failed[0].reason, true, copy, std::nullopt);
    EXPECT_EQ(q.message,
              "The changes to \u201crsi2_pullback.qlm\u201d couldn\u2019t be saved: Operation not permitted. Quit anyway?");
    EXPECT_NE(q.informative.find(copy.string()), std::string::npos);

    // The window goes with the folder still locked: the file keeps its old text.
    o.editor->close();
    o.editor.reset();
    close(first);
    // Released only once the editor and the project are gone. Earlier, a late save could still
    // write the typed text, and the comparison with the old text would no longer show that closing
    // left the file alone.
    locked.release();
    EXPECT_EQ(core::readFile(folder / "rsi2_pullback.qlm"), before);

    // Opened again, the project offers the copy; taken back, it is shown and saved.
    ProjectModel& again = open(folder);
    started(again);
    const auto kept = again.unsaved().recoveredScripts();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].relativePath, "rsi2_pullback.qlm");
    EXPECT_EQ(kept[0].text, typed);
    // A false result means the copy was taken back: the script is then selected, nothing is
    // offered any more and the recovery folder is removed.
    EXPECT_FALSE(again.unsaved().restoreRecovered(kept[0]));
    EXPECT_EQ(again.selection(), SidebarItem::script("rsi2_pullback.qlm"));
    EXPECT_TRUE(again.unsaved().recoveredScripts().empty());
    EXPECT_FALSE(fs::exists(ScriptRecovery::folder(home(), folder)));
    Opened shown = attach(again);
    EXPECT_EQ(shown.surface->content.toStdString(), typed);
    // Polled, because the restored text may reach the file only after the new editor has shown it.
    ASSERT_TRUE(spinUntil([&] { return core::readFile(folder / "rsi2_pullback.qlm") == typed; }, 5000));
    EXPECT_TRUE(again.unsaved().unsavedText().empty());
}

TEST_F(UnsavedEditsTest, TheLastTryWritesEveryPendingTextOnceTheFolderTakesItAgain) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    Opened o = attach(m);
    qmtest::ImmutableFolder locked(folder);
    if (!locked.holds()) GTEST_SKIP() << "the file system can't make a folder unwritable";
    o.surface->type(0, "// shown\n");
    // Another script's text left pending by an editor that closed without saving it.
    const ScriptFile other = script(m, "ma_trend");
    const std::string otherText = "// not shown\n" + core::readFile(other.url);
    // Pending texts are kept by relative path, so this one counts although no editor shows it.
    // Together with the typed one it makes the two failures expected below.
    m.unsaved().setUnsavedText(other.relativePath, otherText);
    ASSERT_TRUE(spinUntil([&] { return o.editor->saveProblem().has_value(); }, 5000));
    EXPECT_EQ(m.unsaved().saveUnsavedText().size(), 2u);

    locked.release();
    EXPECT_TRUE(m.unsaved().saveUnsavedText().empty());
    EXPECT_TRUE(m.unsaved().unsavedText().empty());
    // Saving through the project also clears the problem the open editor was reporting.
    EXPECT_FALSE(o.editor->saveProblem());
    EXPECT_EQ(core::readFile(o.editor->script().url), o.surface->content.toStdString());
    EXPECT_EQ(core::readFile(other.url), otherText);
    // No copy was asked for in this test, so there is nothing to offer.
    EXPECT_TRUE(m.unsaved().recoveredScripts().empty());
}

TEST(UnsavedGuardWords, TheQuestionNamesTheFileTheReasonAndTheCopy) {
    struct Case {
        bool quitting;
        std::optional<std::filesystem::path> copy;
        std::optional<std::string> copyProblem;
        std::string message, informativeStart, goAhead;
    };
    const Case cases[] = {
        {true, std::filesystem::path("/h/Recovered/P-1/a/b.qlm"), std::nullopt,
         "The changes to \u201cb.qlm\u201d couldn\u2019t be saved: No space left on device. Quit anyway?",
         "A copy is kept in /h/Recovered/P-1/a/b.qlm,", "Quit Anyway"},
        {false, std::nullopt, std::string("Read-only file system"),
         "The changes to \u201cb.qlm\u201d couldn\u2019t be saved: No space left on device. Close anyway?",
         "No copy could be kept either: Read-only file system. Save the text somewhere else", "Close Anyway"},
    };
    for (const auto& c : cases) {
        // The path "a/b.qlm" appears in the message as "b.qlm" only. The reason comes with its
        // full stop here and without one in the first test, and both times the message has exactly
        // one.
        const auto q = UnsavedGuard::question("a/b.qlm", "No space left on device.", c.quitting, c.copy, c.copyProblem);
        EXPECT_EQ(q.message, c.message);
        // rfind with position 0 can match only at the start, so this checks the beginning and
        // leaves the rest of the text free.
        EXPECT_EQ(q.informative.rfind(c.informativeStart, 0), 0u) << q.informative;
        ASSERT_EQ(q.buttons.size(), 3u);
        EXPECT_EQ(q.buttons[UnsavedGuard::saveElsewhere], "Save Elsewhere\u2026");
        EXPECT_EQ(q.buttons[UnsavedGuard::goAhead], c.goAhead);
        EXPECT_EQ(q.buttons[UnsavedGuard::cancel], "Cancel");
    }
}

}  // namespace
