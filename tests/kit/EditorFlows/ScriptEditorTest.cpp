// The script editor's controller on the sample project with the real engine: checks after a pause
// in typing, stale answers dropped, unsaved text in the project, autosave, changes on disk, a file
// the user may not write, fixes and issue jumps.
#include <sys/mount.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <fstream>

#include "EditorFlowsSupport.h"
#include "core/io/Files.h"
#include "kit/Editor/ScriptFiles.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectScripts.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectScriptChecks.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

class ScriptEditorTest : public ProjectFlowTest {
protected:
    struct Opened {
        ProjectModel* model;
        std::unique_ptr<ScriptEditor> editor;
        std::unique_ptr<PlainSurface> surface;
    };
    Opened openEditor(const std::string& name = "rsi2_pullback") {
        ProjectModel& m = openSample(freshFolder());
        Opened o{&m, std::make_unique<ScriptEditor>(script(m, name), editorModels(m)), std::make_unique<PlainSurface>()};
        o.editor->checkDelay = std::chrono::milliseconds(50);
        o.editor->saveDelay = std::chrono::milliseconds(150);
        o.surface->editor = o.editor.get();
        o.editor->attach(o.surface.get());
        return o;
    }
    static bool checked(ScriptEditor& e, const QString& text) {
        return spinUntil([&] { return e.check() && e.surface()->text() == text && e.text() == text; }, 30000) &&
               spinUntil([&] { return e.surface()->text() == text; });
    }
    static std::string disk(const ScriptFile& s) { return core::readFile(s.url); }
};

TEST_F(ScriptEditorTest, OpensChecksAndFollowsTheCaret) {
    Opened o = openEditor();
    ScriptEditor& e = *o.editor;
    EXPECT_EQ(o.model->activeEditor()->script(), "rsi2_pullback.qlm");
    EXPECT_FALSE(e.check());
    ASSERT_TRUE(spinUntil([&] { return e.check().has_value(); }));
    EXPECT_TRUE(e.issues().empty());
    EXPECT_EQ(e.strategy(), "RSI(2) pullback");
    EXPECT_EQ(o.model->scriptChecks().checks().at("rsi2_pullback.qlm"), *e.check());
    EXPECT_EQ(e.cursor(), (TextPosition{1, 1}));
    // The caret on "rsi2" of line 10 shows every use of the binding.
    const qsizetype at = o.surface->content.indexOf("rsi2 < entry_level");
    o.surface->select({at + 1, 0});
    e.selectionDidChange();
    EXPECT_EQ(e.cursor().line, 10);
    EXPECT_EQ(o.surface->occurrences.size(), 4u);
}

// The check reads the open data's names: a script checked while no data is open is checked again
// once its data opens, and the ticker that data lacks is then flagged with nothing typed.
TEST_F(ScriptEditorTest, TheDataOpeningChecksTheScriptAgain) {
    const fs::path folder = freshFolder();
    Project project = makeSample(folder);
    ASSERT_TRUE(project.file.data);
    const std::string data = *project.file.data;
    project.file.data = "Not in the library";
    project.save();
    const std::string source = core::readFile(folder / "rsi2_pullback.qlm");
    const std::string flagged = "close(\"ZZQX\") > 0 and close > trend";
    std::string text = source;
    const auto at = text.find("close > trend");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string("close > trend").size(), flagged);
    core::writeFileAtomically(folder / "rsi2_pullback.qlm", text);

    ProjectModel& m = open(folder);
    started(m);
    ASSERT_FALSE(m.projectData().openData().has_value());
    ScriptEditor e(script(m, "rsi2_pullback"), editorModels(m));
    e.checkDelay = std::chrono::milliseconds(50);
    PlainSurface surface;
    surface.editor = &e;
    e.attach(&surface);
    ASSERT_TRUE(spinUntil([&] { return e.check().has_value(); }, 30000));
    const auto unknownTicker = [&] {
        return std::count_if(e.issues().begin(), e.issues().end(),
                             [](const EditorIssue& i) { return i.diagnostic.code == "UNKNOWN_TICKER"; });
    };
    EXPECT_EQ(unknownTicker(), 0) << "with no data open no ticker is unknown";

    auto using_ = m.projectData().useData(data);
    ASSERT_TRUE(spinUntil([&] { return using_.isFinished() && m.projectData().openData().has_value(); }, 120000));
    EXPECT_TRUE(spinUntil([&] { return unknownTicker() == 1; }, 30000)) << "the script wasn't checked against the data opened";
    EXPECT_EQ(surface.content.toStdString(), text);
}

TEST_F(ScriptEditorTest, AMisspeltNameIsUnderlinedFixedAndFixedAgainAfterUndo) {
    Opened o = openEditor();
    ScriptEditor& e = *o.editor;
    PlainSurface& s = *o.surface;
    ASSERT_TRUE(spinUntil([&] { return e.check().has_value(); }));
    const qsizetype at = s.content.indexOf("close > trend");
    s.type(at, "clsoe + 0 + ");  // "clsoe + 0 + close > trend"
    EXPECT_EQ(o.model->unsaved().unsavedText().count("rsi2_pullback.qlm"), 1u);
    ASSERT_TRUE(spinUntil([&] { return !e.issues().empty(); }));
    ASSERT_EQ(e.errorCount(), 1);
    const EditorIssue issue = e.issues().front();
    EXPECT_EQ(issue.diagnostic.message, "unknown name `clsoe`; did you mean `close`?");
    EXPECT_EQ(s.content.mid(issue.range.location, issue.range.length), "clsoe");
    // The engine's line and column are the editing model's position of the issue's start.
    EXPECT_EQ(SourceText::position(issue.range.location, s.content),
              (TextPosition{issue.diagnostic.span.line, issue.diagnostic.span.col}));
    EXPECT_EQ(s.shown, e.issues());
    EXPECT_EQ(e.problems(issue.range.location).size(), 1u);
    EXPECT_TRUE(e.problems(issue.range.location + 40).empty());

    // Revealing the issue (a click on its row) gives the text the keyboard, selects the issue and
    // marks it briefly so the eye finds it.
    s.focused = false;
    s.sel = {0, 0};
    e.reveal(issue, false);
    EXPECT_TRUE(s.focused) << "the text did not take the keyboard";
    EXPECT_EQ(s.sel, issue.range);
    EXPECT_EQ(s.indicated, std::vector<TextRange>{issue.range});

    s.focused = false;
    ASSERT_TRUE(e.applyFix(issue));
    EXPECT_EQ(s.undoSteps.back().name, "Fix");
    EXPECT_TRUE(s.focused) << "the text did not take the keyboard";
    EXPECT_TRUE(s.content.contains("close + 0 + close > trend"));
    // Until the next check the old issues belong to another text: nothing more to fix.
    EXPECT_TRUE(e.fixes().empty());
    EXPECT_TRUE(e.problems(issue.range.location).empty());
    s.undo();
    ASSERT_TRUE(spinUntil([&] { return e.errorCount() == 1 && !e.fixes().empty(); }));
    s.focused = false;
    ASSERT_TRUE(e.applyAllFixes());
    EXPECT_EQ(s.undoSteps.back().name, "Fix All Issues");
    EXPECT_TRUE(s.focused);
    ASSERT_TRUE(spinUntil([&] { return e.check() && e.issues().empty() && e.text() == s.content; }));
}

TEST_F(ScriptEditorTest, AStaleAnswerIsDroppedAndOnlyTheLastPauseIsChecked) {
    Opened o = openEditor();
    ScriptEditor& e = *o.editor;
    PlainSurface& s = *o.surface;
    e.checkDelay = std::chrono::milliseconds(300);
    ASSERT_TRUE(spinUntil([&] { return e.check().has_value(); }));
    const qsizetype at = s.content.indexOf("close > trend");
    // Three characters 0.1 s apart: one check, for the text after the last of them.
    for (const char* c : {"x", "y", "z"}) {
        s.type(at, c);
        spinUntil([] { return false; }, 100);
    }
    EXPECT_TRUE(e.issues().empty());  // no check has been answered for the typed text yet
    ASSERT_TRUE(spinUntil([&] { return !e.issues().empty(); }));
    EXPECT_TRUE(e.issues().front().diagnostic.message.find("zyxclose") != std::string::npos)
        << e.issues().front().diagnostic.message;
    // Typing and deleting again leaves no unsaved text behind.
    s.undoSteps.clear();
    s.content.remove(at, 3);
    e.textDidChange();
    e.save(false);
    s.type(at, "q");
    s.content.remove(at, 1);
    e.textDidChange();
    EXPECT_EQ(o.model->unsaved().unsavedText().count("rsi2_pullback.qlm"), 0u);
}

TEST_F(ScriptEditorTest, SavesASecondAfterTheLastChangeKeepingTheFilesMode) {
    Opened o = openEditor();
    ScriptEditor& e = *o.editor;
    PlainSurface& s = *o.surface;
    const ScriptFile& sf = e.script();
    ::chmod(sf.url.c_str(), 0600);
    const std::string before = disk(sf);
    s.type(0, "// edited\n");
    EXPECT_EQ(disk(sf), before);  // nothing yet
    ASSERT_TRUE(spinUntil([&] { return disk(sf) != before; }, 5000));
    EXPECT_EQ(disk(sf), "// edited\n" + before);
    EXPECT_EQ(o.model->unsaved().unsavedText().count(sf.relativePath), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(sf.url.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ScriptEditorTest, AReadOnlyFileShowsItsSaveProblemAndStaysAsItWas) {
    Opened o = openEditor();
    ScriptEditor& e = *o.editor;
    PlainSurface& s = *o.surface;
    const ScriptFile& sf = e.script();
    const std::string before = disk(sf);
    ::chmod(sf.url.c_str(), 0444);
    s.type(0, "// edited\n");
    e.save(false);
    ASSERT_TRUE(e.saveProblem());
    EXPECT_EQ(*e.saveProblem(),
              "The file \u201crsi2_pullback.qlm\u201d couldn\u2019t be saved because you don\u2019t have permission.");
    EXPECT_EQ(disk(sf), before);
    struct stat st {};
    ASSERT_EQ(::stat(sf.url.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(o.model->unsaved().unsavedText().count(sf.relativePath), 1u);
    // Writable again: the next save goes through and clears the problem.
    ::chmod(sf.url.c_str(), 0644);
    e.save(false);
    EXPECT_FALSE(e.saveProblem());
    EXPECT_EQ(disk(sf), "// edited\n" + before);
}

// A file whose own permissions allow writing, on a disk mounted read-only: the message names the
// read-only file system, not a permission the user could change. Mounting needs the superuser.
TEST(ScriptSave, AReadOnlyFileSystemIsNamedAsSuch) {
    QTemporaryDir dir;
    const std::string mountPoint = dir.path().toStdString() + "/disk";
    std::filesystem::create_directory(mountPoint);
    if (::mount("none", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "can't mount a file system here";
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountPoint};
    const std::filesystem::path file = mountPoint + "/trend.qlm";
    std::ofstream(file) << "// mine\n";
    ::chmod(file.c_str(), 0644);
    ASSERT_EQ(::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    try {
        saveScriptText(file, "// edited\n");
        ADD_FAILURE() << "expected a save error";
    } catch (const ScriptSaveError& e) {
        EXPECT_STREQ(e.what(), "The file \u201ctrend.qlm\u201d couldn\u2019t be saved: Read-only file system.");
        EXPECT_EQ(e.reason(), "Read-only file system");
    }
    EXPECT_EQ(core::readFile(file), "// mine\n");
}

TEST_F(ScriptEditorTest, SavesThroughALinkToItsTarget) {
    Opened o = openEditor();
    ScriptEditor& e = *o.editor;
    const ScriptFile& sf = e.script();
    const fs::path target = sf.url.parent_path() / "elsewhere.txt";
    fs::rename(sf.url, target);
    fs::create_symlink(target.filename(), sf.url);
    o.surface->type(0, "// edited\n");
    e.save(false);
    EXPECT_FALSE(e.saveProblem());
    EXPECT_TRUE(fs::is_symlink(sf.url));
    EXPECT_TRUE(disk(sf).starts_with("// edited\n"));
}

TEST_F(ScriptEditorTest, DiskChangesAreTakenWhenCleanAndAskedAboutWhenEdited) {
    Opened o = openEditor();
    ScriptEditor& e = *o.editor;
    PlainSurface& s = *o.surface;
    const ScriptFile& sf = e.script();
    const QString original = s.content;
    // Clean: the disk version is taken, as an undoable change.
    core::writeFileAtomically(sf.url, "// from elsewhere\n" + original.toStdString());
    e.appDidBecomeActive();
    EXPECT_TRUE(s.content.startsWith("// from elsewhere\n"));
    EXPECT_FALSE(e.changedOnDisk());
    EXPECT_EQ(o.model->unsaved().unsavedText().count(sf.relativePath), 0u);
    s.undo();
    EXPECT_EQ(s.content, original);
    e.save(false);  // Undo made the old text pending; save it so the next step starts clean
    ASSERT_EQ(disk(sf), original.toStdString());

    // Edited: the editor keeps its text and stops saving until the user chooses.
    s.type(0, "// mine\n");
    core::writeFileAtomically(sf.url, "// theirs\n" + original.toStdString());
    o.model->activeEditor()->checkDisk();
    EXPECT_TRUE(e.changedOnDisk());
    EXPECT_TRUE(s.content.startsWith("// mine\n"));
    e.save(false);
    EXPECT_TRUE(disk(sf).starts_with("// theirs\n"));
    // Use Disk Version: theirs shown, mine back with Undo.
    e.useDiskVersion();
    EXPECT_FALSE(e.changedOnDisk());
    EXPECT_TRUE(s.content.startsWith("// theirs\n"));
    s.undo();
    EXPECT_TRUE(s.content.startsWith("// mine\n"));
    // Another conflict, resolved by keeping mine: written over theirs.
    core::writeFileAtomically(sf.url, "// third\n" + original.toStdString());
    e.checkDisk();
    ASSERT_TRUE(e.changedOnDisk());
    e.setChangedOnDisk(false);
    e.save(true);
    EXPECT_TRUE(disk(sf).starts_with("// mine\n"));
    EXPECT_EQ(o.model->unsaved().unsavedText().count(sf.relativePath), 0u);
}

// Quitting (or closing the window) while the disk-change bar is up: the last save refuses and
// says why, so the window asks; at termination and close the other program's file stays and the
// window's text is kept as a copy that the project offers back when it opens again. The same holds
// when the other program wrote just before the quit, before the folder's watch told the editor:
// the last save looks at the disk itself.
TEST_F(ScriptEditorTest, QuittingWithTheDiskChangeBarUpKeepsBothVersions) {
    for (const bool barUp : {true, false}) {
        SCOPED_TRACE(barUp ? "the bar is up" : "the change is not yet seen");
        Opened o = openEditor();
        ScriptEditor& e = *o.editor;
        PlainSurface& s = *o.surface;
        const ScriptFile& sf = e.script();
        const std::string original = disk(sf);
        s.type(0, "// mine\n");
        core::writeFileAtomically(sf.url, "// theirs\n" + original);
        if (barUp) e.checkDisk();
        ASSERT_EQ(e.changedOnDisk(), barUp);

        const auto failed = o.model->unsaved().saveUnsavedText();
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].relativePath, sf.relativePath);
        EXPECT_EQ(failed[0].reason, ScriptEditor::changedOnDiskReason);
        EXPECT_EQ(disk(sf), "// theirs\n" + original);
        EXPECT_TRUE(e.changedOnDisk());

        e.appWillTerminate();
        e.close();
        EXPECT_EQ(disk(sf), "// theirs\n" + original);
        const auto copies = o.model->unsaved().recoveredScripts();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].relativePath, sf.relativePath);
        EXPECT_EQ(copies[0].text, "// mine\n" + original);
    }
}

// The window may make a second editor of the script it shows before the first has gone: the first
// stands down, so neither its close nor its end at termination writes over a file whose change on
// disk only the second was told of and asked about.
TEST_F(ScriptEditorTest, AnOlderEditorOfTheSameScriptNeverWritesOverTheNewerOnesChoice) {
    Opened o = openEditor();
    ScriptEditor newer(o.editor->script(), editorModels(*o.model));
    PlainSurface surface;
    surface.editor = &newer;
    newer.attach(&surface);
    const ScriptFile& sf = newer.script();
    const std::string original = disk(sf);
    surface.type(0, "// mine\n");
    core::writeFileAtomically(sf.url, "// theirs\n" + original);
    o.model->activeEditor()->checkDisk();
    ASSERT_TRUE(newer.changedOnDisk());
    const auto failed = o.model->unsaved().saveUnsavedText();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].reason, ScriptEditor::changedOnDiskReason);

    o.editor->appWillTerminate();
    o.editor->close();
    EXPECT_EQ(disk(sf), "// theirs\n" + original) << "the older editor wrote over the other program's version";
    newer.appWillTerminate();
    newer.close();
    EXPECT_EQ(disk(sf), "// theirs\n" + original);
    const auto copies = o.model->unsaved().recoveredScripts();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].text, "// mine\n" + original);
}

// Another program renames the shown script before the editor has written what was just typed:
// the typing goes with the file to its new name, and the old file does not come back. Were the
// file that came another script, the typing would stay with the one shown.
TEST_F(ScriptEditorTest, EditsNotYetWrittenFollowTheFileRenamedByAnotherProgram) {
    for (const bool sameText : {true, false}) {
        SCOPED_TRACE(sameText ? "renamed" : "another script came");
        Opened o = openEditor();
        ProjectModel& m = *o.model;
        ScriptEditor& e = *o.editor;
        const ScriptFile old = e.script();
        const std::string original = disk(old);
        o.surface->type(0, "// mine\n");
        const fs::path moved = old.url.parent_path() / "renamed_elsewhere.qlm";
        fs::rename(old.url, moved);
        if (!sameText) core::writeFileAtomically(moved, "// another\n" + original);
        m.setSelection(SidebarItem::script(old.relativePath));
        m.refresh().refresh({ProjectArea::files}, {});
        e.close();  // the window closes the old script's editor as the selection moves on
        if (sameText) {
            EXPECT_EQ(m.selection(), std::optional(SidebarItem::script("renamed_elsewhere.qlm")));
            EXPECT_FALSE(fs::exists(old.url)) << "the renamed file came back under its old name";
            ScriptEditor next(script(m, "renamed_elsewhere"), editorModels(m));
            next.saveDelay = std::chrono::milliseconds(50);
            PlainSurface surface;
            surface.editor = &next;
            next.attach(&surface);
            EXPECT_TRUE(surface.content.startsWith("// mine\n"));
            EXPECT_TRUE(spinUntil([&] { return core::readFile(moved) == "// mine\n" + original; }, 10000));
            next.close();
        } else {
            EXPECT_EQ(core::readFile(old.url), "// mine\n" + original) << "the typing was lost";
            EXPECT_EQ(core::readFile(moved), "// another\n" + original);
        }
    }
}

TEST_F(ScriptEditorTest, UnsavedTextOfTheProjectIsShownAndWrittenASecondLater) {
    ProjectModel& m = openSample(freshFolder());
    const ScriptFile sf = script(m, "rsi2_pullback");
    const std::string text = disk(sf) + "// kept\n";
    m.unsaved().setUnsavedText(sf.relativePath, text);
    ScriptEditor e(sf, editorModels(m));
    e.saveDelay = std::chrono::milliseconds(100);
    PlainSurface s;
    s.editor = &e;
    e.attach(&s);
    EXPECT_EQ(s.content.toStdString(), text);
    ASSERT_TRUE(spinUntil([&] { return disk(sf) == text; }, 5000));
    e.close();
    EXPECT_FALSE(m.activeEditor());
}

TEST_F(ScriptEditorTest, AFileThatIsNotUtf8IsNeitherCheckedNorSaved) {
    ProjectModel& m = openSample(freshFolder());
    const ScriptFile sf = script(m, "rsi2_pullback");
    core::writeFileAtomically(sf.url, "strategy \"caf\xE9\" {}\n");
    ScriptEditor e(sf, editorModels(m));
    PlainSurface s;
    s.editor = &e;
    e.attach(&s);
    EXPECT_EQ(e.loadProblem(), "\u201crsi2_pullback.qlm\u201d can\u2019t be read as UTF-8 text.");
    EXPECT_FALSE(s.editable);
    EXPECT_FALSE(m.activeEditor());
    e.close();
    EXPECT_EQ(disk(sf), "strategy \"caf\xE9\" {}\n");
}

TEST_F(ScriptEditorTest, IssueJumpsGoForwardAndBackFromTheCaret) {
    Opened o = openEditor();
    ScriptEditor& e = *o.editor;
    PlainSurface& s = *o.surface;
    qsizetype revealedAt = -1;
    e.explain = [&](qsizetype at) { revealedAt = at; };
    ASSERT_TRUE(spinUntil([&] { return e.check().has_value(); }));
    s.type(s.content.indexOf("close > trend"), "clsoe + ");
    s.type(s.content.indexOf("rsi2 > 70"), "smaa(close, 3) + ");
    ASSERT_TRUE(spinUntil([&] { return e.issues().size() == 2 && e.text() == s.content; }));
    s.select({0, 0});
    ASSERT_TRUE(e.jumpToIssue(true));
    EXPECT_EQ(s.content.mid(s.sel.location, s.sel.length), "clsoe");
    EXPECT_EQ(revealedAt, s.sel.location);
    ASSERT_TRUE(e.jumpToIssue(true));
    EXPECT_EQ(s.content.mid(s.sel.location, s.sel.length), "smaa");
    EXPECT_FALSE(e.jumpToIssue(true));  // none after the last: the project goes to the next script
    ASSERT_TRUE(e.jumpToIssue(false));
    EXPECT_EQ(s.content.mid(s.sel.location, s.sel.length), "clsoe");
    // Fix All fixes both in one step.
    ASSERT_EQ(e.fixes().size(), 2u);
    ASSERT_TRUE(e.applyAllFixes());
    EXPECT_TRUE(s.content.contains("close + close > trend"));
    EXPECT_TRUE(s.content.contains("sma(close, 3) + rsi2 > 70"));
    EXPECT_EQ(s.undoSteps.size(), 1u);
}

}  // namespace

namespace {

TEST_F(ScriptEditorTest, SteppingAParamSavesItAndUndoBringsTheOldValueBack) {
    Opened o = openEditor();
    ScriptEditor& e = *o.editor;
    PlainSurface& s = *o.surface;
    ASSERT_TRUE(spinUntil([&] { return e.check().has_value(); }));
    QString note;
    QObject::connect(&e, &ScriptEditor::paramStepped, [&](const QString& n, TextRange) { note = n; });
    // Not on a param: nothing to step.
    s.select({s.content.indexOf("trend"), 0});
    EXPECT_FALSE(e.stepParamAtInsertionPoint(1));
    s.select({s.content.indexOf("entry_level =") + 2, 0});
    ASSERT_TRUE(e.stepParamAtInsertionPoint(1));
    EXPECT_EQ(note, "entry_level 10 \u2192 15");
    EXPECT_EQ(o.model->params().savedParams(e.script()).at("entry_level"), 15);
    const std::string file = core::readFile(o.model->folder() / "quillmar-project.json");
    EXPECT_NE(file.find("\"entry_level\": 15"), std::string::npos) << file;
    ASSERT_EQ(s.actions.size(), 1u);
    EXPECT_EQ(s.actions.back().name, "Change entry_level");
    s.actions.back().undo();
    EXPECT_EQ(o.model->params().savedParams(e.script()).count("entry_level"), 0u);
    s.actions.back().redo();
    EXPECT_EQ(o.model->params().savedParams(e.script()).at("entry_level"), 15);
    // The text never changed; at the top of the range there is no room to step.
    EXPECT_TRUE(s.undoSteps.empty());
    for (int i = 0; i < 3; ++i) e.stepParamAtInsertionPoint(1);
    EXPECT_EQ(o.model->params().savedParams(e.script()).at("entry_level"), 30);
    EXPECT_FALSE(e.stepParamAtInsertionPoint(1));
}

}  // namespace

// A param's rename is one step of the editor's: the text and the project's saved value under the
// name, undone and redone together, with nothing left on the window's stack.
TEST_F(ScriptEditorTest, RenamingAParamIsOneStepOfTheEditorsWithTheSavedValue) {
    Opened o = openEditor();
    ScriptEditor& e = *o.editor;
    PlainSurface& s = *o.surface;
    ProjectModel& m = *o.model;
    std::vector<std::string> windowSteps;
    m.undo().registrar = [&](const std::string& name, std::function<void()>) { windowSteps.push_back(name); };
    ASSERT_TRUE(spinUntil([&] { return e.check().has_value(); }));
    m.params().setParam("entry_level", 15, e.script());
    const auto savedInFile = [&] { return Project::load(m.folder()).file.scripts.at("rsi2_pullback.qlm").params; };
    using Params = std::map<std::string, double>;
    s.select({s.content.indexOf("entry_level =") + 2, 0});
    EXPECT_EQ(e.rename(QStringLiteral(" level ")), std::nullopt);
    EXPECT_FALSE(s.content.contains("entry_level"));
    EXPECT_EQ(savedInFile(), (Params{{"level", 15}}));
    EXPECT_TRUE(windowSteps.empty()) << "the project's half went to the window's stack";
    ASSERT_EQ(s.groups.size(), 1u);
    EXPECT_EQ(s.groups[0].name, "Rename");
    EXPECT_EQ(s.groups[0].textSteps, 1u);
    ASSERT_EQ(s.groups[0].actions, 1u);
    ASSERT_EQ(s.actions.size(), 1u);
    // Undone: the saved value goes back to the old name; redone: it follows the new one again, as
    // often as the user goes back and forth.
    for (int turn = 0; turn < 2; ++turn) {
        s.actions.back().undo();
        EXPECT_EQ(savedInFile(), (Params{{"entry_level", 15}})) << turn;
        EXPECT_EQ(m.params().savedParams(e.script()), (Params{{"entry_level", 15}})) << turn;
        s.actions.back().redo();
        EXPECT_EQ(savedInFile(), (Params{{"level", 15}})) << turn;
    }
    EXPECT_TRUE(windowSteps.empty());
    // A binding's rename is the text alone.
    s.select({s.content.indexOf("trend      sma") + 1, 0});
    EXPECT_EQ(e.rename(QStringLiteral("slow_trend")), std::nullopt);
    ASSERT_EQ(s.groups.size(), 2u);
    EXPECT_EQ(s.groups[1].textSteps, 1u);
    EXPECT_EQ(s.groups[1].actions, 0u);
}

TEST_F(ScriptEditorTest, AnEditorOutlivingItsProjectModelAnswersNothing) {
    Opened o = openEditor();
    ASSERT_TRUE(spinUntil([&] { return o.editor->check().has_value(); }));
    o.surface->type(0, "// a note\n");
    // The window's model goes first, as when a window closes with the editor still on screen.
    auto owner = std::find_if(models_.begin(), models_.end(), [&](const auto& m) { return m.get() == o.model; });
    ASSERT_NE(owner, models_.end());
    close(**owner);
    models_.erase(owner);
    o.surface->type(0, "// another\n");  // reaches the editor, which no longer reaches the model
    EXPECT_EQ(o.editor->text(), o.surface->text().mid(QStringLiteral("// another\n").size()));
    o.editor.reset();
}

// A new script's editor selects its placeholder name and takes the keyboard, once, and only in the
// window whose action asked for it: the editor of a script of the same name in another window
// leaves the request to the window that made it.
TEST_F(ScriptEditorTest, ANewScriptsEditorSelectsItsPlaceholderNameOnlyInTheWindowThatMadeIt) {
    ProjectModel& other = openSample(freshFolder());
    ProjectModel& m = openSample(freshFolder());
    other.scriptActions().newScript();
    m.scriptActions().newScript();
    ASSERT_TRUE(ScriptEditor::focusRequest().has_value());
    const QString name = QString::fromUtf8(ScriptTemplate::strategyName);
    struct Shown {
        std::unique_ptr<ScriptEditor> editor;
        std::unique_ptr<PlainSurface> surface;
    };
    const auto show = [](ProjectModel& model) {
        Shown s{std::make_unique<ScriptEditor>(script(model, "untitled"), editorModels(model)), std::make_unique<PlainSurface>()};
        s.editor->saveDelay = std::chrono::hours(1);
        s.surface->editor = s.editor.get();
        s.editor->attach(s.surface.get());
        return s;
    };

    Shown elsewhere = show(other);
    EXPECT_EQ(elsewhere.surface->sel, (TextRange{0, 0}));
    EXPECT_FALSE(elsewhere.surface->focused);
    ASSERT_TRUE(ScriptEditor::focusRequest().has_value()) << "another window's editor took the request";

    Shown made = show(m);
    const qsizetype at = made.surface->content.indexOf(name);
    ASSERT_GE(at, 0);
    EXPECT_EQ(made.surface->sel, (TextRange{at, name.size()}));
    EXPECT_TRUE(made.surface->focused);
    EXPECT_FALSE(ScriptEditor::focusRequest().has_value());

    Shown again = show(m);
    EXPECT_EQ(again.surface->sel, (TextRange{0, 0})) << "the request is taken once";
    EXPECT_FALSE(again.surface->focused);
    for (Shown* s : {&elsewhere, &made, &again}) s->editor->close();
    ScriptEditor::focusRequest().reset();
}
